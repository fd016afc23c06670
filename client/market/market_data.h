// The market room: the instruments, market tables, blocks and market data files every view reads,
// the chart data agents that keep charts fed, and the option chains and calculators.
//
// The market set and the per-market tables: the configuration image read from mkinfo.cfg, one
// TMarketData per market with its instrument tables, the code-mapping priority list, and the
// builders of every market data path. Built and read on one thread at a time, without locks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/foundation/packed_time.h"
#include "client/market/market_types.h"

// ---- The global market set -------------------------------------------------------------------

// Markets in use, 0 to 256 (kept whole: 256 markets do not wrap to 0).
extern int MarketCount;
// One table per market index; null beyond MarketCount.
extern TMarketData* MarketTable[kMaxMarkets];
// The records of mkinfo.cfg with hhmm values converted to minutes; zero beyond the count.
extern MKTINFO MarketInfoImage[kMaxMarkets];
// The two version stamp words of mkinfo.cfg, sent back when the configuration is asked again.
extern uint32_t MarketInfoStamp[2];

// Reads path (default ..\cfg\mkinfo.cfg) into MarketCount, MarketInfoImage and the stamps and
// converts the hhmm fields. 0, with a log line and the set left empty, when the file cannot be
// opened, is shorter than 10 + count x 1743 bytes, or names more than 256 markets.
int LoadMarketInfo(const char* path = nullptr);

// Destroys every market table (each saves its files) and sets the count to 0.
void DestroyMarketTables();

// hhmm to minutes from midnight: (v / 100) x 60 + v % 100.
constexpr uint16_t HhmmToMinutes(unsigned v) {
  return static_cast<uint16_t>((v / 100) * 60 + v % 100);
}
// Converts the market open and close and every session of every type entry (up to the counts).
void ConvertMarketInfoMinutes(MKTINFO& info);

// ---- Code-mapping priority list --------------------------------------------------------------

void ClearMapPriority();
// The market's position in the list, appending it when missing; -1 for an index outside 0-255.
int AddMapPriorityMarket(int marketIndex);
int GetMapPriorityCount();
// The market index at that position; 0 when out of range.
int GetMapPriorityMarket(int position);
bool IsInMapPriority(int marketIndex);

// ---- Downloads -------------------------------------------------------------------------------

// What the market tables need of the request/response client. Offline there is none, and the
// tables load from the local files only.
class MarketDownloader {
 public:
  virtual ~MarketDownloader() = default;
  // The name table and, for markets 1000 and 1001, the finance records; true on success.
  virtual bool DownloadTables(TMarketData& market) = 0;
  // The market's bond values.
  virtual void DownloadBondValues(TMarketData& market) = 0;
};
// The downloader in use, null (the default) for none. Not owned.
void SetMarketDownloader(MarketDownloader* downloader);
MarketDownloader* GetMarketDownloader();

// ---- Safe file names -------------------------------------------------------------------------

// True when text (at most maxLength bytes, stopping at a zero) can stand as one component of a
// file path: not empty, not ".", no '\\', '/', ':', "..", control byte or broken GBK character
// (the trail byte of a GBK character is never taken for a separator).
bool IsSafePathComponent(const char* text, int maxLength);

// ---- One market's tables ---------------------------------------------------------------------

class TMarketData {
 public:
  // Builds the tables for the market index (stored as 0 when 256 or more) from its record.
  TMarketData(int marketIndex, const MKTINFO& info);
  // Saves real.<ext> (and Finance.<ext> of a stock market) and frees every table.
  ~TMarketData();
  TMarketData(const TMarketData&) = delete;
  TMarketData& operator=(const TMarketData&) = delete;

  // Reads nametbl.<ext> (and nametble.<ext> with exchange codes); a missing file changes nothing.
  void ReadNameTable();
  // Local read or download of the name table, then offline the real-time and finance files;
  // 1, or 0 when a needed download failed.
  int LoadNameTable(int loadFlag, int downloadFlag);
  // Through the downloader; 0 when there is none or it fails.
  int DownloadTables();

  // New trading day: zero the real-time and recent-trade rows (kinds 1 and 5 keep the open
  // interest), rewrite real.<ext>, remove the tick folder and, with the flag, the trend folder.
  void ClearDayData(int withTrend);
  void ClearDayDataWithTrend() { ClearDayData(1); }
  // Removes the tick folder and, with the flag, the trend folder; the last removal's result.
  int RemoveDayFolders(int withTrend);

  int GetAvgPriceMode() const { return AvgPriceMode; }

  // Type-code tests; 1 or 0 (0 for an entry index outside the type entries).
  int HasBondTypes() const;
  int IsBondType(int typeIndex) const;
  int IsType10_40_120(int typeIndex) const;
  int IsType211(int typeIndex) const;
  int IsOptionType(int typeIndex) const;
  int IsPriceTickType(int typeIndex) const;
  // Markets 1000 and 1001, the two domestic stock exchanges.
  int IsStockMarket() const;
  // The type entry selected by the record's type-entry index (clamped to the entries); null for
  // a null record.
  const MKTTYPE* GetTypeEntry(const STKINFO* record) const;

