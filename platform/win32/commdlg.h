// The common file, colour and font dialogs. GetOpenFileNameA, GetSaveFileNameA, ChooseColorA and
// ChooseFontA (fontdlg.h) hand a
// request to the installed handler (the GUI installs Qt's dialogs; a test's recorder goes in
// front of it); without one they answer "cancelled" at once, so nothing blocks headless. Paths
// go in as the system writes them (GBK, Windows form, mapped by the path mapper) and come back
// in the form ToWindowsPath gives.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/types.h"

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_NOREADONLYRETURN 0x00008000u
#define OFN_EXPLORER 0x00080000u
#define OFN_ENABLESIZING 0x00800000u

#define CC_RGBINIT 0x00000001u
#define CC_FULLOPEN 0x00000002u
#define CC_ANYCOLOR 0x00000100u

// CommDlgExtendedError codes.
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define FNERR_BUFFERTOOSMALL 0x3003

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;  // pairs of "description\0pattern\0", ended by an empty description
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based
  LPSTR lpstrFile;     // in: the initial name; out: the chosen path
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
} OPENFILENAMEA, *LPOPENFILENAMEA;

// The size of the structure before its last three members, which older callers pass.
#define OPENFILENAME_SIZE_VERSION_400A offsetof(OPENFILENAMEA, pvReserved)

typedef struct tagCHOOSECOLORA {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF* lpCustColors;  // 16 custom colours
  DWORD Flags;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
} CHOOSECOLORA, *LPCHOOSECOLORA;

KWIN_API BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
// A name without an extension gets lpstrDefExt when there is one. The overwrite question of
// OFN_OVERWRITEPROMPT is the dialog's own.
KWIN_API BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
KWIN_API BOOL ChooseColorA(LPCHOOSECOLORA cc);
// The reason of the last FALSE of the three: 0 for a cancel.
KWIN_API DWORD CommDlgExtendedError();

namespace kwin {

enum class DialogKind { Open, Save, Color, Font };

// A font as the font dialog shows and answers it: GBK face, character height in pixels.
struct FontChoice {
  std::string face;
  int height = 0;
  int weight = 400;
  bool italic = false, underline = false, strikeOut = false;
};

// What a dialog is asked to show (GBK texts, the folder already mapped to POSIX) and, from the
// handler, what the user chose.
struct DialogRequest {
  DialogKind kind = DialogKind::Open;
  HWND owner = nullptr;
  std::string title;
  std::vector<std::pair<std::string, std::string>> filters;  // description, pattern(s)
  int filterIndex = 1;
  std::string initialFolder;  // POSIX, UTF-8; empty for none
  std::string fileName;       // the initial name, GBK as given
  std::string defaultExt;
  DWORD flags = 0;
  COLORREF color = 0;  // also the text colour of a font dialog with effects
  FontChoice font;
  // Answers.
  std::string chosenPath;  // POSIX, UTF-8
  int chosenFilter = 1;
  COLORREF chosenColor = 0;
  FontChoice chosenFont;
};

// Shows the dialog and fills the answers; true when the user confirmed.
using DialogHandler = std::function<bool(DialogRequest& request)>;
// Installs a handler (an empty one restores the headless default) and returns the previous one.
KWIN_API DialogHandler SetDialogHandler(DialogHandler handler);
// Hands a request to the installed handler; false (cancelled) without one.
KWIN_API bool AskDialog(DialogRequest& request);
// What CommDlgExtendedError reports for the calling thread's last dialog.
KWIN_API void SetCommDlgError(DWORD error);

}  // namespace kwin

namespace kwin::testing {

// While it exists, every dialog is recorded and answered from the queue the test gives, else
// cancelled; the previous handler comes back at destruction.
class KWIN_API DialogRecorder {
 public:
  struct Answer {
    bool ok = false;
    std::string path;  // POSIX, UTF-8
    int filterIndex = 1;
    COLORREF color = 0;
    FontChoice font{};  // initialized, so a brace list may stop before it
  };

  DialogRecorder();
  ~DialogRecorder();
  DialogRecorder(const DialogRecorder&) = delete;
  DialogRecorder& operator=(const DialogRecorder&) = delete;

  void QueueFile(const std::string& posixPath, int filterIndex = 1);
  void QueueColor(COLORREF color);
  // A confirmed font dialog with this font and text colour.
  void QueueFont(const FontChoice& font, COLORREF color = 0);
  void QueueCancel();
  std::vector<DialogRequest> Requests() const;
  void Clear();

 private:
  bool Record(DialogRequest& request);

  mutable std::mutex lock_;
  std::vector<DialogRequest> requests_;
  std::deque<Answer> answers_;
  DialogHandler previous_;
};

}  // namespace kwin::testing
