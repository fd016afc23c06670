// Texts of the K-line chart that are built from data alone: the ex-rights tip over a range of
// dates and the amount of the data window in 万, 亿 and 万亿.
#pragma once

#include <cstdint>

struct STKINFO;

#pragma pack(push, 1)
// One ex-rights record of an instrument's weights file; ratios are shares per 10 shares x 10000,
// prices in the instrument's price units, capitals in 10,000 shares.
struct WEIGHTREC {
  uint32_t date;  // PackedTime
  uint32_t bonus;
  uint32_t rights;
  uint32_t rightsPrice;
  uint32_t dividend;
  uint32_t converted;
  uint32_t totalCapital;
  uint32_t floatCapital;
  uint32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(WEIGHTREC) == 36);

// Index of the first record whose date is not before from (count when none) and of the last
// whose date is not after to (-1 when none); the dates ascend and compare as unsigned numbers.
int FirstWeightFrom(const WEIGHTREC* weights, int count, uint32_t from);
int LastWeightTo(const WEIGHTREC* weights, int count, uint32_t to);

// Whether a record's date falls in from..to.
bool HasWeightInRange(const WEIGHTREC* weights, int count, uint32_t from, uint32_t to);

// The tip of at most three records in from..to into buffer (size bytes with the terminator);
// prices with the record's decimals over its divisor. False when no text results.
bool FormatWeightTip(const WEIGHTREC* weights, int count, const STKINFO* record, char* buffer,
                     int size, uint32_t from, uint32_t to);

// The data window's amount: "%.2f万亿", "%.2f亿", "%.2f万" from 10^12, 10^8 and 10^4, else
// "%8.2f".
void FormatAmount(double amount, char* buffer, int size);

// Decimals of an output's value in the pane titles: the output's PRECIS, except that a shipped
// indicator's output that names none (the formulas' default 4) is in the instrument's prices
// and shows the instrument's decimals; the shipped volumes say PRECIS0.
int TitleOutputDecimals(uint32_t indicatorFlags, int precision, const STKINFO* instrument);
