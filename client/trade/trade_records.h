// The terminal's trade records: orders, trades, positions and the rows of the contract table,
// the codes held in their character fields and the conversions from the trade API's records.
// Texts are zero-terminated GBK in fixed arrays. Used on the GUI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "client/foundation/earray.h"
#include "client/foundation/order_record_merge.h"
#include "client/market/market_types.h"
#include "tradelib/trade_api.h"

struct StopOrderPointer;  // the shared stop list of a position

#pragma pack(push, 1)

// 288 bytes: the order list's element, the open-trigger order file's record, and what some trade
// libraries post in place of the API's order record.
struct CKorlanOrderField {
  char exchange[8];
  char code[32];
  char auxText1[8];
  char auxText2[16];
  char statusText[64];
  char orderNo[32];
  char direction;     // '0' buy, '1' sell
  char offsetFlag;    // open/close code
  char hedgeFlag;     // '1' speculation, '2' arbitrage, '3' hedge
  char sysOrderNo[32];
  char submitStatus;
  char status;        // 'p' marks a local open-trigger order
  char priceType;     // '1' any price, '2' limit, '3' best price
  char unused198[2];
  double price;
  int32_t volume;        // 0 in a fill notice
  int32_t volumeTraded;  // in a fill notice: the lots of this fill
  int32_t volumeLeft;    // in a fill notice: lots still open; 0 in every stored order
  int32_t auxValue1;
  int32_t auxValue2;
  char insertTime[9];
  char cancelTime[9];
  char tradeNo[32];
  char auxText3[10];
};

// 168 bytes: the full trade record.
struct CKorlanTradeField {
  char code[32];
  char orderNo[32];
  char tradeNo[32];
  char direction;
  char sysOrderNo[32];
  char offsetFlag;
  char hedgeFlag;
  char unused131[5];
  double price;
  int32_t volume;
  char tradeTime[9];
  char unused157[3];
  double closeProfit;  // read only for the RADIZ trade system
};

// 104 bytes: one row of the contract table (staged in a file while a login's list arrives).
struct CContractInfo {
  char code[32];
  char exchange[8];
  double volumeMultiple;
  int32_t defVol;
  int32_t defCloseVol;
  int32_t defaultHedge;
  char unused60[4];
  double priceTick;
  uint32_t autoStopLoss[2];    // [0] after a buy opening fill, [1] after a sell one; ticks
  uint32_t autoTakeProfit[2];
  uint32_t autoTrailing[2];
  STKPTR stk;
  char unused100[4];
};

#pragma pack(pop)

static_assert(sizeof(CKorlanOrderField) == kOrderRecordSize);
static_assert(offsetof(CKorlanOrderField, orderNo) == 128 && offsetof(CKorlanOrderField, direction) == 160);
static_assert(offsetof(CKorlanOrderField, sysOrderNo) == 163 && offsetof(CKorlanOrderField, submitStatus) == 195);
static_assert(offsetof(CKorlanOrderField, price) == 200 && offsetof(CKorlanOrderField, auxValue2) == 224);
static_assert(offsetof(CKorlanOrderField, insertTime) == 228 && offsetof(CKorlanOrderField, tradeNo) == 246);
static_assert(offsetof(CKorlanOrderField, auxText3) == 278);
static_assert(sizeof(CKorlanTradeField) == 168);
static_assert(offsetof(CKorlanTradeField, sysOrderNo) == 97 && offsetof(CKorlanTradeField, offsetFlag) == 129);
static_assert(offsetof(CKorlanTradeField, price) == 136 && offsetof(CKorlanTradeField, volume) == 144);
static_assert(offsetof(CKorlanTradeField, tradeTime) == 148 && offsetof(CKorlanTradeField, closeProfit) == 160);
static_assert(sizeof(CContractInfo) == 104);
static_assert(offsetof(CContractInfo, volumeMultiple) == 40 && offsetof(CContractInfo, priceTick) == 64);
static_assert(offsetof(CContractInfo, autoStopLoss) == 72 && offsetof(CContractInfo, autoTrailing) == 88);
static_assert(offsetof(CContractInfo, stk) == 96);

// The order list's copy rule: an element starts from zero bytes and takes the fields the merge
// rule copies, so a former element's texts never show through.
template <>
struct EArrayTraits<CKorlanOrderField> {
  static void CopyElement(CKorlanOrderField* slot, const CKorlanOrderField* source) {
    if (slot == source) return;
    alignas(CKorlanOrderField) unsigned char copy[sizeof(CKorlanOrderField)];
    std::memcpy(copy, source, sizeof copy);  // the source may overlap the slot
    std::memset(static_cast<void*>(slot), 0, sizeof *slot);
    MergeOrderRecord(slot, copy);
  }
};

