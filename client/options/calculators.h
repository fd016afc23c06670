// The calculators handed out by CalcCenter: the common calculator (type 0) with the small shared
// operations used all over the terminal, and the options (type 1) and arbitrage (type 2)
// calculators derived from it. They hold no state but the constant no-value marker, so any
// thread may call them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct STKINFO;
struct STKPTR;

class CommonCalculator {
 public:
  CommonCalculator();
  CommonCalculator(const CommonCalculator&) = delete;
  CommonCalculator& operator=(const CommonCalculator&) = delete;
  virtual ~CommonCalculator();

  // The value, or 0 when it is the no-value marker.
  int32_t ValueOrZero(int32_t value) const;

  // Appends to parts (without clearing it) the pieces of text between any of the delimiter
  // characters, dropping empty pieces. Text in double or single quotes is one piece with the
  // quotes removed and delimiters kept; a backslash before a quote character adds that character
  // (inside quotes only before the closing one). A GBK character is never split, so a trail byte
  // cannot act as a delimiter, quote or backslash. False when text ends inside quotes (the last
  // piece is appended all the same). A null text gives nothing and true.
  bool Split(const char* text, const char* delimiters, std::vector<std::string>& parts) const;

  // The ASCII letters at the start of text ("IO" of "IO1912") into letters, which is emptied
  // first; false for a null or empty text, true otherwise (also when no letter leads).
  bool GetLeadingLetters(const char* text, std::string& letters) const;

  // The instrument's last price in integer price units, its reference price when the last
  // price is 0 (the no-value marker is returned as stored); 0 for a market that does not exist.
  int32_t GetLastPrice(const STKPTR& p) const;
  // GetLastPrice of the record's market index and code index; 0 for a null record.
  int32_t GetLastPriceOfRecord(const STKINFO* record) const;

  // Quote records hold this in a 32-bit field that has no value.
  const int32_t NoValueMarker;
};

// Calculator type 1; its option operations come with the option data.
class OptionsCalculator : public CommonCalculator {
 public:
  ~OptionsCalculator() override;
};

// Calculator type 2; adds nothing to the common calculator.
class ArbitrageCalculator : public CommonCalculator {
 public:
  ~ArbitrageCalculator() override;
};
