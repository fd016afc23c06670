#include "tradelib/user_files.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "client/foundation/des_cipher.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/path.h"
#include "platform/win32/profile.h"
#include "platform/win32/time.h"
#include "tradelib/session.h"

namespace orvo {

const char kDefaultTradeLogKey[] = "QT7L2K9X4M8R3D6W";

namespace {

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void MakeOwnerOnly(const std::string& path) {
  std::string posix;
  if (kwin::MapPath(path.c_str(), posix)) chmod(posix.c_str(), 0600);
}

void CopyIfMissing(const std::string& from, const std::string& to) {
  if (Exists(from) && CopyFileA(from.c_str(), to.c_str(), TRUE)) MakeOwnerOnly(to);
}

enum class FileRead { kMissing, kRead, kUnreadable };

// Reads a whole file; missing is told apart from present but unreadable.
FileRead ReadWhole(const std::string& path, std::string& text) {
  text.clear();
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileRead::kMissing
                                                                          : FileRead::kUnreadable;
  }
  char buffer[16384];
  DWORD got = 0;
  bool ok = true;
  for (;;) {
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    text.append(buffer, got);
    if (text.size() > (64u << 20)) {
      ok = false;
      break;
    }
  }
  CloseHandle(file);
  return ok ? FileRead::kRead : FileRead::kUnreadable;
}

std::string Trimmed(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return std::string(text.substr(b, e - b));
}

// One section of a settings file's text as "key=value" pairs (names compared ignoring case).
void ParseSection(const std::string& text, const char* section,
                  std::map<std::string, std::string, NoCaseLess>& out) {
  out.clear();
  bool inside = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed[0] == ';') continue;
    if (trimmed[0] == '[') {
      size_t close = trimmed.find(']');
      inside = close != std::string::npos &&
               strcasecmp(Trimmed(std::string_view(trimmed).substr(1, close - 1)).c_str(),
                          section) == 0;
      continue;
    }
    if (!inside) continue;
    size_t eq = trimmed.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string key = Trimmed(std::string_view(trimmed).substr(0, eq));
    if (!key.empty()) out.emplace(key, Trimmed(std::string_view(trimmed).substr(eq + 1)));
  }
}

void AppendSection(std::string& text, const char* section,
                   const std::map<std::string, std::string, NoCaseLess>& entries) {
  text += '[';
  text += section;
  text += "]\r\n";
  for (const auto& [key, value] : entries) {
    text += key;
    text += '=';
    text += value;
    text += "\r\n";
  }
}

}  // namespace

HANDLE CreateOwnerOnlyFile(const char* path, DWORD disposition);

namespace {

// Writes text as the whole file at path (owner-only, flushed). False, and no file, on failure.
bool WriteFileWhole(const std::string& path, const std::string& text) {
  HANDLE file = CreateOwnerOnlyFile(path.c_str(), CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr) &&
            written == text.size() && FlushFileBuffers(file);
  CloseHandle(file);
  if (!ok) DeleteFileA(path.c_str());
  return ok;
}

const char kNewSuffix[] = ".new";

// Keys are order and trade numbers from the server: a key that would break the file's lines or
// sections is not stored.
bool UsableKey(const std::string& key) {
  if (key.empty()) return false;
  for (char c : key)
    if (c == '\r' || c == '\n' || c == '=' || c == '[' || c == ';') return false;
  return true;
}

void AppendFile(const char* path, const void* data, size_t size, HANDLE& file) {
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, data, (DWORD)size, &written, nullptr);
  (void)path;
}

HANDLE OpenForAppend(const char* path) {
  if (!path || !*path) return INVALID_HANDLE_VALUE;
  HANDLE file = CreateOwnerOnlyFile(path, OPEN_ALWAYS);
  if (file != INVALID_HANDLE_VALUE) SetFilePointer(file, 0, nullptr, FILE_END);
  return file;
}

