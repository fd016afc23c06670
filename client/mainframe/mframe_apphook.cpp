// The application's message hook: it sees every queued key, character, button, mouse and wheel
// message of the GUI thread before its window does. Typing opens the keyboard wizard, hotkeys
// become commands, the trading panel's keys run first, and the wheel pages the active chart or
// quote board.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/board/report.h"
#include "client/board/stock_picker.h"
#include "client/controls/owner_draw_panel.h"
#include "client/foundation/hotkey_table.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/tool_tip.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/market/blocks.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/input.h"
#include "platform/win32/time.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"
#include "platform/win32/window_controls.h"

TSelStockDlg*& OpenInstrumentPicker = ActiveInstrumentPicker;

namespace {

constexpr UINT kFollowInstrumentMessage = 2551;

bool IsInside(HWND window, HWND ancestor) {
  if (!ancestor) return false;
  for (HWND w = window; w; w = GetParent(w))
    if (w == ancestor) return true;
  return false;
}

bool IsEditFocus(HWND focus) { return focus && SendMessageA(focus, EM_GETLINECOUNT, 0, 0) >= 1; }

}  // namespace

void TMFrame::InstallAppHooks() {
  // The layer's loop hands its queued messages to OnMessage once the application is set up.
  Application->Initialize();
  // Through MFrame: the application outlives the form.
  Application->OnMessage = [](MSG& m, bool& handled) {
    if (MFrame) MFrame->AppMessage(m, handled);
  };
  Application->OnHint = [](TObject* s) {
    if (MFrame) MFrame->AppHint(s);
  };
  // The main form's own tip shows every hint; the layer's hint window would show it twice.
  Application->ShowHint = false;
}

POINT HintTipPlace(POINT cursor, SIZE tip, const RECT& form) {
  POINT at = cursor;
  if (cursor.y + tip.cy > form.bottom) at.y = std::max<LONG>(0, cursor.y - tip.cy - 32);
  if (cursor.x + tip.cx > form.right) at.x = std::max<LONG>(0, form.right - tip.cx);
  return at;
}

void TMFrame::AppHint(TObject*) {
  const AnsiString hint = Application->Hint();
  // The trading buttons carry their key marks ("^0", "^.") as hints.
  if (!hint.IsEmpty() && hint.c_str()[0] == '^') return;
  if (!HintTip) {
    if (!HandleAllocated()) return;
    HintTip = new EToolTip(Handle());
  }
  if (hint.IsEmpty()) {
    HintTip->Hide();
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%s", hint.c_str());
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  cursor.y += 21;
  const SIZE tip = HintTip->MeasureText(text);
  RECT form{Left(), Top(), Left() + Width(), Top() + Height()};
  POINT at = HintTipPlace(cursor, tip, form);
  ::ScreenToClient(Handle(), &at);
  HintTip->Show(at, text);
}

bool TMFrame::HandleKeyDown(MSG& Msg) {
  if (ModalDialogOpen || OpenInstrumentPicker) return false;
  HWND focus = GetFocus();
  CallHook(Hooks().tradePanelKeys, Msg, focus);
  if (Msg.wParam >= VK_F1 && Msg.wParam <= VK_F12) {
    if (int command = FindHotKeyCommand(static_cast<int>(Msg.wParam))) {
      RunCommand(command);
      Msg.wParam = 0;
    }
  }
  bool handled = Msg.wParam == 0;
  if (!handled && (IsEditFocus(focus) || IsInside(focus, Panel7->HandleAllocated() ? Panel7->Handle() : nullptr)))
    return false;
  if (handled) {
    if (CallHook(Hooks().keyboardWizardVisible)) CallHook(Hooks().closeKeyboardWizard);
    return true;
  }
  // Plain Home and End belong to the intraday chart (its cross-hair), not to the indicator keys.
  if ((Msg.wParam == VK_HOME || Msg.wParam == VK_END) && GetKeyState(VK_CONTROL) >= 0 &&
      GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_MENU) >= 0) {
    TMultiViewChild* active = GetMainViewContainer() ? CallHook(Hooks().activePane) : nullptr;
    if (active && active->ViewType == kViewIntraday) return false;
  }
  if (int command = FindHotKeyCommand(static_cast<int>(Msg.wParam))) {
    RunCommand(command);
    Msg.wParam = 0;
    return true;
  }
  return false;
}

