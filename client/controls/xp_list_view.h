// The list view of the terminal's look: flat frame, full-row selection, a flat column header
// (its window subclassed), and the double click and the raw scroll messages as events. The
// events carry no Sender.
#pragma once

#include <functional>

#include "platform/vcl/listview.h"

using TXPLVDblClkEvent = std::function<void(int X, int Y)>;
// Setting *pbHandled keeps the message from the list (it does not scroll).
using TXPLVScrollEvent =
    std::function<void(unsigned uSBCode, unsigned uPos, HWND hScroll, bool* pbHandled)>;

class TXPListView : public TListView {
 public:
  explicit TXPListView(TComponent* AOwner) : TListView(AOwner) {}
  TXPLVDblClkEvent OnLButtonDblClk;
  TXPLVScrollEvent OnVScroll;
  TXPLVScrollEvent OnHScroll;
  void WndProc(TMessage& Message) override;

  // The flat look of any list header; other header subclasses call these for WM_ERASEBKGND and
  // WM_PAINT.
  static void OnHeaderEraseBkgnd(HWND header, HDC dc);
  static void OnHeaderPaint(HWND header, HDC dc);
  // The header's replacement procedure; the header's own one is kept in its user-data word.
  static LRESULT CALLBACK NewHeadCtrlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  bool exStyleSet_ = false;
};

void RegisterXPListView();
