#include "client/tradepanel/trade_wording.h"

#include <cstring>

#include "client/trade/trade_api_slots.h"
#include "client/tradepanel/panel_state.h"

namespace {

enum System { kDefault, kZhengda, kForlink, kRadiz };

// Asked of the library itself: the captions are set before any set-up has run.
System BoundSystem() {
  char name[9] = {};
  GetTradeSystemShortName(name);
  if (std::strcmp(name, "ZHENGDA") == 0) return kZhengda;
  if (std::strcmp(name, "FORLINK") == 0) return kForlink;
  if (std::strcmp(name, "RADIZ") == 0) return kRadiz;
  return kDefault;
}

const char* Copy(char* out, const char* text) {
  std::strncpy(out, text, 8);
  out[8] = 0;
  return out;
}

}  // namespace

const char* VolumeCaption(char* out) {
  System s = BoundSystem();
  return Copy(out, s == kZhengda || s == kForlink ? "购货量" : "订货量");
}

const char* CloseableCaption(char* out) {
  System s = BoundSystem();
  return Copy(out, s == kZhengda || s == kForlink ? "可用" : "可转");
}

const char* AveragePriceCaption(char* out) {
  switch (BoundSystem()) {
    case kZhengda:
    case kForlink: return Copy(out, "订立均价");
    case kRadiz: return Copy(out, "开仓均价");
    default: return Copy(out, "订货均价");
  }
}

const char* MapOffsetWord(const char* word) {
  struct Row {
    const char* word;
    const char* forlink;
    const char* radiz;
  };
  static const Row kRows[] = {
      {"订立", "开仓", "开仓"},
      {"转今", "平今", "平今"},
      {"转昨", "平昨", "平仓"},
      {"转让", "转让", "平仓"},
  };
  if (!ForlinkMode && !RadizMode) return word;
  for (const Row& r : kRows)
    if (std::strcmp(word, r.word) == 0) return ForlinkMode ? r.forlink : r.radiz;
  return word;
}

int FindOffsetItem(const std::vector<std::string>& entries, const char* word) {
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i] == word) return static_cast<int>(i);
  return -1;
}

int OffsetWordIndex(const char* word) {
  if (std::strcmp(word, MapOffsetWord("订立")) == 0) return 0;
  if (std::strcmp(word, MapOffsetWord("转今")) == 0) return 1;
  if (std::strcmp(word, "转让") == 0) return 2;
  if (std::strcmp(word, "转今优先") == 0) return 3;
  if (std::strcmp(word, MapOffsetWord("转昨")) == 0) return 4;
  if (std::strcmp(word, "自动") == 0) return 5;
  return -1;
}
