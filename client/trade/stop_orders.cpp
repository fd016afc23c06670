#include "client/trade/stop_orders.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "client/foundation/guarded_heap.h"
#include "client/formula/index_image.h"
#include "client/market/file_replace.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/stored_order_checks.h"
#include "client/trade/trade_lists.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"

namespace {

constexpr char kMagic1[8] = {'q', 'x', 's', 't', 'o', 'p', '1', 0};
constexpr char kMagic2[8] = {'q', 'x', 's', 't', 'o', 'p', '2', 0};

// Saves run on every quote: the user hears of a failing disk once, until a save works again.
bool g_saveFailureShown = false;
// Codes whose stops stay in memory only, already told.
std::set<std::string> g_unsafeCodesTold;
std::set<uint32_t> g_firesInFlight;
// Holdings whose stops were found fired but unanswered, gathered by one load for one box.
std::vector<std::string> g_interrupted;

CTime32 Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return CTime32(st);
}

StopOrder* NewEntry() {
  void* block = HeapAllocGuarded(static_cast<int>(sizeof(StopOrder)));
  if (!block) return nullptr;
  std::memset(block, 0, sizeof(StopOrder));
  return static_cast<StopOrder*>(block);
}

double LastPriceOf(const STKPTR& stk) {
  const STKINFO* record = GetStkInfo(stk);
  const TMarketData* market = record ? GetMarketData(stk.market) : nullptr;
  if (!market || !market->RealData || stk.code >= market->Capacity || record->priceDivisor == 0)
    return 0;
  return static_cast<double>(market->RealData[stk.code].last) / record->priceDivisor;
}

bool SameHolding(const InvestorPosition_Lite& a, const InvestorPosition_Lite& b) {
  return a.direction == b.direction && a.hedgeFlag == b.hedgeFlag &&
         CodeEqualsNoCase(a.code, sizeof a.code, b.code, sizeof b.code);
}

void ReleaseList(InvestorPosition_Lite* position) {
  if (position->stops && position->stops->Release()) StopOrderPointer::Destroy(position->stops);
  position->stops = nullptr;
}

bool HedgeCanNameFile(char hedge) { return hedge >= '1' && hedge <= '3'; }

// A code as its stop file's name holds it. The file layer names files in UTF-8, and a GBK pair
// outside its table has no name there: such a code, and one that could be taken for the form
// below, is written as '~' and its bytes in hexadecimal, a name any file system can make.
std::string StopFileCode(const char* code) {
  std::string mapped;
  if (code[0] != '~' && kwin::GbkToUtf8Strict(code, mapped)) return code;
  std::string out = "~";
  for (const char* c = code; *c; ++c) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(*c));
    out += hex;
  }
  return out;
}

// The code and the hedge flag come from the server and name the stop file: a holding whose
// fields cannot keeps its stops in memory, and the trader is told why, once a holding.
bool CodeCanNameFile(const InvestorPosition_Lite& position) {
  char code[sizeof position.code + 1] = {};
  std::memcpy(code, position.code, sizeof position.code);
  const bool codeOk = IsSafePathComponent(code, static_cast<int>(sizeof position.code));
  if (codeOk && HedgeCanNameFile(position.hedgeFlag)) return true;
  const unsigned hedge = static_cast<unsigned char>(position.hedgeFlag);
  if (g_unsafeCodesTold.insert(std::string(code) + '\0' + static_cast<char>(codeOk ? hedge : 0)).second) {
    char text[200];
    if (!codeOk) {
      kwin::Log("stops of %s kept in memory only: the code cannot name a file", code);
      std::snprintf(text, sizeof text, "合约%s的止损设置无法保存到文件，只在本次运行中有效。", code);
    } else {
      kwin::Log("stops of %s kept in memory only: the server gave the hedge flag 0x%02X", code, hedge);
      std::snprintf(text, sizeof text,
                    "合约%s的持仓投保标志无效（服务器返回0x%02X），其止损设置无法保存到文件，只在本次运行中有效。",
                    code, hedge);
    }
    MessageBoxA(nullptr, text, "提示", MB_ICONWARNING | MB_TOPMOST);
  }
  return false;
}

std::string StopFolder() {
  std::string folder = InvestorFolder();
  return folder.empty() ? folder : folder + "stoporder\\";
}

