/*
 * Builds the form's controls in code and ties button clicks, a timer and posted UM_SPEED_TEST
 * messages to one SpeedTestSession. Showing the form acts as a click on the test button: any old
 * run is stopped, a new one starts, and the button stays disabled while the timer counts down. A
 * tick or result message that finds the session no longer running goes through StopTest, which
 * gives the buttons back. Closing stops the test first, then reads the selection and, after OK,
 * saves the speeds.
 */
#include "client/net/srv_speed_dialog.h"

namespace {

// The parent is passed as owner too, so the form frees the controls and no member needs deleting.
template <class T>
T* Place(TWinControl* parent, int left, int top, int width, int height) {
  T* c = new T(parent);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  return c;
}

}  // namespace

TSrvSpdTestDlg::TSrvSpdTestDlg(TComponent* owner) : TForm(owner) {
  SetCaption("服务器测速");
  SetBorderStyle(bsDialog);
  SetPosition(poMainFormCenter);
  SetBounds(0, 0, 380, 300);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  ListBox1 = Place<TListBox>(this, 10, 10, 354, 214);
  XPButton2 = Place<TXPButton>(this, 96, 236, 88, 26);
  XPButton2->SetCaption("开始测速");
  XPButton1 = Place<TXPButton>(this, 196, 236, 88, 26);
  XPButton1->SetCaption("确定");
  XPButton1->SetModalResult(mrOk);
  // No cancel button of its own: Esc leaves without taking the results, as a cancel would.
  SetKeyPreview(true);
  OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    SetModalResult(mrCancel);
  };
  Timer1 = new TTimer(this);
  Timer1->SetEnabled(false);
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  XPButton2->OnClick = [this](TObject* s) { XPButton2Click(s); };
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
}

TSrvSpdTestDlg::~TSrvSpdTestDlg() {
  // Tests session_ itself, since Session() would create a session, and ask for a window handle,
  // during destruction.
  if (session_) session_->Stop();
}

SpeedTestSession& TSrvSpdTestDlg::Session() {
  if (!session_) session_ = std::make_unique<SpeedTestSession>(Handle());
  return *session_;
}

void TSrvSpdTestDlg::RefreshItem(int index) {
  ListBox1->Items()->SetStrings(index, Session().ItemText(index).c_str());
}

void TSrvSpdTestDlg::FormCreate(TObject*) {
  SpeedTestSession& s = Session();
  s.LoadServers();
  ListBox1->Items()->Clear();
  for (int i = 0; i < s.Count(); ++i) ListBox1->Items()->Add(s.Server(i).name);
  for (int i = 0; i < s.Count(); ++i) RefreshItem(i);
}

void TSrvSpdTestDlg::FormShow(TObject* sender) {
  // An index the list does not hold becomes -1, no selection: with 3 servers, 3 gives -1.
  ListBox1->SetItemIndex(selectedIndex_ >= 0 && selectedIndex_ < ListBox1->Items()->Count()
                             ? selectedIndex_
                             : -1);
  XPButton2Click(sender);
}

void TSrvSpdTestDlg::XPButton2Click(TObject*) {
  StopTest();
  // A result message carries only a speed and an index, so a late one would pass for the new
  // run's.
  if (Session().Outstanding() > 0) return;  // results of the stopped test still to come
  StartTest();
}

void TSrvSpdTestDlg::StartTest() {
  SpeedTestSession& s = Session();
  s.SetSelected(ListBox1->ItemIndex());
  s.Start();
  for (int i = 0; i < s.Count(); ++i) RefreshItem(i);
  // With no run going, the button stays enabled and the timer off, as StopTest left them.
  if (!s.Running()) return;
  XPButton2->SetEnabled(false);
  ShowRemaining();
  Timer1->SetEnabled(true);
}

void TSrvSpdTestDlg::StopTest() {
  Timer1->SetEnabled(false);
  Session().Stop();
  ShowRemaining();
  XPButton2->SetEnabled(true);
}

void TSrvSpdTestDlg::ShowRemaining() {
  XPButton1->SetCaption(Session().OkCaption().c_str());
  XPButton1->SetEnabled(Session().SecondsLeft() <= 0);
}

void TSrvSpdTestDlg::Timer1Timer(TObject*) {
  Session().OnTimer();
  if (Session().Running()) {
    ShowRemaining();
  } else {
    StopTest();
  }
}

void TSrvSpdTestDlg::FormClose(TObject*, TCloseAction&) {
  StopTest();
  selectedIndex_ = ListBox1->ItemIndex();
  if (ModalResult() == mrOk) Session().SaveSpeeds();
}

void TSrvSpdTestDlg::WndProc(TMessage& Message) {
  if (Message.Msg != UM_SPEED_TEST) {
    TForm::WndProc(Message);
    return;
  }
  SpeedTestSession& s = Session();
  const int index = static_cast<int>(Message.LParam);
  const int best = s.Selected();
  s.OnResult(static_cast<int>(Message.WParam), index);
  if (index >= 0 && index < s.Count()) RefreshItem(index);
  // Only a new fastest server moves the selection; the user's own choice stays otherwise.
  if (s.Selected() != best) ListBox1->SetItemIndex(s.Selected());
  // The last result ends the run here without waiting for the next tick.
  if (!s.Running()) StopTest();
  Message.Result = 0;
}