bool TMFrame::HandleChar(MSG& Msg) {
  if (ModalDialogOpen) return false;
  HWND focus = GetFocus();
  if (IsEditFocus(focus) || IsInside(focus, Panel7->HandleAllocated() ? Panel7->Handle() : nullptr))
    return false;
  const WPARAM ch = Msg.wParam;
  if (ch >= 1 && ch <= 26 && GetKeyState(VK_CONTROL) < 0) return false;
  if (ch == 13 || ch == 27 || ch == 32 || CallHook(Hooks().keyboardWizardVisible))
    return ch == 13 || ch == 27;
  if (!Hooks().runKeyboardWizard) return false;
  TMultiViewChild* active = GetMainViewContainer() ? CallHook(Hooks().activePane) : nullptr;
  KeyboardWizardResult result;
  // The wizard sets the modal flags around its own loop: set here, they would make it refuse.
  Hooks().runKeyboardWizard(Msg, active ? active->ViewType : 0, &result);
  if (!result.chosen) return true;
  bool handled = false;
  HandleWizardChoice(result, handled);
  // The character went to the wizard; the focused view must not open it again.
  if (!handled) Msg.wParam = 0;
  return handled;
}

void TMFrame::HandleWizardChoice(const KeyboardWizardResult& r, bool& Handled) {
  TMultiViewMain* page = GetMainViewContainer();
  TMultiViewChild* active = page ? CallHook(Hooks().activePane) : nullptr;
  const uint16_t type = active ? active->ViewType : 0;
  // Over an open instrument picker the wizard only picks for it: a command or a page would
  // replace the view the running picker belongs to.
  if (OpenInstrumentPicker && r.kind != 1) {
    Handled = true;
    return;
  }
  if (r.kind == 1) {
    if (OpenInstrumentPicker) {
      CallHook(Hooks().pickerChoose, r.stk);
      Handled = true;
      return;
    }
    if (!page) return;
    if (active && (type == kViewIntraday || type == kViewKLine || type == kViewText || type == kViewExchangeInfo)) {
      const uint16_t block = TBlockGroup::FindBlockOfStk(r.stk);
      active->Attr.blockId = block;
      active->OnNotify(kNotifyShowInstrument, r.stk, block, 0);
      if (type == kViewIntraday || type == kViewKLine)
        SendMessageA(Handle(), kFollowInstrumentMessage, 0, reinterpret_cast<LPARAM>(active));
      return;
    }
    const uint16_t chart = MenuItem94->Checked() ? kViewIntraday : kViewKLine;
    VIEW_ATTR_15 attr;
    if (!InitDefaultViewAttr(static_cast<int16_t>(chart), &attr)) return;
    attr.stk = r.stk;
    attr.blockId = TBlockGroup::FindBlockOfStk(r.stk);
    page->BroadcastInstrument(&attr, page->ZoomedPane() != nullptr);
    if (TMultiViewChild* found = page->FindChildByType(chart, false)) {
      found->Activate();
      MoveZoomTo(found);
      AlignTrendTicks(found);
    } else if (TMultiViewChild* shown = ShowViewInActivePane(&attr)) {
      if (chart == kViewIntraday && !T1->Checked() && (shown->Attr.modeBits & kViewModeTick))
        CallHook(Hooks().toggleTrendMode, shown);
    }
    Handled = true;
    return;
  }
  if (r.kind == 2) {
    if (type == kViewKLine) CallHook(Hooks().addIndicator, active, r.indicator, 1);
    Handled = true;
    return;
  }
  if (r.subKind == 2) CallHook(Hooks().openPageClick);
  else if (r.subKind == 3 && r.hotkeyIndex >= 0 && r.hotkeyIndex < kHotKeyTableSize)
    RunCommand(HotKeyTable[r.hotkeyIndex].command);
  Handled = true;
}