void ReportSetAside(const std::string& path, const char* why) {
  const std::string aside = kformula::SetFileAside(path.c_str());
  kwin::Log("stop file %s %s; set aside as %s", path.c_str(), why,
            aside.empty() ? "(could not be moved)" : aside.c_str());
  char text[600];
  std::snprintf(text, sizeof text, "止损文件%s已损坏，已改名为%s保留。", path.c_str(),
                aside.empty() ? "?" : aside.c_str());
  MessageBoxA(nullptr, text, "提示", MB_ICONWARNING | MB_TOPMOST);
}

// Reads one stop file into a new list; null when it holds nothing. *allocFailed is set when an
// entry or the head could not be allocated.
StopOrderPointer* ReadStopFile(const std::string& path, int tradeDate, bool* allocFailed) {
  std::string bytes;
  if (!kformula::ReadWholeFile(path.c_str(), &bytes)) {
    // The load rewrites every file: one that exists but cannot be read must not be overwritten.
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
      ReportSetAside(path, "could not be read");
    return nullptr;
  }
  if (bytes.empty()) return nullptr;
  size_t size = 0;
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kMagic2, 8) == 0) size = sizeof(StopFileRecord);
  else if (bytes.size() >= 8 && std::memcmp(bytes.data(), kMagic1, 8) == 0) size = sizeof(StopFileRecord1);
  if (size == 0) {
    ReportSetAside(path, "has no stop-file magic");
    return nullptr;
  }
  StopOrderPointer* head = StopOrderPointer::Create();
  if (!head) {
    *allocFailed = true;
    return nullptr;
  }
  bool damaged = false, interrupted = false;
  size_t at = 8;
  for (; at + size <= bytes.size(); at += size) {
    StopFileRecord r = {};
    std::memcpy(&r, bytes.data() + at, size);
    if (size == sizeof(StopFileRecord1)) r.ValidDate = 0, r.FireState = kStopArmed;
    if (!StopRecordSound(r)) {
      damaged = true;
      continue;
    }
    if (r.ValidDate != 0 && static_cast<int32_t>(r.ValidDate) < tradeDate) continue;
    StopOrder* e = NewEntry();
    if (!e) {
      *allocFailed = true;
      continue;
    }
    e->FireId = r.FireId;
    e->SetTime = CTime32(r.SetTime);
    e->Volume = r.Volume;
    e->StopPrice = r.StopPrice;
    e->TrailStep = r.TrailStep;
    e->TakePrice = r.TakePrice;
    e->TrailBase = r.TrailBase;
    e->ValidDate = r.ValidDate;
    e->FireState = r.FireState;
    // Fired by an earlier run that ended before its order was answered: the order may stand.
    if (e->FireState == kStopSending && !StopFireInFlight(e->FireId)) {
      e->FireState = kStopFailedUnknown;
      interrupted = true;
    }
    head->Append(e);
  }
  if (at != bytes.size()) ReportSetAside(path, "ends in a short record");
  else if (damaged) ReportSetAside(path, "holds damaged records");
  if (interrupted) g_interrupted.push_back(path.substr(path.find_last_of('\\') + 1));
  if (!head->First) {
    StopOrderPointer::Destroy(head);
    return nullptr;
  }
  return head;
}

// The one entry of the old settings file for a position; null when it has none.
StopOrderPointer* ReadLegacyStops(const std::string& ini, const InvestorPosition_Lite& position,
                                  bool* allocFailed) {
  char code[sizeof position.code + 1] = {};
  std::memcpy(code, position.code, sizeof position.code);
  char key[64];
  std::snprintf(key, sizeof key, "%s%c%c", code, position.direction, position.hedgeFlag);
  char value[63] = {};
  GetPrivateProfileStringA("Stop", key, "", value, sizeof value, ini.c_str());
  double numbers[4] = {};
  const char* at = value;
  for (int i = 0; i < 4; ++i) {
    const char* comma = std::strchr(at, ',');
    if (!comma) return nullptr;  // fewer than four commas
    numbers[i] = std::atof(std::string(at, comma).c_str());
    at = comma + 1;
  }
  StopOrderPointer* head = StopOrderPointer::Create();
  StopOrder* e = head ? NewEntry() : nullptr;
  if (!e) {
    *allocFailed = true;
    StopOrderPointer::Destroy(head);
    return nullptr;
  }
  e->StopPrice = numbers[0];
  e->TrailStep = numbers[0] > kStopPriceEpsilon ? numbers[1] : 0;
  e->TakePrice = numbers[2];
  e->TrailBase = numbers[3];
  e->SetTime = Now();
  e->Volume = position.volume;
  head->Append(e);
  if (e->IsValid()) return head;
  StopOrderPointer::Destroy(head);
  return nullptr;
}

