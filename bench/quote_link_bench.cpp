// The request link's heaviest replies: a 500-bar reply merged into a 15000-bar K-line file
// (MergeKLineFile), and a 50,000-instrument name table decoded from its compressed frames and
// written by the reply dispatcher; each against a plain copy of a file of the same size.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/display_prefs.h"
#include "client/foundation/packed_time.h"
#include "client/market/kline_files.h"
#include "client/market/market_data.h"
#include "client/net/normal_clnt.h"
#include "tools/quote_sim/lzw_encoder.h"

namespace {

// Two pairs of timings share one fixture, built on first use: a temporary installation folder, one
// registered market, a stored bar file and replies prepared in memory. The client code runs on
// those replies, and copying a zero-filled file gives the cost of plain file work to compare with.
// The fixture changes the process's current directory and the later file names are relative to it,
// so it has to exist before a file is touched. If its setup stops early, the benchmarks skip with
// an error.
constexpr int kOldBars = 15000;
constexpr int kNewBars = 500;
constexpr int kOverlap = 100;  // new bars that replace stored ones
constexpr int kInstruments = 50000;
constexpr int kWireName = 52;
constexpr int kNameHead = 14;
// A part holds whole records only: (8192 - 14) / 52 gives 157, so a full part is 14 + 157 * 52 =
// 8178 bytes before compression.
constexpr int kNamesPerPart = (8192 - kNameHead) / kWireName;
constexpr int kMaxParts = 255;
constexpr int kMarketId = 1000;

// Both strings name one file as seen from the bin folder: the client call takes the backslash
// form, the bench's own fopen the slashes.
const char* const kBarPath = "..\\data\\BENCH\\min1\\C1.m12";
const char* const kBarFile = "../data/BENCH/min1/C1.m12";

std::vector<uint8_t> Bytes(size_t n) { return std::vector<uint8_t>(n); }
// Writes exactly sizeof(T) bytes with no bounds check, so T has to match the field's width: a
// plain int at offset 12 of the 14-byte head would run two bytes past its end.
template <typename T>
void Put(std::vector<uint8_t>& b, size_t at, T v) {
  std::memcpy(&b[at], &v, sizeof v);
}

bool WriteFile(const char* path, const void* data, size_t n) {
  FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  const bool ok = std::fwrite(data, 1, n, out) == n;
  // Closing comes first in the test, so the file is closed even after a short write, and a failed
  // flush counts as a failure.
  return std::fclose(out) == 0 && ok;
}

// A plain whole-file copy through a buffer, the yardstick of both replies.
void CopyFile(const char* from, const char* to, std::vector<char>& buffer) {
  FILE* in = std::fopen(from, "rb");
  FILE* out = std::fopen(to, "wb");
  if (in && out) {
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) std::fwrite(buffer.data(), 1, n, out);
  }
  if (in) std::fclose(in);
  if (out) std::fclose(out);
}

// One frame of the name-table reply as the server sends it: its header and compressed body.
struct NameFrame {
  FRAMEHEAD head;
  std::vector<uint8_t> packed;
};

