// Quote-link receive costs: LZW decoding against zlib inflate of the same payload (zlib as the
// yardstick), and cutting a received byte stream into frames.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "client/net/lzw.h"
#include "client/net/normal_clnt.h"
#include "client/net/quote_frame.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Quote-like records: 40 bytes each, small moves between neighbours.
Bytes Payload(size_t size) {
  Bytes out;
  uint32_t seed = 12345, price = 350000, volume = 1000;
  while (out.size() < size) {
    seed = seed * 1103515245u + 12345u;
    price += (seed >> 16) % 21 - 10;
    volume += (seed >> 8) % 7;
    uint8_t rec[40] = {};
    std::memcpy(rec, "SHFE", 4);
    std::memcpy(rec + 4, "ru2409", 6);
    std::memcpy(rec + 12, &price, 4);
    std::memcpy(rec + 16, &volume, 4);
    uint32_t bid = price - 5, ask = price + 5;
    std::memcpy(rec + 20, &bid, 4);
    std::memcpy(rec + 24, &ask, 4);
    rec[28] = static_cast<uint8_t>(seed >> 24);
    out.insert(out.end(), rec, rec + 40);
  }
  out.resize(size);
  return out;
}

// Writes the format the decoder reads: greedy LZW with explicit widening and a reset well
// before the decoder's limits.
class LzwWriter {
 public:
  Bytes Encode(const Bytes& in) {
    out_ = {'W', 'M', 'C', '1', '5'};
    Restart();
    if (in.empty()) {
      Put(256);
      Flush();
      return out_;
    }
    uint32_t w = in[0];
    for (size_t i = 1; i < in.size(); ++i) {
      uint32_t c = in[i];
      auto it = dict_.find(Key(w, c));
      if (it != dict_.end()) {
        w = it->second;
        continue;
      }
      Emit(w);
      if (next_ >= kResetAt) {
        Put(258);
        Restart();
      } else {
        dict_.emplace(Key(w, c), next_++);
      }
      w = c;
    }
    Emit(w);
    Put(256);
    Flush();
    return out_;
  }

 private:
  static constexpr uint32_t kResetAt = 32000;
  static uint64_t Key(uint32_t prefix, uint32_t c) { return (uint64_t(prefix) << 8) | c; }
  void Restart() {
    dict_.clear();
    next_ = 259;
    width_ = 9;
  }
  void Emit(uint32_t code) {
    while (code >= (1u << width_)) {
      Put(257);
      ++width_;
    }
    Put(code);
  }
  void Put(uint32_t code) {
    for (int b = width_ - 1; b >= 0; --b) {
      cur_ = static_cast<uint8_t>(cur_ | (((code >> b) & 1u) << (7 - used_)));
      if (++used_ == 8) {
        out_.push_back(cur_);
        cur_ = 0;
        used_ = 0;
      }
    }
  }
  void Flush() {
    if (used_) out_.push_back(cur_);
    cur_ = 0;
    used_ = 0;
  }

  std::unordered_map<uint64_t, uint32_t> dict_;
  uint32_t next_ = 259;
  int width_ = 9;
  Bytes out_;
  uint8_t cur_ = 0;
  int used_ = 0;
};

Bytes Deflate(const Bytes& in) {
  uLongf n = compressBound(in.size());
  Bytes out(n);
  compress2(out.data(), &n, in.data(), in.size(), 6);
  out.resize(n);
  return out;
}

// Sizes: one frame's largest decoded body, and a long stream.
void BM_LzwDecode(benchmark::State& state) {
  const Bytes plain = Payload(static_cast<size_t>(state.range(0)));
  const Bytes packed = LzwWriter().Encode(plain);
  auto decoder = std::make_unique<LCompressLite>();
  Bytes out(plain.size() + 16);
  int n = 0;
  if (decoder->Decompress(packed.data(), int(packed.size()), out.data(), int(out.size()), &n) != 0 ||
      Bytes(out.begin(), out.begin() + n) != plain) {
    state.SkipWithError("round trip failed");
    return;
  }
  for (auto _ : state) {
    decoder->Decompress(packed.data(), int(packed.size()), out.data(), int(out.size()), &n);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
  state.counters["ratio"] = double(packed.size()) / double(plain.size());
}
BENCHMARK(BM_LzwDecode)->Arg(1024)->Arg(8192)->Arg(16000)->Arg(65536)->Arg(1 << 20);

void BM_ZlibInflate(benchmark::State& state) {
  const Bytes plain = Payload(static_cast<size_t>(state.range(0)));
  const Bytes packed = Deflate(plain);
  Bytes out(plain.size());
  for (auto _ : state) {
    uLongf n = out.size();
    uncompress(out.data(), &n, packed.data(), packed.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
  state.counters["ratio"] = double(packed.size()) / double(plain.size());
}
BENCHMARK(BM_ZlibInflate)->Arg(1024)->Arg(8192)->Arg(16000)->Arg(65536)->Arg(1 << 20);

// A stream of frames (plain bodies of the given size) fed in 1460-byte receives.
void BM_FrameAssembly(benchmark::State& state) {
  const int bodySize = static_cast<int>(state.range(0));
  Bytes stream;
  const Bytes body = Payload(bodySize);
  for (int i = 0; i < 256; ++i) {
    FRAMEHEAD h = {'&', 10, 1, 0, static_cast<uint16_t>(bodySize), static_cast<uint16_t>(i), 0, 0};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&h);
    stream.insert(stream.end(), p, p + sizeof(h));
    stream.insert(stream.end(), body.begin(), body.end());
  }
  auto client = std::make_unique<TNormalClnt>();
  int64_t handled = 0;
  client->SetReplyHandler([&handled](const BYTE*, int n) {
    handled += n;
    return 0;
  });
  constexpr size_t kChunk = 1460;
  for (auto _ : state) {
    for (size_t at = 0; at < stream.size();) {
      // A receive never takes more than the buffer's free end.
      size_t room = static_cast<size_t>(kRecvBufferSize - client->recvCount);
      size_t n = std::min({kChunk, stream.size() - at, room});
      std::memcpy(client->recvBuffer + client->recvCount, stream.data() + at, n);
      client->recvCount += static_cast<int>(n);
      if (!client->AnalyzeInfoHead()) {
        state.SkipWithError("protocol error");
        return;
      }
      at += n;
    }
  }
  benchmark::DoNotOptimize(handled);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_FrameAssembly)->Arg(64)->Arg(1024)->Arg(8192);

}  // namespace

BENCHMARK_MAIN();