std::string StopFileBytes(const StopOrderPointer* list) {
  std::string bytes(kMagic2, 8);
  for (const StopOrder* e = list ? list->First : nullptr; e; e = e->Next) {
    if (!e->IsValid()) continue;
    StopFileRecord r = {};
    r.FireId = e->FireId;
    r.SetTime = e->SetTime.value;
    r.Volume = e->Volume;
    r.Next = 0;
    r.StopPrice = e->StopPrice;
    r.TrailStep = e->TrailStep;
    r.TakePrice = e->TakePrice;
    r.TrailBase = e->TrailBase;
    r.ValidDate = e->ValidDate;
    r.FireState = e->FireState;
    bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  return bytes;
}

// True when the write failed.
bool WriteStopFile(const InvestorPosition_Lite& position) {
  // A holding without stops has nothing to lose: no name for it is no cause to tell.
  const bool hasStops = position.stops && position.stops->First;
  if (!hasStops && StopOrderFilePath(position).empty()) return false;
  if (!CodeCanNameFile(position)) return false;
  const std::string folder = StopFolder();
  const std::string path = StopOrderFilePath(position);
  if (folder.empty() || path.empty()) {
    // No folder to write to is no disk fault: the investor id cannot name one.
    if (g_unsafeCodesTold.insert(std::string(1, '\0')).second) {
      kwin::Log("stops kept in memory only: the investor id cannot name a folder");
      MessageBoxA(nullptr, "交易帐号不能用作文件夹名，止损设置无法保存到文件，只在本次运行中有效。", "提示",
                  MB_ICONWARNING | MB_TOPMOST);
    }
    return false;
  }
  const std::string account = InvestorFolder();
  if (GetFileAttributesA(account.c_str()) == INVALID_FILE_ATTRIBUTES) kwin::MakeFolderPrivate(account.c_str());
  CreateDirectoryA(folder.c_str(), nullptr);
  if (kformula::ReplaceFileWith(path.c_str(), StopFileBytes(position.stops))) return false;
  kwin::Log("stop file %s could not be written; the previous file stays", path.c_str());
  return true;
}

}  // namespace

// ---- The list -----------------------------------------------------------------------------

StopOrderPointer::StopOrderPointer(const StopOrderPointer* other) { Assign(other); }

StopOrderPointer* StopOrderPointer::Create(const StopOrderPointer* copyFrom) {
  void* block = HeapAllocGuarded(static_cast<int>(sizeof(StopOrderPointer)));
  return block ? new (block) StopOrderPointer(copyFrom) : nullptr;
}

void StopOrderPointer::Destroy(StopOrderPointer* head) {
  if (!head) return;
  head->FreeEntries();
  head->~StopOrderPointer();
  HeapFreeGuarded(head);
}

void StopOrderPointer::FreeEntries() {
  for (StopOrder* e = First; e;) {
    StopOrder* next = e->Next;
    HeapFreeGuarded(e);
    e = next;
  }
  First = nullptr;
}

void StopOrderPointer::Append(StopOrder* entry) {
  entry->Next = nullptr;
  StopOrder** link = &First;
  while (*link) link = &(*link)->Next;
  *link = entry;
}

void StopOrderPointer::Assign(const StopOrderPointer* other) {
  if (other == this) return;
  FreeEntries();
  for (const StopOrder* e = other ? other->First : nullptr; e; e = e->Next) {
    if (!e->IsValid()) continue;
    StopOrder* copy = NewEntry();
    if (!copy) continue;
    *copy = *e;
    Append(copy);
  }
}

bool StopOrderPointer::Release() {
  if (RefCount <= 0) return false;
  if (--RefCount > 0) return false;
  FreeEntries();
  return true;
}

