#include "client/market/calculators.h"

#include <cstring>

#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "platform/win32/text.h"

CommonCalculator::CommonCalculator() : NoValueMarker(INT32_MIN) {}

CommonCalculator::~CommonCalculator() = default;

int32_t CommonCalculator::ValueOrZero(int32_t value) const {
  return value == NoValueMarker ? 0 : value;
}

bool CommonCalculator::Split(const char* text, const char* delimiters,
                             std::vector<std::string>& parts) const {
  if (!text) return true;
  if (!delimiters) delimiters = "";
  const size_t n = std::strlen(text);
  std::string token;
  char quote = 0;
  auto isDelimiter = [delimiters](char c) { return std::strchr(delimiters, c) != nullptr; };
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (kwin::IsGbkLeadByte(static_cast<unsigned char>(c)) && i + 1 < n) {
      token.append(text + i, 2);
      i += 2;
      continue;
    }
    const char next = i + 1 < n ? text[i + 1] : '\0';
    if (!quote) {
      if (c == '"' || c == '\'') {
        quote = c;
        ++i;
        continue;
      }
      if (c == '\\' && (next == '"' || next == '\'')) {
        token += next;
        i += 2;
        continue;
      }
      if (isDelimiter(c)) {
        if (!token.empty()) parts.push_back(std::move(token));
        token.clear();
        ++i;
        continue;
      }
    } else {
      if (c == '\\' && next == quote) {
        token += next;
        i += 2;
        continue;
      }
      if (c == quote) {
        quote = 0;
        ++i;
        continue;
      }
    }
    token += c;
    ++i;
  }
  if (!token.empty()) parts.push_back(std::move(token));
  return quote == 0;
}

bool CommonCalculator::GetLeadingLetters(const char* text, std::string& letters) const {
  letters.clear();
  if (!text || !*text) return false;
  for (const char* p = text; (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'); ++p)
    letters += *p;
  return true;
}

OptionsCalculator::~OptionsCalculator() = default;

ArbitrageCalculator::~ArbitrageCalculator() = default;

int32_t CommonCalculator::GetLastPrice(const STKPTR& p) const {
  // Markets beyond the count are absent here, not the first market as GetMarketData gives.
  if (p.market >= MarketCount) return 0;
  const TMarketData* market = GetMarketData(p.market);
  if (!market || !market->RealData || p.code >= market->Capacity) return 0;
  const int32_t last = market->RealData[p.code].last;
  return last == 0 ? GetRefPriceOfStk(p) : last;
}

int32_t CommonCalculator::GetLastPriceOfRecord(const STKINFO* record) const {
  if (!record) return 0;
  return GetLastPrice(STKPTR(record->market, 0, record->codeIndex));
}
