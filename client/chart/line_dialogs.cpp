#include "client/chart/line_dialogs.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/controls/control_pack.h"
#include "client/controls/xp_button.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/packed_time.h"
#include "platform/vcl/datetimepicker.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/sysutils.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messagebox.h"

using xpc::MakeLabel;
using xpc::Place;

namespace {

HWND OwnerOf(TForm* form) { return form->HandleAllocated() ? form->Handle() : nullptr; }

// A decimal number filling the whole text (blanks around it allowed).
bool ParsePrice(const char* text, float* out) {
  while (*text == ' ') ++text;
  if (!*text) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  while (*end == ' ') ++end;
  if (*end || errno == ERANGE || !std::isfinite(v)) return false;
  *out = static_cast<float>(v);
  return true;
}

}  // namespace

// ---- Text ----

SIZE MeasureLineText(const char* text, const char* fontName, int fontHeight, uint32_t fontStyle) {
  SIZE size{0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return size;
  HFONT font = CreateFontA(fontHeight, 0, 0, 0, (fontStyle & 1) ? FW_BOLD : FW_NORMAL, (fontStyle & 2) != 0,
                           (fontStyle & 4) != 0, (fontStyle & 8) != 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, fontName);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
  if (fontStyle & 2) size.cx += std::abs(fontHeight) / 2;
  if (old) SelectObject(dc, old);
  if (font) DeleteObject(font);
  DeleteDC(dc);
  return size;
}

void StyleChartDialog(TForm* form) {
  form->SetBorderStyle(bsDialog);
  form->SetBorderIcons(TBorderIcons() << biSystemMenu);
  form->TCustomForm::SetPosition(poMainFormCenter);
  form->Font()->SetName("宋体");
  form->Font()->SetHeight(-12);
}

TTextLineDlg::TTextLineDlg(TComponent* owner, TLine& line) : TForm(owner), line_(line) {
  SetCaption("请输入文字");
  StyleChartDialog(this);
  SetClientWidth(300);
  SetClientHeight(76);
  Edit1 = Place<TEdit>(this, 10, 10, 280, 21);
  Edit1->SetMaxLength(255);
  Button3 = Place<TButton>(this, 10, 42, 75, 25);
  Button3->SetCaption("字体(&F)");
  Button3->OnClick = [this](TObject* s) { Button3Click(s); };
  FontDialog = new TFontDialog(this);
  FontDialog->Font()->SetName("Tahoma");
  FontDialog->Font()->SetHeight(-12);
  Button1 = Place<TButton>(this, 134, 42, 75, 25);
  Button1->SetCaption("确定");
  Button1->SetDefault(true);
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  Button2 = Place<TButton>(this, 215, 42, 75, 25);
  Button2->SetCaption("取消");
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);

  line_.fontHeight = 15;
  line_.fontStyle = 0;
  std::snprintf(line_.fontName, sizeof line_.fontName, "%s", "Tahoma");
  const COLORREF back = ColorTable[0];
  const int luminance = 299 * GetRValue(back) + 587 * GetGValue(back) + 114 * GetBValue(back);
  line_.color = luminance < 128000 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

void TTextLineDlg::Button3Click(TObject*) {
  FontDialog->Font()->SetColor(static_cast<TColor>(line_.color));
  if (!FontDialog->Execute()) return;
  TFont* font = FontDialog->Font();
  line_.fontHeight = font->Height();
  const TFontStyles style = font->Style();
  line_.fontStyle = (style.Contains(fsBold) ? 1u : 0u) | (style.Contains(fsItalic) ? 2u : 0u) |
                    (style.Contains(fsUnderline) ? 4u : 0u) | (style.Contains(fsStrikeOut) ? 8u : 0u);
  line_.color = ColorToRGB(font->Color());
  std::snprintf(line_.fontName, sizeof line_.fontName, "%.31s", font->Name().c_str());
}

void TTextLineDlg::Button1Click(TObject*) {
  std::snprintf(line_.text, sizeof line_.text, "%s", Edit1->Text().c_str());
  if (!line_.text[0]) {
    SetModalResult(mrCancel);
    return;
  }
  const SIZE size = MeasureLineText(line_.text, line_.fontName, line_.fontHeight, line_.fontStyle);
  line_.textWidth = size.cx;
  line_.textHeight = size.cy;
  SetModalResult(mrOk);
}

bool RunTextLineDialog(TLine& line) {
  TTextLineDlg dialog(nullptr, line);
  ModalDialogScope modal;
  return dialog.ShowModal() == mrOk;
}

// ---- Properties ----

TLinePropertyDlg::TLinePropertyDlg(TComponent* owner, int decimals, const TLine& line) : TForm(owner) {
  SetCaption("自画线属性");
  StyleChartDialog(this);
  SetClientWidth(330);
  SetHeight(226);
  const auto row = [&](int top, const char* caption, TLabel** dateLabel, TLabel** timeLabel, TLabel** priceLabel,
                       TPanel** frame, TDateTimePicker** date, TDateTimePicker** time, TEdit** price) {
    TLabel* head = MakeLabel(this, 10, top, caption);
    TPanel* panel = Place<TPanel>(this, 8, top + 16, 314, 50);
    panel->SetBevelOuter(bvLowered);
    TLabel* d = MakeLabel(panel, 8, 6, "日期");
    TLabel* t = MakeLabel(panel, 160, 6, "时间");
    TLabel* p = MakeLabel(panel, 8, 30, "价格");
    *date = Place<TDateTimePicker>(panel, 40, 2, 110, 21);
    *time = Place<TDateTimePicker>(panel, 192, 2, 110, 21);
    (*time)->SetKind(dtkTime);
    (*time)->SetFormat("HH:mm");
    *price = Place<TEdit>(panel, 40, 26, 110, 21);
    if (dateLabel) *dateLabel = head;
    if (timeLabel) *timeLabel = d;
    if (priceLabel) *priceLabel = t;
    (void)p;
    if (frame) *frame = panel;
  };
  row(6, "端点①坐标", nullptr, nullptr, nullptr, nullptr, &DateTimePicker1, &DateTimePicker2, &Edit1);
  row(78, "端点②坐标", &Label5, &Label6, &Label7, &Panel2, &DateTimePicker3, &DateTimePicker4, &Edit2);
  XPButton1 = Place<TXPButton>(this, 10, 158, 75, 25);
  XPButton1->SetCaption("颜色");
  XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
  XPButton2 = Place<TXPButton>(this, 160, 158, 75, 25);
  XPButton2->SetCaption("确定");
  XPButton2->SetDefault(true);
  XPButton2->OnClick = [this](TObject* s) { SetModalResult(XPButton2Click(s) ? mrOk : mrNone); };
  XPButton3 = Place<TXPButton>(this, 245, 158, 75, 25);
  XPButton3->SetCaption("取消");
  XPButton3->SetCancel(true);
  XPButton3->SetModalResult(mrCancel);

  type = line.type;
  color = line.color;
  if (line.anchors && line.anchorCount > 0) point[0] = line.anchors[0];
  ShowPoint(point[0], DateTimePicker1, DateTimePicker2, Edit1, decimals);
  if (line.anchors && line.anchorCount >= 2) {
    pointCount = 2;
    point[1] = line.anchors[1];
    ShowPoint(point[1], DateTimePicker3, DateTimePicker4, Edit2, decimals);
  } else {
    pointCount = 1;
    for (TControl* c : {static_cast<TControl*>(Label5), static_cast<TControl*>(Label6),
                        static_cast<TControl*>(Label7), static_cast<TControl*>(Panel2),
                        static_cast<TControl*>(DateTimePicker3), static_cast<TControl*>(DateTimePicker4),
                        static_cast<TControl*>(Edit2)})
      c->SetVisible(false);
    for (TXPButton* b : {XPButton1, XPButton2, XPButton3}) b->SetTop(92);
    SetHeight(158);
  }
}

void TLinePropertyDlg::ShowPoint(const LINEPOINT& p, TDateTimePicker* date, TDateTimePicker* time, TEdit* price,
                                 int decimals) {
  TDateTime day;
  if (!TryEncodeDate(static_cast<unsigned short>(PackedYear(p.time)), static_cast<unsigned short>(PackedMonth(p.time)),
                     static_cast<unsigned short>(PackedDay(p.time)), day))
    day = EncodeDate(2000, 1, 1);
  const int hour = PackedHour(p.time) < 24 ? PackedHour(p.time) : 0;
  const int minute = PackedMinute(p.time) < 60 ? PackedMinute(p.time) : 0;
  date->SetDateTime(day);
  time->SetDateTime(TDateTime(day.Val + EncodeTime(static_cast<unsigned short>(hour),
                                                   static_cast<unsigned short>(minute), 0, 0).Val));
  char format[16], text[64];
  std::snprintf(format, sizeof format, "%%.%df", decimals);
  std::snprintf(text, sizeof text, format, static_cast<double>(p.price));
  price->SetText(text);
}

bool TLinePropertyDlg::TakePoint(LINEPOINT& p, TDateTimePicker* date, TDateTimePicker* time, TEdit* price) {
  float value = 0;
  if (!ParsePrice(price->Text().c_str(), &value)) {
    MessageBoxA(OwnerOf(this), "价格必须是一个数字。  ", "提示", MB_ICONWARNING | MB_TOPMOST);
    if (price->HandleAllocated()) price->SetFocus();
    return false;
  }
  unsigned short y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  date->Date().DecodeDate(&y, &mo, &d);
  time->Time().DecodeTime(&h, &mi, &s, &ms);
  p.time = MakePackedTime(y, mo, d, h, mi);
  p.price = value;
  return true;
}

void TLinePropertyDlg::XPButton1Click(TObject*) {
  TColorDialog dialog(this);
  dialog.SetColor(static_cast<TColor>(color));
  if (dialog.Execute()) color = static_cast<COLORREF>(dialog.Color()) & 0xFFFFFF;
}

bool TLinePropertyDlg::XPButton2Click(TObject*) {
  // Both rows checked before either is stored: a refused price changes nothing.
  LINEPOINT first = point[0], second = point[1];
  if (!TakePoint(first, DateTimePicker1, DateTimePicker2, Edit1)) return false;
  if (pointCount == 2 && !TakePoint(second, DateTimePicker3, DateTimePicker4, Edit2)) return false;
  point[0] = first;
  if (pointCount == 2) point[1] = second;
  return true;
}
