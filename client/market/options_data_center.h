// The option data centre (data-centre type 1): one OptionsData record per option of the market
// tables and the option chains (underlying, product and series of each option), rebuilt by Load
// and read through the queries below. GUI thread only, apart from a rebuild during the login.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/foundation/packed_time.h"
#include "client/market/market_types.h"
#include "client/market/data_center.h"

namespace UtilitySpace {
class OptionsXMLParser;
}

#pragma pack(push, 1)
// Contract terms and feed values of one option. The quote feed writes single fields by byte
// offset, so the layout is fixed; texts are zero-terminated and cut to 15 bytes.
struct OptionsData {
  int16_t marketId;  // market id whose exchange rules apply
  char seriesCode[16];
  char productCode[16];
  char seriesSideCode[16];
  uint8_t unused50[2];
  int32_t callPut;  // -1 call, +1 put, 0 unknown
  int32_t typeCode;  // 110 futures option, 112 index option
  uint8_t expiryReceived;
  PackedTime expiryDate;
  PackedTime exerciseStartDate;  // 0 when none
  PackedTime exerciseEndDate;
  uint8_t feedReceived;  // kFeed* bits: the figures the quote feed has written
  uint8_t unused74[2];
  int32_t exerciseRatio;
  int32_t strikePrice;  // strike times the option's price divisor
  int32_t exerciseStyle;  // 0 European, 1 American, 2 Bermudan
  double historicalVolatility;
  double impliedVolatility;
  double delta;
  double gamma;
  double rho;
  double theta;
  double vega;
};
#pragma pack(pop)
static_assert(sizeof(OptionsData) == 144);
// Writers address fields by these offsets: every one is pinned here.
static_assert(__builtin_offsetof(OptionsData, seriesCode) == 2);
static_assert(__builtin_offsetof(OptionsData, productCode) == 18);
static_assert(__builtin_offsetof(OptionsData, seriesSideCode) == 34);
static_assert(__builtin_offsetof(OptionsData, callPut) == 52);
static_assert(__builtin_offsetof(OptionsData, typeCode) == 56);
static_assert(__builtin_offsetof(OptionsData, expiryReceived) == 60);
static_assert(__builtin_offsetof(OptionsData, expiryDate) == 61);
static_assert(__builtin_offsetof(OptionsData, exerciseStartDate) == 65);
static_assert(__builtin_offsetof(OptionsData, exerciseEndDate) == 69);
static_assert(__builtin_offsetof(OptionsData, feedReceived) == 73);
static_assert(__builtin_offsetof(OptionsData, exerciseRatio) == 76);
static_assert(__builtin_offsetof(OptionsData, strikePrice) == 80);
static_assert(__builtin_offsetof(OptionsData, exerciseStyle) == 84);
static_assert(__builtin_offsetof(OptionsData, historicalVolatility) == 88);
static_assert(__builtin_offsetof(OptionsData, impliedVolatility) == 96);
static_assert(__builtin_offsetof(OptionsData, delta) == 104);
static_assert(__builtin_offsetof(OptionsData, gamma) == 112);
static_assert(__builtin_offsetof(OptionsData, rho) == 120);
static_assert(__builtin_offsetof(OptionsData, theta) == 128);
static_assert(__builtin_offsetof(OptionsData, vega) == 136);

// The feed's figures a record may lack: until one arrives the getters answer no value (shown
// as the board's mark), not a zero the server never sent.
constexpr uint8_t kFeedImpliedVolatility = 1, kFeedDelta = 2;

// Stores text in one of the record's text fields, cut to 15 bytes.
void SetOptionsText(char (&field)[16], std::string_view text);

// Handles ordered by their four bytes read as a signed int, as every chain map orders them.
struct StkptrLess {
  bool operator()(const STKPTR& a, const STKPTR& b) const { return a.AsInt() < b.AsInt(); }
};
using StkptrSet = std::set<STKPTR, StkptrLess>;

class OptionsDataCenter : public CommonDataCenter {
 public:
  OptionsDataCenter();
  ~OptionsDataCenter() override;

  // Rebuilds every map from the market tables and the option files, discarding what the feed
  // wrote. window, when not null, is first posted UM_DATA_INIT (1, 0).
  void Load(HWND window) override;
  // Empties the maps and deletes the parsed option files.
  void Clear();

  // Copies length bytes from source into the option's record at offset (the fixed layout of
  // OptionsData). Nothing, with a log line, for a span that does not lie inside the record;
  // nothing for an instrument without a record.
  void SetOptionsDataBytes(const STKPTR& option, const void* source, uint32_t offset,
                           uint32_t length);
  // Stores the expiry date with the exercise dates the record's exercise style implies: all
  // three for European (0), no start for American (1), the start kept for Bermudan (2); any
  // other style changes nothing. Nothing for an instrument without a record.
  void SetExpiryDate(const STKPTR& option, PackedTime date);

  // Whether the instrument has an option record / is the underlying of any option.
  bool IsOption(const STKPTR& p) const;
  bool IsUnderlying(const STKPTR& p) const;

  // Queries: copies in map order (texts bytewise, handles by StkptrLess); empty when nothing is
  // known. A series key is product name + "|" + series name.
  std::vector<std::string> GetProductsOfType(int32_t typeCode) const;
  std::vector<std::string> GetProductList() const;
  std::vector<std::string> GetSeriesNames(const std::string& product) const;
  std::vector<STKPTR> GetOptionsOfSeriesKey(const std::string& seriesKey) const;
  std::vector<STKPTR> GetSeries(const std::string& product, const std::string& series) const;
  std::vector<STKPTR> GetUnderlyingList() const;
  std::vector<STKPTR> GetOptionsOfUnderlying(const STKPTR& underlying) const;
  // The underlying's instrument record; null without an underlying or record.
  STKINFO* GetUnderlying(const STKPTR& option) const;
  // GetUnderlying of the series' lowest option; null for an unknown or empty series.
  STKINFO* GetSeriesUnderlyingByKey(const std::string& seriesKey) const;
  STKINFO* GetSeriesUnderlying(const std::string& product, const std::string& series) const;
  // The first series key, in key order, holding the option; empty when none does.
  std::string GetSeriesKey(const STKPTR& option) const;
  // The option's record inside the centre, valid until the next Load or Clear; null when none.
  OptionsData* GetOptionsData(const STKPTR& option);
  const OptionsData* GetOptionsData(const STKPTR& option) const;
  // The parsed option.xml of the instrument's market; null when that market has none.
  UtilitySpace::OptionsXMLParser* GetOptionXml(const STKPTR& p) const;

 private:
  friend struct OptionsDataTestPeer;

  // The steps of Load after the clear, in this order: the chains from the market tables, the
  // option.xml of every underlying's market, then the records from the codes and those files.
  void BuildChains();
  void LoadOptionXml();
  void CompleteOptionsData();
  void CompleteFuturesOption(const STKPTR& option, OptionsData& d);
  void CompleteIndexOption(const STKPTR& option, OptionsData& d);

  std::map<int32_t, std::set<std::string>> productsByType_;
  std::map<STKPTR, STKPTR, StkptrLess> underlyingOfOption_;
  std::map<STKPTR, StkptrSet, StkptrLess> optionsOfUnderlying_;
  std::map<std::string, std::set<std::string>> seriesOfProduct_;
  std::map<std::string, StkptrSet> optionsOfSeries_;
  std::map<STKPTR, OptionsData, StkptrLess> optionRecords_;
  // Market short name to its parsed option.xml, owned.
  std::map<std::string, UtilitySpace::OptionsXMLParser*> optionFiles_;
};
