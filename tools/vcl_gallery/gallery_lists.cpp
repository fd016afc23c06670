// The gallery form of the list-like controls and bars, laid out in code with absolute geometry.
#include "tools/vcl_gallery/gallery_lists.h"

#include "platform/vcl/checklst.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/vcl/stdctrls.h"

namespace {

// Builds a form of fixed size that shows list boxes, combo boxes, scroll bars, a track bar, an
// up-down and progress bars, all filled with sample data in the constructor. Add creates a control
// owned by the parent it sits on, places it and returns it typed for further settings, so nothing
// here deletes a control. The two owner-drawn controls are painted by handlers that capture the
// control's own pointer, which stays good because a handler belongs to the control it paints.
template <class T>
T* Add(TWinControl* parent, int left, int top, int width, int height) {
  T* c = new T(parent);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  return c;
}

}  // namespace

TListsGalleryForm::TListsGalleryForm(TComponent* owner) : TForm(owner) {
  TForm* f = this;
  f->SetCaption("列表与滚动条");
  f->SetBorderStyle(bsSingle);
  f->SetBounds(40, 40, 640, 400);
  f->SetPosition(poScreenCenter);
  f->Font()->SetName("宋体");
  // A negative height is the character height without the internal leading, so the text is 12
  // pixels high at any screen resolution.
  f->Font()->SetHeight(-12);

  Add<TLabel>(f, 12, 8, 120, 14)->SetCaption("标准列表:");
  auto* plain = Add<TListBox>(f, 12, 24, 140, 110);
  for (const char* s : {"中国金融期货交易所", "上海期货交易所", "大连商品交易所", "郑州商品交易所", "上海证券交易所",
                        "深圳证券交易所", "上海国际能源交易中心"}) {
    plain->Items()->Add(s);
  }
  plain->SetItemIndex(1);

  Add<TLabel>(f, 164, 8, 120, 14)->SetCaption("自绘服务器列表:");
  auto* servers = Add<TListBox>(f, 164, 24, 160, 110);
  // With this style the list calls OnDrawItem for its rows and takes their height from the item
  // height set next.
  servers->SetStyle(lbOwnerDrawFixed);
  servers->SetItemHeight(22);
  for (const char* s : {"电信 上海 主站", "联通 北京 备用", "移动 广州", "电信 深圳"}) servers->Items()->Add(s);
  servers->SetItemIndex(0);
  servers->OnDrawItem = [servers](TWinControl*, int index, TRect rect, TOwnerDrawState state) {
    TCanvas* c = servers->Canvas();
    // TColor keeps blue in the high byte and red in the low one, so 0x00C08040 is red 0x40, green
    // 0x80, blue 0xC0. Rows that aren't selected alternate by index: 0 and 2 are white, 1 and 3
    // tinted.
    c->Brush()->SetColor(state.Contains(odSelected) ? TColor(0x00C08040) : (index % 2 ? TColor(0x00F4F0EC) : clWhite));
    c->FillRect(rect);
    // A speed mark: green, yellow or red by the item.
    static const TColor marks[] = {clLime, clYellow, clRed, clLime};
    c->Brush()->SetColor(marks[index % 4]);
    // The mark is 10 by 10 pixels, which leaves 6 above and below it in a row of 22.
    c->FillRect(TRect(rect.left + 4, rect.top + 6, rect.left + 14, rect.top + 16));
    // A clear brush lets the text stand on the row's colour without a filled box; the solid style
    // is put back after it for later fills.
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(state.Contains(odSelected) ? clWhite : clBlack);
    c->TextOut(rect.left + 20, rect.top + 5, servers->Items()->Strings(index));
    c->Brush()->SetStyle(bsSolid);
  };

  Add<TLabel>(f, 336, 8, 120, 14)->SetCaption("开平选项:");
  auto* checks = Add<TCheckListBox>(f, 336, 24, 130, 110);
  for (const char* s : {"开仓", "平仓", "平今", "强平"}) checks->Items()->Add(s);
  checks->SetChecked(0, true);
  checks->SetChecked(2, true);
  checks->SetItemEnabled(3, false);

  Add<TLabel>(f, 478, 8, 140, 14)->SetCaption("组合框:");
  auto* dropDown = Add<TComboBox>(f, 478, 24, 150, 22);
  for (const char* s : {"IF2612", "IC2612", "IH2612"}) dropDown->Items()->Add(s);
  // This box keeps the default style with its edit field, so the text is set directly; the
  // list-only box below is set through an index.
  dropDown->SetText("IF2612");
  auto* dropList = Add<TComboBox>(f, 478, 54, 150, 22);
  dropList->SetStyle(csDropDownList);
  for (const char* s : {"永久", "当日"}) dropList->Items()->Add(s);
  dropList->SetItemIndex(1);
  auto* periods = Add<TComboBox>(f, 478, 84, 150, 22);
  periods->SetStyle(csOwnerDrawFixed);
  periods->SetItemHeight(16);
  for (const char* s : {"日线", "周线", "月线"}) periods->Items()->Add(s);
  periods->SetItemIndex(0);
  periods->OnDrawItem = [periods](TWinControl*, int index, TRect rect, TOwnerDrawState state) {
    TCanvas* c = periods->Canvas();
    c->FillRect(rect);
    c->Brush()->SetColor(index == 0 ? clRed : index == 1 ? clGreen : clBlue);
    // The mark follows the row's height: 3 pixels stay free above and below, so a 16-pixel row
    // gives a 10-pixel mark.
    c->FillRect(TRect(rect.left + 3, rect.top + 3, rect.left + 13, rect.bottom - 3));
    c->Brush()->SetStyle(bsClear);
    c->TextOut(rect.left + 18, rect.top + 1, periods->Items()->Strings(index));
    c->Brush()->SetStyle(bsSolid);
    (void)state;
  };
  auto* simple = Add<TComboBox>(f, 478, 114, 150, 80);
  simple->SetStyle(csSimple);
  for (const char* s : {"买入", "卖出"}) simple->Items()->Add(s);
  simple->SetItemIndex(0);

  Add<TLabel>(f, 12, 150, 120, 14)->SetCaption("滚动条:");
  auto* hbar = Add<TScrollBar>(f, 12, 168, 300, 17);
  hbar->SetParams(30, 0, 100);
  hbar->SetPageSize(20);
  auto* vbar = Add<TScrollBar>(f, 320, 150, 17, 120);
  vbar->SetKind(sbVertical);
  // The bounds are given again because a change of kind can swap width and height.
  vbar->SetBounds(320, 150, 17, 120);
  vbar->SetParams(60, 0, 100);
  vbar->SetPageSize(10);

  Add<TLabel>(f, 12, 196, 120, 14)->SetCaption("滑块:");
  auto* track = Add<TTrackBar>(f, 12, 212, 200, 45);
  track->SetRange(0, 20);
  track->SetFrequency(2);
  track->SetPosition(8);

  Add<TLabel>(f, 12, 270, 160, 14)->SetCaption("大单标准(手):");
  auto* edit = Add<TEdit>(f, 120, 266, 80, 21);
  auto* spin = new TUpDown(f);
  spin->SetParent(f);
  // The maximum is raised before the position, since a position above the maximum would be cut
  // down to it.
  spin->SetMax(32767);
  spin->SetAssociate(edit);
  spin->SetPosition(1500);

  Add<TLabel>(f, 12, 306, 120, 14)->SetCaption("当前进度:");
  auto* blocks = Add<TProgressBar>(f, 90, 304, 220, 18);
  blocks->SetPosition(60);
  auto* smooth = Add<TProgressBar>(f, 90, 330, 220, 18);
  smooth->SetSmooth(true);
  smooth->SetPosition(35);
  auto* upright = Add<TProgressBar>(f, 350, 150, 18, 120);
  upright->SetOrientation(pbVertical);
  upright->SetPosition(70);
}
