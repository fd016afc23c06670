// TNormalClnt::SendRequest: one request item becomes one frame, its command and body chosen by
// the item's kind.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/foundation/file_access.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/util_data.h"
#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/net/normal_clnt.h"
#include "platform/win32/files.h"
#include "platform/win32/profile.h"
#include "platform/win32/protect.h"
#include "platform/win32/time.h"

namespace {

#pragma pack(push, 1)
// Packing matters here: with normal alignment the 14 bytes would be padded to 16. Only the market
// id is translated from the request; the other fields go out as the request holds them.
struct NameTableBody {
  uint32_t position;  // value C
  uint16_t d;
  uint16_t marketId;
  uint16_t e;
  uint16_t f;
  uint16_t g;
};
static_assert(sizeof(NameTableBody) == 14);
static_assert(offsetof(NameTableBody, marketId) == 6);

// The code starts at byte 3, right after the one-byte type and two-byte id: 1 + 2 + 21 + 4 + 6 + 6
// = 40. Its field takes at most 20 characters, because the last byte must stay zero.
struct BarsBody {
  uint8_t barType;
  uint16_t marketId;
  char code[21];
  uint32_t count;
  CTime48 start;
  CTime48 end;
};
static_assert(sizeof(BarsBody) == 40);
static_assert(offsetof(BarsBody, count) == 24 && offsetof(BarsBody, end) == 34);

struct TrendBody {
  uint16_t marketId;
  char code[21];
  uint16_t firstMinute;
  uint8_t zero;
};
static_assert(sizeof(TrendBody) == 26 && offsetof(TrendBody, firstMinute) == 23);

struct RecentTicksBody {
  uint16_t marketId;
  char code[21];
  uint32_t count;
};
static_assert(sizeof(RecentTicksBody) == 27 && offsetof(RecentTicksBody, count) == 23);

// Unlike the other bodies with a code, this one has a 4-byte value before it, so the code starts
// at 6 and not at 2.
struct WeightsBody {
  uint16_t marketId;
  int32_t valueA;
  char code[21];
};
static_assert(sizeof(WeightsBody) == 27 && offsetof(WeightsBody, code) == 6);

// The code field is 4 bytes shorter than elsewhere, so a code of 17 to 20 characters is accepted
// for bars or trends but refused here.
struct TicksBody {
  uint16_t marketId;
  char code[17];
  int32_t firstTick;
  uint16_t limit;
  uint8_t zero[8];
};
static_assert(sizeof(TicksBody) == 33);
static_assert(offsetof(TicksBody, firstTick) == 19 && offsetof(TicksBody, limit) == 23);

// The mode is 0 for types other than 2. For type 2 it is 1 when no last id is given and 2 when
// lastId names the newest message already kept.
struct MessagesBody {
  int16_t type;
  uint16_t mode;
  uint32_t lastId;
  uint32_t zero;
};
static_assert(sizeof(MessagesBody) == 12);

// Followed by 4-byte (market id, code index) pairs when the request carries a list.
struct RankingHead {
  uint8_t column;
  uint32_t source;    // 0 a list of instruments, 1 a block
  // The number of pairs when source is 0, the market id of the block when source is 1.
  uint16_t countOrMarketId;
  uint16_t typeIndex;  // 0xFFFF for a whole-market block; unused with a list
};
static_assert(sizeof(RankingHead) == 9);

// The current password comes from Server.ini, the next one from the request's code field.
struct PasswordBody {
  char user[16];
  char current[12];
  char next[12];
};
static_assert(sizeof(PasswordBody) == 40);

// Size and stamp describe the local copy when a transfer starts from offset 0 and such a copy
// exists; otherwise they are the values the request brought.
struct FileBody {
  char name[32];
  uint32_t size;
  uint32_t stamp;  // YYYYMMDDHH, UTC
  uint32_t offset;
  uint32_t chunk;
};
static_assert(sizeof(FileBody) == 48 && offsetof(FileBody, offset) == 40);

struct HistTrendBody {
  uint16_t marketId;
  char code[21];
  uint32_t day;
  uint8_t zero;
};
static_assert(sizeof(HistTrendBody) == 28 && offsetof(HistTrendBody, day) == 23);

struct ExchangeCodesBody {
  uint16_t marketId;
  uint8_t zero[4];
};
static_assert(sizeof(ExchangeCodesBody) == 6);

struct FinanceBody {
  uint8_t one;
  uint16_t marketId;
  uint32_t marketTime;
  uint16_t zero;
};
static_assert(sizeof(FinanceBody) == 9);

struct ClockProbeBody {
  SYSTEMTIME utc;
  uint8_t zero[16];
};
static_assert(sizeof(ClockProbeBody) == 32);

struct BondsInfoBody {
  uint8_t mode;
  int32_t valueA;
  uint8_t zero[23];
};
static_assert(sizeof(BondsInfoBody) == 28);

struct BondValuesBody {
  uint8_t mode;
  uint16_t marketId;
  uint8_t zero[21];
};
static_assert(sizeof(BondValuesBody) == 24);
#pragma pack(pop)

// Length of one record in RTMSG.TMP; its first 4 bytes are read as the message id.
constexpr int kMessageRecordSize = 234;
constexpr int kFileChunk = 32768;
constexpr int kTickLimit = 2000;
// Both limits are one less than their fields in PasswordBody (16 and 12), which keeps a
// terminating zero in each.
constexpr int kMaxUserName = 15;
constexpr int kMaxPassword = 11;

// Where the body is built and how long it came out; false refuses the request.
struct Body {
  // Not initialised: only the first length bytes mean anything, so code that writes here directly
  // must also set length.
  BYTE bytes[kMaxFrameBody];
  int length = 0;

