// A date box of the flat look: a system edit inside that takes only digits and dashes (the
// usual separators typed between the parts become dashes).
#pragma once

#include "platform/vcl/controls.h"

class TXPDateTimePicker : public TCustomControl {
 public:
  explicit TXPDateTimePicker(TComponent* AOwner);
  ~TXPDateTimePicker() override;
  // The inner edit (control id 1001), nullptr while there is no window.
  HWND EditHandle() const { return edit_; }
  void WndProc(TMessage& Message) override;

  static constexpr int kEditId = 1001;

 protected:
  void CreateParams(TCreateParams& Params) override;
  static LRESULT CALLBACK EditProcNew(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void CreateEdit(HWND self);

  HWND edit_ = nullptr;
  WNDPROC editProc_ = nullptr;  // the edit's own procedure, for what is not filtered
  HFONT editFont_ = nullptr;
};

void RegisterXPDateTimePicker();