int64_t StopPriceKey(double price) { return static_cast<int64_t>(std::trunc(price * 1000 + 0.01)); }

bool StopOrderPointer::AddEntry(const STKPTR& stk, int volume, double stopPrice, double trailStep,
                                double takePrice, double trailBase, int dayOnly) {
  const int64_t stopKey = StopPriceKey(stopPrice);
  int64_t trailKey = StopPriceKey(trailStep);
  const int64_t takeKey = StopPriceKey(takePrice);
  if (stopKey == 0) trailKey = 0, trailStep = 0;
  if (stopKey != 0 || takeKey != 0) {
    for (StopOrder* e = First; e; e = e->Next) {
      if (!e->IsArmed() || static_cast<int64_t>(e->Volume) + volume > 100) continue;
      if (StopPriceKey(e->StopPrice) != stopKey || StopPriceKey(e->TrailStep) != trailKey ||
          StopPriceKey(e->TakePrice) != takeKey)
        continue;
      if ((e->ValidDate != 0) != (dayOnly != 0)) continue;
      e->Volume += volume;
      e->SetTime = Now();
      return true;
    }
  }
  StopOrder* e = NewEntry();
  if (!e) return false;
  e->StopPrice = stopPrice;
  e->TrailStep = trailStep;
  e->TakePrice = takePrice;
  e->TrailBase = trailBase;
  if (e->TrailStep > kStopPriceEpsilon && !(e->TrailBase > kStopPriceEpsilon)) {
    const double last = LastPriceOf(stk);
    if (last != 0) e->TrailBase = last;
    else e->TrailStep = 0;
  }
  e->SetTime = Now();
  e->Volume = volume;
  e->ValidDate = dayOnly == 1 ? static_cast<uint32_t>(GetTradeDateNumber()) : 0;
  Append(e);
  return true;
}

void StopOrderPointer::PurgeEmptyEntries(int keepIndex) {
  StopOrder** link = &First;
  for (int i = 0; *link; ++i) {
    StopOrder* e = *link;
    if (!e->IsValid() && i != keepIndex) {
      *link = e->Next;
      HeapFreeGuarded(e);
    } else {
      link = &e->Next;
    }
  }
}

int CompareStopOrders(char direction, const StopOrder* a, const StopOrder* b) {
  const bool isLong = direction == '2';
  if (a->HasStop()) {
    if (!b->HasStop()) return -1;
    if (b->StopPrice > a->StopPrice) return isLong ? 1 : -1;
    if (b->StopPrice == a->StopPrice) return 0;
    return isLong ? -1 : 1;
  }
  if (b->HasStop()) return 1;
  if (b->TakePrice > a->TakePrice) return isLong ? -1 : 1;
  if (b->TakePrice == a->TakePrice) return 0;
  return isLong ? 1 : -1;
}

void StopOrderPointer::Sort(char direction) {
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (StopOrder** link = &First; *link && (*link)->Next; link = &(*link)->Next) {
      StopOrder* a = *link;
      StopOrder* b = a->Next;
      if (CompareStopOrders(direction, a, b) > 0) {
        a->Next = b->Next;
        b->Next = a;
        *link = b;
        swapped = true;
        break;
      }
    }
  }
}

bool StopOrderPointer::FitToPositionVolume(const STKPTR& stk, char direction, char hedgeFlag) {
  if (!First) return false;
  int64_t held = 0;
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  for (int i = 0; i < positions.GetCount(); ++i) {
    const InvestorPosition_Lite& p = positions.GetData()[i];
    if (p.stk.market == stk.market && p.stk.code == stk.code && p.direction == direction &&
        p.hedgeFlag == hedgeFlag)
      held += p.volume;
  }
  bool cut = false;
  // No one entry covers more than is held, whatever the sum of the others.
  for (StopOrder** link = &First; *link;) {
    StopOrder* e = *link;
    if (e->Volume <= held) {
      link = &e->Next;
      continue;
    }
    cut = true;
    if (held > 0) {
      e->Volume = static_cast<int32_t>(held);
      link = &e->Next;
    } else {
      *link = e->Next;
      HeapFreeGuarded(e);
    }
  }
  auto trim = [&](int64_t excess, bool stops) {
    StopOrder** link = &First;
    while (*link && excess > 0) {
      StopOrder* e = *link;
      const bool counts = stops ? e->HasStop() : (!e->HasStop() && e->HasTake());
      if (!counts) {
        link = &e->Next;
        continue;
      }
      const int64_t part = std::min<int64_t>(e->Volume, excess);
      e->Volume -= static_cast<int32_t>(part);
      excess -= part;
      cut = true;
      if (e->Volume == 0) {
        *link = e->Next;
        HeapFreeGuarded(e);
      } else {
        link = &e->Next;
      }
    }
  };
  if (GetStopVolume() > held) trim(GetStopVolume() - held, true);
  if (GetTakeVolume() > held) trim(GetTakeVolume() - held, false);
  return cut;
}

