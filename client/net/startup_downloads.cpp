// The blocking downloads of the login phase: market information, configuration files, blocks,
// bonds, market states and name tables. Each exchange sends one request and reads its reply
// frames itself, before the client turns asynchronous.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/dir_path.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/packed_time.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/market/file_replace.h"
#include "client/net/blocking_reply.h"
#include "client/net/normal_clnt.h"
#include "client/market/calculators.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/messages.h"
#include "platform/win32/path.h"
#include "platform/win32/profile.h"
#include "platform/win32/time.h"

namespace {

constexpr char kCfgFolder[] = "..\\cfg";
constexpr char kBlockFolder[] = "..\\cfg\\Block";
constexpr char kBlockTypeFile[] = "..\\cfg\\Block\\BlockType.idx";
constexpr char kMarketInfoFile[] = "..\\cfg\\mkinfo.cfg";
constexpr char kListFile[] = "sysdnlst.ini";
constexpr char kBondsInfoFile[] = "..\\cfg\\BondsInfo.dat";
constexpr char kBondValueFile[] = "..\\cfg\\BondValue.dat";
constexpr char kMarketInfoFailed[] = "市场信息下载失败";
constexpr char kLinkLost[] = "网络连接发生错误。";

// Reply commands.
constexpr BYTE kErrorReply = 2;
constexpr BYTE kNameTableReply = 51;
constexpr BYTE kExchangeCodeReply = 34;
constexpr BYTE kMarketInfoReply = 60;
constexpr BYTE kMarketStateReply = 61;
constexpr BYTE kBlockFilesReply = 111;
constexpr BYTE kBlockTypesReply = 113;
constexpr BYTE kBlockIndexReply = 114;
constexpr BYTE kBondsInfoReply = 121;
constexpr BYTE kBondValuesReply = 123;
constexpr BYTE kFileReply = 206;

constexpr int kMarketHeadSize = 54;
// The step between type entries in the reply; in the file they lie sizeof(MKTTYPE) apart, so the
// two layouts need separate offsets.
constexpr int kWireTypeSize = 54;
constexpr int kFileEchoSize = 48;
constexpr int kFileNameField = 32;
constexpr int kBlockTypeHead = 4;
constexpr int kBlockTypeRecord = 37;
constexpr int kBlockIndexHead = 9;
constexpr int kBlockIndexRecord = 25;
// The stamp fills the last four bytes of the 25-byte record (21 to 24); DownloadBlocks compares it
// to tell whether a block changed.
constexpr int kBlockIndexStampAt = 21;
// One type byte, four bytes of block number and two bytes left zero.
constexpr int kBlockEntrySize = 7;
constexpr int kBlockHead = 7;
constexpr int kBlockMember = 23;
constexpr int kBlockBatch = 10;
constexpr int kBondsInfoEcho = 28;
constexpr int kBondValueEcho = 24;
constexpr int kBondInfoRecord = 117;
constexpr int kBondValueRecord = 59;
constexpr int kBondCodeField = 21;
constexpr int kStateRecord = 19;
constexpr int kExchangeHead = 6;
constexpr int kExchangeRecord = 42;

// Fixed configuration files, used when the server's list is not available.
const struct {
  const char* name;
  int step;
} kFixedFiles[] = {
    {"daylight.ini", 3}, {"holiday.ini", 4},  {"exwkday.ini", 5},
    {"forfur.ini", 6},   {"forex.ini", 7},    {"hs300w.ini", 8},
    {"usrmkt.dat", 9},   {"mktcfgEx.ini", 10}, {"FridayEx.ini", 11},
};
constexpr int kStepMarketInfo = 1;
constexpr int kStepList = 2;
constexpr int kStepBlocks = 12;
constexpr int kStepBonds = 13;
// Listed files report this base plus the number of their key, so their steps start after those of
// the fixed files, blocks and bonds.
constexpr int kStepListedBase = 14;

// Copied bytewise because the fields lie at odd offsets in the replies (a market state's date is
// at 3), where a cast pointer would be misaligned. The value is taken in the machine's own byte
// order.
uint16_t U16(const BYTE* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
uint32_t U32(const BYTE* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

int Parameter(const char* key, int def) {
  return ConfigureMgr::GetInstance()->GetInt(4, "Parameter", key, def);
}

// Posted, not sent, so a download never waits for the login window to handle the message. A null
// window means no progress is reported.
void PostStep(HWND window, int step) {
  if (window) PostMessageA(window, UM_LOGIN_DOWNLOAD, 0, step);
}

// True for folders as well as files; PrepareDataFolder relies on that.
bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }


// A new file beside the target, created exclusively under a name no other writer uses, so a
// shared folder never lets one download write through another's file.
HANDLE CreateScratch(const std::string& folder, const std::string& stem, std::string& path) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tail[48];
    // The process id keeps programs sharing the folder apart, the atomic counter the threads of
    // one program: process 4711 starts with "updt.4711-0.tmp" for the stem "updt".
    std::snprintf(tail, sizeof tail, ".%d-%u.tmp", static_cast<int>(getpid()), counter++);
    path = folder + "\\" + stem + tail;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    // Only a name already taken, such as a leftover of an earlier process with the same id, is
    // worth another try. Any other error would meet the next name too.
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  kwin::Log("cannot create a scratch file for %s in %s", stem.c_str(), folder.c_str());
  path.clear();
  return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE h, const void* data, size_t n) {
  const BYTE* p = static_cast<const BYTE*>(data);
  while (n > 0) {
    // WriteFile takes a 32-bit length, so larger data goes out in pieces of at most 1 GiB. A short
    // write counts as failure, and zero bytes succeed without a call.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, p, chunk, &written, nullptr) || written != chunk) return false;
    p += chunk;
    n -= chunk;
  }
  return true;
}

// Writes the bytes to a scratch file beside path and renames it onto path: readers see the old
// file or the new one, never half of it. False (old file kept) when anything fails.
bool ReplaceWholeFile(const std::string& path, const void* data, size_t n) {
  return ReplaceFileContents(path, data, n);
}

// The first n bytes of a file into out; zeros and false when it is missing or shorter.
bool ReadFileHead(const char* path, void* out, int n) {
  std::memset(out, 0, n);
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD got = 0;
  const bool ok = ReadFile(h, out, n, &got, nullptr) && got == static_cast<DWORD>(n);
  CloseHandle(h);
  // A short read may already have filled part of the buffer. Callers that ignore the result rely
  // on getting either the whole head or zeros, which they then send as the stamps they hold.
  if (!ok) std::memset(out, 0, n);
  return ok;
}

// The server's YYYYMMDDHH stamp, read as UTC, becomes the file's last-write time; a stamp that
// names no real hour leaves the time alone.
void SetStampTime(const std::string& path, uint32_t stamp) {
  SYSTEMTIME st = {};
  // 2026010702 splits into year 2026, month 1, day 7 and hour 2.
  st.wYear = static_cast<WORD>(stamp / 1000000);
  st.wMonth = static_cast<WORD>(stamp / 10000 % 100);
  st.wDay = static_cast<WORD>(stamp / 100 % 100);
  st.wHour = static_cast<WORD>(stamp % 100);
  if (st.wYear < 1970 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wDay > 31 ||
      st.wHour > 23) {
    return;
  }
  FILETIME t;
  // The range check above lets through days the month lacks, such as 31 February; the conversion
  // refuses those.
  if (!SystemTimeToFileTime(&st, &t)) return;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  SetFileTime(h, nullptr, nullptr, &t);
  CloseHandle(h);
}

// A zero-terminated field of at most width bytes with its trailing blanks cut.
void CutField(char* field, int width) {
  // The terminator is forced into the last byte first, so strlen stays inside a field that arrived
  // full.
  field[width - 1] = '\0';
  int n = static_cast<int>(std::strlen(field));
  // Compared as unsigned: the high bytes of GBK text would be negative as plain char and be cut
  // off as blanks.
  while (n > 0 && (static_cast<unsigned char>(field[n - 1]) <= ' ' || field[n - 1] == 127)) {
    field[--n] = '\0';
  }
}

// Bond records are keyed by market id and code.
std::string BondKey(const BYTE* record) {
  // The code ends at its first zero or at the field's 21 bytes, so leftover bytes behind the zero
  // do not make two keys of one bond.
  const char* code = reinterpret_cast<const char*>(record + 2);
  return std::string(reinterpret_cast<const char*>(record), 2) +
         std::string(code, strnlen(code, kBondCodeField));
}

// Merges each record over the one with the same key, appending new keys.
void MergeBondRecords(std::vector<BYTE>& file, const BYTE* records, int count, int size) {
  std::unordered_map<std::string, size_t> at;
  // Maps each key to the offset of its record. Where the file holds a key twice, emplace keeps the
  // first, and that is the one updated.
  for (size_t off = 0; off + size <= file.size(); off += size) at.emplace(BondKey(&file[off]), off);
  for (int i = 0; i < count; ++i) {
    const BYTE* r = records + i * size;
    // The offset offered for a new key is the file's present end, exactly where the insert puts
    // it: with two 59-byte records held, the new one sits at 118. A key repeated within the batch
    // then finds that record, and the later copy wins.
    auto [it, added] = at.emplace(BondKey(r), file.size());
    if (added) file.insert(file.end(), r, r + size);
    else std::memcpy(&file[it->second], r, size);
  }
}

std::vector<BYTE> ReadBytes(const char* path) {
  BYTE* data = nullptr;
  int size = 0;
  std::vector<BYTE> out;
  // A missing, empty or unreadable file gives an empty vector. The buffer is released either way,
  // as a failed read can still leave one allocated.
  if (ReadWholeFile(path, &data, &size)) out.assign(data, data + size);
  HeapFreeGuarded(data);
  return out;
}

// A view over the raw bytes of an index file or reply: a 9-byte head with the record count at
// offset 5, then 25-byte records. Record() does no check of its own, so n must stay below Count().
struct BlockIndex {
  std::vector<BYTE> bytes;
  // Records held: the named count, never more than the bytes carry.
  int Count() const {
    if (bytes.size() < kBlockIndexHead) return 0;
    const size_t held = (bytes.size() - kBlockIndexHead) / kBlockIndexRecord;
    // A head naming 12 records in 259 bytes gives 10, because (259 - 9) / 25 is all that is there.
    return static_cast<int>(std::min<size_t>(U32(&bytes[5]), held));
  }
  const BYTE* Record(int n) const { return &bytes[kBlockIndexHead + n * kBlockIndexRecord]; }
};

// The market set loader sets a data folder without the current version mark aside before it
// loads (a fresh installation's too). A file placed in the data folder during the start-up
// would go aside with it: the folder is set aside now instead, and the new one marked.
void PrepareDataFolder() {
  constexpr char kDataFolder[] = "..\\data";
  constexpr char kVersionMark[] = "..\\data\\ver.id";
  if (!CheckDataVersion(kVersionMark, kDataFolderVersion)) return;
  // The mark lies inside the folder, so the order matters: move the old folder away, create the
  // new one, then mark it. Marked earlier, the mark would leave with the old folder.
  if (Exists(kDataFolder)) RenameDataFolder(kDataFolder);
  CreateDirPath(kDataFolder);
  WriteDataVersion(kVersionMark, kDataFolderVersion);
}

}  // namespace