// One record of the enciphered log: the plain length, then the piece padded with zeros to whole
// 8-byte blocks and enciphered block by block.
void AppendCipherRecord(HANDLE file, const CDesEnc& cipher, std::string_view piece) {
  uint32_t n = (uint32_t)piece.size();
  std::vector<unsigned char> buffer(4 + ((n + 7) / 8) * 8, 0);
  buffer[0] = n & 0xFF;
  buffer[1] = (n >> 8) & 0xFF;
  buffer[2] = (n >> 16) & 0xFF;
  buffer[3] = (n >> 24) & 0xFF;
  std::memcpy(buffer.data() + 4, piece.data(), n);
  cipher.Encrypt(buffer.data() + 4, buffer.data() + 4, (unsigned)(buffer.size() - 4));
  AppendFile(nullptr, buffer.data(), buffer.size(), file);
}

void MaskTagValues(std::string& text, const char* tag, bool onlyPositive) {
  size_t tagLength = std::strlen(tag);
  for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
    size_t start = at + tagLength;
    size_t end = text.find('<', start);
    if (end == std::string::npos) end = text.size();
    if (onlyPositive) {
      size_t p = start;
      while (p < end && text[p] == ' ') ++p;
      if (p == end || text[p] == '-' || text[p] == '0') continue;
    }
    for (size_t i = start; i < end; ++i)
      if (text[i] != ' ') text[i] = '*';
  }
}

}  // namespace

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