  // Row of the first instrument whose code equals code ignoring case, or -1; served from the
  // code index.
  int FindCodeIndex(const char* code) const;
  // The same by the plain first-match scan of the rows (the reference of the index).
  int FindCodeIndexLinear(const char* code) const;
  // Every writer of name-table rows calls this for the rows it wrote: it refreshes the rows'
  // market and code indexes' lookup entries and their file-access marks.
  void IndexRows(int first, int count);
  // Changes with every indexing and differs between tables: a caller that remembers rows found
  // by code keeps them while it stays the same. Rows below IndexedRowCount are served from the
  // index.
  uint32_t CodeIndexStamp() const { return codeIndexStamp_; }
  int IndexedRowCount() const { return indexedRows_ < InstrumentCount ? indexedRows_ : InstrumentCount; }

  // Whether the market's short name (or extension) may form a path.
  bool HasFileAccess() const { return fileAccess_; }
  // Whether the row's code may form a path (false for rows outside the count).
  bool RowHasFileAccess(int row) const;

  // ..\data\<short name>\<stem>.<ext>; false (logged) for a market without file access.
  bool MakeTablePath(const char* stem, std::string& out) const;
  // ..\data\<short name>, or ..\data\<short name>\<sub> for a non-empty sub; false (logged) for
  // a market without file access.
  bool MakeFolderPath(const char* sub, std::string& out) const;
  // ..\data\<short name>\<sub>\<code><suffix> for the row; false (logged) for a market or row
  // without file access.
  bool MakeStkFilePath(int row, const char* sub, const char* suffix, std::string& out) const;

  uint8_t MarketIndex;
  int16_t MarketId;
  uint16_t Capacity;
  MKTINFO Info;
  int32_t Status = 0;  // 3001 when a table could not be allocated
  uint16_t InstrumentCount = 0;
  DateTimeRec MarketTime;
  DateTimeRec SessionDate;
  uint16_t MinuteOfDay = 0;
  uint16_t MaxTrendPoints = 0;
  STKINFO* NameTable = nullptr;
  STKINFOEX* ExchangeCodes = nullptr;  // markets in the priority list only
  REALDATA* RealData = nullptr;
  FINANCEREC* Finance = nullptr;  // markets 1000 and 1001 only
  BONDREC* Bonds = nullptr;
  BONDVALUE* BondValues = nullptr;
  RECENTTRADES* RecentTrades = nullptr;
  uint8_t MarketState = 0;  // 0 dormant, 1 initialising, 2 live
  int32_t NameTableChanged = 1;
  int32_t AvgPriceMode = 0;
  DateTimeRec LastServerTime;
  uint32_t LastServerTick = 0;

 private:
  struct CodeHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  // Reads instrument-count records of size bytes from the table file into dest when the file's
  // size is a whole multiple of size.
  void ReadRecordFile(const char* stem, void* dest, int size);
  // Writes instrument-count records and cuts the file to them.
  void WriteRecordFile(const char* stem, const void* src, int size) const;

  bool fileAccess_ = true;
  std::vector<uint8_t> rowFileAccess_;
  std::unordered_map<std::string, int, CodeHash, std::equal_to<>> codeIndex_;
  int indexedRows_ = 0;
  uint32_t codeIndexStamp_ = 0;
};

// Case-folded form of a code for the code index: ASCII letters folded, GBK characters kept as
// they are; at most maxLength bytes, stopping at a zero.
std::string FoldCode(const char* code, int maxLength);

// Equal ignoring ASCII letter case, GBK characters compared byte for byte; each side at most
// its length, stopping at a zero.
bool CodeEqualsNoCase(const char* a, int aMax, const char* b, int bMax);

// ---- Helpers of the handle and the records ---------------------------------------------------

// Next / previous row of the market, wrapping; the handle unchanged when it names another
// market or the market has no instruments.
STKPTR NextStk(const TMarketData& market, const STKPTR& p);
STKPTR PrevStk(const TMarketData& market, const STKPTR& p);

// The TickTime in the record's first four bytes as a PackedTime: an hour above 24 loses 24
// (the date stays), year 0.
void RepackTickTime(PackedTime& out, const void* record);

// The reference price: the previous settlement for futures-like types (100-199 except 130, and
// 204), else the previous close, each falling back to the other when 0; 0 for a null record or
// an invalid handle.
int32_t GetRefPrice(const STKINFO* record);
int32_t GetRefPriceOfStk(const STKPTR& p);

// One of the nine main stock indexes of markets 1000 and 1001 (exact codes).
int IsMainIndexCode(int marketIndex, const char* code);

// Whether the type entry trades under its exchange code: market kind 1 with type 100, 101 or
// 102; market kind 5 with 204.
int IsSpecialTypeEntry(const TMarketData* market, int typeIndex);
