/*
 * Builds the two dialogs and formats the version and expiry date they show. The user information
 * box takes the login's data through its setters, and LoadUserInfo then copies settings and data
 * into the labels; FormPaint draws the header band and the product name by hand. The about box
 * keeps one packed version, which supplies both the text of the version link and the end of the
 * update-log address. Built-in texts stand in where a setting is absent.
 */
#include "client/net/about_box.h"

#include <cstdio>
#include <cstring>

#include "client/foundation/chart_utils.h"
#include "client/controls/control_pack.h"
#include "client/foundation/configure_mgr.h"
#include "client/net/normal_clnt.h"
#include "client/net/sys_msg_window.h"
#include "platform/vcl/sysutils.h"
#include "platform/win32/profile.h"

namespace {

// The installation's branding: what the settings show when they say nothing.
const char kProductName[] = "Korlan 行情交易终端";
const char kMakerName[] = "Korlan 软件";
const char kTelephone[] = "服务电话：请咨询您的开户机构";
const char kCopyright[] = "版权所有 (C) Korlan 软件";
const char kWebAddress[] = "http://www.korlan.example/";
const char kUpdateLog[] = "http://www.korlan.example/update.htm?ver=";

constexpr int kMaxSetting = 511;
constexpr int kMaxServer = 63;
// The white band covers rows 0 to 53, and FormPaint draws its line on row 52, inside the band.
constexpr int kHeaderHeight = 54;

std::string Cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

std::string UserInfo(const char* key, const char* def) {
  return Cut(ConfigureMgr::GetInstance()->GetString(7, "UserInfo", key, def), kMaxSetting);
}

TLabel* Link(TWinControl* parent, int left, int top, const char* caption) {
  TLabel* l = xpc::MakeLabel(parent, left, top, caption);
  l->Font()->SetColor(clBlue);
  l->Font()->SetStyle(TFontStyles{fsUnderline});
  l->SetCursor(crHandPoint);
  return l;
}

}  // namespace

// 50000022 splits into 5, 22 / 10000 = 0 and 22, so the text is "5.0.22"; 123456789 gives
// "12.345.6789". The middle and last parts are not padded with zeros.
std::string VersionText(unsigned v) {
  char text[40];
  std::snprintf(text, sizeof text, "%u.%u.%u", v / 10000000, v % 10000000 / 10000, v % 10000);
  return text;
}

// 20261231 gives 2026, then 202612 % 100 = 12, then 31. Short numbers are padded: 990101 shows the
// year as 0099. The date is only split, not checked against a calendar.
std::string ExpiryDateText(int date) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d年%02d月%02d日", date / 10000, date / 100 % 100, date % 100);
  return text;
}

// ---- 用户信息 -------------------------------------------------------------------------------

TAboutBox::TAboutBox(TComponent* owner) : TForm(owner) {
  SetCaption("用户信息");
  SetBorderStyle(bsDialog);
  SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(330);
  SetClientHeight(222);
  SetColor(clBtnFace);

  Label1 = xpc::MakeLabel(this, 16, 18, "");
  Label1->Font()->SetName("黑体");
  Label1->Font()->SetHeight(-20);
  // The label stays hidden because FormPaint draws the name itself, taking caption, font and
  // position from this label. Changes to the header text's look therefore belong here.
  Label1->SetVisible(false);
  Label3 = xpc::MakeLabel(this, 24, 68, "");
  Label5 = xpc::MakeLabel(this, 24, 90, "");
  Label6 = xpc::MakeLabel(this, 24, 118, "登录至:");
  Label9 = xpc::MakeLabel(this, 90, 118, "未登录");
  Label2 = xpc::MakeLabel(this, 24, 140, "用户名:");
  Label7 = xpc::MakeLabel(this, 90, 140, "－");
  Label4 = xpc::MakeLabel(this, 24, 162, "到期日:");
  Label8 = xpc::MakeLabel(this, 90, 162, "－");
  // The three value labels start greyed with their placeholders; LoadUserInfo enables them once
  // there is a login to show.
  for (TLabel* l : {Label9, Label7, Label8}) l->SetEnabled(false);
  OKButton = xpc::Place<TXPButton>(this, 125, 188, 80, 24);
  OKButton->SetCaption("确定");
  OKButton->SetModalResult(mrOk);
  OKButton->SetDefault(true);
  OKButton->SetCancel(true);
  OnPaint = [this](TObject* s) { FormPaint(s); };
}

// A null name counts as empty. The limit is 15 bytes: "trader0123456789xyz" is kept as
// "trader012345678".
void TAboutBox::SetUserName(const char* name) { userName_ = Cut(name ? name : "", 15); }

void TAboutBox::LoadUserInfo() {
  Label1->SetCaption(UserInfo("name", kProductName).c_str());
  Label3->SetCaption(UserInfo("company", kMakerName).c_str());
  Label5->SetCaption(UserInfo("telephone", kTelephone).c_str());
  // Without a connection the installation's texts above are still loaded, while the login labels
  // keep their placeholders and stay grey.
  if (!connected_) return;
  for (TLabel* l : {Label7, Label8, Label9}) l->SetEnabled(true);
  Label7->SetCaption(userName_.c_str());
  char server[kMaxServer + 1] = {};
  // The relative path ties the file to the process's current directory.
  GetPrivateProfileStringA("Server", "dsActual", "", server, sizeof server, ".\\server.ini");
  Label9->SetCaption(server);
  Label8->SetCaption(ExpiryDateText(expiryDate_).c_str());
}