// One element of the trade list.
struct Trade_Lite {
  char code[32];
  char direction;
  char offsetFlag;  // '2' and '4' listed as '1'; '3' as '1' where close-today is not told apart
  char hedgeFlag;
  char orderNo[32];
  char sysOrderNo[32];
  char tradeNo[32];
  char tradeTime[9];
  double price;
  int32_t volume;
  double closeProfit;
  double commission;
};

// One element of the position list.
struct InvestorPosition_Lite {
  char code[32];
  char direction;        // '2' long, '3' short
  char hedgeFlag;
  uint8_t positionDate;  // 0 whole, 1 history part, 2 today's part
  uint8_t pricesStale;
  int32_t volume;
  int32_t frozenVolume;  // lots held by open close orders
  int32_t passVolume;    // lots committed by stops in the current stop pass
  double openAvgPrice;
  double holdAvgPrice;
  double openAvgPrice2;
  double holdAvgPrice2;
  StopOrderPointer* stops;
  STKPTR stk;
  double margin;
  uint8_t fillTouched;
  char extraText1[32];
  char extraText2[32];
  double plFactor;

  InvestorPosition_Lite() = default;
  // A position from the API's record; the STKPTR resolved through the code-mapping markets.
  // margin and fillTouched are the caller's; the source's priceMode is read by the caller.
  explicit InvestorPosition_Lite(const orvo::TradeApiPosition& source);
};

// ---- Codes ------------------------------------------------------------------------------------

// The order list's text of the order's state (GBK).
const char* OrderStatusText(const CKorlanOrderField& order);
// Open orders can still be cancelled and freeze position volume.
bool IsOrderOpen(const CKorlanOrderField& order);
// A fill notice is an order update of volume 0.
inline bool IsFillNotice(const CKorlanOrderField& order) { return order.volume == 0; }

// ---- Conversions -----------------------------------------------------------------------------

// True for the trade systems whose result blocks already hold the terminal's layouts.
bool TradeSystemPostsTerminalLayouts(const char* shortName);
// The API's order record widened into the terminal's.
void ConvertApiOrder(const orvo::TradeApiOrder& source, CKorlanOrderField* out);
// The API's trade record widened into the terminal's.
void ConvertApiTrade(const orvo::TradeApiTrade& source, CKorlanTradeField* out);
// The trade a fill notice reports.
void TradeFromFillNotice(const CKorlanOrderField& fill, CKorlanTradeField* out);
// Copies the trade fields of source into dest (closeProfit and commission are left alone).
Trade_Lite* CopyTradeRecord(Trade_Lite* dest, const CKorlanTradeField* source);
// The open/close code under which a trade is listed. closeTodayTold: whether the trade library
// says the contract's exchange tells today's positions apart; inTable: the contract is listed.
char ListedTradeOffset(char offsetFlag, bool inTable, bool closeTodayTold);

// Position prices of trade systems that report totals (priceMode 1 or 2 of the position
// result); contract null: not in the contract table, the prices to convert become 0.
void ApplyPositionPriceMode(InvestorPosition_Lite* position, uint8_t priceMode,
                            const CContractInfo* contract);

// ---- Contract table ---------------------------------------------------------------------------

// The code resolved through the markets of the code-mapping priority list, first hit; the
// invalid handle (255, 255, 0xFFFF) when none knows it.
STKPTR ResolveContractStk(const char* code);

// The main form's contract table: rows sorted by instrument handle.
class ContractTable {
 public:
  int GetCount() const { return static_cast<int>(rows_.size()); }
  CContractInfo* GetData() { return rows_.data(); }
  CContractInfo& operator[](int i) { return rows_[static_cast<size_t>(i)]; }
  const CContractInfo& operator[](int i) const { return rows_[static_cast<size_t>(i)]; }
  void Assign(std::vector<CContractInfo> rows) { rows_ = std::move(rows); }
  void Clear() { rows_.clear(); }
  // Sorts by market index, type index, then code index.
  void SortByStk();

 private:
  std::vector<CContractInfo> rows_;
};

ContractTable& GetContractTable();

// The first row whose code equals code ignoring ASCII case; null when none.
CContractInfo* FindContractInfo(const char* code);