HANDLE CreateOwnerOnlyFile(const char* path, DWORD disposition) {
  std::string posix;
  if (!path || !kwin::MapPath(path, posix, true)) return INVALID_HANDLE_VALUE;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  if (disposition == CREATE_NEW) flags |= O_EXCL;
  else if (disposition == CREATE_ALWAYS) flags |= O_TRUNC;
  else if (disposition != OPEN_ALWAYS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const int fd = ::open(posix.c_str(), flags, 0600);
  if (fd < 0) {
    SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fchmod(fd, 0600) != 0) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = kwin::RegisterHandle(std::make_shared<kwin::FileObject>(fd));
  return handle ? handle : INVALID_HANDLE_VALUE;
}

int MakeDirectoryPath(const char* path) {
  if (!path || !*path) return 0;
  if (Exists(path)) return 1;
  std::string full = path;
  if (full.size() >= 4090) return 0;
  if (full.back() != '\\' && full.back() != '/') full += '\\';
  for (size_t i = 1; i < full.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(full[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < full.size() &&
        static_cast<unsigned char>(full[i + 1]) >= 0x40) {
      ++i;  // a two-byte character: its trail byte may be 0x5C
      continue;
    }
    if (full[i] != '\\' && full[i] != '/') continue;
    std::string part = full.substr(0, i);
    if (Exists(part)) continue;
    if (!CreateDirectoryA(part.c_str(), nullptr)) return 0;
    // Folders made here hold one user's trading files and logs: owner only.
    std::string posix;
    if (kwin::MapPath(part.c_str(), posix)) chmod(posix.c_str(), 0700);
  }
  return 1;
}

void CopyDirectoryFiles(const char* sourceFolder, const char* targetFolder) {
  WIN32_FIND_DATAA data;
  std::string pattern = std::string(sourceFolder) + "*";
  HANDLE search = FindFirstFileA(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    CopyIfMissing(std::string(sourceFolder) + data.cFileName,
                  std::string(targetFolder) + data.cFileName);
  } while (FindNextFileA(search, &data));
  FindClose(search);
}

void CopyTerminalFilesOnce(const char* baseFolder, const char* userFolder) {
  std::string base = baseFolder, user = userFolder;
  std::string marker = user + "FilesCop.ied";
  if (Exists(marker)) return;
  static const char* const kFiles[] = {"Consign.ini", "ordrtime.ini", "scriptorder.ini",
                                       "Dealed.dat",  "DEALLIST.SET", "pcorder.dat",
                                       "stopordr.ini"};
  for (const char* name : kFiles) CopyIfMissing(base + name, user + name);
  for (const char* folder : {"stoporder\\", "tradelog\\"}) {
    MakeDirectoryPath((user + folder).c_str());
    CopyDirectoryFiles((base + folder).c_str(), (user + folder).c_str());
  }
  // The marker goes last: a copy cut short is completed at the next login (never overwriting).
  HANDLE file = CreateOwnerOnlyFile(marker.c_str(), CREATE_ALWAYS);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void OrderStateStore::Load(const std::string& userFolder) {
  folder_ = userFolder;
  {
    std::lock_guard<std::mutex> lock(writer_);
    bool clean = false;
    FinishCommit(folder_, &clean);
    leftBehind_ = !clean;
  }
  const auto read = [](const std::string& path, std::string& text) {
    // A save cut short after its commit whose renames could not be finished: the new file holds
    // the committed content.
    std::string next = path + kNewSuffix;
    return Exists(next) ? ReadWhole(next, text) : ReadWhole(path, text);
  };
  std::string text;
  const FileRead orders = read(KnownOrdersPath(), text);
  ParseSection(text, "order", knownOrders_);
  const FileRead states = read(OrderStatesPath(), text);
  ParseSection(text, "order", orderStates_);
  ParseSection(text, "parttrade", partTraded_);
  const FileRead trades = read(KnownTradesPath(), text);
  ParseSection(text, "trade", knownTrades_);
  unreadable_[kOrdersFile] = orders == FileRead::kUnreadable;
  unreadable_[kStatesFile] = statesUnknown_ = states == FileRead::kUnreadable;
  unreadable_[kTradesFile] = tradesUnknown_ = trades == FileRead::kUnreadable;
  for (auto& d : dirty_) d = false;
}

bool OrderStateStore::FinishCommit(const std::string& folder, bool* clean) {
  static const char* const kNames[] = {"qentodr.ini", "qentodr1.ini", "qenttrd.ini"};
  const std::string commit = folder + "qentstate.cmt";
  *clean = true;
  std::string list;
  if (ReadWhole(commit, list) == FileRead::kMissing) {
    // No commit: files a save left beside their targets never became its content.
    for (const char* name : kNames) {
      const std::string next = folder + name + kNewSuffix;
      if (Exists(next) && !DeleteFileA(next.c_str())) *clean = false;
    }
    return true;
  }
  bool done = true;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string name = Trimmed(std::string_view(list).substr(start, end - start));
    start = end + 1;
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (name != kNames[0] && name != kNames[1] && name != kNames[2]) continue;
    const std::string target = folder + name, next = target + kNewSuffix;
    if (Exists(next) && !MoveFileExA(next.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
      done = false;
  }
  if (!done || !DeleteFileA(commit.c_str())) *clean = false;
  return done;
}

void OrderStateStore::AddKnownOrder(const std::string& orderNo) {
  if (!UsableKey(orderNo)) return;
  knownOrders_[orderNo] = "1";
  dirty_[kOrdersFile] = true;
}

std::string OrderStateStore::OrderState(const std::string& orderNo) const {
  auto it = orderStates_.find(orderNo);
  return it == orderStates_.end() ? std::string() : it->second;
}

int OrderStateStore::PartTraded(const std::string& orderNo) const {
  if (OrderState(orderNo).rfind('2', 0) != 0) return 0;
  auto it = partTraded_.find(orderNo);
  return it == partTraded_.end() ? 0 : std::atoi(it->second.c_str());
}

void OrderStateStore::SetOrderState(const std::string& orderNo, const std::string& state,
                                    int traded) {
  if (!UsableKey(orderNo)) return;
  std::string clean;
  for (char c : state)
    if (c != '\r' && c != '\n') clean += c;
  orderStates_[orderNo] = clean;
  if (clean.rfind('2', 0) == 0) partTraded_[orderNo] = std::to_string(traded);
  dirty_[kStatesFile] = true;
}

void OrderStateStore::AddKnownTrade(const std::string& tradeNo) {
  if (!UsableKey(tradeNo)) return;
  knownTrades_[tradeNo] = "1";
  dirty_[kTradesFile] = true;
}

void OrderStateStore::ClearOrders() {
  knownOrders_.clear();
  orderStates_.clear();
  partTraded_.clear();
  dirty_[kOrdersFile] = dirty_[kStatesFile] = true;
  statesUnknown_ = false;
}

void OrderStateStore::ClearTrades() {
  knownTrades_.clear();
  dirty_[kTradesFile] = true;
  tradesUnknown_ = false;
}

namespace {
thread_local DeferredSave* t_deferredSave = nullptr;
}  // namespace

bool OrderStateStore::Save() {
  if (folder_.empty()) return false;
  if (t_deferredSave && t_deferredSave->HoldBack(this)) return true;
  return WriteChanges(TakeChanges());
}

OrderStateStore::Changes OrderStateStore::TakeChanges() {
  Changes c;
  c.folder = folder_;
  if (folder_.empty()) {
    c.complete = false;
    return c;
  }
  c.taken = ++taken_;
  for (int f = 0; f < kFiles; ++f) {
    if (!dirty_[f]) continue;
    // A file that could not be read is never written over.
    if (unreadable_[f]) {
      c.complete = false;
      continue;
    }
    std::string text;
    if (f == kOrdersFile) {
      AppendSection(text, "order", knownOrders_);
    } else if (f == kStatesFile) {
      AppendSection(text, "order", orderStates_);
      AppendSection(text, "parttrade", partTraded_);
    } else {
      AppendSection(text, "trade", knownTrades_);
    }
    c.parts.push_back({f, std::move(text)});
    dirty_[f] = false;
  }
  return c;
}

bool OrderStateStore::WriteChanges(const Changes& c) {
  static const char* const kNames[] = {"qentodr.ini", "qentodr1.ini", "qenttrd.ini"};
  if (c.folder.empty()) return false;
  std::lock_guard<std::mutex> lock(writer_);
  // What is not written stays pending for the next save.
  const auto pending = [&](size_t from) {
    for (size_t i = from; i < c.parts.size(); ++i) dirty_[c.parts[i].file] = true;
  };
  bool clean = true;
  if (leftBehind_) {
    const bool done = FinishCommit(c.folder, &clean);
    leftBehind_ = !clean;
    if (!done) {
      pending(0);
      return false;
    }
  }
  // Files written since from changes taken later hold newer texts than these.
  std::vector<const Changes::Part*> parts;
  for (const Changes::Part& part : c.parts)
    if (written_[part.file] < c.taken) parts.push_back(&part);
  if (parts.empty()) return c.complete;
  const auto cutShort = [&] {
    // No commit yet: drops what was written.
    FinishCommit(c.folder, &clean);
    leftBehind_ = !clean;
    pending(0);
    return false;
  };
  std::string list;
  for (const Changes::Part* part : parts) {
    if (!WriteFileWhole(c.folder + kNames[part->file] + kNewSuffix, part->text)) return cutShort();
    list += std::string(kNames[part->file]) + "\r\n";
  }
  // The commit: once its file stands, the new files are the content.
  const std::string commit = c.folder + "qentstate.cmt", commitNext = commit + kNewSuffix;
  if (!WriteFileWhole(commitNext, list) ||
      !MoveFileExA(commitNext.c_str(), commit.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(commitNext.c_str());
    return cutShort();
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string target = c.folder + kNames[parts[i]->file], next = target + kNewSuffix;
    if (!MoveFileExA(next.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      // The commit file stands: the next save or load finishes the renames.
      leftBehind_ = true;
      for (size_t k = i; k < parts.size(); ++k) dirty_[parts[k]->file] = true;
      return false;
    }
    written_[parts[i]->file] = c.taken;
  }
  if (!DeleteFileA(commit.c_str())) leftBehind_ = true;
  return c.complete;
}

DeferredSave::DeferredSave() : outer_(t_deferredSave) { t_deferredSave = this; }

DeferredSave::~DeferredSave() {
  if (t_deferredSave == this) t_deferredSave = outer_;
  if (taken_ && store_) store_->WriteChanges(changes_);
}

bool DeferredSave::HoldBack(OrderStateStore* store) {
  if (taken_ || (store_ && store_ != store)) return false;
  store_ = store;
  wanted_ = true;
  return true;
}

void DeferredSave::Take() {
  if (t_deferredSave == this) t_deferredSave = outer_;
  if (taken_) return;
  taken_ = true;
  if (store_ && wanted_) changes_ = store_->TakeChanges();
}

OrderStateStore& SessionOrderStates() {
  static OrderStateStore store;
  static bool loaded = false;
  const char* folder = Session().userFolder;
  if (!loaded || store.folder() != folder) {
    store.Load(folder);
    loaded = true;
  }
  return store;
}

std::string ReadTradeLogKey(const char* settingsPath) {
  char key[64] = {};
  GetPrivateProfileStringA("UI", "TradeLogKey", kDefaultTradeLogKey, key, sizeof key,
                           settingsPath);
  bool valid = std::strlen(key) == 16;
  for (const char* p = key; valid && *p; ++p)
    valid = (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9');
  return valid ? key : kDefaultTradeLogKey;
}

std::string RedactSecrets(std::string_view text, std::string_view password,
                          std::string_view sessionId) {
  std::string out(text);
  for (const char* tag : kSecretTags) MaskTagValues(out, tag, false);
  MaskTagValues(out, "<RETCODE>", true);
  // The session id is masked only in its own element and as the login's return code (above):
  // its digits elsewhere are order numbers, prices and trade numbers.
  (void)sessionId;
  if (password.size() >= 4) {
    for (size_t at = out.find(password); at != std::string::npos; at = out.find(password, at))
      out.replace(at, password.size(), std::string(password.size(), '*'));
  }
  return out;
}

void AppendTradeLog(const char* plainPath, const char* cipherPath, const std::string& key,
                    std::string_view text, bool stamped, const SYSTEMTIME& now) {
  char stamp[64] = {};
  if (stamped)
    std::snprintf(stamp, sizeof stamp, "<%u-%02u-%02u %02u:%02u:%02u.%03u> ", now.wYear,
                  now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  HANDLE plain = OpenForAppend(plainPath);
  if (plain != INVALID_HANDLE_VALUE) {
    std::string line = stamp;
    line.append(text);
    line += "\r\n";
    AppendFile(plainPath, line.data(), line.size(), plain);
    CloseHandle(plain);
  }
  HANDLE cipherFile = OpenForAppend(cipherPath);
  if (cipherFile != INVALID_HANDLE_VALUE) {
    CDesEnc cipher(key.c_str());
    if (stamped) AppendCipherRecord(cipherFile, cipher, stamp);
    AppendCipherRecord(cipherFile, cipher, text.substr(0, 1024));
    AppendCipherRecord(cipherFile, cipher, "\r\n");
    CloseHandle(cipherFile);
  }
}

void WriteTradeLog(const char* text, bool stamped) {
  if (!Settings().writeTradeLog || !text) return;
  static const std::string key = ReadTradeLogKey("..\\cfg\\consign.ini");
  const SessionState& s = Session();
  SYSTEMTIME now;
  GetLocalTime(&now);
  AppendTradeLog(s.tradeLogPath, s.tradeLogCipherPath, key,
                 RedactSecrets(text, s.password, s.sessionId), stamped, now);
}

}  // namespace orvo