void TMFrame::HandleWheel(MSG& Msg, bool& Handled) {
  const int delta = static_cast<short>(HIWORD(Msg.wParam));
  HWND focus = GetFocus();
  switch (CallHook(Hooks().tradePriceEdit, focus)) {
    case 1:
    case 2:
      CallHook(Hooks().stepTradePrice, CallHook(Hooks().tradePriceEdit, focus), delta > 0 ? 1 : -1);
      return;
    default:
      break;
  }
  TMultiViewChild* active = GetMainViewContainer() ? CallHook(Hooks().activePane) : nullptr;
  if (!active) return;
  HWND pane = active->PaneWindow();
  HWND front = GetActiveWindow();
  if (front != Handle() && front != pane) return;
  if (IsInside(focus, Panel7->HandleAllocated() ? Panel7->Handle() : nullptr)) return;
  const uint32_t property = active->Attr.property;
  auto page = [&](HWND target, WPARAM key) {
    PostMessageA(target, WM_KEYDOWN, key, 0);
    PostMessageA(target, WM_KEYUP, key, 0);
    Handled = true;
  };
  switch (active->ViewType) {
    case kViewKLine:
      if (CallHook(Hooks().chartState, active, ChartState::kTickListBrowsing) || (property & (4u | 16u))) return;
      page(pane, delta > 0 ? VK_PRIOR : VK_NEXT);
      break;
    case kViewIntraday:
      if (CallHook(Hooks().chartState, active, ChartState::kTickListBrowsing) || (property & 16u)) return;
      page(pane, delta > 0 ? VK_PRIOR : VK_NEXT);
      break;
    case kViewQuoteBoard: {
      auto* board = dynamic_cast<TReport*>(active);
      if (!board || !board->DrawGrid1) return;
      const DWORD tick = GetTickCount();
      BoardScrollTick = tick ? tick : 1;
      CallHook(Hooks().setWheelScroll, active);
      const bool byPage = (property & (0x80u | 0x100u)) != 0;
      page(board->DrawGrid1->Handle(), byPage ? (delta > 0 ? VK_PRIOR : VK_NEXT) : (delta > 0 ? VK_UP : VK_DOWN));
      break;
    }
    default:
      break;
  }
}

void TMFrame::AppMessage(MSG& Msg, bool& Handled) {
  switch (Msg.message) {
    case WM_KEYDOWN:
      if (HandleKeyDown(Msg)) Handled = true;
      break;
    case WM_CHAR:
      if (HandleChar(Msg)) Handled = true;
      break;
    case WM_SYSKEYDOWN:
      if (!ModalDialogOpen && !OpenInstrumentPicker) {
        if (int command = FindHotKeyCommand(static_cast<int>(Msg.wParam))) {
          RunCommand(command);
          Handled = true;
        }
      }
      break;
    case WM_SYSCOMMAND:
      if ((Msg.wParam == SC_MINIMIZE || Msg.wParam == SC_RESTORE || Msg.wParam == SC_MAXIMIZE) &&
          MenuItem95->Checked())
        MenuItem95Click(nullptr);
      Handled = Msg.wParam == SC_SCREENSAVE;
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (CallHook(Hooks().tradePanelAutoHide) && Panel7->Visible() && Panel7->Align() != alBottom &&
          Panel7->HandleAllocated() && !IsInside(Msg.hwnd, Panel7->Handle()) && IsInside(Msg.hwnd, Handle()))
        CallHook(Hooks().hideTradePanel);
      break;
    case WM_MOUSEMOVE: {
      const EArray<TMultiViewChild*>& panes = MainFormPanes();
      for (int i = panes.GetCount() - 1; i >= 0; --i) {
        HWND w = panes.GetData()[i]->PaneWindow();
        if (w && w != Msg.hwnd) PostMessageA(w, WM_NCMOUSEMOVE, 0, 0);
      }
      break;
    }
    case WM_MOUSEWHEEL:
      HandleWheel(Msg, Handled);
      break;
    default:
      break;
  }
}
