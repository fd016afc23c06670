// The query page's views that the funds result writes to: its memo and message line. Each stays
// empty until the page that holds it is built. GUI thread only.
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
};
FundsResultViews& GetFundsResultViews();
