// GBK text in test failure messages: wrap a GBK string in kwin::testing::Gbk and gtest prints it
// as UTF-8 (with the bytes in hex), e.g. EXPECT_EQ(Gbk(value), Gbk("错误")).
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/win32/text.h"

namespace kwin::testing {

struct Gbk {
  Gbk(std::string_view s) : bytes(s) {}
  Gbk(const char* s) : bytes(s ? s : "") {}
  std::string bytes;

  friend bool operator==(const Gbk& a, const Gbk& b) { return a.bytes == b.bytes; }
  friend bool operator!=(const Gbk& a, const Gbk& b) { return a.bytes != b.bytes; }
};

inline std::ostream& operator<<(std::ostream& os, const Gbk& g) {
  os << '"' << kwin::GbkToUtf8(g.bytes) << "\" (";
  for (size_t i = 0; i < g.bytes.size(); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(g.bytes[i]));
    os << (i ? " " : "") << hex;
  }
  return os << ')';
}

inline void PrintTo(const Gbk& g, std::ostream* os) { *os << g; }

}  // namespace kwin::testing
