// Records for the market table tests: configuration records built in memory, written as
// mkinfo.cfg and name tables by the tests themselves.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/market/market_data.h"

namespace market_records {

struct MarketSpec {
  int16_t id;
  uint8_t kind;
  const char* shortName;
  uint16_t capacity;
  std::vector<uint8_t> typeCodes;  // one type entry per code, one session 0930-1500
};

inline MKTINFO MakeInfo(const MarketSpec& spec) {
  MKTINFO info{};
  info.marketId = spec.id;
  info.marketKind = spec.kind;
  strncpy(info.name, spec.shortName, sizeof info.name - 1);
  strncpy(info.shortName, spec.shortName, sizeof info.shortName - 1);
  info.timeZone = 8;
  info.capacity = spec.capacity;
  info.typeCount = static_cast<uint16_t>(spec.typeCodes.size());
  info.openMinute = 930;
  info.closeMinute = 1500;
  for (size_t t = 0; t < spec.typeCodes.size(); ++t) {
    MKTTYPE& type = info.types[t];
    type.typeCode = spec.typeCodes[t];
    snprintf(type.typeName, sizeof type.typeName, "T%u", unsigned{spec.typeCodes[t]});
    type.sessionCount = 1;
    type.sessionOpen[0] = 930;
    type.sessionClose[0] = 1500;
  }
  memcpy(info.extension, "qx", 3);
  return info;
}

// The bytes of mkinfo.cfg holding these records and this count.
inline std::string MarketInfoFile(const std::vector<MKTINFO>& infos, uint16_t count) {
  std::string bytes(kMarketInfoFileSize, '\0');
  MKTINFOFILEHEAD head{7, 9, count};
  memcpy(bytes.data(), &head, sizeof head);
  for (size_t i = 0; i < infos.size() && i < kMaxMarkets; ++i) {
    memcpy(bytes.data() + sizeof head + i * sizeof(MKTINFO), &infos[i], sizeof(MKTINFO));
  }
  return bytes;
}

inline STKINFO MakeStk(const char* code, const char* name, uint8_t typeIndex = 0) {
  STKINFO s{};
  s.typeIndex = typeIndex;
  memcpy(s.code, code, std::min(strlen(code), sizeof s.code));
  memcpy(s.name, name, std::min(strlen(name), sizeof s.name));
  s.priceDivisor = 100;
  s.multiplier = 1;
  return s;
}

template <class T>
std::string Bytes(const std::vector<T>& records) {
  return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(T));
}

}  // namespace market_records
