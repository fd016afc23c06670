// The gallery's page of the pack's edits, lists, grid and combo box (--form pack-edits), each
// in its states: normal, hot, pressed, focused, disabled.
#include <cstring>
#include <memory>

#include "client/controls/xp_check_list_box.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_date_time_picker.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_edit_ex.h"
#include "client/controls/xp_img_edit.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_list_view.h"
#include "client/controls/xp_price_edit.h"
#include "client/controls/xp_string_grid.h"
#include "client/controls/xp_tree_view.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"
#include "platform/win32/gdi.h"

namespace {

// Builds a page of edits, picture boxes, lists, a grid and combo boxes, then gives some of them
// states that need live windows. The constructor places the controls through Add and keeps
// pointers to those whose state comes later. CreatePackEditsGallery shows the form before it calls
// ApplyStates, because the date box's inner edit and the focus depend on shown windows. Hover
// sends a mouse move and takes back the leave notice, so the hot and pressed looks stay.
template <class T>
T* Add(TWinControl* parent, int left, int top, int width, int height) {
  T* c = new T(parent);
  c->SetBounds(left, top, width, height);  // before the window: the date box sizes its edit then
  c->SetParent(parent);
  return c;
}

// Gives a position only; the label's size is left to its caption.
void Label(TWinControl* parent, int left, int top, const char* text) {
  auto* l = new TLabel(parent);
  l->SetParent(parent);
  l->SetLeft(left);
  l->SetTop(top);
  l->SetCaption(text);
}

// Four box pictures, one per state of the picture edit: a box in the state's colours.
void FillBoxes(TImageList* list, int w, int h) {
  struct Look {
    TColor face, edge;
  } looks[] = {{RGB(250, 250, 250), RGB(160, 170, 190)},   // normal
               {RGB(245, 250, 255), RGB(90, 140, 220)},    // hot
               {RGB(230, 230, 230), RGB(190, 190, 190)},   // disabled
               {RGB(255, 255, 255), RGB(40, 100, 200)}};   // editing
  // The size comes before the pictures: the list takes bitmaps of its own size, and changing the
  // size later would empty it.
  list->SetWidth(w);
  list->SetHeight(h);
  for (const Look& look : looks) {
    // The list copies the bitmap when it is added, so this one is freed at the end of the turn.
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(w, h);
    TCanvas* c = b->Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, w, h));
    c->Brush()->SetColor(look.face);
    c->Pen()->SetColor(look.edge);
    // Brush and pen work together here: the face fills the inside and the edge runs along the
    // border of the whole picture.
    c->Rectangle(0, 0, w, h);
    list->Add(b.get(), nullptr);
  }
}

class TPackEditsGalleryForm : public TForm {
 public:
  explicit TPackEditsGalleryForm(TComponent* owner);
  // States that need the mouse or the focus, given to the shown controls directly.
  void ApplyStates();

 private:
  // Borrowed pointers for ApplyStates. The form owns the controls, and the constructor sets all
  // five fields, so ApplyStates uses them without a null test.
  TXPDateTimePicker* date_ = nullptr;
  TXPImgEdit* hotBox_ = nullptr;
  TXPImgEdit* focusBox_ = nullptr;
  TXPComboBox* hotCombo_ = nullptr;
  TXPComboBox* pressedCombo_ = nullptr;
};

