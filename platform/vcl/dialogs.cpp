/*
 * Shows the system's message, file, colour and font dialogs for the component classes. Execute
 * fills the matching Win32 structure from the object's properties, runs the dialog and copies the
 * answer back once the user confirms; a cancel returns false with the properties as they were. The
 * message functions go through MessageBoxA and share one caption string that lives as long as the
 * program. Button and flag choices are worked out in kvcl functions that show nothing themselves.
 */
#include "platform/vcl/dialogs.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/sysutils.h"
#include "platform/win32/commdlg.h"
#include "platform/win32/fontdlg.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/module.h"

namespace kvcl {

// Returns a reference to one static string, so assigning through it changes the caption of later
// boxes. The default is computed on the first call: a path ending in demo.exe gives "demo".
AnsiString& ApplicationTitle() {
  static AnsiString title = [] {
    char path[4096];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A result that fills the buffer means the path was cut, so the length becomes 0 and the title
    // empty.
    AnsiString name = ExtractFileName(AnsiString(path, n < sizeof path ? static_cast<int>(n) : 0));
    return ChangeFileExt(name, "");
  }();
  return title;
}

// The first match wins, so the order matters: Retry with Cancel must be tested before Cancel
// alone, or it would become OK/Cancel. Buttons that match no test leave MB_OK.
UINT MessageDlgStyle(TMsgDlgType type, TMsgDlgButtons b) {
  UINT style = MB_OK;
  if (b.Contains(mbYes) && b.Contains(mbNo))
    style = b.Contains(mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
  else if (b.Contains(mbAbort) && b.Contains(mbRetry) && b.Contains(mbIgnore))
    style = MB_ABORTRETRYIGNORE;
  else if (b.Contains(mbRetry) && b.Contains(mbCancel))
    style = MB_RETRYCANCEL;
  else if (b.Contains(mbCancel))
    style = MB_OKCANCEL;
  // Indexed by TMsgDlgType, so the entries must keep the enum's order; mtCustom has no icon.
  static const UINT kIcon[] = {MB_ICONWARNING, MB_ICONERROR, MB_ICONINFORMATION, MB_ICONQUESTION,
                               0};
  return style | kIcon[type];
}

// Options without a row in the table, such as ofShowHelp, add no flag.
DWORD OpenDialogFlags(TOpenOptions o) {
  static const struct {
    TOpenOption option;
    DWORD flag;
  } kFlags[] = {
      {ofReadOnly, OFN_READONLY},           {ofOverwritePrompt, OFN_OVERWRITEPROMPT},
      {ofHideReadOnly, OFN_HIDEREADONLY},   {ofNoChangeDir, OFN_NOCHANGEDIR},
      {ofAllowMultiSelect, OFN_ALLOWMULTISELECT}, {ofPathMustExist, OFN_PATHMUSTEXIST},
      {ofFileMustExist, OFN_FILEMUSTEXIST}, {ofNoReadOnlyReturn, OFN_NOREADONLYRETURN},
      {ofEnableSizing, OFN_ENABLESIZING},
  };
  DWORD flags = OFN_EXPLORER;
  for (const auto& f : kFlags) {
    if (o.Contains(f.option)) flags |= f.flag;
  }
  return flags;
}

}  // namespace kvcl

namespace {

// The window of the dialog's owner when it is a control that has one.
HWND OwnerWindow(TComponent* owner) {
  // The cast gives null for a null owner as well as for one that is no window control; the dialog
  // then has no owner window.
  auto* c = dynamic_cast<TWinControl*>(owner);
  return c && c->HandleAllocated() ? c->Handle() : nullptr;
}

}  // namespace

TOpenDialog::TOpenDialog(TComponent* AOwner)
    : TCommonDialog(AOwner), files_(std::make_unique<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() { return Run(false); }

bool TSaveDialog::Execute() { return Run(true); }

bool TOpenDialog::Run(bool save) {
  // "a|b|c|d" becomes "a\0b\0c\0d\0\0".
  std::string filter(filter_.c_str(), filter_.Length());
  for (char& c : filter) {
    if (c == '|') c = '\0';
  }
  // One NUL ends the last pattern and the second ends the whole list.
  filter.append(2, '\0');
  std::vector<char> file(4096, '\0');
  // The buffer carries the name in and the answer out. A name of 4096 bytes or more is not passed
  // in, which keeps room for the terminator.
  if (fileName_.Length() < static_cast<int>(file.size()))
    std::copy(fileName_.c_str(), fileName_.c_str() + fileName_.Length(), file.begin());
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = OwnerWindow(Owner());
  // Tests filter_, because the local copy holds two NULs even when no filter was set.
  ofn.lpstrFilter = filter_.IsEmpty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(filterIndex_);
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = initialDir_.IsEmpty() ? nullptr : initialDir_.c_str();
  ofn.lpstrTitle = title_.IsEmpty() ? nullptr : title_.c_str();
  ofn.Flags = kvcl::OpenDialogFlags(options_);
  ofn.lpstrDefExt = defaultExt_.IsEmpty() ? nullptr : defaultExt_.c_str();
  BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  if (!ok) return false;
  fileName_ = AnsiString(file.data());
  filterIndex_ = static_cast<int>(ofn.nFilterIndex);
  files_->Clear();
  files_->Add(fileName_);
  return true;
}

bool TColorDialog::Execute() {
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = OwnerWindow(Owner());
  cc.rgbResult = ColorToRGB(color_);
  // The dialog edits this member array in place, so custom colours last from one Execute to the
  // next.
  cc.lpCustColors = custom_;
  cc.Flags = CC_RGBINIT | CC_ANYCOLOR;
  if (options_.Contains(cdFullOpen)) cc.Flags |= CC_FULLOPEN;
  if (!ChooseColorA(&cc)) return false;
  color_ = static_cast<TColor>(cc.rgbResult);
  return true;
}

TFontDialog::TFontDialog(TComponent* AOwner) : TCommonDialog(AOwner), font_(std::make_unique<TFont>()) {}

TFontDialog::~TFontDialog() = default;

bool TFontDialog::Execute() {
  LOGFONTA lf{};
  const AnsiString name = font_->Name();
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", name.c_str());
  // A negative LOGFONT height means character height, a positive one cell height; 18 and -18 both
  // go in as -18.
  lf.lfHeight = font_->Height() > 0 ? -font_->Height() : font_->Height();
  const TFontStyles style = font_->Style();
  lf.lfWeight = style.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = style.Contains(fsItalic);
  lf.lfUnderline = style.Contains(fsUnderline);
  lf.lfStrikeOut = style.Contains(fsStrikeOut);
  lf.lfCharSet = static_cast<BYTE>(font_->Charset());
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = OwnerWindow(Owner());
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
  cf.rgbColors = ColorToRGB(font_->Color());
  if (!ChooseFontA(&cf)) return false;
  font_->SetName(lf.lfFaceName);
  font_->SetHeight(static_cast<int>(lf.lfHeight));
  // Starts from the empty set, so a style the user switched off is dropped. Weight is reduced to
  // bold or not: 600 comes back as plain.
  TFontStyles chosen;
  if (lf.lfWeight >= FW_BOLD) chosen << fsBold;
  if (lf.lfItalic) chosen << fsItalic;
  if (lf.lfUnderline) chosen << fsUnderline;
  if (lf.lfStrikeOut) chosen << fsStrikeOut;
  font_->SetStyle(chosen);
  font_->SetColor(static_cast<TColor>(cf.rgbColors));
  return true;
}

void ShowMessage(const AnsiString& message) {
  MessageBoxA(nullptr, message.c_str(), kvcl::ApplicationTitle().c_str(), MB_OK);
}

TModalResult MessageDlg(const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons,
                        int) {
  static const char* const kCaption[] = {"警告", "错误", "信息", "确认", nullptr};
  // The null entry sends mtCustom to the application's title. This table too follows the enum's
  // order.
  const char* caption = kCaption[type] ? kCaption[type] : kvcl::ApplicationTitle().c_str();
  switch (MessageBoxA(nullptr, message.c_str(), caption, kvcl::MessageDlgStyle(type, buttons))) {
    case IDOK: return mrOk;
    case IDCANCEL: return mrCancel;
    case IDABORT: return mrAbort;
    case IDRETRY: return mrRetry;
    case IDIGNORE: return mrIgnore;
    case IDYES: return mrYes;
    case IDNO: return mrNo;
    default: return mrCancel;
  }
}