int StopOrderPointer::Count() const {
  int n = 0;
  for (const StopOrder* e = First; e; e = e->Next) ++n;
  return n;
}

int64_t StopOrderPointer::GetStopVolume() const {
  int64_t sum = 0;
  for (const StopOrder* e = First; e; e = e->Next) if (e->HasStop()) sum += e->Volume;
  return sum;
}
int64_t StopOrderPointer::GetTakeVolume() const {
  int64_t sum = 0;
  for (const StopOrder* e = First; e; e = e->Next) if (e->HasTake()) sum += e->Volume;
  return sum;
}
int64_t StopOrderPointer::GetActiveVolume() const {
  int64_t sum = 0;
  for (const StopOrder* e = First; e; e = e->Next) if (e->HasStop() || e->HasTake()) sum += e->Volume;
  return sum;
}
int64_t StopOrderPointer::GetTotalVolume() const {
  int64_t sum = 0;
  for (const StopOrder* e = First; e; e = e->Next) sum += e->Volume;
  return sum;
}

// ---- Per position ---------------------------------------------------------------------------

void SortPositionStops(InvestorPosition_Lite* position) {
  if (position->stops) position->stops->Sort(position->direction);
}

int CountPositionStops(const InvestorPosition_Lite* position) {
  return position->stops ? position->stops->Count() : 0;
}

void GetPositionStopSummary(const InvestorPosition_Lite* position, double* stopPrice,
                            int* stopVolume, double* takePrice, int* takeVolume) {
  *stopPrice = 0, *stopVolume = 0, *takePrice = 0, *takeVolume = 0;
  if (!position->stops) return;
  const bool isLong = position->direction == '2';
  bool haveStop = false, haveTake = false;
  for (const StopOrder* e = position->stops->First; e; e = e->Next) {
    if (!e->IsArmed()) continue;  // fired or failed: no longer watching the price
    if (e->HasStop()) {
      if (!haveStop || (isLong ? e->StopPrice > *stopPrice : e->StopPrice < *stopPrice))
        *stopPrice = e->StopPrice, *stopVolume = 0, haveStop = true;
      if (e->StopPrice == *stopPrice) *stopVolume += e->Volume;
    }
    if (e->HasTake()) {
      if (!haveTake || (isLong ? e->TakePrice < *takePrice : e->TakePrice > *takePrice))
        *takePrice = e->TakePrice, *takeVolume = 0, haveTake = true;
      if (e->TakePrice == *takePrice) *takeVolume += e->Volume;
    }
  }
}

bool FitPositionStops(InvestorPosition_Lite* position) {
  return position->stops &&
         position->stops->FitToPositionVolume(position->stk, position->direction, position->hedgeFlag);
}

bool AddPositionStop(InvestorPosition_Lite* position, int volume, double stopPrice,
                     double trailStep, double takePrice, double trailBase, int dayOnly) {
  if (volume <= 0 || !(stopPrice > kStopPriceEpsilon || takePrice > kStopPriceEpsilon)) return true;
  if (!position->stops) {
    StopOrderPointer* head = StopOrderPointer::Create();
    if (!head) return false;
    position->stops = head;
    EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
    for (int i = 0; i < positions.GetCount(); ++i) {
      InvestorPosition_Lite& other = positions.GetData()[i];
      if (&other == position || !SameHolding(other, *position)) continue;
      ReleaseList(&other);
      other.stops = head;
      head->AddRef();
    }
  }
  return position->stops->AddEntry(position->stk, volume, stopPrice, trailStep, takePrice,
                                   trailBase, dayOnly);
}

