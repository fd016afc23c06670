/*
 * Translates a CHOOSEFONTA into a kwin::DialogRequest and copies the answer back. Both structure
 * checks run before the request is built, each leaving its own error code. The caller's structures
 * are written only after AskDialog succeeds, so a cancel changes nothing in them.
 */
#include "platform/win32/fontdlg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

BOOL ChooseFontA(LPCHOOSEFONTA cf) {
  kwin::SetCommDlgError(0);
  if (!cf || cf->lStructSize < sizeof(CHOOSEFONTA)) {
    kwin::SetCommDlgError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  if (!cf->lpLogFont) {
    kwin::SetCommDlgError(CDERR_INITIALIZATION);
    return FALSE;
  }
  kwin::DialogRequest r;
  r.kind = kwin::DialogKind::Font;
  r.owner = cf->hwndOwner;
  r.flags = cf->Flags;
  if (cf->Flags & CF_EFFECTS) r.color = cf->rgbColors & 0xFFFFFFu;
  if (cf->Flags & CF_INITTOLOGFONTSTRUCT) {
    const LOGFONTA& lf = *cf->lpLogFont;
    // The bound keeps the read inside the array when a name fills all 32 bytes without a
    // terminator.
    r.font.face.assign(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    r.font.height = std::abs(static_cast<int>(lf.lfHeight));
    r.font.weight = lf.lfWeight ? static_cast<int>(lf.lfWeight) : FW_NORMAL;
    r.font.italic = lf.lfItalic != 0;
    r.font.underline = lf.lfUnderline != 0;
    r.font.strikeOut = lf.lfStrikeOut != 0;
  }
  if (!kwin::AskDialog(r)) return FALSE;
  LOGFONTA& lf = *cf->lpLogFont;
  const kwin::FontChoice& f = r.chosenFont;
  const size_t n = std::min<size_t>(f.face.size(), LF_FACESIZE - 1);
  // At most 31 bytes are copied over the zeroed array, so the name stays terminated and no old
  // tail remains.
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  std::memcpy(lf.lfFaceName, f.face.data(), n);
  lf.lfHeight = -f.height;
  lf.lfWidth = 0;
  lf.lfWeight = f.weight;
  lf.lfItalic = f.italic ? 1 : 0;
  lf.lfUnderline = f.underline ? 1 : 0;
  lf.lfStrikeOut = f.strikeOut ? 1 : 0;
  // Tenths of a point at the layer's 96 pixels per inch.
  cf->iPointSize = (f.height * 720 + 48) / 96;
  if (cf->Flags & CF_EFFECTS) cf->rgbColors = r.chosenColor & 0xFFFFFFu;
  return TRUE;
}