// ---- Reply reading ----------------------------------------------------------------------------

namespace {

// The text of an error reply, zero-terminated at body offset 3, cut at the body's end.
void TakeErrorText(TNormalClnt& c) {
  int n = 0;
  if (c.bodyLength > 3) {
    // One byte of errorText stays free for the terminator. A body of 3 bytes or fewer skips this
    // and leaves an empty text.
    const int room = std::min<int>(c.bodyLength - 3, sizeof(c.errorText) - 1);
    while (n < room && c.body[3 + n]) ++n;
    std::memcpy(c.errorText, c.body + 3, n);
  }
  c.errorText[n] = '\0';
}

}  // namespace

// ---- System files -----------------------------------------------------------------------------

int TNormalClnt::DownloadSystemFiles(HWND loginWindow) {
  // Returns 0 to go on with the login and 2 to fail it. Only the market information must succeed
  // by itself; the results of the later steps do not fail the login, only a socket found closed
  // after them does.
  PostStep(loginWindow, kStepMarketInfo);
  if (DownloadMarketInfo() == -1) {
    std::snprintf(errorText, sizeof errorText, "%s", kMarketInfoFailed);
    return 2;
  }
  // A link lost on the way (a server that stopped answering) fails the login by name, at once,
  // rather than through every later step.
  auto lost = [&] {
    if (handle != INVALID_SOCKET) return false;
    SetTransferErrorText(kLinkLost);
    return true;
  };

  const std::string list = std::string(kCfgFolder) + "\\" + kListFile;
  // A download also reports success when the server has nothing newer, even with no local copy, so
  // the file's presence is checked separately. If the list download fails, an older local list is
  // not used either, and the fixed files are fetched.
  if (!DownloadCfgFile(loginWindow, kListFile, kStepList) || !Exists(list.c_str())) {
    for (const auto& f : kFixedFiles) DownloadCfgFile(loginWindow, f.name, f.step);
  } else {
    DownloadListedFiles(loginWindow, list.c_str(), kStepListedBase);
  }
  if (lost()) return 2;

  PostStep(loginWindow, kStepBlocks);
  DownloadBlocks();
  if (lost()) return 2;

  PostStep(loginWindow, kStepBonds);
  if (Parameter("EnableBonds", 1) > 0) DownloadBondsInfo();
  if (lost()) return 2;
  return 0;
}

