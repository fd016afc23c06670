// Forms, the application object and the screen. A form is a top-level window laid out in code
// with absolute geometry; ShowModal runs a nested loop in which posted messages, timers and
// socket events keep being served, as on Windows.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/controls.h"

enum TPosition {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
  poMainFormCenter, poOwnerFormCenter
};
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = Set<TBorderIcon, biSystemMenu, biHelp>;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TCustomForm : public TCustomControl {
 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle style);
  // The title bar's buttons; dialogs and tool windows offer the system menu (close) only.
  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons icons);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }
  // fsMDIForm: the form has a client window in the area its aligned controls leave, and its
  // fsMDIChild forms are child windows of it. fsMDIChild: the form's window is a child of the
  // MDI client of its owner form, else of the application's main form; borderless with bsNone,
  // filling the client and following its size while maximised.
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle style);
  TWindowState WindowState() const { return windowState_; }
  void SetWindowState(TWindowState state);
  // The MDI client window of an fsMDIForm form (made with the form's window), else null.
  HWND ClientHandle();
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult result) { modalResult_ = result; }
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool on) { keyPreview_ = on; }
  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* control);
  TIcon* Icon() { return icon_.get(); }
  bool Active() const { return active_; }
  bool Modal() const { return modal_; }

  // Runs OnCreate once (CreateForm does it; Show and ShowModal do it when nobody did).
  void DoCreate();
  void SetVisible(bool visible) override;
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Shows the form modally: the other forms are disabled, a nested loop runs until
  // ModalResult is set (a button's ModalResult, Close, or code), then the form is hidden and
  // the result returned.
  virtual int ShowModal();
  // OnCloseQuery, then OnClose with its action: caHide hides, caFree deletes the form once the
  // current message is done, caMinimize minimises; a modal form ends with mrCancel unless a
  // result is set. Closing the main form ends the application.
  void Close();
  bool CloseQuery();
  // Deletes the form once the messages in hand are handled.
  void Release();
  void BringToFront();
  void SetFocus() override;
  void FocusControl(TWinControl* control);

  void WndProc(TMessage& Message) override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnPaint;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;

 protected:
  friend class TWinControl;
  friend class TApplication;
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  // A control of the form took the focus: OnExit of the old, OnEnter of the new.
  void FocusChanged(TWinControl* control);
  void ControlRemoved(TControl* control);
  void PlaceOnShow();
  bool DialogKey(WORD key);
  void RecreateFrame();
  void CreateWnd() override;
  void CreateHandleDone() override;
  void AlignControls() override;
  // The fsMDIForm form an fsMDIChild form belongs to, or null.
  TCustomForm* FindMDIHost() const;
  void CreateMDIClient();
  // Places an MDI child by its window state: filling the client, or at its normal bounds.
  void PlaceMDIChild();

  TFormBorderStyle borderStyle_ = bsSizeable;
  TBorderIcons borderIcons_{biSystemMenu, biMinimize, biMaximize};
  TPosition position_ = poDesigned;
  TFormStyle formStyle_ = fsNormal;
  TWindowState windowState_ = wsNormal;
  TModalResult modalResult_ = mrNone;
  bool keyPreview_ = false;
  TWinControl* activeControl_ = nullptr;
  std::unique_ptr<TIcon> icon_;
  bool created_ = false;
  bool modal_ = false;
  bool active_ = false;
  bool shownOnce_ = false;
  HWND clientHandle_ = nullptr;             // fsMDIForm: the MDI client window
  std::vector<TCustomForm*> mdiChildren_;   // fsMDIForm: the MDI children with a window
  TCustomForm* mdiHost_ = nullptr;          // fsMDIChild: the form whose client holds it
  TRect mdiNormalBounds_;                   // fsMDIChild: the bounds to restore to
  bool mdiNormalKnown_ = false;
};