void ReleaseAllStops() {
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  for (int i = 0; i < positions.GetCount(); ++i) ReleaseList(&positions.GetData()[i]);
}

// ---- Files ----------------------------------------------------------------------------------

std::string StopOrderFilePath(const InvestorPosition_Lite& position) {
  char code[sizeof position.code + 1] = {};
  std::memcpy(code, position.code, sizeof position.code);
  const std::string folder = StopFolder();
  if (folder.empty() || !IsSafePathComponent(code, static_cast<int>(sizeof position.code)) ||
      !HedgeCanNameFile(position.hedgeFlag))
    return "";
  const char direction = position.direction == '2' || position.direction == '3' ? position.direction : '1';
  return folder + StopFileCode(code) + direction + position.hedgeFlag + ".sto";
}

bool LoadStopOrders(int tradeDate, bool positionsQueryOk) {
  bool allocFailed = false;
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  InvestorPosition_Lite* held = positions.GetData();
  const int count = positions.GetCount();
  const std::string folder = StopFolder();
  const std::string ini = InvestorFile("stopordr.ini");
  const bool legacy = !ini.empty() && GetFileAttributesA(ini.c_str()) != INVALID_FILE_ATTRIBUTES;
  bool keepIni = false;

  if (!folder.empty()) RemoveScratchLeftovers(folder + "*.sto");
  // A failed query leaves an empty or partial list: no file is an orphan on that evidence.
  if (!folder.empty() && positionsQueryOk) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*.sto").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    for (const std::string& name : names) {
      if (name.size() < 11) continue;
      const char direction = name[name.size() - 6];
      const char hedge = name[name.size() - 5];
      const std::string code = name.substr(0, name.size() - 6);
      bool owned = false;
      for (int i = 0; i < count && !owned; ++i) {
        char heldCode[sizeof held[i].code + 1] = {};
        std::memcpy(heldCode, held[i].code, sizeof held[i].code);
        const std::string named = StopFileCode(heldCode);
        owned = held[i].direction == direction && held[i].hedgeFlag == hedge &&
                CodeEqualsNoCase(named.c_str(), static_cast<int>(named.size()) + 1, code.c_str(),
                                 static_cast<int>(code.size()) + 1);
      }
      if (owned) continue;
      char text[256];
      std::snprintf(text, sizeof text, "1|由于没有持仓，删除%s%s%s止损设置", code.c_str(),
                    direction == '2' ? "买" : "卖", hedge == '1' ? "投机" : "保值");
      GetTradeLogBook().TradeLog(kLogRemark, text);
      DeleteFileA((folder + name).c_str());
    }
  }

  for (int j = 0; j < count; ++j) {
    InvestorPosition_Lite& p = held[j];
    ReleaseList(&p);
    int earlier = -1;
    for (int i = 0; i < j && earlier < 0; ++i)
      if (SameHolding(held[i], p)) earlier = i;
    if (earlier >= 0) {
      p.stops = held[earlier].stops;
      if (p.stops) p.stops->AddRef();
      continue;
    }
    // No file can be there for a holding whose fields name none: nothing to read, nothing to tell.
    if (!legacy && StopOrderFilePath(p).empty()) continue;
    if (!CodeCanNameFile(p)) {
      keepIni = legacy;  // its stops could not be carried into a file
      continue;
    }
    if (legacy) {
      p.stops = ReadLegacyStops(ini, p, &allocFailed);
      continue;
    }
    const std::string path = StopOrderFilePath(p);
    if (!path.empty()) p.stops = ReadStopFile(path, tradeDate, &allocFailed);
  }

  for (int j = 0; j < count; ++j) {
    SortPositionStops(&held[j]);
    FitPositionStops(&held[j]);
    if (SaveStopOrders(&held[j], false)) keepIni = legacy;
  }
  // The old settings go only once every stop they held is in its file.
  if (legacy && !keepIni) DeleteFileA(ini.c_str());
  LogStopSettings(GetTradeLogBook());
  if (!g_interrupted.empty()) {
    std::string names;
    for (const std::string& n : g_interrupted) names += (names.empty() ? "" : "、") + n.substr(0, n.size() - 6);
    g_interrupted.clear();
    kwin::Log("stops of %s fired before the last run ended, their orders unanswered: kept as failed", names.c_str());
    GetTradeLogBook().TradeLog(kLogRemark, ("2|止损已触发但委托结果未知，已停用：" + names).c_str());
    const std::string text = "以下持仓的止损已触发，但程序在收到委托结果前中断：" + names +
                             "。\n这些止损已停用，不会再次下单。请在委托列表中核对后，在止损设置中处理。  ";
    MessageBoxA(nullptr, text.c_str(), "警告", MB_ICONWARNING | MB_TOPMOST);
  }
  return allocFailed;
}