// Places the controls in bands from top to bottom: edits, picture boxes, lists, then the grid
// beside the combo boxes. Disabled, password and selected states are set here, as they need no
// mouse or focus.
TPackEditsGalleryForm::TPackEditsGalleryForm(TComponent* owner) : TForm(owner) {
  TForm* f = this;
  f->SetCaption("控件包：编辑框与列表");
  f->SetBorderStyle(bsSingle);
  f->SetBounds(40, 40, 760, 450);
  f->SetPosition(poScreenCenter);
  f->SetColor(clWhite);
  f->Font()->SetName("宋体");
  f->Font()->SetHeight(-12);

  // Edits: normal, disabled; the extended edit centred and right-aligned; the price and date boxes.
  Label(f, 8, 8, "普通");
  Add<TXPEdit>(f, 8, 24, 110, 22)->SetText("rb2410");
  Label(f, 128, 8, "禁用");
  auto* off = Add<TXPEdit>(f, 128, 24, 110, 22);
  off->SetText("禁用");
  off->SetEnabled(false);
  Label(f, 248, 8, "居中");
  auto* centred = Add<TXPEditEx>(f, 248, 24, 110, 22);
  centred->SetAlignment(taCenter);
  centred->SetText("居中");
  Label(f, 368, 8, "价格");
  Add<TXPPriceEdit>(f, 368, 24, 110, 22)->SetText("-3521.5");
  Label(f, 488, 8, "数量（右对齐）");
  auto* ex = Add<TXPEditEx>(f, 488, 24, 110, 22);
  ex->SetNumberOnly(true);
  ex->SetAlignment(taRightJustify);
  ex->SetText("12");
  Label(f, 608, 8, "日期");
  date_ = Add<TXPDateTimePicker>(f, 608, 24, 120, 22);

  // Picture boxes: normal, hot, editing, disabled, password.
  auto* images = new TImageList(f);
  FillBoxes(images, 130, 26);
  const char* states[] = {"图片框", "悬停", "编辑中", "禁用", "密码"};
  // Boxes 130 wide stand 144 apart, which leaves 14 pixels between them; the last runs from 584 to
  // 714, inside the form's 760. All five share one picture list.
  for (int i = 0; i < 5; ++i) {
    Label(f, 8 + i * 144, 56, states[i]);
    auto* box = Add<TXPImgEdit>(f, 8 + i * 144, 72, 130, 26);
    box->SetImages(images);
    // These indices follow the order in which FillBoxes added its pictures: 0 normal, 1 hot, 2
    // disabled, 3 editing.
    box->SetImageNormal(0);
    box->SetImageHover(1);
    box->SetImageDisable(2);
    box->SetImageEditting(3);
    box->SetClientRectLeft(4);
    box->SetClientRectTop(5);
    box->SetText(i == 4 ? "secret" : "zhang3");
    // Boxes 1 and 2 are only remembered here, since hover and focus come after the form is shown.
    if (i == 1) hotBox_ = box;
    if (i == 2) focusBox_ = box;
    if (i == 3) box->SetEnabled(false);
    if (i == 4) box->SetPasswordChar('*');
  }

  // Lists.
  Label(f, 8, 108, "列表框（自绘）");
  auto* lb = Add<TXPListBox>(f, 8, 124, 130, 110);
  lb->SetStyle(lbOwnerDrawFixed);
  lb->SetItemHeight(18);
  for (const char* s : {"沪铜 cu2501", "沪铝 al2501", "螺纹 rb2505", "豆粕 m2505", "白糖 SR505"}) lb->Items()->Add(s);
  lb->SetItemIndex(1);
  // Paints on the device context it is handed, background first and text over it. It captures
  // nothing: the texts come from kItems, which repeats the list's strings and has to be changed
  // together with them.
  lb->OnDrawItem2 = [](TObject*, HDC dc, int index, TRect r, TOwnerDrawState state) {
    bool sel = state.Contains(odSelected);
    HBRUSH b = CreateSolidBrush(sel ? RGB(221, 239, 253) : RGB(255, 255, 255));
    FillRect(dc, &r, b);
    // FillRect doesn't leave the brush selected, so it can be deleted at once; without this a
    // brush would be lost with each painted row.
    DeleteObject(b);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, sel ? RGB(0, 60, 116) : RGB(0, 0, 0));
    static const char* kItems[] = {"沪铜 cu2501", "沪铝 al2501", "螺纹 rb2505", "豆粕 m2505", "白糖 SR505"};
    // An index outside the five texts, such as -1 for no item, leaves just the background. The
    // length is in bytes, as TextOutA expects for these multibyte strings.
    if (index >= 0 && index < 5) TextOutA(dc, r.left + 4, r.top + 2, kItems[index], static_cast<int>(strlen(kItems[index])));
  };
  Label(f, 148, 108, "复选列表");
  auto* cl = Add<TXPCheckListBox>(f, 148, 124, 130, 110);
  for (const char* s : {"开仓", "平仓", "平今", "撤单"}) cl->Items()->Add(s);
  cl->SetChecked(0, true);
  cl->SetChecked(2, true);
  Label(f, 288, 108, "树");
  auto* tv = Add<TXPTreeView>(f, 288, 124, 150, 110);
  TTreeNode* root = tv->Items()->Add(nullptr, "交易");
  tv->Items()->AddChild(root, "委托");
  tv->Items()->AddChild(root, "成交");
  tv->Items()->AddChild(root, "持仓");
  // Comes after the children, since a node without any has nothing to open.
  root->Expand(false);
  Label(f, 448, 108, "列表视图");
  auto* lv = Add<TXPListView>(f, 448, 124, 290, 110);
  // The columns added below are shown in the report style.
  lv->SetViewStyle(vsReport);
  struct Col {
    const char* title;
    int width;
    TAlignment align;
  } cols[] = {{"合约", 80, taLeftJustify}, {"方向", 60, taCenter}, {"价格", 80, taRightJustify}};
  for (const Col& c : cols) {
    TListColumn* col = lv->Columns()->Add();
    col->SetCaption(c.title);
    col->SetWidth(c.width);
    col->SetAlignment(c.align);
  }
  const char* rows[][3] = {{"cu2501", "买", "72350"}, {"al2501", "卖", "19830"}, {"rb2505", "买", "3521"}};
  // The first text is the item's caption and fills the first column; the subitems fill the second
  // and third in the order they are added.
  for (auto& r : rows) {
    TListItem* it = lv->Items()->Add();
    it->SetCaption(r[0]);
    it->SubItems()->Add(r[1]);
    it->SubItems()->Add(r[2]);
  }
  lv->Items()->Item(1)->SetSelected(true);

  // The grid: fixed row and column, the current row selected.
  Label(f, 8, 244, "表格");
  auto* g = Add<TXPStringGrid>(f, 8, 260, 430, 150);
  // Of the eight rows, row 0 takes the headings and rows 1 to 3 the data; rows 4 to 7 stay empty.
  g->SetColCount(5);
  g->SetRowCount(8);
  g->SetDefaultRowHeight(18);
  g->SetDefaultColWidth(80);
  g->SetColor(clWhite);
  g->SetFixedColor(RGB(236, 242, 250));
  // Adds row selection to the options already set, where a fresh set would drop the others.
  g->SetOptions(g->Options() << goRowSelect);
  const char* heads[] = {"代码", "名称", "最新", "涨跌", "成交量"};
  for (int c = 0; c < 5; ++c) g->SetCells(c, 0, heads[c]);
  const char* data[][5] = {{"600000", "浦发银行", "10.52", "+0.12", "153200"},
                           {"600036", "招商银行", "35.10", "-0.25", "98310"},
                           {"601318", "中国平安", "48.77", "+1.02", "210450"}};
  for (int r = 0; r < 3; ++r) {
    // Cells are addressed by column, then row, and r + 1 steps over the headings: data[0] goes to
    // row 1.
    for (int c = 0; c < 5; ++c) g->SetCells(c, r + 1, data[r][c]);
  }
  // Counts the heading row, so row 2 is the second data row, 600036.
  g->SetRow(2);

  // Combo boxes: normal, hot, pressed, disabled.
  const char* combos[] = {"组合框", "悬停", "按下", "禁用"};
  // Lays the boxes out two by two: i % 2 gives the column and i / 2 the row, so box 3 stands at
  // 598, 310.
  for (int i = 0; i < 4; ++i) {
    Label(f, 448 + (i % 2) * 150, 244 + (i / 2) * 50, combos[i]);
    auto* cb = Add<TXPComboBox>(f, 448 + (i % 2) * 150, 260 + (i / 2) * 50, 130, 22);
    for (const char* s : {"限价", "市价", "FAK"}) cb->Items()->Add(s);
    cb->SetItemIndex(0);
    if (i == 1) hotCombo_ = cb;
    if (i == 2) pressedCombo_ = cb;
    if (i == 3) cb->SetEnabled(false);
  }
}

