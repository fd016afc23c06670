// The gallery's page of the terminal's own buttons (--form pack-buttons): push buttons, check
// boxes, radio buttons, push radio buttons and page-tab strips, each in each of its states.
// Hot and pressed looks are held for the picture by ignoring the mouse leaving.
#include "client/controls/qx_page_tab.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_push_radio_button.h"
#include "client/controls/xp_radio_button.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

#include <vector>

namespace {

// A control that keeps its hover look: the mouse never leaves it.
template <class Base>
class Held : public Base {
 public:
  explicit Held(TComponent* owner) : Base(owner) {}
  void WndProc(TMessage& m) override {
    // Dropped here so that the base class doesn't learn that the mouse has left; other messages
    // pass through unchanged.
    if (m.Msg == WM_MOUSELEAVE) return;
    Base::WndProc(m);
  }
};

enum class Hold { None, Hot, Pressed };

// Creates a control owned by the parent it sits on, and returns it typed so that callers can chain
// a setting or pass it to Enter.
template <class T>
T* Put(TWinControl* parent, int left, int top, int width, int height, const char* caption) {
  T* c = new T(parent);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  c->SetCaption(caption);
  return c;
}

// A control waiting for its mouse message. The pointer is borrowed: the control belongs to the
// form or panel it was put on.
struct Entered {
  TWinControl* control;
  Hold hold;
};

// Sets a position but no size, which is left to the label and its caption.
void Label(TWinControl* parent, int left, int top, const char* text) {
  auto* l = new TLabel(parent);
  l->SetParent(parent);
  l->SetLeft(left);
  l->SetTop(top);
  l->SetCaption(text);
}

// Makes four pictures of the same size as the buttons. Their order is the image index used below:
// 1 for hover, 2 for pressed, 3 for disabled.
TImageList* Pictures(TComponent* owner) {
  auto* list = new TImageList(owner);
  list->SetWidth(75);
  list->SetHeight(25);
  for (TColor c : {TColor(0xE8C89A), TColor(0xF0DCB8), TColor(0xC8A070), TColor(0xD8D8D8)}) {
    TBitmap b;
    b.SetSize(75, 25);
    b.Canvas()->Brush()->SetColor(c);
    b.Canvas()->Pen()->SetColor(clNavy);
    b.Canvas()->Rectangle(0, 0, 75, 25);
    // The list takes a copy, so the local bitmap can go at the end of the turn.
    list->Add(&b, nullptr);
  }
  return list;
}

// The constructor places the controls row by row, with x running to the right, and entered_
// gathers those that need a mouse message. The messages wait for OnShow, when the windows exist
// and are being shown.
class TPackButtonsForm : public TForm {
 public:
  explicit TPackButtonsForm(TComponent* owner) : TForm(owner) {
    SetCaption("控件包：按钮");
    SetBorderStyle(bsSingle);
    SetBounds(40, 40, 700, 290);
    SetPosition(poScreenCenter);
    SetColor(clWhite);
    Font()->SetName("宋体");
    Font()->SetHeight(-12);

    struct Look {
      const char* name;
      Hold hold;
    };
    // Four of the rows below loop over this table, so normal, hot and pressed stand in the same
    // order in them.
    const Look looks[] = {{"普通", Hold::None}, {"热点", Hold::Hot}, {"按下", Hold::Pressed}};

    Label(this, 8, 12, "按钮");
    int x = 60;
    for (const Look& l : looks) {
      Enter(Put<Held<TXPButton>>(this, x, 8, 75, 25, l.name), l.hold);
      x += 82;
    }
    // After three steps of 82 from 60, x is 306, and the remaining buttons of the row are placed
    // from there.
    Put<TXPButton>(this, x, 8, 75, 25, "默认")->SetDefault(true);
    Put<TXPButton>(this, x + 82, 8, 75, 25, "禁用")->SetEnabled(false);
    // Kept in a field because the focus can't be given before the form is shown.
    focused_ = Put<TXPButton>(this, x + 164, 8, 75, 25, "焦点");
    auto* face = Put<Held<TXPButton>>(this, x + 246, 8, 75, 25, "底色");
    // TColor runs blue, green, red from the high byte down, so this is red 0xFF, green 0xE6, blue
    // 0x99, a pale yellow.
    face->SetFaceColor(TColor(0x99E6FF));
    Enter(face, Hold::Hot);

    Label(this, 8, 48, "图片");
    TImageList* pictures = Pictures(this);
    x = 60;
    for (const Look& l : looks) {
      auto* b = Put<Held<TXPButton>>(this, x, 44, 75, 25, l.name);
      b->SetImages(pictures);
      b->SetImageHover(1);
      b->SetImageDown(2);
      Enter(b, l.hold);
      x += 82;
    }
    auto* off = Put<TXPButton>(this, x, 44, 75, 25, "禁用");
    off->SetImages(pictures);
    off->SetImageDisable(3);
    off->SetEnabled(false);
    Put<TXPButton>(this, x + 82, 50, 75, 9, "");  // too low for the gradients: flat

    Label(this, 8, 88, "复选");
    x = 60;
    // Three unticked boxes come first, then three ticked ones, 80 pixels apart; the disabled box
    // after them therefore starts at 60 + 6 * 80 = 540.
    for (bool checked : {false, true}) {
      for (const Look& l : looks) {
        auto* c = Put<Held<TXPCheckBox>>(this, x, 86, 76, 17, checked ? "已选" : "未选");
        c->SetChecked(checked);
        Enter(c, l.hold);
        x += 80;
      }
    }
    auto* offBox = Put<TXPCheckBox>(this, x, 86, 60, 17, "禁用");
    offBox->SetChecked(true);
    offBox->SetEnabled(false);

    Label(this, 8, 118, "单选");
    x = 60;
    for (bool checked : {false, true}) {
      for (const Look& l : looks) {
        // Each in a group of its own, so that several can be checked.
        auto* group = Put<TPanel>(this, x, 114, 78, 20, "");
        group->SetBevelOuter(bvNone);
        group->SetColor(clWhite);
        // The radio button is a child of the panel, so its position counts from the panel's corner
        // and not from the form's.
        auto* r = Put<Held<TXPRadioButton>>(group, 0, 1, 76, 17, checked ? "选中" : "单选");
        r->SetChecked(checked);
        Enter(r, l.hold);
        x += 80;
      }
    }
    auto* offGroup = Put<TPanel>(this, x, 114, 78, 20, "");
    offGroup->SetBevelOuter(bvNone);
    offGroup->SetColor(clWhite);
    auto* offRadio = Put<TXPRadioButton>(offGroup, 0, 1, 60, 17, "禁用");
    offRadio->SetChecked(true);
    offRadio->SetEnabled(false);

    Label(this, 8, 152, "页签按钮");
    auto* tabs = Put<TPanel>(this, 60, 146, 420, 30, "");
    tabs->SetBevelOuter(bvNone);
    tabs->SetColor(clWhite);
    // Unlike the radio buttons above, these five share one panel.
    Put<TXPPushRadioButton>(tabs, 0, 2, 75, 25, "委托")->SetChecked(true);
    Enter(Put<Held<TXPPushRadioButton>>(tabs, 80, 2, 75, 25, "成交"), Hold::Hot);
    Enter(Put<Held<TXPPushRadioButton>>(tabs, 160, 2, 75, 25, "持仓"), Hold::Pressed);
    Put<TXPPushRadioButton>(tabs, 240, 2, 75, 25, "资金");
    Put<TXPPushRadioButton>(tabs, 320, 2, 75, 25, "禁用")->SetEnabled(false);

    Label(this, 8, 198, "页签条");
    auto* strip = Put<TQXPageTab>(this, 60, 192, 400, 24, "");
    const char* titles[] = {"综合", "行业", "公告", "研究", "财经", "期货", "外汇", "债券", "基金"};
    // The titles have to be in place before a tab is chosen by index; with nine of them, 8 is the
    // last.
    for (const char* t : titles) strip->AddTitle(t);
    strip->SetActiveTabItem(8);  // scrolled: the sliver shows at the left end
    strip->SetActiveTabItem(3);
    auto* flat = Put<TQXPageTab>(this, 60, 226, 400, 24, "");
    flat->SetSlope(0);
    flat->SetColor(TColor(0x804000));
    flat->SetButtonColor(TColor(0xC08040));
    flat->SetActiveButtonColor(TColor(0x603000));
    flat->SetActiveFontColor(clYellow);
    for (const char* t : titles) flat->AddTitle(t);
    flat->SetActiveTabItem(1);

    // Once shown: the mouse moves into the held controls, the left button down for the pressed
    // look, and one button takes the focus.
    OnShow = [this](TObject*) {
      for (const Entered& e : entered_) {
        // The first parameter of a mouse move carries the buttons held down, so MK_LBUTTON makes
        // it a move with the left button pressed. The point is in the control's own coordinates,
        // and even the 17-pixel boxes contain it.
        SendMessageA(e.control->Handle(), WM_MOUSEMOVE, e.hold == Hold::Pressed ? MK_LBUTTON : 0,
                     MAKELPARAM(5, 5));
      }
      // Comes after the mouse moves, and needs a visible window, which the constructor doesn't
      // have yet.
      focused_->SetFocus();
    };
  }

 private:
  // Leaves out None, so the loops can pass any look from the table without testing it first.
  void Enter(TWinControl* c, Hold hold) {
    if (hold != Hold::None) entered_.push_back({c, hold});
  }
  TXPButton* focused_ = nullptr;
  std::vector<Entered> entered_;
};

}  // namespace

TForm* CreatePackButtonsGallery() {
  TPackButtonsForm* form = nullptr;
  // CreateForm takes the class from the pointer's type and stores the new form in the pointer,
  // which is why it starts as null.
  Application->CreateForm(form);
  return form;
}