  // Writes at the start of the buffer and sets the length anew, so anything appended must come
  // after it. It returns true so that a case can end with it.
  template <class T>
  bool Put(const T& value) {
    std::memcpy(bytes, &value, sizeof value);
    length = sizeof value;
    return true;
  }
};

uint16_t MarketIdOf(int marketIndex) { return static_cast<uint16_t>(GetMarketId(marketIndex)); }

// A code that does not fit its field zero-terminated would name another instrument: refused.
template <size_t N>
bool CopyCode(char (&field)[N], const char* code, size_t codeMax) {
  // The bounded length allows a source array that is full and has no terminator.
  const size_t n = strnlen(code, codeMax);
  // Equal is already too long: a 21-byte field takes 20 characters and refuses 21.
  if (n >= N) return false;
  // No terminator is copied; callers pass fields of zero-initialised bodies, so the byte after the
  // code is already zero.
  std::memcpy(field, code, n);
  return true;
}

// Several sub-kinds share one column, for example 6 and 88 both give 4. Column 0 is valid
// (sub-kind 45), so an unknown sub-kind is reported as -1 and callers must test for a negative
// value.
int RankingColumnCode(intptr_t subKind) {
  switch (subKind) {
    case 2: return 23;
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 6: case 88: return 4;
    case 7: return 5;
    case 8: return 6;
    case 10: case 62: case 64: case 65: case 66: case 67: case 68: case 69: case 70: case 71:
    case 72: case 73: case 75: case 82: case 83: return 14;
    case 11: return 15;
    case 12: return 13;
    case 13: return 16;
    case 14: return 17;
    case 20: return 18;
    case 21: return 25;
    case 24: return 7;
    case 25: return 8;
    case 26: return 9;
    case 27: case 89: return 21;
    case 28: return 10;
    case 29: return 11;
    case 30: return 26;
    case 45: return 0;
    case 59: return 22;
    case 60: return 12;
    case 61: return 24;
    case 84: return 30;
    case 85: return 31;
    case 86: return 32;
    case 87: return 37;
    default: return -1;
  }
}

// The id of the last message kept in .\RTMSG.TMP, 0 when there is none.
uint32_t LastStoredMessageId() {
  uint32_t id = 0;
  const int file = FileOpen(".\\RTMSG.TMP", "rb", 0);
  if (file <= 0) return 0;
  const unsigned size = FileGetSize(file);
  // Only a file of whole records is trusted to have a last one: 468 bytes seek to 234, while 235
  // bytes skip both seek and read and leave the id 0.
  if (size > 0 && size % kMessageRecordSize == 0 &&
      FileSeek(file, static_cast<int>(size - kMessageRecordSize), 0) >= 0 &&
      FileRead(file, &id, 4, 1) != 4) {
    // A short read may have filled part of the id, so it is reset to mean that no message is kept.
    id = 0;
  }
  FileClose(file);
  return id;
}

// The first 4 bytes of a block index file; 0 when it is missing.
uint32_t IndexFileStamp(const char* path, uint32_t whenMissing = 0) {
  uint32_t stamp = 0;
  const int file = FileOpen(path, "rb", 0);
  // The substitute applies only when the file cannot be opened; a file shorter than 4 bytes gives
  // 0 instead.
  if (file <= 0) return whenMissing;
  if (FileRead(file, &stamp, 1, 4) != 4) stamp = 0;
  FileClose(file);
  return stamp;
}

// Size and last-write hour (UTC, YYYYMMDDHH) of ..\cfg\<name>; false when it is not a file.
bool LocalFileStamp(const char* name, uint32_t* size, uint32_t* stamp) {
  // The name is a search pattern here: wildcards would match some other file.
  if (std::strpbrk(name, "*?")) return false;
  const std::string path = std::string("..\\cfg\\") + name;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(path.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  // Minutes are dropped from the stamp: 4 March 2025, 05:06 UTC becomes 2025 * 1000000 + 3 * 10000
  // + 4 * 100 + 5 = 2025030405. The outputs are written only on success, so a caller's values
  // survive a failure.
  SYSTEMTIME t;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      !FileTimeToSystemTime(&data.ftLastWriteTime, &t)) {
    return false;
  }
  *size = data.nFileSizeLow;
  *stamp = t.wYear * 1000000u + t.wMonth * 10000u + t.wDay * 100u + t.wHour;
  return true;
}

// The buffer has one character more than maxChars for the terminator the call writes. Longer
// values are cut to maxChars, and a missing key gives an empty string.
std::string ReadIni(const char* section, const char* key, const char* file, int maxChars) {
  std::string value(maxChars + 1, '\0');
  const DWORD n = GetPrivateProfileStringA(section, key, "", value.data(), maxChars + 1, file);
  value.resize(n);
  return value;
}

bool BuildRanking(TNormalClnt* client, RequestItem& item, Body& body) {
  // The list belongs to the request and goes with it, whatever happens here.
  BYTE* list = reinterpret_cast<BYTE*>(item.valueB);
  // Cleared before anything can fail, so the caller's item never keeps a pointer to the list that
  // the guard frees on each return path.
  item.valueB = 0;
  struct ListGuard {
    BYTE* p;
    ~ListGuard() { HeapFreeGuarded(p); }
  } guard{list};

  const int column = RankingColumnCode(item.subKind);
  if (column < 0) return false;
  RankingHead head{};
  head.column = static_cast<uint8_t>(column);
  if (list) {
    const int pairs = item.valueF;
    // A count beyond the list would read past it.
    if (HeapSizeGuarded(list) < 4u * pairs || sizeof head + 4 * pairs > sizeof body.bytes) {
      return false;
    }
    head.source = 0;
    head.countOrMarketId = static_cast<uint16_t>(pairs);
    // Put sets the length to the 9 bytes of the head; the pairs are then copied behind it and
    // added to the length, so two pairs make 9 + 8 = 17 bytes.
    body.Put(head);
    std::memcpy(body.bytes + sizeof head, list, 4 * pairs);
    // The translation works on the copy in the body, which is why it follows the memcpy.
    MarketIndexesToIds(client, body.bytes + sizeof head, pairs);
    body.length += 4 * pairs;
    return true;
  }
  // Without a list, valueF is a block number instead of a pair count.
  const BLOCKINFO* block = TBlockGroup::GetBlock(item.valueF);
  if (!block) return false;
  head.source = 1;
  head.countOrMarketId = MarketIdOf(block->marketIndex);
  if (block->kind == kBlockMarket) {
    head.typeIndex = 0xFFFF;
  } else if (block->kind == kBlockType) {
    head.typeIndex = block->typeIndex;
  } else {
    return false;
  }
  return body.Put(head);
}

// Turns the request into a command and a body for SendRequest. The command is set before the
// checks, so it means nothing when the result is false. The item is not const because a ranking
// request gives up its list here.
bool BuildBody(TNormalClnt* client, RequestItem& item, BYTE* command, Body& body) {
  const size_t codeMax = sizeof item.code;
  switch (item.kind) {
    case kReqMarketInfo: {
      *command = 60;
      const uint32_t stamp[2] = {static_cast<uint32_t>(item.valueA),
                                 static_cast<uint32_t>(item.valueB)};
      return body.Put(stamp);
    }
    case kReqMarketStates:
      *command = 61;
      // The length stays 0: this request is a frame head alone.
      return true;
    case kReqNameTable: {
      *command = 51;
      NameTableBody b{};
      b.position = item.valueC;
      b.d = item.valueD;
      b.marketId = MarketIdOf(item.market);
      b.e = item.valueE;
      b.f = item.valueF;
      b.g = item.valueG;
      return body.Put(b);
    }
    case kReqBars: {
      *command = 12;
      BarsBody b{};
      if (!CopyCode(b.code, item.code, codeMax)) return false;
      b.barType = static_cast<uint8_t>(item.subKind);
      b.marketId = MarketIdOf(item.market);
      // An open-ended range from a start reaches further back than a bounded one.
      b.count = item.valueA != 0 && item.valueB == 0 ? 500 : 200;
      b.start = CTime48::FromTime32(static_cast<PackedTime>(item.valueA));
      // An end of 0 gives six zero bytes, which is how an open range appears in the body.
      b.end = CTime48::FromTime32(static_cast<PackedTime>(item.valueB));
      return body.Put(b);
    }
    case kReqTrend: {
      *command = 10;
      TrendBody b{};
      if (!CopyCode(b.code, item.code, codeMax)) return false;
      b.marketId = MarketIdOf(item.market);
      b.firstMinute = item.valueE;
      return body.Put(b);
    }
    case kReqRecentTicks: {
      *command = 11;
      RecentTicksBody b{};
      if (!CopyCode(b.code, item.code, codeMax)) return false;
      b.marketId = MarketIdOf(item.market);
      b.count = static_cast<uint32_t>(item.valueA);
      return body.Put(b);
    }
    case kReqWeights: {
      *command = 18;
      WeightsBody b{};
      if (!CopyCode(b.code, item.code, codeMax)) return false;
      b.marketId = MarketIdOf(item.market);
      b.valueA = item.valueA;
      return body.Put(b);
    }
    case kReqTicks: {
      *command = 20;
      TicksBody b{};
      if (!CopyCode(b.code, item.code, codeMax)) return false;
      b.marketId = MarketIdOf(item.market);
      b.firstTick = item.valueA;
      b.limit = kTickLimit;
      return body.Put(b);
    }
    case kReqLogin:
      *command = kLoginCommand;
      // The login body is written straight into the buffer without Put, so its length has to be
      // set by hand.
      BuildLoginRequest(body.bytes);
      body.length = kLoginRequestSize;
      return true;
    case kReqVersion: {
      *command = 70;
      const uint32_t zero = 0;
      return body.Put(zero);
    }
    case kReqMessages: {
      *command = 120;
      MessagesBody b{};
      b.type = item.messageType;
      if (item.messageType == 2) {
        // Only what is newer than the last message kept, unless all were asked for.
        b.lastId = item.market == 1 ? 0 : LastStoredMessageId();
        b.mode = b.lastId ? 2 : 1;
      }
      return body.Put(b);
    }
    case kReqRanking:
      *command = 101;
      return BuildRanking(client, item, body);
    case kReqPassword: {
      *command = 30;
      PasswordBody b{};
      // The new password travels in the code field; 12 characters or more would leave no room for
      // the terminator and refuse the request.
      if (!CopyCode(b.next, item.code, codeMax)) return false;
      const std::string ini = std::string(UserPath) + "Server.ini";
      const std::string user = ReadIni("Server", "UserName", ini.c_str(), kMaxUserName);
      std::string password;
      if (!kwin::UnprotectSecret(UserPath, ReadIni("Server", "Password", ini.c_str(), 255).c_str(),
                                 password)) {
        // A stored password that cannot be decrypted does not refuse the request; it goes out with
        // an empty current password.
        password.clear();
      }
      if (password.size() > kMaxPassword) password.resize(kMaxPassword);
      // No length check is needed here: ReadIni already limited the name to 15 characters, one
      // less than its field.
      std::memcpy(b.user, user.data(), user.size());
      std::memcpy(b.current, password.data(), password.size());
      return body.Put(b);
    }
    case kReqFile: {
      *command = 206;
      FileBody b{};
      if (!CopyCode(b.name, item.text, sizeof item.text)) return false;
      // The name lands in a path of the configuration folder.
      if (!IsSafePathComponent(b.name, sizeof b.name)) return false;
      // The sub-kind is the offset to continue from; 0 starts the file from its beginning.
      b.offset = static_cast<uint32_t>(item.subKind);
      // The local file is looked at only for a fresh start. A resumed transfer keeps the size and
      // stamp of the request, as does a file with no local copy.
      if (item.subKind != 0 || !LocalFileStamp(b.name, &b.size, &b.stamp)) {
        b.size = static_cast<uint32_t>(item.valueA);
        b.stamp = item.valueC;
      }
      b.chunk = kFileChunk;
      return body.Put(b);
    }
    case kReqBlockTypes:
      *command = 113;
      return body.Put(IndexFileStamp("..\\cfg\\Block\\BlockType.idx"));
    case kReqBlockIndex: {
      *command = 114;
      char path[64];
      std::snprintf(path, sizeof path, "..\\cfg\\Block\\Block%d.idx", static_cast<int>(item.subKind));
      // A type never fetched sends its own id, so the server knows which index to send whole.
      return body.Put(IndexFileStamp(path, static_cast<uint32_t>(item.subKind)));
    }
    case kReqBlockFiles: {
      *command = 111;
      // The sub-kind carries a pointer to a ready-made body. It is only copied, not freed, unlike
      // the list of a ranking request, so the buffer must stay valid until the request is sent.
      const BYTE* prepared = reinterpret_cast<const BYTE*>(item.subKind);
      const int n = item.valueF;
      if (n > static_cast<int>(sizeof body.bytes) || (n > 0 && !prepared)) return false;
      if (n > 0) std::memcpy(body.bytes, prepared, n);
      body.length = n;
      return true;
    }
    case kReqHistTrend: {
      *command = 31;
      HistTrendBody b{};
      if (!CopyCode(b.code, item.code, codeMax)) return false;
      b.marketId = MarketIdOf(item.market);
      b.day = static_cast<uint32_t>(item.valueA);
      return body.Put(b);
    }
    case kReqExchangeCodes: {
      *command = 34;
      ExchangeCodesBody b{};
      b.marketId = MarketIdOf(item.market);
      return body.Put(b);
    }
    case kReqFinance: {
      *command = 14;
      // The market's own clock goes in the body: a market that is not loaded has none.
      if (item.market >= MarketCount || !MarketTable[item.market]) return false;
      FinanceBody b{};
      b.one = 1;
      b.marketId = MarketIdOf(item.market);
      b.marketTime = MarketTable[item.market]->MarketTime.ToPacked();
      return body.Put(b);
    }
    case kReqClockProbe: {
      *command = 122;
      ClockProbeBody b{};
      GetSystemTime(&b.utc);
      return body.Put(b);
    }
    case kReqBondsInfo: {
      *command = 121;
      BondsInfoBody b{};
      b.mode = static_cast<uint8_t>(item.messageType);
      b.valueA = item.valueA;
      return body.Put(b);
    }
    case kReqBondValues: {
      *command = 123;
      BondValuesBody b{};
      const uint8_t mode = static_cast<uint8_t>(item.messageType);
      // In mode 1 the market field already holds a market id; in mode 2 it holds a table index,
      // which is translated, and the body then says mode 1 as well. Other modes go out as they
      // are, with market id 0.
      if (mode == 1) {
        b.mode = 1;
        b.marketId = item.market;
      } else if (mode == 2) {
        b.mode = 1;
        b.marketId = MarketIdOf(item.market);
      } else {
        b.mode = mode;
      }
      return body.Put(b);
    }
    default:
      return false;
  }
}

}  // namespace

// Builds the body, checks that the whole frame fits, and passes it to SendFrame, whose result it
// returns. The item may be changed: a ranking request loses its list even when it is refused.
int TNormalClnt::SendRequest(RequestItem& item) {
  // The number is taken before the body is built, so a refused request uses one up too and the
  // frames sent can have gaps in their numbering.
  const WORD number = ++sequence;
  BYTE command = 0;
  Body body;
  if (!BuildBody(this, item, &command, body)) return kRequestRefused;
  // Checked here so that a frame that can never go out is told apart from a failed send.
  const int total = kFrameHeadSize + body.length;
  // The head counts as well, so the limit on a body is tighter than the size of its buffer. Bytes
  // still waiting in the send buffer reduce the room further.
  if (total > kMaxFrameBody || total > kSendBufferSize - sendCount) return kRequestRefused;
  // A request is always a single part: part count 1, part index 0.
  const FRAMEHEAD head = {kFrameMarker, command, 1, 0, static_cast<uint16_t>(body.length),
                          number, 0, 0};
  return SendFrame(head, body.bytes);
}
