// Building the option chains: which instruments are options, their underlyings, and the series
// of the options on futures. Index option series come with the completion of the records.
#include <cstring>

#include "client/market/market_lookup.h"
#include "client/market/calc_center.h"
#include "client/market/options_data_center.h"

namespace {

constexpr int kFuturesTypeCode = 100;
constexpr int kFuturesOptionTypeCode = 110;
constexpr int kIndexOptionTypeCode = 112;
constexpr int16_t kIndexOptionMarketId = 2300;

// Gives -1 when the record, its market table or its type entry is missing; type codes are unsigned
// bytes, so -1 equals none of them.
int TypeCodeOf(const STKINFO* record) {
  if (!record || record->market >= MarketCount || !MarketTable[record->market]) return -1;
  const MKTTYPE* type = MarketTable[record->market]->GetTypeEntry(record);
  return type ? type->typeCode : -1;
}

// The 0 is a placeholder: the constructor derives the kind from the current market tables, which
// must therefore be loaded.
STKPTR HandleOf(const STKINFO* record) { return STKPTR(record->market, 0, record->codeIndex); }

}  // namespace

// Works in two passes: the first links each option to its underlying and collects the underlyings,
// the second names the futures series from them, when their option sets are complete.
void OptionsDataCenter::BuildChains() {
  // The cast is unchecked: calculator 1 must be registered and be an OptionsCalculator.
  auto* calc = static_cast<OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
  StkptrSet underlyings;

  // Records the link in both directions and starts the option's data afresh, dropping any values
  // from before.
  auto addOption = [&](const STKPTR& option, const STKINFO* under, int16_t marketId, int32_t typeCode) {
    const STKPTR u = HandleOf(under);
    underlyingOfOption_[option] = u;
    optionsOfUnderlying_[u].insert(option);
    OptionsData& d = optionRecords_[option];
    d = OptionsData{};
    d.marketId = marketId;
    d.typeCode = typeCode;
    underlyings.insert(u);
  };

  for (int m = 0; m < MarketCount; ++m) {
    const TMarketData* market = MarketTable[m];
    if (!market || !market->NameTable || !calc->MarketHasOptions(static_cast<uint16_t>(market->MarketId)))
      continue;
    for (int row = 0; row < market->InstrumentCount; ++row) {
      const STKINFO* record = &market->NameTable[row];
      const MKTTYPE* type = market->GetTypeEntry(record);
      if (!type) continue;
      // The row in the name table is the handle's code index.
      const STKPTR option(static_cast<uint8_t>(m), 0, static_cast<uint16_t>(row));
      if (type->typeCode == kIndexOptionTypeCode) {
        // Every check comes before addOption, so an option that fails one leaves no entry in any
        // map.
        const STKINFO* under = calc->FindIndexUnderlying(option);
        if (!under) continue;
        const ParsedOptionCode parts = calc->ParseIndexOptionCode(option);
        if (parts.size() < 3) continue;
        std::string product;
        if (!calc->GetLeadingLetters(parts[0].c_str(), product) || product.empty()) continue;
        // Index options carry the fixed market id, whereas futures options below take the id of
        // their underlying's market.
        addOption(option, under, kIndexOptionMarketId, kIndexOptionTypeCode);
        productsByType_[kIndexOptionTypeCode].insert(product);
      } else if (type->typeCode == kFuturesOptionTypeCode) {
        // The three code forms are tried in turn and the first hit wins, so their order decides
        // when more than one would match.
        const STKINFO* under = calc->FindDashedUnderlying(option);
        if (!under) under = calc->FindLetterInsideUnderlying(option);
        if (!under) under = calc->FindLetterFirstUnderlying(option);
        if (!under) continue;
        addOption(option, under, static_cast<int16_t>(GetMarketId(under->market)), kFuturesOptionTypeCode);
      }
    }
  }

  // Futures series are named after the underlying contract: "沪金2602" is series 沪金2602 of
  // product 沪金. GBK trail bytes never fall in '0'-'9', so a byte scan finds the first digit.
  for (const STKPTR& u : underlyings) {
    const STKINFO* record = GetStkInfo(u);
    // Drops the index underlyings, which the first pass put in the same set.
    if (!record || TypeCodeOf(record) != kFuturesTypeCode) continue;
    // The length is bounded because a name may fill its field without a terminator.
    const std::string series(record->name, strnlen(record->name, sizeof record->name));
    // A name without a digit names no series.
    const size_t digit = series.find_first_of("0123456789");
    if (digit == std::string::npos || digit == 0) continue;
    // For "沪金2602" the first digit is at byte 4, two bytes per character, so the product is 沪金 and
    // the key below 沪金|沪金2602.
    const std::string product = series.substr(0, digit);
    seriesOfProduct_[product].insert(series);
    const StkptrSet& options = optionsOfUnderlying_[u];
    // Inserting rather than assigning merges the options of underlyings that share a name.
    optionsOfSeries_[product + "|" + series].insert(options.begin(), options.end());
    productsByType_[kFuturesOptionTypeCode].insert(product);
  }
}
