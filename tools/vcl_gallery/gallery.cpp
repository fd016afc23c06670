// The gallery form: every basic control, laid out in code with absolute geometry.
#include "tools/vcl_gallery/gallery.h"

#include "platform/vcl/buttons.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

namespace {

// The new control gets the same object as owner, which frees it, and as parent, which shows it.
// That is why callers may drop the returned pointer. Positions count from the parent's client
// area, not from the form.
template <class T>
T* Add(TWinControl* parent, int left, int top, int width, int height) {
  T* c = new T(parent);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  return c;
}

}  // namespace

TGalleryForm::TGalleryForm(TComponent* owner) : TForm(owner) {
  TForm* f = this;
  f->SetCaption("控件一览");
  f->SetBorderStyle(bsSingle);
  f->SetBounds(40, 40, 640, 420);
  f->SetPosition(poScreenCenter);
  f->Font()->SetName("宋体");
  f->Font()->SetHeight(-12);

  // Alignment to the top makes the width follow the form; of the size given here the height of 32
  // is what remains in force.
  auto* top = Add<TPanel>(f, 0, 0, 640, 32);
  top->SetAlign(alTop);
  top->SetCaption("行情交易终端 控件");
  top->SetColor(clNavy);
  top->Font()->SetColor(clWhite);

  auto* label = Add<TLabel>(f, 12, 48, 80, 14);
  // The ampersand underlines the U and makes it the access key.
  label->SetCaption("用户名(&U):");
  auto* user = Add<TEdit>(f, 90, 44, 150, 21);
  user->SetText("trader01");
  user->SetMaxLength(15);
  Add<TLabel>(f, 12, 78, 80, 14)->SetCaption("密码(&P):");
  auto* password = Add<TEdit>(f, 90, 74, 150, 21);
  password->SetPasswordChar('*');
  password->SetText("secret");

  auto* remember = Add<TCheckBox>(f, 12, 106, 160, 18);
  remember->SetCaption("记住登录名和密码");
  remember->SetChecked(true);
  Add<TCheckBox>(f, 12, 128, 160, 18)->SetCaption("更新证券市场代码");

  auto* group = Add<TGroupBox>(f, 260, 44, 170, 80);
  group->SetCaption("开平");
  // Radio buttons exclude one another within a parent. Placing both in the group box keeps them
  // apart from other radio buttons on the form.
  auto* open = Add<TRadioButton>(group, 10, 22, 70, 18);
  open->SetCaption("开仓");
  open->SetChecked(true);
  Add<TRadioButton>(group, 10, 46, 70, 18)->SetCaption("平仓");

  auto* side = Add<TRadioGroup>(f, 440, 44, 180, 80);
  side->SetCaption("买卖");
  side->SetColumns(2);
  side->Items()->Add("买入");
  side->Items()->Add("卖出");
  // Comes after the items are added, since an index needs an existing item to point to.
  side->SetItemIndex(0);

  auto* memo = Add<TMemo>(f, 12, 156, 240, 90);
  memo->SetScrollBars(ssVertical);
  memo->Lines()->Add("第一行: 合约 IF2612");
  memo->Lines()->Add("第二行: 价格 3890.2");
  memo->Lines()->Add("第三行: 数量 2");

  auto* st = Add<TStaticText>(f, 260, 136, 170, 20);
  st->SetCaption("静态文本");
  st->SetBorderStyle(sbsSunken);

  auto* bevel = Add<TBevel>(f, 260, 164, 170, 2);
  // Drawing just the top edge turns the bevel into a separator line.
  bevel->SetShape(bsTopLine);

  auto* shape1 = Add<TShape>(f, 260, 176, 40, 40);
  shape1->Brush()->SetColor(clRed);
  auto* shape2 = Add<TShape>(f, 310, 176, 40, 40);
  shape2->SetShape(stEllipse);
  shape2->Brush()->SetColor(clLime);

  auto* box = Add<TPaintBox>(f, 360, 176, 70, 40);
  // The handler runs at each repaint, long after this constructor has returned, so it captures the
  // pointer by value; a reference to the local variable would dangle.
  box->OnPaint = [box](TObject*) {
    TCanvas* c = box->Canvas();
    c->Brush()->SetColor(clBlack);
    c->FillRect(TRect(0, 0, box->Width(), box->Height()));
    c->Pen()->SetColor(clYellow);
    c->MoveTo(0, box->Height() - 1);
    c->LineTo(20, 10);
    c->LineTo(40, 25);
    c->LineTo(70, 2);
  };

  auto* image = Add<TImage>(f, 440, 136, 64, 64);
  TBitmap* bmp = image->Picture()->Bitmap();
  bmp->SetSize(64, 64);
  for (int y = 0; y < 64; ++y) {
    // A TColor holds red in the low byte, then green, then blue. Red grows with x and green with y
    // while blue stays at 128: pixel (63, 0) gets 0x8000FC.
    for (int x = 0; x < 64; ++x) bmp->Canvas()->SetPixels(x, y, static_cast<TColor>((x * 4) | ((y * 4) << 8) | (128 << 16)));
  }

  auto* scroll = Add<TScrollBox>(f, 516, 136, 104, 64);
  Add<TLabel>(scroll, 4, 4, 90, 14)->SetCaption("滚动框");

  auto* bevelPanel = Add<TPanel>(f, 440, 208, 180, 40);
  bevelPanel->SetBevelInner(bvLowered);
  bevelPanel->SetBevelWidth(2);
  bevelPanel->SetCaption("面板 双斜面");

  auto* speed1 = Add<TSpeedButton>(f, 12, 256, 60, 24);
  speed1->SetCaption("日线");
  // Speed buttons with the same nonzero group index act as a set, so pressing one releases the
  // other.
  speed1->SetGroupIndex(1);
  speed1->SetDown(true);
  auto* speed2 = Add<TSpeedButton>(f, 74, 256, 60, 24);
  speed2->SetCaption("周线");
  speed2->SetGroupIndex(1);

  auto* bottom = Add<TPanel>(f, 0, 340, 640, 48);
  bottom->SetAlign(alBottom);
  bottom->SetBevelOuter(bvLowered);
  auto* ok = Add<TButton>(bottom, 360, 10, 80, 26);
  ok->SetCaption("联    机");
  ok->SetDefault(true);
  // In a modal form a click sets this result and closes it, with no handler needed.
  ok->SetModalResult(mrOk);
  auto* bit = Add<TBitBtn>(bottom, 450, 10, 80, 26);
  // Setting the kind also sets a standard caption, so the form's own caption has to follow it.
  bit->SetKind(bkCancel);
  bit->SetCaption("退    出");
  auto* disabled = Add<TButton>(bottom, 540, 10, 80, 26);
  disabled->SetCaption("配    置");
  disabled->SetEnabled(false);

  auto* splitterHost = Add<TPanel>(f, 260, 256, 360, 76);
  splitterHost->SetBevelOuter(bvLowered);
  auto* leftPane = Add<TPanel>(splitterHost, 0, 0, 120, 76);
  leftPane->SetAlign(alLeft);
  leftPane->SetCaption("左窗格");
  auto* splitter = Add<TSplitter>(splitterHost, 120, 0, 4, 76);
  // A splitter resizes the neighbour on the side it is aligned to. Its left edge of 120 places it
  // just after the left pane, and the right pane then fills what remains of the host.
  splitter->SetAlign(alLeft);
  splitter->SetColor(clGray);
  auto* rightPane = Add<TPanel>(splitterHost, 124, 0, 200, 76);
  rightPane->SetAlign(alClient);
  rightPane->SetCaption("右窗格");
  rightPane->SetColor(clWhite);
}
