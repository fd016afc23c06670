#include <cstring>

#include "client/market/market_lookup.h"
#include "client/market/calculators.h"

namespace {

// The exchange code of the instrument; empty without an extension record.
std::string ExchangeCode(const STKPTR& p) {
  const STKINFOEX* ex = GetStkInfoEx(p);
  if (!ex) return std::string();
  return std::string(ex->exchangeCode, strnlen(ex->exchangeCode, sizeof ex->exchangeCode));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSideLetter(char c) { return c == 'C' || c == 'c' || c == 'P' || c == 'p'; }

// The contract's record in the form's first market, else in its second.
STKINFO* MapInEither(const std::string& code, int firstId, int secondId) {
  if (STKINFO* s = MapContractCode(code.c_str(), GetMarketIndex(firstId))) return s;
  return MapContractCode(code.c_str(), GetMarketIndex(secondId));
}

// first (upper case) or its lower case, then O or o, then a digit.
bool IsIndexProduct(const std::string& part, char first) {
  const char lower = static_cast<char>(first + ('a' - 'A'));
  return part.size() >= 3 && (part[0] == first || part[0] == lower) && (part[1] == 'O' || part[1] == 'o') &&
         IsDigit(part[2]);
}

}  // namespace

ParsedOptionCode OptionsCalculator::ParseLetterFirstCode(const STKPTR& option) const {
  const std::string code = ExchangeCode(option);
  if (code.empty()) return {};
  const char side = code[0];
  const char* sideText = side == 'C' || side == 'c' ? "C" : side == 'P' || side == 'p' ? "P" : nullptr;
  if (!sideText) return {};
  const int len = static_cast<int>(code.size());
  for (int i = 2; i <= len - 3; ++i) {
    if (!IsDigit(code[i]) || IsDigit(code[i + 1])) continue;
    std::string underlying = code.substr(i + 1);
    if (!MapInEither(underlying, 2000, 2001)) return {};
    return {std::move(underlying), sideText, code.substr(1, i)};
  }
  return {};
}

ParsedOptionCode OptionsCalculator::ParseDashedCode(const STKPTR& option) const {
  const std::string code = ExchangeCode(option);
  if (code.empty()) return {};
  ParsedOptionCode parts;
  Split(code.c_str(), "-", parts);
  if (parts.size() != 3 || !MapInEither(parts[0], 2100, 2101)) return {};
  return parts;
}

ParsedOptionCode OptionsCalculator::ParseLetterInsideCode(const STKPTR& option) const {
  const std::string code = ExchangeCode(option);
  if (code.empty()) return {};
  const int len = static_cast<int>(code.size());
  for (int p = 2; p <= len - 3; ++p) {
    if (!IsDigit(code[p - 1]) || !IsSideLetter(code[p]) || !IsDigit(code[p + 1])) continue;
    std::string underlying = code.substr(0, p);
    if (!MapInEither(underlying, 2200, 2201)) return {};
    return {std::move(underlying), std::string(1, code[p]), code.substr(p + 1)};
  }
  return {};
}

ParsedOptionCode OptionsCalculator::ParseIndexOptionCode(const STKPTR& option) const {
  const std::string code = ExchangeCode(option);
  if (code.empty()) return {};
  ParsedOptionCode parts;
  Split(code.c_str(), "-", parts);
  if (parts.empty()) return {};
  if (IsIndexProduct(parts[0], 'I') || IsIndexProduct(parts[0], 'H')) return parts;
  return {};
}

STKINFO* OptionsCalculator::FindLetterFirstUnderlying(const STKPTR& option) const {
  const ParsedOptionCode parts = ParseLetterFirstCode(option);
  return parts.size() >= 3 ? MapInEither(parts[0], 2000, 2001) : nullptr;
}

STKINFO* OptionsCalculator::FindDashedUnderlying(const STKPTR& option) const {
  const ParsedOptionCode parts = ParseDashedCode(option);
  return parts.size() >= 3 ? MapInEither(parts[0], 2100, 2101) : nullptr;
}

STKINFO* OptionsCalculator::FindLetterInsideUnderlying(const STKPTR& option) const {
  const ParsedOptionCode parts = ParseLetterInsideCode(option);
  return parts.size() >= 3 ? MapInEither(parts[0], 2200, 2201) : nullptr;
}

STKINFO* OptionsCalculator::FindIndexUnderlying(const STKPTR& option) const {
  const ParsedOptionCode parts = ParseIndexOptionCode(option);
  if (parts.size() < 3) return nullptr;
  const int market = GetMarketIndex(1000);
  if (IsIndexProduct(parts[0], 'I')) return FindStkInMarket("000300", market);
  if (IsIndexProduct(parts[0], 'H')) return FindStkInMarket("000016", market);
  return nullptr;
}
