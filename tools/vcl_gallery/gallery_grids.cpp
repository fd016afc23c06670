// The gallery's second form: the grids, tab controls, page control, tab set, rich edit and
// the file dialog button of the layer.
#include "tools/vcl_gallery/gallery.h"

#include <cstdio>

#include "platform/vcl/datetimepicker.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/richedit.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/tabs.h"

namespace {

// Builds a single form and fills its controls with fixed sample data in the constructor, so it
// needs no market set. Add makes its parent argument both owner and parent of the new control, so
// destroying the form destroys the whole tree, and positions are relative to that parent. The tab
// sheets are made differently: the form owns them and SetPageControl places them. The event
// handlers capture plain pointers to these controls, which works because form and controls go
// together.
template <class T>
T* Add(TWinControl* parent, int left, int top, int width, int height) {
  T* c = new T(parent);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  return c;
}

}  // namespace

TGridsGalleryForm::TGridsGalleryForm(TComponent* owner) : TForm(owner) {
  TForm* f = this;
  f->SetCaption("表格与页签");
  f->SetBorderStyle(bsSingle);
  f->SetBounds(40, 40, 720, 480);
  f->SetPosition(poScreenCenter);
  f->Font()->SetName("宋体");
  f->Font()->SetHeight(-12);

  auto* grid = Add<TStringGrid>(f, 8, 8, 400, 200);
  grid->SetColCount(5);
  grid->SetRowCount(60);
  grid->SetDefaultRowHeight(18);
  grid->SetOptions(grid->Options() << goRowSelect << goColSizing);
  const char* heads[] = {"代码", "名称", "最新", "涨跌", "成交量"};
  for (int c = 0; c < 5; ++c) grid->SetCells(c, 0, heads[c]);
  // Row 0 holds the headings, so the data starts at row 1.
  for (int r = 1; r < 60; ++r) {
    char b[32];
    snprintf(b, sizeof b, "IF26%02d", r);
    grid->SetCells(0, r, b);
    grid->SetCells(1, r, "沪深300");
    snprintf(b, sizeof b, "%d.2", 3900 + r * 3);
    grid->SetCells(2, r, b);
    // The remainder gives -3 to 3 and the plus flag prints a sign for zero too: row 1 shows -2.4
    // and row 3 shows +0.4.
    snprintf(b, sizeof b, "%+d.4", r % 7 - 3);
    grid->SetCells(3, r, b);
    snprintf(b, sizeof b, "%d", 1000 + r * 37);
    grid->SetCells(4, r, b);
  }

  auto* draw = Add<TDrawGrid>(f, 8, 216, 400, 120);
  draw->SetColCount(7);
  draw->SetRowCount(30);
  draw->SetFixedCols(0);
  draw->SetDefaultColWidth(54);
  draw->SetDefaultRowHeight(16);
  draw->SetColor(clBlack);
  draw->SetOptions(draw->Options() << goRowSelect);
  draw->OnDrawCell = [draw](TObject*, int c, int r, TRect rect, TGridDrawState state) {
    TCanvas* cv = draw->Canvas();
    // Fixed is tested before selected, so a heading cell stays navy whatever its selection state.
    // Row 0 is still fixed by default; only the fixed columns were turned off.
    cv->Brush()->SetColor(state.Contains(gdFixed) ? clNavy : state.Contains(gdSelected) ? clGray : clBlack);
    cv->FillRect(rect);
    cv->Font()->SetColor(r % 2 ? clRed : clLime);
    char b[16];
    snprintf(b, sizeof b, "%d:%d", r, c);
    cv->TextRect(rect, rect.left + 2, rect.top + 1, b);
  };

  auto* tabs = Add<TTabControl>(f, 420, 8, 290, 120);
  for (const char* s : {"分组", "全部", "自编"}) tabs->Tabs()->Add(s);
  auto* inside = Add<TLabel>(tabs, 10, 40, 200, 16);
  inside->SetCaption("分组页");
  // A tab control has one client area for all its tabs, so the handler changes the label's text;
  // the page control below has a sheet for each tab.
  tabs->OnChange = [tabs, inside](TObject*) { inside->SetCaption(tabs->Tabs()->Strings(tabs->TabIndex()) + "页"); };

  auto* pages = Add<TPageControl>(f, 420, 136, 290, 120);
  const char* captions[] = {"转帐", "查转帐记录", "出入金"};
  for (const char* c : captions) {
    auto* sheet = new TTabSheet(f);
    sheet->SetCaption(c);
    sheet->SetPageControl(pages);
    auto* l = Add<TLabel>(sheet, 8, 8, 200, 16);
    l->SetCaption(AnsiString(c) + "页面");
  }

  auto* rich = Add<TRichEdit>(f, 420, 264, 290, 120);
  rich->SetScrollBars(ssVertical);
  rich->SetAutoUrlDetect(true);
  rich->SetText("交易系统通知\r\n详情见 http://www.example.com/notice.htm\r\n");
  // With the caret at the end and nothing selected, SetSelText appends. Each colour is set before
  // its text because it applies to what is inserted next.
  rich->SetSelStart(rich->Text().Length());
  rich->SelAttributes()->SetColor(clRed);
  rich->SetSelText("止损单已触发 ");
  rich->SelAttributes()->SetColor(clBlue);
  rich->SetSelText("已成交");

  auto* set = Add<TTabSet>(f, 8, 344, 400, 20);
  for (const char* s : {"沪深", "期货", "期权", "债券"}) set->Tabs()->Add(s);
  set->SetTabIndex(0);

  auto* open = Add<TButton>(f, 8, 380, 100, 24);
  open->SetCaption("打开文件...");
  open->OnClick = [f, rich](TObject*) {
    TOpenDialog d(f);
    d.SetFilter("文本文件(*.txt)|*.txt|全部文件|*.*");
    // ofNoChangeDir keeps browsing from moving the current directory, which relative paths depend
    // on.
    d.SetOptions(d.Options() << ofFileMustExist << ofNoChangeDir);
    if (d.Execute()) rich->Lines()->LoadFromFile(d.FileName());
  };

  auto* date = Add<TDateTimePicker>(f, 120, 380, 110, 22);
  date->SetDate(EncodeDate(2026, 12, 15));
  auto* time = Add<TDateTimePicker>(f, 240, 380, 90, 22);
  time->SetKind(dtkTime);
  time->SetTime(EncodeTime(9, 30, 0, 0));
}