class TForm : public TCustomForm {
 public:
  explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

// The form a control lies on (the top of its parent chain), or nullptr.
TCustomForm* GetParentForm(TControl* control);

// The small window a control's hint shows in: a pop-up in the tooltip colours that never takes
// the activation.
class THintWindow : public TCustomControl {
 public:
  explicit THintWindow(TComponent* AOwner);
  // The window's bounds for the text at screen (0, 0).
  TRect CalcHintRect(const AnsiString& text);
  // Shows the text in r (screen coordinates).
  void ActivateHint(const TRect& r, const AnsiString& text);
  void ReleaseHandle();

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
};

using TMessageEvent = std::function<void(MSG& Msg, bool& Handled)>;
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
using TExceptionEvent = std::function<void(TObject* Sender, Exception* E)>;

class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  // Installs the message hook; harmless to call twice.
  void Initialize();
  // Makes a form owned by the application; the first one made is the main form.
  template <class T>
  void CreateForm(T*& reference) {
    T* form = new T(this);
    reference = form;
    if (!mainForm_) mainForm_ = form;
    form->DoCreate();
  }
  // Shows the main form and serves messages until Terminate or the main form closes.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Serves every message that is waiting, then returns.
  void ProcessMessages();
  // Serves what comes, waiting for it when nothing is there (OnIdle runs before the wait).
  void HandleMessage();

  TCustomForm* MainForm() const { return mainForm_; }
  // A hidden top-level window of the application.
  HWND Handle();
  AnsiString Title() const { return title_; }
  void SetTitle(const AnsiString& title);
  TIcon* Icon() { return icon_.get(); }
  AnsiString Hint() const { return hint_; }
  void SetHint(const AnsiString& hint);
  bool ShowHint = true;
  // Hints: shown HintPause ms after the mouse comes to rest on a control with ShowHint and a
  // Hint, HintShortPause ms when it moves on from a shown hint, hidden after HintHidePause ms.
  int HintPause = 500;
  int HintShortPause = 50;
  int HintHidePause = 2500;
  TColor HintColor = clInfoBk;
  void CancelHint();
  // The mouse is over the control (a mouse move the application saw).
  void HintMouseMessage(TControl* control);
  // The window the hints show in, made with the first hint.
  THintWindow* HintWindow() const { return hintWindow_; }
  // The control is going or the mouse left it: its hint stops.
  void HintControlLeft(TControl* control);

  void Minimize();
  void Restore();
  // MessageBoxA owned by the active form.
  int MessageBox(const char* text, const char* caption, int flags);
  // OnException, or a message box with the exception's text.
  void HandleException(TObject* Sender);
  void ShowException(Exception* E);

  TMessageEvent OnMessage;
  TIdleEvent OnIdle;
  TExceptionEvent OnException;
  TNotifyEvent OnHint;
  TNotifyEvent OnMinimize;
  TNotifyEvent OnRestore;

 private:
  friend class TCustomForm;
  void Idle();
  TCustomForm* mainForm_ = nullptr;
  HWND handle_ = nullptr;
  AnsiString title_;
  std::unique_ptr<TIcon> icon_;
  AnsiString hint_;
  bool terminated_ = false;
  bool initialized_ = false;
  static void CALLBACK HintTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD time);
  void StartHintTimer(int ms, bool hide);
  void StopHintTimer();
  void ShowHintNow();
  THintWindow* hintWindow_ = nullptr;
  TControl* hintControl_ = nullptr;
  UINT_PTR hintTimer_ = 0;
  bool hintTimerHides_ = false;
  bool hintShown_ = false;
};

class TScreen : public TComponent {
 public:
  explicit TScreen(TComponent* AOwner) : TComponent(AOwner) {}
  int Width() const;
  int Height() const;
  TRect WorkAreaRect() const;
  int WorkAreaWidth() const { return WorkAreaRect().Width(); }
  int WorkAreaHeight() const { return WorkAreaRect().Height(); }
  TCursor Cursor() const { return cursor_; }
  // Any cursor but crDefault overrides every window's until set back.
  void SetCursor(TCursor cursor);
  TCustomForm* ActiveForm() const { return activeForm_; }
  int FormCount() const { return static_cast<int>(forms_.size()); }
  TCustomForm* Forms(int index) const;

 private:
  friend class TCustomForm;
  friend class TApplication;
  TCursor cursor_ = crDefault;
  TCustomForm* activeForm_ = nullptr;
  std::vector<TCustomForm*> forms_;
};

// Made on first use of the layer's forms (the globals of a VCL program).
extern TApplication* Application;
extern TScreen* Screen;

namespace kvcl {
// The screen geometry from Qt (controls_qt.cpp); a fixed 1024 x 768 without a screen.
TRect ScreenRect(bool workArea);
// Serves Qt's events once; wait blocks until one comes. True when something was served.
bool ServeEvents(bool wait);
void ApplyScreenCursor(TCursor cursor);
// Sets the icon of a top-level window from 0xAARRGGBB pixels.
void ApplyWindowIcon(HWND hwnd, const std::vector<uint32_t>& argb, int width, int height);
}  // namespace kvcl