// A move over the control as if the mouse stayed there: the leave notice the layer posts at
// once (the real mouse is elsewhere) is taken back.
void Hover(HWND hwnd, WPARAM keys) {
  // SendMessage returns once the control has handled the move, so a leave notice posted meanwhile
  // is already in the queue when the loop looks for it.
  SendMessageA(hwnd, WM_MOUSEMOVE, keys, MAKELPARAM(5, 5));
  MSG msg;
  // The filter takes out this window's leave notices alone and leaves other messages queued. The
  // removal happens in the condition, so the body stays empty.
  while (PeekMessageA(&msg, hwnd, WM_MOUSELEAVE, WM_MOUSELEAVE, PM_REMOVE)) {
  }
}

void TPackEditsGalleryForm::ApplyStates() {
  SetWindowTextA(date_->EditHandle(), "2026-12-15");  // its inner edit exists once shown
  // One window at a time can hold the focus, so a single box shows the editing picture.
  focusBox_->SetFocus();
  Hover(hotBox_->Handle(), 0);
  Hover(hotCombo_->Handle(), 0);
  // The button flag turns the hover into a move with the left button down, which gives the pressed
  // look.
  Hover(pressedCombo_->Handle(), MK_LBUTTON);
}

}  // namespace

TForm* CreatePackEditsGallery() {
  TPackEditsGalleryForm* form = nullptr;
  // CreateForm fills in the pointer, so the calls after it can use form directly.
  Application->CreateForm(form);
  form->Show();
  form->ApplyStates();
  return form;
}