// Returns the number of markets written, 0 when the local file stands, and -1 on failure. The new
// image is built and checked in memory first, so a bad reply leaves the old file as it was.
int TNormalClnt::DownloadMarketInfo() {
  RequestItem item{};
  item.kind = kReqMarketInfo;
  // Reports the stamps of the local file, zeros when there is none. With DownEach set the file is
  // not looked at and the zeros from item{} go out.
  if (Parameter("DownEach", 0) == 0) {
    uint32_t stamp[2];
    ReadFileHead(kMarketInfoFile, stamp, sizeof stamp);
    item.valueA = static_cast<int>(stamp[0]);
    item.valueB = stamp[1];
  }
  if (SendRequest(item) < 0) return -1;

  BlockingReply reply(*this, {kMarketInfoReply});
  BYTE stamp[8] = {};
  int count = 0;
  bool arrived = false;
  std::vector<BYTE> bytes;
  for (bool first = true;; first = false) {
    if (!reply.Next()) return -1;
    // Before any data, another command means no new information and ends in 0. After some data it
    // only ends the collecting, and the length checks below decide whether what came is enough.
    if (head.command != kMarketInfoReply) {
      reply.SkipRest();
      break;
    }
    if (first) {
      // The first frame opens with 8 stamp bytes and a 2-byte market count. Later frames have no
      // such head and are appended whole.
      if (bodyLength < 10) {  // nothing newer on the server
        reply.SkipRest();
        break;
      }
      count = U16(body + 8);
      if (count == 0) {
        reply.SkipRest();
        return -1;
      }
      // Markets beyond the table size are dropped; their bytes stay in the buffer but are never
      // parsed.
      count = std::min(count, kMaxMarkets);
      std::memcpy(stamp, body, 8);
      bytes.insert(bytes.end(), body + 10, body + bodyLength);
      arrived = true;
    } else {
      bytes.insert(bytes.end(), body, body + bodyLength);
    }
    if (reply.Complete()) break;
  }
  if (!arrived) return 0;

  // Always the full file size and zero-filled, so slots of absent markets and types read as zeros.
  std::vector<BYTE> image(kMarketInfoFileSize, 0);
  std::memcpy(&image[0], stamp, 8);
  const uint16_t count16 = static_cast<uint16_t>(count);
  std::memcpy(&image[8], &count16, 2);
  size_t pos = 0;
  for (int m = 0; m < count; ++m) {
    // A market whose head or type entries the reply does not hold drops the whole reply.
    if (pos + kMarketHeadSize > bytes.size()) {
      kwin::Log("market information: %d markets named, %d received", count, m);
      return -1;
    }
    BYTE* record = &image[sizeof(MKTINFOFILEHEAD) + m * sizeof(MKTINFO)];
    std::memcpy(record, &bytes[pos], kMarketHeadSize);
    const int types = U16(&bytes[pos + offsetof(MKTINFO, typeCount)]);
    pos += kMarketHeadSize;
    if (pos + size_t{kWireTypeSize} * types > bytes.size()) {
      kwin::Log("market information: market %d names %d type entries beyond the reply", m, types);
      return -1;
    }
    const int kept = std::min(types, kMaxTypeEntries);
    for (int j = 0; j < kept; ++j) {
      BYTE* entry = record + offsetof(MKTINFO, types) + j * sizeof(MKTTYPE);
      std::memcpy(entry, &bytes[pos + j * kWireTypeSize], sizeof(MKTTYPE));
      // This field is cleared rather than taken over from the reply.
      std::memset(entry + offsetof(MKTTYPE, trendIndex), 0, 4);
    }
    // Steps over every type entry sent, not just those kept, or the next market would be read from
    // the wrong place. A market with 3 types takes 54 + 3 * 54 = 216 bytes.
    pos += size_t{kWireTypeSize} * types;
    // The copied head still holds the count as sent. It is rewritten to the entries kept, so the
    // record never names more than its array has room for.
    const uint16_t kept16 = static_cast<uint16_t>(kept);
    std::memcpy(record + offsetof(MKTINFO, typeCount), &kept16, 2);
    std::memcpy(record + offsetof(MKTINFO, extension), "qx\0\0", 4);
  }
  if (!ReplaceWholeFile(kMarketInfoFile, image.data(), image.size())) return -1;
  return count;
}

bool TNormalClnt::DownloadCfgFile(HWND loginWindow, const char* name, int step) {
  PostStep(loginWindow, step);
  return DownloadFile(name, kCfgFolder);
}

