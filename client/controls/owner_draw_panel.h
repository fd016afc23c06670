// A panel the owner paints through OnDraw (without it a flat area of its Color, no bevel), which
// also hands the owner its cursor, hit-test, size-limit and left-button messages.
#pragma once

#include <functional>

#include "platform/vcl/extctrls.h"

using TPanelDrawEvent = std::function<void(TObject* Sender, HDC hDC, RECT* pRect)>;
using TPanelButtonEvent = std::function<void(TObject* Sender, int x, int y)>;
// pbHandled starts false; set it to answer the cursor request yourself.
using TPanelSetCursorEvent = std::function<void(TObject* Sender, int iHitTest, bool* pbHandled)>;
// x and y are screen coordinates; piResult is the message's answer.
using TPanelNcHitTestEvent = std::function<void(TObject* Sender, int x, int y, LRESULT* piResult)>;
using TPanelMinMaxEvent = std::function<void(TObject* Sender, MINMAXINFO* pmmi)>;

class TOwnerDrawPanel : public TPanel {
 public:
  explicit TOwnerDrawPanel(TComponent* AOwner) : TPanel(AOwner) {}
  void WndProc(TMessage& Message) override;

  TPanelDrawEvent OnDraw;
  TPanelButtonEvent OnLButtonDown;
  TPanelButtonEvent OnLButtonUp;
  TPanelSetCursorEvent OnSetCursor;
  TPanelNcHitTestEvent OnNcHittest;
  TPanelMinMaxEvent OnGetMinMaxInfo;

 protected:
  void OnPaint(HDC dc);
};

void RegisterOwnerDrawPanel();
