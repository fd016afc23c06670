// A scroll bar the owner paints: OnDraw gets the whole bar; without it the system's bar shows.
#pragma once

#include <functional>

#include "platform/vcl/stdctrls.h"

using TOwnerDrawEvent = std::function<void(TObject* Sender, HDC hDC, RECT* pRect)>;

class TKorlanScrollBar : public TScrollBar {
 public:
  explicit TKorlanScrollBar(TComponent* AOwner) : TScrollBar(AOwner) {}
  void WndProc(TMessage& Message) override;

  TOwnerDrawEvent OnDraw;

 protected:
  void OnCreate() {}
  void OnPaint(HDC dc);
};

void RegisterKorlanScrollBar();
