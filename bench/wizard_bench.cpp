// The keyboard wizard's search over 50,000 instruments in five markets (two stock exchanges and
// three futures markets with exchange codes), run once after each character of a typed text as
// the wizard runs it, against a plain scan of the same table that only compares each code with
// the text (the least any search over the table costs). Texts: a stock code, a shortened
// futures code and pinyin initials (which no code matches, so every name is split).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "client/board/keyboard_wizard.h"
#include "client/board/wizard_test_market.h"

namespace {

using board_testing::SearchMarketSpec;
using board_testing::SearchMarkets;
using board_testing::SearchRow;

constexpr int kPerMarket = 10000;

// Texts live as long as the markets: the rows point into them.
struct Table {
  std::vector<std::string> texts;
  std::unique_ptr<SearchMarkets> markets;

  Table() {
    texts.reserve(kPerMarket * 5 * 3);
    std::vector<SearchMarketSpec> specs = {
        {1000, 0, "SH", {}}, {1001, 0, "SZ", {}}, {2100, 1, "QH", {}, true},
        {2200, 1, "DL", {}, true}, {2300, 1, "ZJ", {}, true}};
    unsigned seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    for (size_t m = 0; m < specs.size(); ++m) {
      for (int row = 0; row < kPerMarket; ++row) {
        char code[24], exch[24];
        std::string name;
        // Four level-1 characters.
        for (int c = 0; c < 4; ++c) {
          name += static_cast<char>(0xB0 + next() % 0x27);
          name += static_cast<char>(0xA1 + next() % 0x5E);
        }
        if (specs[m].kind == 0) {
          std::snprintf(code, sizeof code, "%06d", (m == 0 ? 600000 : 0) + row * 3);
          exch[0] = 0;
        } else {
          const char letters[2] = {static_cast<char>('a' + next() % 26), static_cast<char>('a' + next() % 26)};
          std::snprintf(code, sizeof code, "%c%c%04d", letters[0] - 32, letters[1] - 32, row);
          std::snprintf(exch, sizeof exch, "%c%c2%03d", letters[0], letters[1], row % 1000);
        }
        texts.emplace_back(code);
        const char* c = texts.back().c_str();
        texts.push_back(name);
        const char* n = texts.back().c_str();
        texts.emplace_back(exch);
        const char* x = texts.back().c_str();
        specs[m].rows.push_back(SearchRow{c, n, exch[0] ? x : nullptr});
      }
    }
    markets = std::make_unique<SearchMarkets>(specs);
  }
};

Table& Shared() {
  static Table table;
  return table;
}

const char* const kTexts[] = {"600123", "cu105", "zgyh"};

void BM_WizardSearchPerCharacter(benchmark::State& state) {
  Shared();
  auto search = std::make_unique<WizardSearch>();
  search->yearTensDigit = 2;
  const std::string text = kTexts[state.range(0)];
  int found = 0;
  for (auto _ : state) {
    for (size_t n = 1; n <= text.size(); ++n) {
      search->Search(text.substr(0, n).c_str());
      found += search->entryCount;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetLabel(text);
  state.counters["per_char"] = benchmark::Counter(
      static_cast<double>(text.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WizardSearchPerCharacter)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Only the codes against the text, case ignored: the floor of a scan of the table.
void BM_PlainScanPerCharacter(benchmark::State& state) {
  Shared();
  const std::string text = kTexts[state.range(0)];
  int found = 0;
  for (auto _ : state) {
    for (size_t n = 1; n <= text.size(); ++n) {
      for (int m = 0; m < MarketCount; ++m) {
        const TMarketData* market = MarketTable[m];
        for (int row = 0; row < market->InstrumentCount; ++row)
          found += strncasecmp(market->NameTable[row].code, text.c_str(), n) == 0;
      }
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetLabel(text);
}
BENCHMARK(BM_PlainScanPerCharacter)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
