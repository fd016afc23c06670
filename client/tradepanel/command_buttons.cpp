#include "client/tradepanel/command_buttons.h"

#include <memory>

#include "client/controls/control_pack.h"
#include "client/controls/owner_draw_panel.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/foundation/main_form_port.h"
#include "client/trade/trade_account.h"
#include "client/trade/trading_params.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_entry_extras.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/quick_deal.h"
#include "client/tradepanel/trade_dispatch.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/imglist.h"
#include "platform/win32/gdi.h"
#include "platform/win32/profile.h"
#include "platform/win32/window.h"

namespace {

std::unique_ptr<TTradeCommandStrip> g_strip;

constexpr uint32_t kStatusBlue = 0xFF0000;

// The strip's own panel: the strip goes with it. Below its buttons it is the caption bar with
// the investor's name.
class TCommandStripPanel : public TPanel {
 public:
  using TPanel::TPanel;
  ~TCommandStripPanel() override {
    if (g_strip && g_strip->PanelCmdBtn == this) g_strip.reset();
  }

 protected:
  void Paint() override {
    const TTradeLoginPage* page = GetTradeLoginPage();
    const TRect r = ClientRect();
    PaintCaptionBar(Canvas()->Handle(), RECT{r.left, r.top, r.right, r.bottom},
                    page && page->Label14 ? page->Label14->Caption().c_str() : "", GetTradingParams().Left != 0);
  }
};

// The four pictures, 15 x 15 each on white (the transparent colour): a cross, a window with its
// title bar, a bar at the bottom, a padlock.
void DrawPictures(TBitmap* b) {
  b->SetSize(60, 15);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(TRect(0, 0, 60, 15));
  const TColor ink = static_cast<TColor>(RGB(0, 40, 120));
  c->Pen()->SetColor(ink);
  c->Brush()->SetColor(ink);
  c->Pen()->SetWidth(2);
  c->MoveTo(3, 3);
  c->LineTo(12, 12);
  c->MoveTo(12, 3);
  c->LineTo(3, 12);
  c->Pen()->SetWidth(1);
  c->FrameRect(TRect(15 + 2, 3, 15 + 13, 13));
  c->FillRect(TRect(15 + 2, 3, 15 + 13, 6));
  c->FillRect(TRect(30 + 3, 10, 30 + 12, 13));
  c->FrameRect(TRect(45 + 5, 2, 45 + 10, 9));
  c->FillRect(TRect(45 + 3, 7, 45 + 12, 14));
}

}  // namespace

TTradeCommandStrip::TTradeCommandStrip(TWinControl* parent) {
  PanelCmdBtn = new TCommandStripPanel(parent);
  PanelCmdBtn->SetParent(parent);
  PanelCmdBtn->SetBevelOuter(bvNone);
  PanelCmdBtn->SetCaption("");
  PanelCmdBtn->SetWidth(21);
  PanelCmdBtn->SetAlign(alRight);
  PanelCmdBtn->SetVisible(false);
  ImageListCmdButton = new TImageList(PanelCmdBtn);
  ImageListCmdButton->SetWidth(15);
  ImageListCmdButton->SetHeight(15);
  {
    TBitmap pictures;
    DrawPictures(&pictures);
    ImageListCmdButton->AddMasked(&pictures, clWhite);
  }
  static const char* const kHints[4] = {"关闭", "浮动", "隐藏", "锁定"};
  TXPButton** buttons[4] = {&XPButtonCmdClose, &XPButtonCmdFloat, &XPButtonCmdMinimize, &XPButtonCmdLock};
  for (int i = 0; i < 4; ++i) {
    TXPButton* b = xpc::Place<TXPButton>(PanelCmdBtn, 0, 1 + 21 * i, 20, 20);
    b->Tag = i;
    b->SetCaption("");
    b->SetHint(kHints[i]);
    b->SetShowHint(true);
    b->OnDrawCaption = [b](TObject*, HDC dc, TRect r) { XPButtonCmdCloseDrawCaption(b, dc, r); };
    *buttons[i] = b;
  }
  XPButtonCmdClose->OnClick = [](TObject*) { OnTradeCloseClick(true); };
  XPButtonCmdFloat->OnClick = [](TObject* s) { OnTradeFloatClick(s); };
  XPButtonCmdMinimize->OnClick = [](TObject* s) { OnTradeHideClick(s); };
  XPButtonCmdLock->OnClick = [](TObject* s) { OnTradeLockClick(s); };
}

