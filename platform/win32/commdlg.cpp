/*
 * Implements the file and colour dialog calls by turning the caller's structure into a
 * DialogRequest, passing it through AskHandler to the one handler kept for the process, and
 * writing the answer back into the caller's buffers. FileDialog serves both open and save. The
 * handler slot is shared between threads under a mutex, while the error code belongs to the
 * calling thread, so CommDlgExtendedError must be called on the thread that made the dialog call.
 * The recorder at the end swaps itself into the same slot and answers from a queue.
 */
#include "platform/win32/commdlg.h"

#include <cstring>
#include <memory>

#include "platform/win32/log.h"
#include "platform/win32/path.h"

namespace {

struct HandlerSlot {
  std::mutex lock;
  std::shared_ptr<kwin::DialogHandler> handler;
};

// The slot is built on first use and never deleted, so it can be reached during static
// initialisation and also while the process is shutting down.
HandlerSlot& TheSlot() {
  static HandlerSlot* slot = new HandlerSlot;
  return *slot;
}

thread_local DWORD g_error = 0;

BOOL Fail(DWORD error) {
  g_error = error;
  return FALSE;
}

bool AskHandler(kwin::DialogRequest& request) {
  std::shared_ptr<kwin::DialogHandler> handler;
  {
    HandlerSlot& s = TheSlot();
    std::lock_guard<std::mutex> guard(s.lock);
    // Only the pointer is copied under the lock. The handler then runs unlocked, so it may itself
    // call SetDialogHandler, and the copy keeps it alive if another thread replaces it meanwhile.
    handler = s.handler;
  }
  if (!handler) {
    kwin::Log("dialog [%s] cancelled: no dialog can be shown", request.title.c_str());
    return false;
  }
  return (*handler)(request);
}

// Walks the double-terminated list two strings at a time; the + 1 steps over each terminator. A
// null filter gives an empty list.
std::vector<std::pair<std::string, std::string>> ParseFilter(const char* f) {
  std::vector<std::pair<std::string, std::string>> list;
  if (!f) return list;
  while (*f) {
    std::string description = f;
    f += description.size() + 1;
    std::string pattern = f;
    f += pattern.size() + 1;
    list.emplace_back(std::move(description), std::move(pattern));
    if (pattern.empty() && !*f) break;
  }
  return list;
}

// The start of the last component (after the last '\\', skipping GBK trail bytes).
size_t NameStart(const std::string& path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    // A GBK trail byte can be 0x5C, the same value as a backslash, so lead and trail are passed
    // over together.
    if (c >= 0x81 && c <= 0xFE && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (c == '\\') start = i + 1;
  }
  return start;
}

// Searching from nameStart keeps dots in folder names out, and the last dot wins: "a.tar.gz" from
// 0 gives 5. Without a dot the result is npos.
size_t ExtensionStart(const std::string& path, size_t nameStart) {
  size_t dot = std::string::npos;
  for (size_t i = nameStart; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (c == '.') dot = i;
  }
  return dot;
}

BOOL FileDialog(LPOPENFILENAMEA ofn, kwin::DialogKind kind) {
  g_error = 0;
  if (!ofn || ofn->lStructSize < OPENFILENAME_SIZE_VERSION_400A) return Fail(CDERR_STRUCTSIZE);
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) return Fail(CDERR_INITIALIZATION);
  kwin::DialogRequest r;
  r.kind = kind;
  r.owner = ofn->hwndOwner;
  r.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
  r.filters = ParseFilter(ofn->lpstrFilter);
  r.filterIndex = ofn->nFilterIndex ? static_cast<int>(ofn->nFilterIndex) : 1;
  if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir &&
      !kwin::MapPath(ofn->lpstrInitialDir, r.initialFolder)) {
    r.initialFolder.clear();  // a folder that is not there: the dialog starts where it likes
  }
  // strnlen stops at nMaxFile, so a buffer without a terminator is not read past its end.
  r.fileName.assign(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
  r.defaultExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
  r.flags = ofn->Flags;
  if (!AskHandler(r)) return FALSE;

  std::string path = kwin::ToWindowsPath(r.chosenPath);
  size_t name = NameStart(path);
  size_t ext = ExtensionStart(path, name);
  // For "C:\a" and "txt" the path becomes "C:\a.txt", 8 bytes long, and ext is 8 - 3 - 1 = 4, the
  // index of the added dot.
  if (kind == kwin::DialogKind::Save && ext == std::string::npos && !r.defaultExt.empty()) {
    path += "." + r.defaultExt;
    ext = path.size() - r.defaultExt.size() - 1;
  }
  // The + 1 is the terminator: 7 bytes fit a buffer of 8. This check precedes the first write to
  // the structure, so a failure leaves it as it was.
  if (path.size() + 1 > ofn->nMaxFile) return Fail(FNERR_BUFFERTOOSMALL);
  memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
  ofn->nFileOffset = static_cast<WORD>(name);
  ofn->nFileExtension = static_cast<WORD>(ext == std::string::npos ? path.size() : ext + 1);
  ofn->nFilterIndex = static_cast<DWORD>(r.chosenFilter);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
    std::string title = path.substr(name);
    // A long title is cut, not refused: with nMaxFileTitle 4, three bytes and the terminator are
    // kept.
    size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
    memcpy(ofn->lpstrFileTitle, title.data(), n);
    ofn->lpstrFileTitle[n] = '\0';
  }
  // As on Windows the chosen file's folder becomes the current one unless asked not to.
  if (!(ofn->Flags & OFN_NOCHANGEDIR) && name > 0) {
    SetCurrentDirectoryA(path.substr(0, name > 1 ? name - 1 : name).c_str());
  }
  return TRUE;
}

}  // namespace

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return FileDialog(ofn, kwin::DialogKind::Open); }

BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return FileDialog(ofn, kwin::DialogKind::Save); }

BOOL ChooseColorA(LPCHOOSECOLORA cc) {
  g_error = 0;
  if (!cc || cc->lStructSize < sizeof(CHOOSECOLORA)) return Fail(CDERR_STRUCTSIZE);
  kwin::DialogRequest r;
  r.kind = kwin::DialogKind::Color;
  r.owner = cc->hwndOwner;
  r.flags = cc->Flags;
  r.color = (cc->Flags & CC_RGBINIT) ? (cc->rgbResult & 0xFFFFFFu) : 0;
  if (!AskHandler(r)) return FALSE;
  cc->rgbResult = r.chosenColor & 0xFFFFFFu;
  return TRUE;
}

DWORD CommDlgExtendedError() { return g_error; }

namespace kwin {

bool AskDialog(DialogRequest& request) { return AskHandler(request); }

void SetCommDlgError(DWORD error) { g_error = error; }

DialogHandler SetDialogHandler(DialogHandler handler) {
  auto next = handler ? std::make_shared<DialogHandler>(std::move(handler)) : nullptr;
  HandlerSlot& s = TheSlot();
  std::lock_guard<std::mutex> guard(s.lock);
  std::shared_ptr<DialogHandler> previous = std::move(s.handler);
  s.handler = std::move(next);
  // Returns a copy, because a call still running in AskHandler may share the old object.
  return previous ? *previous : DialogHandler();
}

}  // namespace kwin

namespace kwin::testing {

// The handler captures this, so nested recorders must be destroyed in reverse order, or a
// destroyed one would be put back.
DialogRecorder::DialogRecorder() {
  previous_ = SetDialogHandler([this](DialogRequest& r) { return Record(r); });
}

DialogRecorder::~DialogRecorder() { SetDialogHandler(std::move(previous_)); }

void DialogRecorder::QueueFile(const std::string& posixPath, int filterIndex) {
  std::lock_guard<std::mutex> guard(lock_);
  answers_.push_back(Answer{true, posixPath, filterIndex, 0});
}

void DialogRecorder::QueueColor(COLORREF color) {
  std::lock_guard<std::mutex> guard(lock_);
  answers_.push_back(Answer{true, "", 1, color});
}

void DialogRecorder::QueueFont(const FontChoice& font, COLORREF color) {
  std::lock_guard<std::mutex> guard(lock_);
  Answer a{true, "", 1, color};
  a.font = font;
  answers_.push_back(a);
}

// A default Answer has ok false, so a cancel takes its own turn between confirmed answers.
void DialogRecorder::QueueCancel() {
  std::lock_guard<std::mutex> guard(lock_);
  answers_.push_back(Answer{});
}

std::vector<DialogRequest> DialogRecorder::Requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

void DialogRecorder::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  requests_.clear();
  answers_.clear();
}

bool DialogRecorder::Record(DialogRequest& r) {
  std::lock_guard<std::mutex> guard(lock_);
  // Stored before the queue is looked at, so unanswered requests are recorded too, with their
  // answer fields not yet filled.
  requests_.push_back(r);
  if (answers_.empty()) return false;
  Answer a = answers_.front();
  answers_.pop_front();
  r.chosenPath = a.path;
  r.chosenFilter = a.filterIndex;
  r.chosenColor = a.color;
  r.chosenFont = a.font;
  return a.ok;
}

}  // namespace kwin::testing