void TAboutBox::FormPaint(TObject*) {
  HDC dc = Canvas()->Handle();
  const int width = Width();
  RECT band{0, 0, width, kHeaderHeight};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &band, white);
  DeleteObject(white);
  HPEN line = CreatePen(PS_SOLID, 1, RGB(172, 168, 153));
  HGDIOBJ oldPen = SelectObject(dc, line);
  MoveToEx(dc, 0, 52, nullptr);
  LineTo(dc, width, 52);
  // The old pen goes back first, since a GDI object must not be deleted while it is selected into
  // a device context. The font below follows the same order.
  SelectObject(dc, oldPen);
  DeleteObject(line);

  const AnsiString name = Label1->Caption();
  // The band and its line are already drawn here, so a box without a name still has its header.
  if (name.Length() == 0) return;
  TFont* f = Label1->Font();
  // A GDI font is built from the label's font so that the hand-drawn name follows the label's
  // height, style, charset and face.
  LOGFONTA lf{};
  lf.lfHeight = f->Height();
  lf.lfWeight = f->Style().Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = f->Style().Contains(fsItalic);
  lf.lfUnderline = f->Style().Contains(fsUnderline);
  lf.lfStrikeOut = f->Style().Contains(fsStrikeOut);
  lf.lfCharSet = static_cast<BYTE>(f->Charset());
  lf.lfPitchAndFamily = FF_SWISS;
  // snprintf cuts a long face name to the fixed array and still ends it with a zero.
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", f->Name().c_str());
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColor = SetTextColor(dc, xpc::ToRGB(f->Color()));
  AntialiasTextOut(dc, Label1->Left(), Label1->Top(), name.c_str(), name.Length());
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

// ---- 关于 -----------------------------------------------------------------------------------

Trighrbox::Trighrbox(TComponent* owner) : Trighrbox(owner, ClientVersion) {}

Trighrbox::Trighrbox(TComponent* owner, unsigned version) : TForm(owner), version_(version) {
  SetCaption("关于");
  SetBorderStyle(bsDialog);
  SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(418);
  SetClientHeight(226);

  Image1 = xpc::Place<TImage>(this, 0, 0, 418, 80);
  Label1 = xpc::MakeLabel(this, 24, 96, kProductName);
  Label3 = xpc::MakeLabel(this, 24, 120, "版本: ");
  // The version link starts empty and the next label's left edge is provisional; FormCreate sets
  // the text and then the position.
  Label10 = Link(this, 60, 120, "");
  Label11 = xpc::MakeLabel(this, 120, 120, "（交易）");
  Label2 = xpc::MakeLabel(this, 24, 144, kCopyright);
  Label8 = Link(this, 24, 168, kWebAddress);
  Button1 = xpc::Place<TXPButton>(this, 314, 190, 80, 24);
  Button1->SetCaption("确定");
  Button1->SetModalResult(mrOk);
  Button1->SetDefault(true);
  Button1->SetCancel(true);
  OnCreate = [this](TObject* s) { FormCreate(s); };
  Label8->OnClick = [this](TObject* s) { Label8Click(s); };
  Label10->OnClick = [this](TObject* s) { Label10Click(s); };
}

void Trighrbox::DrawBuiltInPicture() {
  TBitmap* b = Image1->Picture()->Bitmap();
  b->SetSize(418, 80);
  TCanvas* c = b->Canvas();
  // A band from the terminal's dark blue to a lighter one, the product's name on it.
  for (int x = 0; x < 418; ++x) {
    // x runs from 0 to 417, so t covers 0 to 255 exactly and the colour goes from RGB(16, 48, 112)
    // to RGB(58, 111, 197).
    const int t = x * 255 / 417;
    c->Pen()->SetColor(static_cast<TColor>(RGB(16 + t / 6, 48 + t / 4, 112 + t / 3)));
    c->MoveTo(x, 0);
    // LineTo leaves out its end point, so 80 covers rows 0 to 79, the bitmap's full height.
    c->LineTo(x, 80);
  }
  // A clear brush keeps TextOut from filling a box behind the letters and hiding the gradient.
  c->Brush()->SetStyle(bsClear);
  c->Font()->SetName("黑体");
  c->Font()->SetHeight(-24);
  c->Font()->SetColor(clWhite);
  c->TextOut(24, 26, kProductName);
}

void Trighrbox::FormCreate(TObject*) {
  // The picture on disk wins; the built-in one is drawn when the file is missing or does not load.
  if (!FileExists(".\\about.bmp") || !Image1->Picture()->LoadFromFile(".\\about.bmp"))
    DrawBuiltInPicture();
  Label10->SetCaption(VersionText(version_).c_str());
  // Placed after the caption is set, because the position depends on the width of the version
  // text.
  Label11->SetLeft(Label10->Left() + Label10->Width());
}

std::string Trighrbox::UpdateLogAddress() const {
  char log[kMaxSetting + 1] = {};
  GetPrivateProfileStringA("UserInfo", "UpdateLog", kUpdateLog, log, sizeof log,
                           "..\\cfg\\UserSetting.ini");
  // The version is appended in its packed form, not the dotted one: a setting ending in "?v=" with
  // version 5.0.22 becomes "?v=50000022". The setting must therefore end where the number belongs.
  return std::string(log) + std::to_string(version_);
}

// The visible caption is also the address opened, so changing the label's text changes the link's
// target.
void Trighrbox::Label8Click(TObject*) { OpenWebAddress(Handle(), Label8->Caption().c_str()); }

void Trighrbox::Label10Click(TObject*) { OpenWebAddress(Handle(), UpdateLogAddress()); }
