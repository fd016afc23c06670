// The views outside the order entry that the funds result writes to: the query page's memo and
// message line and the bank page's notice and withdrawable funds, and the quick layout's funds
// line. Each stays empty until the page or layout that holds it is built. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

struct FundsResultViews {
  // The query page's message line (colour as 0x00BBGGRR).
  std::function<void(const char* text, uint32_t color)> queryMessage;
  // Whether the query page shows either of its date labels.
  std::function<bool()> queryDateLabelsVisible;
  // The query page's memo emptied and the report file loaded into it (the file is deleted after).
  std::function<void(const char* reportPath)> loadQueryMemo;
  // The bank page's notice and withdrawable funds; inOutPlatform 2 has their labels of its own.
  std::function<void(const char* text, int inOutPlatform)> bankNotice;
  std::function<void(const char* text, int inOutPlatform)> withdrawable;
  // The quick layout's funds line.
  std::function<void(const char* text)> quickFunds;
};
FundsResultViews& GetFundsResultViews();