// Fetches one file by repeated requests, each continuing at the offset reached, into a scratch
// file that replaces the target only when complete. True means the file was replaced or the server
// had nothing newer, so a caller needing the file must still check that it exists.
bool TNormalClnt::DownloadFile(const char* name, const char* folder) {
  // The name also travels in a 32-byte field, and must not lead out of the folder.
  if (!name || strnlen(name, kFileNameField) >= kFileNameField ||
      !IsSafePathComponent(name, kFileNameField)) {
    kwin::Log("download of \"%.64s\" skipped: not a bare file name", name ? name : "");
    return false;
  }
  const std::string target = std::string(folder) + "\\" + name;
  std::string scratch;
  HANDLE h = CreateScratch(folder, "updt", scratch);
  if (h == INVALID_HANDLE_VALUE) return false;
  // The handle must be closed before the delete: it was opened without sharing, and Windows
  // refuses to delete such a file while it is open.
  auto fail = [&](bool result) {
    CloseHandle(h);
    DeleteFileA(scratch.c_str());
    return result;
  };

  RequestItem item{};
  item.kind = kReqFile;
  std::snprintf(item.text, sizeof item.text, "%s", name);
  uint32_t received = 0;
  uint32_t total = 0;
  uint32_t stamp = 0;
  for (;;) {
    // The first request carries zeros in these fields. Each later one gives the offset reached,
    // with the total and stamp of the first data frame.
    item.subKind = received;
    item.valueA = static_cast<int>(total);
    item.valueC = stamp;
    if (SendRequest(item) < 0) return fail(false);
    BlockingReply reply(*this, {kFileReply});
    // Kept fixed for the whole reply while received grows. If 1000 was asked for and frames of 500
    // bytes arrive, the second may name 1000 or 1500.
    const uint32_t asked = received;
    for (;;) {
      if (!reply.Next()) return fail(false);
      if (head.command != kFileReply || bodyLength < kFileEchoSize) {
        reply.SkipRest();
        return fail(false);
      }
      const uint32_t frameTotal = U32(body + 32);
      const uint32_t data = static_cast<uint32_t>(bodyLength - kFileEchoSize);
      // The echo names the file, and where the frame's bytes belong: the offset asked for, or
      // (a server that numbers each frame) the bytes received so far.
      char echoed[kFileNameField + 1];
      std::memcpy(echoed, body, kFileNameField);
      echoed[kFileNameField] = '\0';
      const uint32_t at = U32(body + 40);
      // The offset is checked only on frames with data. The name is compared without regard to
      // case.
      if (strcasecmp(echoed, name) != 0 || (data > 0 && at != asked && at != received)) {
        char why[160];
        std::snprintf(why, sizeof why, "it carries \"%s\" at %u, \"%s\" at %u was asked for",
                      echoed, at, name, received);
        // When Reject returns true the loop reads on within the same request; otherwise the
        // download is given up.
        if (reply.Reject(why)) continue;
        return fail(false);
      }
      if (data == 0 || frameTotal == 0) {
        // Nothing newer: the local file stays. Cut off part way, the download failed.
        reply.SkipRest();
        return fail(received == 0);
      }
      // Total and stamp are taken once, so the limit checked below and the final file time belong
      // to the first data frame.
      if (received == 0) {
        total = frameTotal;
        stamp = U32(body + 36);
      }
      // Written as a subtraction because received never exceeds total, so it cannot wrap, while
      // received + data could overflow 32 bits.
      if (data > total - received) {
        kwin::Log("%s: more bytes than the announced %u", name, total);
        reply.SkipRest();
        return fail(false);
      }
      if (!WriteAll(h, body + kFileEchoSize, data)) {
        kwin::Log("%s: the scratch file could not be written", name);
        reply.SkipRest();
        return fail(false);
      }
      received += data;
      if (received == total) {
        reply.SkipRest();
        if (!FlushFileBuffers(h)) {
          kwin::Log("%s: the scratch file could not be flushed", name);
          return fail(false);
        }
        // The handle allows no sharing, so it is closed before SetStampTime opens the file by
        // path. The time is set while the file still has its scratch name, so the target appears
        // with its stamp already in place.
        CloseHandle(h);
        SetStampTime(scratch, stamp);
        if (!MoveFileExA(scratch.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
          kwin::Log("%s could not be put in place", target.c_str());
          DeleteFileA(scratch.c_str());
          return false;
        }
        return true;
      }
      if (reply.Complete()) break;  // the server continues at the offset reached
    }
  }
}

int TNormalClnt::DownloadListedFiles(HWND loginWindow, const char* listFile, int baseStep) {
  std::vector<char> keys(1024);
  for (;;) {
    // A null key returns the names of all keys in the section, each zero-terminated, with one more
    // zero after the last; the loop below stops at that empty name.
    const DWORD n = GetPrivateProfileStringA("SYSCFG", nullptr, "", keys.data(),
                                             static_cast<DWORD>(keys.size()), listFile);
    // A list that does not fit is cut and reported as the buffer size minus 2: 1022 for 1024
    // bytes, so the buffer grows to 2048 and the call is repeated.
    if (n + 2 < keys.size()) break;
    keys.resize(keys.size() + 1024);
  }
  CommonCalculator calculator;
  for (const char* key = keys.data(); *key; key += std::strlen(key) + 1) {
    char value[260];
    const DWORD n = GetPrivateProfileStringA("SYSCFG", key, "", value, sizeof value, listFile);
    // A cut value reports 259 for this 260-byte buffer and is skipped. The list's own name is
    // skipped too, so the list is not replaced while its entries are being read.
    if (n + 1 >= sizeof value || strcasecmp(value, kListFile) == 0 ||
        std::strlen(value) >= kFileNameField) {
      continue;
    }
    if (!IsSafePathComponent(value, kFileNameField)) {
      kwin::Log("%s: entry %s skipped: \"%s\" is not a bare file name", listFile, key, value);
      continue;
    }
    // Key "3" reports step 14 + 3 = 17. A key that is no number counts as 0.
    const bool downloaded = DownloadCfgFile(loginWindow, value, baseStep + std::atoi(key));

    // "<market>_<name>_option.xml": a market's options file, kept in its data folder.
    std::vector<std::string> parts;
    calculator.Split(value, "_", parts);
    if (parts.size() < 2 || strcasecmp(parts.back().c_str(), "option.xml") != 0) continue;
    // Both parts become path components below, so each is checked by itself: the check on the
    // whole name says nothing about the pieces Split yields.
    if (!IsSafePathComponent(parts[0].c_str(), 260) ||
        !IsSafePathComponent(parts[1].c_str(), 260)) {
      kwin::Log("%s: \"%s\" names no market folder", listFile, value);
      continue;
    }
    const std::string from = std::string(kCfgFolder) + "\\" + value;
    // After an earlier run moved the file away, "nothing newer" leaves no copy in the
    // configuration folder. The options file already in the data folder then stays.
    if (!downloaded || !Exists(from.c_str())) continue;
    PrepareDataFolder();
    // "sh_main_option.xml" ends up as "..\data\sh\main".
    const std::string folder = "..\\data\\" + parts[0];
    CreateDirPath(folder.c_str());
    const std::string to = folder + "\\" + parts[1];
    // Overwrites an existing options file. The source is deleted only after the copy succeeded, so
    // a failure keeps it.
    if (CopyFileA(from.c_str(), to.c_str(), FALSE)) DeleteFileA(from.c_str());
    else kwin::Log("%s could not be moved to %s", from.c_str(), to.c_str());
  }
  return 1;
}

// ---- Blocks -----------------------------------------------------------------------------------

bool TNormalClnt::DownloadBlocks() {
  // Works from the top down: the list of types, then the index of each type, then the member files
  // of blocks that are new or changed. The list is read back from disk because the server sends
  // nothing when the local one is current.
  CreateDirPath(kBlockFolder);
  if (!DownloadBlockTypes()) return false;
  const std::vector<BYTE> types = ReadBytes(kBlockTypeFile);
  if (types.empty()) return false;

  // Whole records only: 115 bytes give (115 - 4) / 37 = 3 types. The first byte of each record is
  // the type.
  const size_t typeCount =
      types.size() > kBlockTypeHead ? (types.size() - kBlockTypeHead) / kBlockTypeRecord : 0;
  for (size_t n = 0; n < typeCount; ++n) {
    const int type = types[kBlockTypeHead + n * kBlockTypeRecord];
    BlockIndex fresh;
    BYTE* data = nullptr;
    int size = 0;
    if (!DownloadBlockIndex(type, &data, &size)) {
      HeapFreeGuarded(data);
      return false;
    }
    fresh.bytes.assign(data, data + size);
    HeapFreeGuarded(data);
    // Not resent: the server has nothing newer for this type, its old index stands.
    if (fresh.bytes.empty()) continue;

    char path[64];
    std::snprintf(path, sizeof path, "%s\\Block%d.idx", kBlockFolder, type);
    BlockIndex old;
    old.bytes = ReadBytes(path);
    // True from 34 bytes on, a head and one record. Without a usable old index every block is
    // fetched.
    const bool haveOld = old.bytes.size() > kBlockIndexHead + kBlockIndexRecord - 1;

    std::vector<BYTE> batch;
    const int records = fresh.Count();
    for (int r = 0; r < records; ++r) {
      const BYTE* rec = fresh.Record(r);
      const uint32_t number = U32(rec);
      bool fetch = true;
      for (int o = 0; haveOld && o < old.Count(); ++o) {
        const BYTE* was = old.Record(o);
        if (U32(was) != number) continue;
        if (U32(was + kBlockIndexStampAt) == U32(rec + kBlockIndexStampAt)) {
          char dat[64];
          std::snprintf(dat, sizeof dat, "%s\\%u.dat", kBlockFolder, number);
          const std::vector<BYTE> members = ReadBytes(dat);
          // An equal stamp is not enough: if the member file is missing or shorter than its head,
          // the block is fetched again.
          fetch = members.size() < kBlockHead;
        }
        break;
      }
      if (fetch) {
        BYTE entry[kBlockEntrySize] = {static_cast<BYTE>(type)};
        std::memcpy(entry + 1, &number, 4);
        batch.insert(batch.end(), entry, entry + kBlockEntrySize);
      }
      const int collected = static_cast<int>(batch.size()) / kBlockEntrySize;
      // Stands outside the fetch test so that a partly filled batch still goes out at the last
      // record, even if that record needs no fetch. With 23 changed blocks the requests hold 10,
      // 10 and 3.
      if (collected == kBlockBatch || (r == records - 1 && collected > 0)) {
        if (!DownloadBlockFiles(batch.data(), collected)) return false;
        batch.clear();
      }
    }
    // The index is written after its blocks. A failed batch returns before this, so the old stamps
    // stay and the next run asks for the changed blocks again.
    if (!ReplaceWholeFile(path, fresh.bytes.data(), fresh.bytes.size())) return false;
  }
  return true;
}

bool TNormalClnt::DownloadBlockTypes() {
  RequestItem item{};
  item.kind = kReqBlockTypes;
  if (SendRequest(item) < 0) return false;
  BlockingReply reply(*this, {kBlockTypesReply});
  if (!reply.Next()) return false;
  // Another command, or a body too short for one record, counts as nothing newer: the local file
  // stays and the result is true. Only the reply's first frame is used.
  const bool fresh = head.command == kBlockTypesReply && bodyLength >= kBlockTypeRecord;
  const bool written = !fresh || WriteWholeFile(kBlockTypeFile, body, bodyLength);
  reply.SkipRest();
  return written;
}

// The buffer belongs to the caller, who passes it in, possibly null, and frees it whatever the
// result. True with a size of 0 means the server sent no new index.
bool TNormalClnt::DownloadBlockIndex(int blockType, BYTE** index, int* size) {
  *size = 0;
  RequestItem item{};
  item.kind = kReqBlockIndex;
  item.subKind = blockType;
  if (SendRequest(item) < 0) return false;
  BlockingReply reply(*this, {kBlockIndexReply});
  if (!reply.Next()) return false;
  if (head.command == kBlockIndexReply && bodyLength >= kBlockIndexHead) {
    // A buffer that is large enough is reused; otherwise it is freed and replaced, so the caller's
    // old pointer must not be kept.
    if (!*index || HeapSizeGuarded(*index) < static_cast<unsigned>(bodyLength)) {
      HeapFreeGuarded(*index);
      *index = static_cast<BYTE*>(HeapAllocGuarded(bodyLength));
      if (!*index) return false;
    }
    std::memcpy(*index, body, bodyLength);
    *size = bodyLength;
  }
  reply.SkipRest();
  return true;
}

bool TNormalClnt::DownloadBlockFiles(const BYTE* entries, int count) {
  RequestItem item{};
  item.kind = kReqBlockFiles;
  // The field carries the address of the caller's entries, not a number, and valueF their length
  // in bytes: 70 for a full batch of ten.
  item.subKind = reinterpret_cast<intptr_t>(entries);
  item.valueF = static_cast<WORD>(count * kBlockEntrySize);
  if (SendRequest(item) < 0) return false;
  BlockingReply reply(*this, {kBlockFilesReply});
  std::vector<BYTE> bytes;
  do {
    if (!reply.Next()) return false;
    if (head.command != kBlockFilesReply || bodyLength < kBlockHead) {
      reply.SkipRest();
      return false;
    }
    // Frames are joined before parsing, so a block whose members run on into the next frame is
    // still read whole.
    bytes.insert(bytes.end(), body, body + bodyLength);
  } while (!reply.Complete());

  // Only blocks that were asked for are written; a reply holding another is not this batch's.
  auto asked = [&](uint32_t number) {
    for (int i = 0; i < count; ++i) {
      if (U32(entries + i * kBlockEntrySize + 1) == number) return true;
    }
    return false;
  };
  // A first pass over the block heads only, before any file is written, so that one unexpected
  // block drops the whole batch. A block with 5 members is 7 + 5 * 23 = 122 bytes long.
  for (size_t pos = 0; pos + kBlockHead <= bytes.size();
       pos += kBlockHead + size_t{kBlockMember} * U16(&bytes[pos + 5])) {
    if (!asked(U32(&bytes[pos + 1]))) {
      kwin::Log("block reply dropped: block %u was not asked for", U32(&bytes[pos + 1]));
      return false;
    }
  }

  size_t pos = 0;
  while (pos + kBlockHead <= bytes.size()) {
    const size_t length = kBlockHead + size_t{kBlockMember} * U16(&bytes[pos + 5]);
    if (pos + length > bytes.size()) {
      kwin::Log("block %u arrived incomplete; not written", U32(&bytes[pos + 1]));
      break;
    }
    char path[64];
    std::snprintf(path, sizeof path, "%s\\%u.dat", kBlockFolder, U32(&bytes[pos + 1]));
    if (!ReplaceWholeFile(path, &bytes[pos], length)) return false;
    pos += length;
  }
  return true;
}

// ---- Bonds ------------------------------------------------------------------------------------

namespace {

// Reads a bond reply until its last part and merges the records of every frame of the command
// into file. marketId (>= 0) is the market the reply must name at body offset 1. False when a
// frame cannot be read or the reply is for another market (file untouched then).
bool MergeBondReply(TNormalClnt& c, BYTE command, int echo, int size, int marketId,
                    std::vector<BYTE>& file) {
  BlockingReply reply(c, {command});
  std::vector<BYTE> records;
  do {
    if (!reply.Next()) return false;
    // In a do loop, continue goes to the condition, so a frame passed over here still ends the
    // loop when it is the last. That covers frames of another command and those with an echo but
    // no records.
    if (c.head.command != command || c.bodyLength <= echo) continue;
    // Compared as 16-bit values because the id travels in two bytes; without the cast, a market id
    // above 32767 and its negative form would not match.
    if (marketId >= 0 && U16(c.body + 1) != static_cast<uint16_t>(marketId)) {
      char why[64];
      std::snprintf(why, sizeof why, "market %d, not %d", static_cast<int16_t>(U16(c.body + 1)),
                    marketId);
      if (!reply.Reject(why)) return false;
      // Records gathered so far came from the rejected reply, so collecting starts over.
      records.clear();
      continue;
    }
    // A cut record at a frame's end is dropped: 200 bytes with a 24-byte echo hold two 59-byte
    // records, and the last 58 bytes are ignored.
    const int whole = (c.bodyLength - echo) / size;
    records.insert(records.end(), c.body + echo, c.body + echo + whole * size);
  } while (!reply.Complete());
  MergeBondRecords(file, records.data(), static_cast<int>(records.size()) / size, size);
  return true;
}

}  // namespace

bool TNormalClnt::DownloadBondsInfo() {
  if (Parameter("EnableBonds", 1) == 0) return true;
  RequestItem item{};
  item.kind = kReqBondsInfo;
  item.messageType = 0;
  if (SendRequest(item) < 0) return false;
  // The file is rebuilt from this reply alone; it is replaced only once the reply is complete.
  std::vector<BYTE> file;
  // The -1 turns the market check off, as this request names no market.
  if (!MergeBondReply(*this, kBondsInfoReply, kBondsInfoEcho, kBondInfoRecord, -1, file)) {
    return false;
  }
  ReplaceWholeFile(kBondsInfoFile, file.data(), file.size());
  return true;
}

bool TNormalClnt::DownloadBondValues(int marketId) {
  if (Parameter("EnableBonds", 1) == 0) return true;
  RequestItem item{};
  item.kind = kReqBondValues;
  item.messageType = 1;
  item.market = static_cast<WORD>(marketId);
  if (SendRequest(item) < 0) return false;
  // Starts from the existing file, unlike DownloadBondsInfo: the reply covers one market, and the
  // records of the others must survive.
  std::vector<BYTE> file = ReadBytes(kBondValueFile);
  // Cuts a broken record off the end, so that appended ones start on a record boundary: 150 bytes
  // become 118.
  file.resize(file.size() / kBondValueRecord * kBondValueRecord);
  if (!MergeBondReply(*this, kBondValuesReply, kBondValueEcho, kBondValueRecord, marketId,
                      file)) {
    return false;
  }
  ReplaceWholeFile(kBondValueFile, file.data(), file.size());
  return true;
}

// ---- Market states and name tables ------------------------------------------------------------

int TNormalClnt::SyncMarketStates(int checkNameTables) {
  // Returns the number of state records received, including those of markets not in the table, or
  // -1 on failure. Nothing is applied until the whole reply has been read.
  RequestItem item{};
  item.kind = kReqMarketStates;
  if (SendRequest(item) < 0) return -1;
  BlockingReply reply(*this, {kMarketStateReply});
  std::vector<BYTE> records;
  for (;;) {
    if (!reply.Next()) return -1;
    if (head.command != kMarketStateReply) {
      reply.SkipRest();
      break;
    }
    // A frame counts when it holds at least one whole record; a cut record at its end is dropped.
    const int whole = bodyLength / kStateRecord;
    // Only an empty start is a failure; once records have been collected, a frame without a whole
    // one is tolerated.
    if (whole == 0 && records.empty()) {
      reply.SkipRest();
      return -1;
    }
    records.insert(records.end(), body, body + whole * kStateRecord);
    if (reply.Complete()) break;
  }

  const int count = static_cast<int>(records.size()) / kStateRecord;
  for (int i = 0; i < count; ++i) {
    // Layout of the 19 bytes: market id at 0, state at 2, date at 3, time at 7, then the name
    // table's two stamps at 11 and 15 and its row count at 17.
    const BYTE* r = &records[i * kStateRecord];
    const int16_t id = static_cast<int16_t>(U16(r));
    const int index = GetMarketIndex(id);
    // The id is compared again because the index alone does not prove that the entry found is this
    // market.
    if (index >= MarketCount || !MarketTable[index] || MarketTable[index]->MarketId != id) continue;
    TMarketData& market = *MarketTable[index];
    market.MarketState = r[2];
    DateTimeRec time;
    time.FromYmdHms(U32(r + 3), U32(r + 7));
    // The server sends the market's own clock: a session past midnight keeps its trading day's
    // date with hours 24 to 47.
    DateTimeRec check = time;
    // Only the copy is changed. For 25:30 the check sees 1:30, while the market is given the time
    // with hour 25.
    if (check.hour >= 24 && check.hour < 48) check.hour -= 24;
    if (check.IsValid()) {
      SetServerTime(market, time);
      UpdateSessionDate(market);
    } else {
      kwin::Log("market %d: server time %u %u ignored", market.MarketId, U32(r + 3), U32(r + 7));
    }
    if (checkNameTables) {
      NTBLHEAD local;
      std::string path;
      // Without a local head all its fields are zero, so the table counts as changed unless the
      // server's stamps and count are zero too.
      if (market.MakeTablePath("ntblhead", path)) ReadFileHead(path.c_str(), &local, sizeof local);
      else std::memset(&local, 0, sizeof local);
      market.NameTableChanged = local.stamp1 != U32(r + 11) || local.stamp2 != U16(r + 15) ||
                                local.totalCount != U16(r + 17);
    }
  }
  return count;
}

// Fills the market's table from as many requests as it takes, prepares and indexes the rows,
// stores them, then fetches the exchange codes if the market keeps any. Returns the rows loaded, 0
// when the server sends an error or no rows, and -1 for a bad index, a lost exchange or another
// market's reply.
int TNormalClnt::DownloadNameTable(int marketIndex) {
  if (marketIndex < 0 || marketIndex >= MarketCount || !MarketTable[marketIndex]) return -1;
  TMarketData& market = *MarketTable[marketIndex];
  if (!market.NameTable) return -1;
  const int capacity = market.Capacity;

  NTBLHEAD last{};
  std::string headPath;
  const bool files = market.MakeTablePath("ntblhead", headPath);
  if (files && Parameter("DownEach", 0) == 0) ReadFileHead(headPath.c_str(), &last, sizeof last);

  RequestItem item{};
  item.kind = kReqNameTable;
  item.market = static_cast<WORD>(marketIndex);
  item.valueC = last.stamp1;
  item.valueD = last.stamp2;
  item.valueE = 0;
  item.valueF = static_cast<WORD>(capacity);
  item.valueG = last.totalCount;
  // The count stays 0 until the rows are trimmed and ready to index, so every early return leaves
  // a table that claims no rows.
  market.InstrumentCount = 0;
  std::memset(market.NameTable, 0, size_t{sizeof(STKINFO)} * capacity);

  int loaded = 0;
  bool haveHead = false;
  for (bool done = false; !done;) {
    if (SendRequest(item) < 0) return -1;
    BlockingReply reply(*this, {kNameTableReply});
    for (;;) {
      if (!reply.Next()) return -1;
      if (head.command == kErrorReply) {
        TakeErrorText(*this);
        reply.SkipRest();
        return 0;
      }
      if (head.command != kNameTableReply || bodyLength < static_cast<int>(sizeof last)) {
        reply.SkipRest();
        break;
      }
      NTBLHEAD part;
      std::memcpy(&part, body, sizeof part);
      // Checked on a separate copy, so a foreign part never gets into last, which steers the next
      // request and is written to disk as the head.
      if (part.marketId != market.MarketId) {
        char why[64];
        std::snprintf(why, sizeof why, "market %d, not %d", part.marketId, market.MarketId);
        if (reply.Reject(why)) continue;
        return -1;
      }
      if (part.partCount == 0) {
        reply.SkipRest();
        // An empty part with nothing loaded returns before any file is touched. After loaded rows
        // it just ends the transfer, and those rows are kept.
        if (loaded == 0) return 0;
        done = true;
        break;
      }
      last = part;
      haveHead = true;
      // Records go to the rows the head names, as many as the frame holds and the table fits;
      // a part that starts past the table brings nothing.
      if (last.startIndex >= capacity) {
        kwin::Log("market %d: name-table part at %u, past the %d rows; skipped", market.MarketId,
                  last.startIndex, capacity);
      } else {
        const int held = (bodyLength - static_cast<int>(sizeof last)) / kServerStkInfoSize;
        // With room for 100 rows, a part that starts at 90, names 20 rows and carries 15 fills
        // only 10.
        const int n = std::min<int>({last.partCount, held, capacity - last.startIndex});
        for (int i = 0; i < n; ++i) {
          STKINFO& s = market.NameTable[last.startIndex + i];
          // Any bytes of the row beyond the wire record keep the zeros set before the first
          // request.
          std::memcpy(&s, body + sizeof last + i * kServerStkInfoSize, kServerStkInfoSize);
        }
        // Marks the end of the highest row filled, so a part that arrives again or out of order
        // does not lower it.
        loaded = std::min(capacity, std::max(loaded, last.startIndex + n));
      }
      if (reply.Complete()) break;
    }
    if (!haveHead) return 0;
    if (done) break;
    // The next request continues where the last part ended, while the table has room.
    const int next = last.startIndex + last.partCount;
    // The last test stops a server that repeats a part: without progress past the row asked for,
    // the loop would never end. Normally a first part of 200 rows out of 500 leads to a request
    // from row 200.
    if (next >= last.totalCount || next >= capacity || next <= item.valueE) break;
    item.valueC = last.stamp1;
    item.valueD = last.stamp2;
    item.valueE = static_cast<WORD>(next);
    item.valueF = static_cast<WORD>(capacity - next);
    item.valueG = last.totalCount;
  }

  // The market and row numbers are the client's own and are set here, whatever the server sent in
  // those fields.
  for (int row = 0; row < loaded; ++row) {
    STKINFO& s = market.NameTable[row];
    s.market = market.MarketIndex;
    s.codeIndex = static_cast<uint16_t>(row);
    CutField(s.code, sizeof s.code);
    CutField(s.name, sizeof s.name);
  }
  market.InstrumentCount = static_cast<uint16_t>(loaded);
  // Must follow the trimming of the codes and precede the exchange-code step below, which finds
  // its rows by code.
  market.IndexRows(0, loaded);
  std::string folder, path;
  if (files && market.MakeFolderPath("", folder) && market.MakeTablePath("nametbl", path)) {
    CreateDirPath(folder.c_str());
    ReplaceWholeFile(path, market.NameTable, size_t{sizeof(STKINFO)} * loaded);
    // The head goes after the rows because the next download reports its stamps as the state held.
    // An interruption between the two writes leaves the old stamps in place.
    ReplaceWholeFile(headPath, &last, sizeof last);
  }

  if (market.ExchangeCodes) {
    RequestItem codes{};
    codes.kind = kReqExchangeCodes;
    codes.market = static_cast<WORD>(marketIndex);
    if (SendRequest(codes) < 0) return -1;
    BlockingReply reply(*this, {kExchangeCodeReply});
    std::memset(market.ExchangeCodes, 0, size_t{sizeof(STKINFOEX)} * capacity);
    do {
      if (!reply.Next()) return -1;
      // As in MergeBondReply, a skipped frame still reaches the Complete() test.
      if (head.command != kExchangeCodeReply || bodyLength < kExchangeHead) continue;
      if (static_cast<int16_t>(U16(body)) != market.MarketId) {
        kwin::Log("exchange codes for market %d, not %d; dropped",
                  static_cast<int16_t>(U16(body)), market.MarketId);
        // What this reply gave so far is not this market's either.
        std::memset(market.ExchangeCodes, 0, size_t{sizeof(STKINFOEX)} * capacity);
        if (reply.Reject("another market")) continue;
        return -1;
      }
      const int held = (bodyLength - kExchangeHead) / kExchangeRecord;
      for (int i = 0; i < held; ++i) {
        const BYTE* r = body + kExchangeHead + i * kExchangeRecord;
        char code[sizeof(STKINFO::code)];
        std::memcpy(code, r, sizeof code);
        code[sizeof code - 1] = '\0';
        // Codes are matched by instrument, not by position, so the reply may come in any order;
        // codes not in the name table are ignored.
        const int row = market.FindCodeIndex(code);
        if (row < 0) continue;
        std::memcpy(market.ExchangeCodes[row].exchangeCode, r + sizeof code, sizeof(STKINFOEX));
        market.ExchangeCodes[row].exchangeCode[sizeof(STKINFOEX) - 1] = '\0';
      }
    } while (!reply.Complete());
    if (files && market.MakeTablePath("nametble", path)) {
      // Entries are kept by row number, so the file has as many as the name table and entry n
      // belongs to row n there.
      ReplaceWholeFile(path, market.ExchangeCodes, size_t{sizeof(STKINFOEX)} * loaded);
    }
  }
  return loaded;
}

// ---- Whole files ------------------------------------------------------------------------------

bool ReadWholeFile(const char* path, BYTE** buffer, int* size) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD length = GetFileSize(h, &high);
  // An empty file counts as a failure, as does one above 2 GB, whose length would not fit the int
  // size. An untouched *size therefore goes with every false result.
  if (length == INVALID_FILE_SIZE || high != 0 || length == 0 || length > 0x7FFFFFFF) {
    CloseHandle(h);
    return false;
  }
  // The caller owns the buffer and may pass one in for reuse. It is replaced only when too small,
  // and after a failed read it still has to be freed by the caller.
  if (!*buffer || HeapSizeGuarded(*buffer) < length) {
    HeapFreeGuarded(*buffer);
    *buffer = static_cast<BYTE*>(HeapAllocGuarded(static_cast<int>(length)));
    if (!*buffer) {
      CloseHandle(h);
      return false;
    }
  }
  DWORD got = 0;
  const bool ok = ReadFile(h, *buffer, length, &got, nullptr) && got == length;
  CloseHandle(h);
  if (!ok) return false;
  *size = static_cast<int>(length);
  return true;
}

bool WriteWholeFile(const char* path, const void* data, int length) {
  // A length of zero or below writes an empty file, which ReadWholeFile then reports as
  // unreadable.
  return ReplaceWholeFile(path, data, length > 0 ? static_cast<size_t>(length) : 0);
}