struct BenchSet {
  BenchSet() {
    char root[] = "/tmp/korlan-quote-link-bench-XXXXXX";
    if (!mkdtemp(root) || chdir(root) != 0 || mkdir("bin", 0700) != 0 || chdir("bin") != 0) return;
    // Parents stand before their children because mkdir makes one level at a time. A missing bar
    // folder shows up later, when the bar file cannot be written.
    for (const char* d : {"../data", "../data/BENCH", "../data/BENCH/min1", "../cfg"}) mkdir(d, 0700);
    MKTINFO info{};
    info.marketId = kMarketId;
    std::strcpy(info.shortName, "BENCH");
    std::strcpy(info.extension, "qx");
    info.capacity = kInstruments;
    info.typeCount = 1;
    info.openMinute = 570;
    info.closeMinute = 900;
    market = new TMarketData(0, info);
    MarketTable[0] = market;
    MarketCount = 1;
    MaxDataRecords = kOldBars;

    // Minute bars, 240 a day from 2024-01-02; the reply overlaps the newest and runs on.
    std::vector<KLINEREC> all(kOldBars + kNewBars - kOverlap);
    DateTimeRec day(2024, 1, 2);
    for (size_t i = 0; i < all.size(); ++i) {
      if (i > 0 && i % 240 == 0) day.NextDay();
      // Each day's 240 bars run from 9:31 to 13:30, so no two bars share a time.
      const int m = 9 * 60 + 31 + static_cast<int>(i % 240);
      KLINEREC& b = all[i];
      b.time = MakePackedTime(day.year, day.month, day.day, m / 60, m % 60);
      b.close = b.open = 1000 + static_cast<int>(i % 37);
      b.high = 1100;
      b.low = 900;
      b.volume = 10;
    }
    oldBars.assign(all.begin(), all.begin() + kOldBars);
    for (int i = 0; i < kNewBars; ++i) {
      std::vector<uint8_t> r = Bytes(46);
      // The reply starts at index 14900: its first 100 bars repeat stored ones and the other 400
      // follow them, up to index 15399.
      const KLINEREC& b = all[kOldBars - kOverlap + i];
      Put(r, 2, b.time);
      // In the 46-byte wire record two bytes stay zero, the time sits at 2, and the 40 bytes after
      // the first four of KLINEREC are copied as they lie, so a change to that struct's layout
      // changes the reply too.
      std::memcpy(&r[6], reinterpret_cast<const uint8_t*>(&b) + 4, 40);
      reply.insert(reply.end(), r.begin(), r.end());
    }
    if (!WriteFile(kBarFile, oldBars.data(), oldBars.size() * sizeof(KLINEREC))) return;
    std::vector<uint8_t> merged(all.size() * sizeof(KLINEREC));
    if (!WriteFile("merged.yardstick", merged.data(), merged.size())) return;

    // The name table in two replies of at most 255 parts, each part with its own head.
    std::vector<uint8_t> names(static_cast<size_t>(kInstruments) * kWireName);
    for (int i = 0; i < kInstruments; ++i) {
      uint8_t* r = &names[static_cast<size_t>(i) * kWireName];
      std::snprintf(reinterpret_cast<char*>(r + 2), 21, "%06d", 100000 + i);
      std::snprintf(reinterpret_cast<char*>(r + 23), 21, "Name%05d", i);
      const uint32_t divisor = 100;
      std::memcpy(r + 44, &divisor, 4);
    }
    for (int start = 0; start < kInstruments;) {
      const int left = kInstruments - start;
      // Rounded up so a partly filled part counts. The first reply takes 255 parts with 40035
      // instruments; the remaining 9965 need 64 parts, the last one holding 74.
      const int parts = std::min(kMaxParts, (left + kNamesPerPart - 1) / kNamesPerPart);
      for (int p = 0; p < parts && start < kInstruments; ++p) {
        const int count = std::min(kNamesPerPart, kInstruments - start);
        std::vector<uint8_t> body = Bytes(kNameHead);
        Put<uint32_t>(body, 0, 20260109);
        Put<uint16_t>(body, 6, kMarketId);
        // Counted over the whole table, not within one reply: the second reply's first part
        // carries 40035. The 16-bit fields limit the table to 65535 instruments.
        Put<uint16_t>(body, 8, static_cast<uint16_t>(start));
        Put<uint16_t>(body, 10, static_cast<uint16_t>(count));
        Put<uint16_t>(body, 12, static_cast<uint16_t>(kInstruments));
        body.insert(body.end(), names.begin() + static_cast<size_t>(start) * kWireName,
                    names.begin() + static_cast<size_t>(start + count) * kWireName);
        NameFrame f;
        f.packed = quote_sim::LzwEncode(body.data(), body.size());
        // The head carries the compressed length, so the body is encoded first. Part numbers count
        // from 0, up to parts - 1.
        f.head = FRAMEHEAD{'&', 51, static_cast<uint8_t>(parts), static_cast<uint8_t>(p),
                           static_cast<uint16_t>(f.packed.size()), 0, 0x80, 0};
        frames.push_back(std::move(f));
        start += count;
      }
    }
    std::vector<uint8_t> table(static_cast<size_t>(kInstruments) * sizeof(STKINFO));
    if (!WriteFile("names.yardstick", table.data(), table.size())) return;
    ok = true;
  }
  TMarketData* market = nullptr;
  std::vector<KLINEREC> oldBars;
  std::vector<uint8_t> reply;
  std::vector<NameFrame> frames;
  bool ok = false;
};

// The first call builds the set, and the benchmarks make that call before their timed loops.
BenchSet& Set() {
  static BenchSet set;
  return set;
}

void BM_MergeKLineFile(benchmark::State& state) {
  BenchSet& s = Set();
  if (!s.ok) {
    state.SkipWithError("no bench folder");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // The merge changes the stored file, so each iteration gets the original 15000 bars back,
    // outside the timed span.
    WriteFile(kBarFile, s.oldBars.data(), s.oldBars.size() * sizeof(KLINEREC));
    state.ResumeTiming();
    benchmark::DoNotOptimize(MergeKLineFile(kBarPath, s.reply.data(), 1, kNewBars, 0));
  }
  state.SetItemsProcessed(state.iterations() * kNewBars);
}
BENCHMARK(BM_MergeKLineFile)->Unit(benchmark::kMicrosecond);

// The merged file's size: 15400 bars.
void BM_CopyMergedSize(benchmark::State& state) {
  if (!Set().ok) {
    state.SkipWithError("no bench folder");
    return;
  }
  std::vector<char> buffer(65536);
  for (auto _ : state) CopyFile("merged.yardstick", "merged.copy", buffer);
  state.SetItemsProcessed(state.iterations() * kNewBars);
}
BENCHMARK(BM_CopyMergedSize)->Unit(benchmark::kMicrosecond);

// Every frame decompressed as the link does and handed to the reply dispatcher, which writes
// codetemp, then the name table and its file.
void BM_DecodeNameTable(benchmark::State& state) {
  BenchSet& s = Set();
  if (!s.ok) {
    state.SkipWithError("no bench folder");
    return;
  }
  auto client = std::make_unique<TNormalClnt>();
  std::vector<uint8_t> plain(kDecodeBufferSize);
  for (auto _ : state) {
    for (const NameFrame& f : s.frames) {
      int length = 0;
      client->decoder->Decompress(f.packed.data(), static_cast<int>(f.packed.size()), plain.data(),
                                  static_cast<int>(plain.size()), &length);
      // HandleReply is passed only the body and its length; the part number and count are in the
      // head, which therefore has to be in place first.
      client->head = f.head;
      client->HandleReply(plain.data(), length);
    }
  }
  state.counters["instruments"] = s.market->InstrumentCount;
  state.SetItemsProcessed(state.iterations() * kInstruments);
}
BENCHMARK(BM_DecodeNameTable)->Unit(benchmark::kMillisecond);

// The name table file's size: 50,000 records of 55 bytes.
void BM_CopyNameTableSize(benchmark::State& state) {
  if (!Set().ok) {
    state.SkipWithError("no bench folder");
    return;
  }
  std::vector<char> buffer(65536);
  for (auto _ : state) CopyFile("names.yardstick", "names.copy", buffer);
  state.SetItemsProcessed(state.iterations() * kInstruments);
}
BENCHMARK(BM_CopyNameTableSize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