TTradeCommandStrip* GetTradeCommandStrip() { return g_strip.get(); }

void InstallTradeCommandButtons(TWinControl* parent) {
  if (!parent) return;
  RemoveTradeCommandButtons();
  g_strip = std::make_unique<TTradeCommandStrip>(parent);
}

void RemoveTradeCommandButtons() {
  if (g_strip) delete g_strip->PanelCmdBtn;  // takes the strip with it
}

void OnTradeFloatClick(TObject* sender) {
  TradingParams& params = GetTradingParams();
  if (!params.FloatUI) {
    FloatTradePanel();
    return;
  }
  if (sender) {
    params.FloatUI = false;
    WritePrivateProfileStringA("Script", "FloatUI", "0", InvestorFile("Consign.ini").c_str());
  }
  DockTradePanel();
}

void OnTradeHideClick(TObject* sender) {
  if (MainFormPort* main = MainForm()) main->RunTradingCommand(sender);
}

void OnTradeLockClick(TObject*) {
  TTradeLoginPage* page = LockTrading();
  if (!page) return;
  page->SetStatus("交易已锁定，请输入交易密码解锁。", kStatusBlue, 9);
  // Only the password and the unlock button are left to use.
  page->EnableLoginControls(false);
  page->XPButton5->SetCaption("解锁");
  page->ShowUnlockControls();
  // The drawn code has no box left to type it into.
  page->PanelVerify->SetVisible(false);
}

void XPButtonCmdCloseDrawCaption(TXPButton* button, HDC dc, TRect) {
  if (!g_strip || !button) return;
  TCanvas canvas;
  canvas.SetHandle(dc);
  g_strip->ImageListCmdButton->Draw(&canvas, 3, 3, static_cast<int>(button->Tag));
  canvas.SetHandle(nullptr);
}

const char* ConnectionStateText(int state) {
  if (state >= 0) return nullptr;
  if (state == -1) return "交易服务器已断开。正在自动重连，请等待...";
  if (state == -2) return "您已被交易服务器断开。";
  return "重新登录时出现错误。";
}

void Splitter2Paint(TSplitter* splitter) {
  const char* text = ConnectionStateText(GetTradePanelState().markers.connectionState);
  if (!splitter || !text) return;
  HDC dc = splitter->Canvas()->Handle();
  if (!dc) return;
  RECT band{0, 0, splitter->Width(), splitter->Height()};
  HBRUSH brush = CreateSolidBrush(kLinkLostBand);
  FillRect(dc, &band, brush);
  DeleteObject(brush);
  HFONT font = CreateFontA(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, "宋体");
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, kLinkLostText);
  SetBkMode(dc, TRANSPARENT);
  RECT r{2, 0, splitter->Width() - 2, splitter->Height()};
  DrawTextA(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER);
  SelectObject(dc, old);
  DeleteObject(font);
}

bool KeyboardEntryWaiting() {
  MainFormPort* f = MainForm();
  TKbdOrderPanel* k = GetKbdOrderPanel();
  if (!f || !k || OrderEntryMode != kEntryKeyboard || !KeyboardEntryActive) return false;
  if (GetTradePanelState().entryCollapsed) return false;
  if (!f->TradePanelHost()->Visible() || !k->Panel12->Visible()) return false;
  const HWND main = f->Window();
  if (!main || GetActiveWindow() != main) return false;
  if (k->OwnerDrawPanel1->HandleAllocated()) {
    for (HWND w = GetFocus(); w; w = GetParent(w))
      if (w == k->OwnerDrawPanel1->Handle()) return false;
  }
  return true;
}

void ClickKeyboardEntry() {
  // The click one pixel inside the grid's corner lands beside its buttons: the grid's own click.
  if (TKbdOrderPanel* k = GetKbdOrderPanel()) k->GridClick();
}
