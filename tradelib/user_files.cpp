#include "tradelib/user_files.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "client/foundation/des_cipher.h"
#include "platform/win32/files.h"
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

void CopyIfMissing(const std::string& from, const std::string& to) {
  if (Exists(from)) CopyFileA(from.c_str(), to.c_str(), TRUE);
}

// Reads one section of a settings file as "key=value" pairs.
void ReadSection(const std::string& path, const char* section,
                 std::map<std::string, std::string, NoCaseLess>& out) {
  out.clear();
  std::vector<char> buffer(16384);
  for (;;) {
    DWORD n = GetPrivateProfileSectionA(section, buffer.data(), (DWORD)buffer.size(), path.c_str());
    if (n + 2 < buffer.size() || buffer.size() >= (64u << 20)) break;
    buffer.resize(buffer.size() * 4);
  }
  for (const char* p = buffer.data(); *p; p += std::strlen(p) + 1) {
    const char* eq = std::strchr(p, '=');
    if (!eq || eq == p) continue;
    out.emplace(std::string(p, eq - p), std::string(eq + 1));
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

// Writes text as the whole file: a temporary file beside it, then one rename.
bool WriteWhole(const std::string& path, const std::string& text) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%d.tmp", (int)getpid());
  std::string temp = path + suffix;
  HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr) &&
            written == text.size() && FlushFileBuffers(file);
  CloseHandle(file);
  if (ok) ok = MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!ok) DeleteFileA(temp.c_str());
  return ok;
}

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
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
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

int MakeDirectoryPath(const char* path) {
  if (!path || !*path) return 0;
  if (Exists(path)) return 1;
  std::string full = path;
  if (full.size() >= 4090) return 0;
  if (full.back() != '\\' && full.back() != '/') full += '\\';
  for (size_t i = 1; i < full.size(); ++i) {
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
  HANDLE file = CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void OrderStateStore::Load(const std::string& userFolder) {
  folder_ = userFolder;
  ReadSection(KnownOrdersPath(), "order", knownOrders_);
  ReadSection(OrderStatesPath(), "order", orderStates_);
  ReadSection(OrderStatesPath(), "parttrade", partTraded_);
  ReadSection(KnownTradesPath(), "trade", knownTrades_);
  ordersDirty_ = statesDirty_ = tradesDirty_ = false;
}

void OrderStateStore::AddKnownOrder(const std::string& orderNo) {
  if (!UsableKey(orderNo)) return;
  knownOrders_[orderNo] = "1";
  ordersDirty_ = true;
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
  statesDirty_ = true;
}

void OrderStateStore::AddKnownTrade(const std::string& tradeNo) {
  if (!UsableKey(tradeNo)) return;
  knownTrades_[tradeNo] = "1";
  tradesDirty_ = true;
}

void OrderStateStore::ClearOrders() {
  knownOrders_.clear();
  orderStates_.clear();
  partTraded_.clear();
  ordersDirty_ = statesDirty_ = true;
}

void OrderStateStore::ClearTrades() {
  knownTrades_.clear();
  tradesDirty_ = true;
}

bool OrderStateStore::Save() {
  if (folder_.empty()) return false;
  bool ok = true;
  if (ordersDirty_) {
    std::string text;
    AppendSection(text, "order", knownOrders_);
    if (WriteWhole(KnownOrdersPath(), text)) ordersDirty_ = false; else ok = false;
  }
  if (statesDirty_) {
    std::string text;
    AppendSection(text, "order", orderStates_);
    AppendSection(text, "parttrade", partTraded_);
    if (WriteWhole(OrderStatesPath(), text)) statesDirty_ = false; else ok = false;
  }
  if (tradesDirty_) {
    std::string text;
    AppendSection(text, "trade", knownTrades_);
    if (WriteWhole(KnownTradesPath(), text)) tradesDirty_ = false; else ok = false;
  }
  return ok;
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
  for (const char* tag : {"<PASSWORD>", "<OLD_PASSWORD>", "<NEW_PASSWORD>", "<SESSION_ID>"})
    MaskTagValues(out, tag, false);
  MaskTagValues(out, "<RETCODE>", true);
  for (std::string_view secret : {password, sessionId}) {
    if (secret.size() < 4) continue;
    for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at))
      out.replace(at, secret.size(), std::string(secret.size(), '*'));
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
