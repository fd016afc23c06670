// The option.xml files of the underlyings' markets and the completion of the option records
// from the option codes and those files.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "client/market/bonds.h"
#include "client/market/market_lookup.h"
#include "client/market/calc_center.h"
#include "client/market/option_xml.h"
#include "client/market/options_data_center.h"
#include "platform/win32/log.h"

namespace {

std::string ExchangeCode(const STKPTR& p) {
  const STKINFOEX* ex = GetStkInfoEx(p);
  return ex ? std::string(ex->exchangeCode, strnlen(ex->exchangeCode, sizeof ex->exchangeCode)) : std::string();
}

// Decimal text (blanks, sign, digits; 0 without digits) saturated to 32 bits.
int32_t Decimal32(const std::string& text) {
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// A contract term of option.xml; an empty or missing text counts as 1.
int32_t Term(const UtilitySpace::OptionsXMLParser* xml, const std::string& code, const char* attribute) {
  const std::string text = xml ? xml->GetItemAttribute(code, attribute) : std::string();
  return text.empty() ? 1 : Decimal32(text);
}

// The strike text times the option's divisor. False, logged, when the text or the product
// leaves 32 bits: such a record is left as the chain building made it.
bool StrikeUnits(const STKPTR& option, const std::string& text, uint32_t divisor, int32_t& out) {
  const long long strike = std::strtoll(text.c_str(), nullptr, 10);
  const bool fits = strike >= INT32_MIN && strike <= INT32_MAX;
  // With the strike inside 32 bits the product stays below 2^63.
  const long long units = fits ? strike * static_cast<long long>(divisor) : 0;
  if (!fits || units < INT32_MIN || units > INT32_MAX) {
    kwin::Log("option %s: strike %s times divisor %u leaves 32 bits, record not completed",
              ExchangeCode(option).c_str(), text.c_str(), divisor);
    return false;
  }
  out = static_cast<int32_t>(units);
  return true;
}

int32_t CallPutOf(const std::string& side) {
  if (side == "C" || side == "c") return -1;
  if (side == "P" || side == "p") return 1;
  return 0;
}

// Exercise dates an expiry implies for the style; other styles leave the dates.
void SetDatesByStyle(OptionsData& d, PackedTime expiry) {
  if (d.exerciseStyle == 0) {
    d.expiryDate = d.exerciseStartDate = d.exerciseEndDate = expiry;
  } else if (d.exerciseStyle == 1) {
    d.expiryDate = d.exerciseEndDate = expiry;
    d.exerciseStartDate = 0;
  }
}

OptionsCalculator* Calculator() {
  return static_cast<OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
}

}  // namespace

void OptionsDataCenter::LoadOptionXml() {
  // Each market of an underlying once, in byte order of the short names.
  std::map<std::string, const TMarketData*> markets;
  for (const auto& entry : optionsOfUnderlying_) {
    const int m = entry.first.market;
    if (m >= MarketCount || !MarketTable[m]) continue;
    const MKTINFO& info = MarketTable[m]->Info;
    markets.emplace(std::string(info.shortName, strnlen(info.shortName, sizeof info.shortName)), MarketTable[m]);
  }
  for (auto& entry : optionFiles_) delete entry.second;
  optionFiles_.clear();
  for (const auto& [name, market] : markets) {
    std::string path;
    if (!market->MakeFolderPath("option.xml", path)) continue;
    auto parser = std::make_unique<UtilitySpace::OptionsXMLParser>();
    if (parser->Parse(path)) optionFiles_[name] = parser.release();
  }
}

void OptionsDataCenter::CompleteOptionsData() {
  for (auto& [option, d] : optionRecords_) {
    if (d.typeCode == 110) {
      CompleteFuturesOption(option, d);
    } else if (d.typeCode == 112) {
      CompleteIndexOption(option, d);
    }
  }
}

void OptionsDataCenter::CompleteFuturesOption(const STKPTR& option, OptionsData& d) {
  const auto found = underlyingOfOption_.find(option);
  if (found == underlyingOfOption_.end()) return;
  const STKPTR under = found->second;
  const std::string underCode = ExchangeCode(under);
  const STKINFO* own = GetStkInfo(option);
  if (!GetStkInfo(under) || underCode.empty() || !own) return;
  const UtilitySpace::OptionsXMLParser* xml = GetOptionXml(under);

  // The grammar of the exchange whose rules the option follows; other markets have none and the
  // fresh record only gets its dates below.
  using Parser = ParsedOptionCode (OptionsCalculator::*)(const STKPTR&) const;
  Parser parser = nullptr;
  switch (d.marketId) {
    case 2000:
    case 2001:
      parser = &OptionsCalculator::ParseLetterFirstCode;
      break;
    case 2100:
    case 2101:
      parser = &OptionsCalculator::ParseDashedCode;
      break;
    case 2200:
    case 2201:
      parser = &OptionsCalculator::ParseLetterInsideCode;
      break;
  }
  OptionsCalculator* calc = Calculator();
  ParsedOptionCode parts;
  if (parser) {
    parts = (calc->*parser)(option);
    if (parts.size() < 3) return;
  }

  if (parts.size() >= 3) {
    int32_t strike = 0;
    if (!StrikeUnits(option, parts[2], own->priceDivisor, strike)) return;
    SetOptionsText(d.seriesCode, parts[0]);
    d.callPut = CallPutOf(parts[1]);
    d.strikePrice = strike;
    // Without a file the exchange's usual terms: American, ratio 1.
    d.exerciseStyle = xml ? Term(xml, underCode, "T3003") : 1;
    d.exerciseRatio = xml ? Term(xml, underCode, "T3006") : 1;
  }
  if (parts.size() == 3) {
    std::string letters;
    calc->GetLeadingLetters(parts[0].c_str(), letters);
    SetOptionsText(d.productCode, letters);
    SetOptionsText(d.seriesSideCode, parts[0] + "-" + parts[1]);
  }
  SetDatesByStyle(d, GetContractExpiry(GetMarketId(under.market), underCode.c_str(), 1));
}

void OptionsDataCenter::CompleteIndexOption(const STKPTR& option, OptionsData& d) {
  OptionsCalculator* calc = Calculator();
  const ParsedOptionCode parts = calc->ParseIndexOptionCode(option);
  if (parts.size() < 3) return;
  std::string letters;
  calc->GetLeadingLetters(parts[0].c_str(), letters);
  if (letters.empty()) {
    SetOptionsText(d.seriesCode, parts[0]);
    return;
  }
  const STKINFO* own = GetStkInfo(option);
  if (!own) return;
  int32_t strike = 0;
  if (!StrikeUnits(option, parts[2], own->priceDivisor, strike)) return;
  SetOptionsText(d.seriesCode, parts[0]);
  SetOptionsText(d.productCode, letters);
  SetOptionsText(d.seriesSideCode, parts[0] + "-" + parts[1]);
  // The series is named by the code itself: product IO, series IO2601.
  seriesOfProduct_[letters].insert(parts[0]);
  optionsOfSeries_[letters + "|" + parts[0]].insert(option);
  d.callPut = CallPutOf(parts[1]);
  d.strikePrice = strike;
  d.exerciseStyle = 0;
  d.exerciseRatio = 1;
  const PackedTime expiry = GetContractExpiry(d.marketId, parts[0].c_str(), 1);
  d.expiryDate = d.exerciseStartDate = d.exerciseEndDate = expiry;
}
