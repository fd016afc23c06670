#include "client/market/options_data_center.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "client/market/market_lookup.h"
#include "client/market/option_xml.h"
#include "platform/win32/log.h"
#include "platform/win32/messages.h"

void SetOptionsText(char (&field)[16], std::string_view text) {
  const size_t n = std::min(text.size(), sizeof field - 1);
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), n);
}

OptionsDataCenter::OptionsDataCenter() = default;

OptionsDataCenter::~OptionsDataCenter() { Clear(); }

void OptionsDataCenter::Load(HWND window) {
  if (window) PostMessageA(window, UM_DATA_INIT, 1, 0);
  Clear();
  // Each step reads what the one before it built: the underlyings, then their markets' files.
  BuildChains();
  LoadOptionXml();
  CompleteOptionsData();
}

void OptionsDataCenter::Clear() {
  productsByType_.clear();
  underlyingOfOption_.clear();
  optionsOfUnderlying_.clear();
  seriesOfProduct_.clear();
  optionsOfSeries_.clear();
  optionRecords_.clear();
  for (auto& entry : optionFiles_) delete entry.second;
  optionFiles_.clear();
}

void OptionsDataCenter::SetOptionsDataBytes(const STKPTR& option, const void* source, uint32_t offset,
                                            uint32_t length) {
  OptionsData* d = GetOptionsData(option);
  if (!d || !source) return;
  // The feed names fields by offset; a span outside the record would write past it.
  if (offset > sizeof(OptionsData) || length > sizeof(OptionsData) - offset) {
    kwin::Log("option record write of %u bytes at %u refused: outside the %zu-byte record", length, offset,
              sizeof(OptionsData));
    return;
  }
  std::memcpy(reinterpret_cast<unsigned char*>(d) + offset, source, length);
  auto covers = [&](size_t field) { return offset <= field && field < offset + length; };
  if (covers(offsetof(OptionsData, impliedVolatility))) d->feedReceived |= kFeedImpliedVolatility;
  if (covers(offsetof(OptionsData, delta))) d->feedReceived |= kFeedDelta;
}

void OptionsDataCenter::SetExpiryDate(const STKPTR& option, PackedTime date) {
  OptionsData* d = GetOptionsData(option);
  if (!d) return;
  switch (d->exerciseStyle) {
    case 0:
      d->expiryDate = d->exerciseStartDate = d->exerciseEndDate = date;
      break;
    case 1:
      d->expiryDate = d->exerciseEndDate = date;
      d->exerciseStartDate = 0;
      break;
    case 2:
      d->expiryDate = d->exerciseEndDate = date;
      break;
  }
}

bool OptionsDataCenter::IsOption(const STKPTR& p) const { return optionRecords_.count(p) != 0; }

bool OptionsDataCenter::IsUnderlying(const STKPTR& p) const {
  return optionsOfUnderlying_.count(p) != 0;
}

namespace {

template <class Set>
std::vector<typename Set::value_type> Copy(const Set& set) {
  return std::vector<typename Set::value_type>(set.begin(), set.end());
}

template <class Map, class Key>
auto CopyFound(const Map& map, const Key& key) {
  const auto found = map.find(key);
  using Vector = decltype(Copy(found->second));
  return found == map.end() ? Vector() : Copy(found->second);
}

std::string SeriesKey(const std::string& product, const std::string& series) {
  return product + "|" + series;
}

}  // namespace

std::vector<std::string> OptionsDataCenter::GetProductsOfType(int32_t typeCode) const {
  return CopyFound(productsByType_, typeCode);
}

std::vector<std::string> OptionsDataCenter::GetProductList() const {
  std::vector<std::string> out;
  for (const auto& entry : seriesOfProduct_) out.push_back(entry.first);
  return out;
}

std::vector<std::string> OptionsDataCenter::GetSeriesNames(const std::string& product) const {
  return CopyFound(seriesOfProduct_, product);
}

std::vector<STKPTR> OptionsDataCenter::GetOptionsOfSeriesKey(const std::string& seriesKey) const {
  return CopyFound(optionsOfSeries_, seriesKey);
}

std::vector<STKPTR> OptionsDataCenter::GetSeries(const std::string& product,
                                                 const std::string& series) const {
  return GetOptionsOfSeriesKey(SeriesKey(product, series));
}

std::vector<STKPTR> OptionsDataCenter::GetUnderlyingList() const {
  std::vector<STKPTR> out;
  for (const auto& entry : optionsOfUnderlying_) out.push_back(entry.first);
  return out;
}

std::vector<STKPTR> OptionsDataCenter::GetOptionsOfUnderlying(const STKPTR& underlying) const {
  return CopyFound(optionsOfUnderlying_, underlying);
}

STKINFO* OptionsDataCenter::GetUnderlying(const STKPTR& option) const {
  const auto found = underlyingOfOption_.find(option);
  return found == underlyingOfOption_.end() ? nullptr : GetStkInfo(found->second);
}

STKINFO* OptionsDataCenter::GetSeriesUnderlyingByKey(const std::string& seriesKey) const {
  const auto found = optionsOfSeries_.find(seriesKey);
  if (found == optionsOfSeries_.end() || found->second.empty()) return nullptr;
  return GetUnderlying(*found->second.begin());
}

STKINFO* OptionsDataCenter::GetSeriesUnderlying(const std::string& product,
                                                const std::string& series) const {
  return GetSeriesUnderlyingByKey(SeriesKey(product, series));
}

std::string OptionsDataCenter::GetSeriesKey(const STKPTR& option) const {
  for (const auto& entry : optionsOfSeries_) {
    if (entry.second.count(option)) return entry.first;
  }
  return std::string();
}

OptionsData* OptionsDataCenter::GetOptionsData(const STKPTR& option) {
  const auto found = optionRecords_.find(option);
  return found == optionRecords_.end() ? nullptr : &found->second;
}

const OptionsData* OptionsDataCenter::GetOptionsData(const STKPTR& option) const {
  const auto found = optionRecords_.find(option);
  return found == optionRecords_.end() ? nullptr : &found->second;
}

UtilitySpace::OptionsXMLParser* OptionsDataCenter::GetOptionXml(const STKPTR& p) const {
  if (p.market >= MarketCount || !MarketTable[p.market]) return nullptr;
  const MKTINFO& info = MarketTable[p.market]->Info;
  const std::string name(info.shortName, strnlen(info.shortName, sizeof info.shortName));
  const auto found = optionFiles_.find(name);
  return found == optionFiles_.end() ? nullptr : found->second;
}
