// Message boxes. Without a GUI (always, for now) a box is logged and answered at once; the GUI
// layer later installs a real box behind the same call through SetMessageBoxHandler.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/types.h"

// Buttons (type & MB_TYPEMASK).
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_CANCELTRYCONTINUE 0x00000006u
#define MB_TYPEMASK 0x0000000Fu
// Icons.
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0u
// Default button, modality and placement.
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFBUTTON4 0x00000300u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDTRYAGAIN 10
#define IDCONTINUE 11

// Shows a box through the installed handler and returns the button pressed. Without a handler:
// logs caption and text (converted to UTF-8) and returns kwin::DefaultMessageBoxAnswer(type).
// A NULL caption is "Error", a NULL text "". Never blocks while no GUI is installed.
KWIN_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

namespace kwin {

// The answer of a box nobody can see: IDOK for MB_OK, IDNO when there is a No button, IDCANCEL
// when there is a Cancel button (OK/Cancel, Retry/Cancel, Cancel/Try/Continue), IDABORT for
// Abort/Retry/Ignore.
KWIN_API int DefaultMessageBoxAnswer(UINT type);

// Receives every box with the caller's arguments (never NULL strings) and returns its answer.
using MessageBoxHandler =
    std::function<int(HWND owner, const char* text, const char* caption, UINT type)>;

// Installs a handler (an empty one restores the headless default) and returns the previous one.
KWIN_API MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace kwin

namespace kwin::testing {

// While it exists, every box is recorded and answered from the queue the test gives, else by
// the default answer; the previous handler comes back at destruction. Thread-safe.
class KWIN_API MessageBoxRecorder {
 public:
  struct Box {
    std::string caption;  // GBK, as passed
    std::string text;
    UINT type;
  };

  MessageBoxRecorder();
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  // The next boxes get these answers, in order.
  void QueueAnswer(int answer);
  std::vector<Box> Boxes() const;
  void Clear();

 private:
  int Record(const char* text, const char* caption, UINT type);

  mutable std::mutex lock_;
  std::vector<Box> boxes_;
  std::deque<int> answers_;
  MessageBoxHandler previous_;
};

}  // namespace kwin::testing