bool SaveStopOrders(const InvestorPosition_Lite* position, bool log) {
  bool failed = false;
  if (position) {
    failed = WriteStopFile(*position);
  } else {
    EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
    for (int i = 0; i < positions.GetCount(); ++i)
      failed = WriteStopFile(positions.GetData()[i]) || failed;
  }
  if (failed && !g_saveFailureShown) {
    g_saveFailureShown = true;
    MessageBoxA(nullptr, "止损设置无法保存到文件，请检查磁盘。", "错误", MB_ICONERROR | MB_TOPMOST);
  } else if (!failed) {
    g_saveFailureShown = false;
  }
  if (log) LogStopSettings(GetTradeLogBook());
  return failed;
}

void LogStopSettings(TradeLogBook& book) {
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  const InvestorPosition_Lite* held = positions.GetData();
  const int count = positions.GetCount();
  for (int i = 0; i < count; ++i) {
    const StopOrderPointer* list = held[i].stops;
    if (!list || !list->First) continue;
    // A list shared by the parts of a split position is written once, with the today part
    // (the first sharer when none is today's).
    int writer = -1;
    for (int k = 0; k < count; ++k) {
      if (held[k].stops != list) continue;
      if (writer < 0) writer = k;
      if (held[k].positionDate == 2) {
        writer = k;
        break;
      }
    }
    if (writer != i) continue;
    char code[sizeof held[i].code + 1] = {};
    std::memcpy(code, held[i].code, sizeof held[i].code);
    for (const StopOrder* e = list->First; e; e = e->Next) {
      char text[256];
      std::snprintf(text, sizeof text, "%s|%c|%c|%i|%.3f|%.3f|%.3f|%.3f|%i", code,
                    held[i].direction, held[i].hedgeFlag, e->Volume, e->StopPrice, e->TrailStep,
                    e->TakePrice, e->TrailBase, static_cast<int>(e->ValidDate));
      book.TradeLog(kLogStopDump, text);
    }
  }
  book.TradeLog(kLogStopDump, "");
}

uint32_t NewStopFireId() {
  static uint32_t last = static_cast<uint32_t>(GetTickCount()) * 2654435761u;
  do ++last; while (last == 0 || g_firesInFlight.count(last));
  g_firesInFlight.insert(last);
  return last;
}
void EndStopFire(uint32_t id) { g_firesInFlight.erase(id); }
bool StopFireInFlight(uint32_t id) { return id != 0 && g_firesInFlight.count(id) != 0; }

bool StopRecordSound(const StopFileRecord& r) {
  const double prices[] = {r.StopPrice, r.TrailStep, r.TakePrice, r.TrailBase};
  for (double v : prices)
    if (!std::isfinite(v)) return false;
  if (r.Volume <= 0 || r.Volume > kMaxStoredOrderVolume || !(r.StopPrice > kStopPriceEpsilon || r.TakePrice > kStopPriceEpsilon)) return false;
  if (r.FireState > kStopFailedRefused) return false;
  if (r.ValidDate != 0 && (r.ValidDate < 19700101 || r.ValidDate > 99991231 || r.ValidDate % 100 == 0 ||
                           r.ValidDate % 100 > 31 || r.ValidDate / 100 % 100 == 0 || r.ValidDate / 100 % 100 > 12))
    return false;
  return true;
}

namespace stop_orders_testing {
void ResetNotices() {
  g_saveFailureShown = false;
  g_unsafeCodesTold.clear();
}
}  // namespace stop_orders_testing
