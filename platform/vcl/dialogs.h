// The message dialogs over MessageBoxA, and the file and colour dialogs over the system's common
// dialogs, so kwin's box and dialog recorders answer them in tests.
#pragma once

#include <memory>

#include "platform/vcl/ansi_string.h"
#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/string_list.h"
#include "platform/win32/types.h"

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
  mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp
};
using TMsgDlgButtons = Set<TMsgDlgBtn, mbYes, mbHelp>;
inline const TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline const TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline const TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// An information-less box with an OK button, captioned with the application's title.
void ShowMessage(const AnsiString& message);

// A box with the type's icon and caption ("警告", "错误", "信息", "确认"; mtCustom the application's
// title) and the buttons of the nearest Windows box: Yes/No(/Cancel) when Yes and No are asked
// for, Abort/Retry/Ignore, Retry/Cancel, OK/Cancel when Cancel is, else OK; the "all" buttons
// and Help have no box of their own. Returns the mrXxx of the button pressed.
TModalResult MessageDlg(const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons,
                        int helpContext);

namespace kvcl {
// The caption of ShowMessage and custom dialogs; the application object keeps it in step with
// its Title. Defaults to the program file's name without its extension.
AnsiString& ApplicationTitle();
// The MB_xxx buttons and icon MessageDlg uses.
UINT MessageDlgStyle(TMsgDlgType type, TMsgDlgButtons buttons);
}  // namespace kvcl

// ---- File and colour dialogs ----

class TCommonDialog : public TComponent {
 public:
  explicit TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
  // Shows the dialog; true when the user confirmed (the results are then in the properties).
  virtual bool Execute() = 0;
};

enum TOpenOption {
  ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
  ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt,
  ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames,
  ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing
};
using TOpenOptions = Set<TOpenOption, ofReadOnly, ofEnableSizing>;

// Filter is "description|pattern|description|pattern..." (patterns joined by ';'); FilterIndex
// counts from 1. FileName is GBK and comes back in Windows form ("\\home\\u\\a.txt").
class TOpenDialog : public TCommonDialog {
 public:
  explicit TOpenDialog(TComponent* AOwner);
  ~TOpenDialog() override;
  bool Execute() override;

  AnsiString FileName() const { return fileName_; }
  void SetFileName(const AnsiString& name) { fileName_ = name; }
  // The chosen file (one: the layer's dialog takes a single file).
  TStrings* Files() { return files_.get(); }
  AnsiString Filter() const { return filter_; }
  void SetFilter(const AnsiString& f) { filter_ = f; }
  int FilterIndex() const { return filterIndex_; }
  void SetFilterIndex(int i) { filterIndex_ = i; }
  // Without a leading dot: "txt".
  AnsiString DefaultExt() const { return defaultExt_; }
  void SetDefaultExt(const AnsiString& e) { defaultExt_ = e; }
  AnsiString InitialDir() const { return initialDir_; }
  void SetInitialDir(const AnsiString& d) { initialDir_ = d; }
  AnsiString Title() const { return title_; }
  void SetTitle(const AnsiString& t) { title_ = t; }
  TOpenOptions Options() const { return options_; }
  void SetOptions(TOpenOptions o) { options_ = o; }

 protected:
  bool Run(bool save);
  AnsiString fileName_, filter_, defaultExt_, initialDir_, title_;
  int filterIndex_ = 1;
  TOpenOptions options_{ofHideReadOnly, ofEnableSizing};
  std::unique_ptr<TStringList> files_;
};

class TSaveDialog : public TOpenDialog {
 public:
  explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}
  bool Execute() override;
};

enum TColorDialogOption { cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor };
using TColorDialogOptions = Set<TColorDialogOption, cdFullOpen, cdAnyColor>;

class TColorDialog : public TCommonDialog {
 public:
  explicit TColorDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
  bool Execute() override;
  // The colour shown first and, after a confirmed dialog, the one chosen (an RGB colour).
  TColor Color() const { return color_; }
  void SetColor(TColor c) { color_ = c; }
  TColorDialogOptions Options() const { return options_; }
  void SetOptions(TColorDialogOptions o) { options_ = o; }

 private:
  TColor color_ = clBlack;
  TColorDialogOptions options_;
  COLORREF custom_[16] = {};
};

// The font dialog over ChooseFontA: Font() is shown first and, after a confirmed dialog, holds the
// choice (face, character height, style and, with the effects, the colour).
class TFontDialog : public TCommonDialog {
 public:
  explicit TFontDialog(TComponent* AOwner);
  ~TFontDialog() override;
  bool Execute() override;
  TFont* Font() { return font_.get(); }
  void SetFont(TFont* font) { font_->Assign(font); }

 private:
  std::unique_ptr<TFont> font_;
};

namespace kvcl {
// The OFN_* flags of the options.
DWORD OpenDialogFlags(TOpenOptions options);
}  // namespace kvcl
