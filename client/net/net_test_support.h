// Test support of the quote links: a message-only stand-in for the main window, which records
// every private message it receives and, on UM_CLIENT_CALLBACK, continues the download through
// the process-wide request client as the main form does (needs no display); a body builder; a
// buffer that ends where an inaccessible page begins.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/ewnd.h"
#include "client/foundation/guarded_heap.h"
#include "client/market/market_types.h"
#include "client/net/esock.h"
#include "client/net/normal_clnt.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

namespace net_testing {

struct SeenMessage {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  NTBLHEAD head{};         // UM_CLIENT_CALLBACK + 1: the name-table head it carried
  HistTrendEvent event{};  // UM_MARKET_EVENT 0x1F0000: the record it pointed at
  BYTE notice[148] = {};   // UM_LINK_CLOSED 2: the notice block
};

class StandInMainWindow : public EWnd {
 public:
  StandInMainWindow() { Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE); }

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg < WM_USER) return EWnd::WindowProc(msg, wParam, lParam);
    SeenMessage m;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    if (msg == UM_MARKET_EVENT && HIWORD(wParam) == 31 && lParam) {
      std::memcpy(&m.event, reinterpret_cast<const void*>(lParam), sizeof m.event);
    } else if (msg == UM_LINK_CLOSED && wParam == 2 && lParam) {
      std::memcpy(m.notice, reinterpret_cast<const void*>(lParam), sizeof m.notice);
      HeapFreeGuarded(reinterpret_cast<void*>(lParam));
    } else if (msg == UM_CLIENT_CALLBACK) {
      const int market = static_cast<int>(wParam >> 16);
      TNormalClnt* client = continueDownloads ? GetNormalClnt() : nullptr;
      switch (wParam & 0xFFFF) {
        case 1:
          if (lParam) std::memcpy(&m.head, reinterpret_cast<const void*>(lParam), sizeof m.head);
          if (client) client->RequestCodeTable(market, reinterpret_cast<const BYTE*>(lParam));
          HeapFreeGuarded(reinterpret_cast<void*>(lParam));
          break;
        case 2:
          if (client) client->RequestNameTableEx(market);
          break;
        case 3:
          if (client) client->RequestBondValues(market);
          break;
      }
    }
    seen.push_back(m);
    return 0;
  }

  // Dispatches what was posted to the window so far (tests without a running event loop).
  void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }

  // The messages of one number, in the order received.
  std::vector<SeenMessage> Of(UINT message) const {
    std::vector<SeenMessage> out;
    for (const SeenMessage& m : seen) {
      if (m.message == message) out.push_back(m);
    }
    return out;
  }
  std::vector<WPARAM> WParams(UINT message) const {
    std::vector<WPARAM> out;
    for (const SeenMessage& m : Of(message)) out.push_back(m.wParam);
    return out;
  }

  std::vector<SeenMessage> seen;
  // Cleared: UM_CLIENT_CALLBACK is only recorded (its head still freed).
  bool continueDownloads = true;
};

// Little-endian body builder for reply and push bodies.
struct Body {
  std::string b;
  template <class T>
  Body& Put(T v) {
    b.append(reinterpret_cast<const char*>(&v), sizeof v);
    return *this;
  }
  Body& U8(int v) { return Put(static_cast<uint8_t>(v)); }
  Body& U16(int v) { return Put(static_cast<uint16_t>(v)); }
  Body& I16(int v) { return Put(static_cast<int16_t>(v)); }
  Body& I32(int32_t v) { return Put(v); }
  Body& U32(uint32_t v) { return Put(v); }
  Body& F32(float v) { return Put(v); }
  Body& F64(double v) { return Put(v); }
  Body& Text(const std::string& s, int width) {
    std::string field = s.substr(0, width);
    field.resize(width, '\0');
    b += field;
    return *this;
  }
  Body& Zeros(int n) {
    b.append(n, '\0');
    return *this;
  }
  Body& Raw(const std::string& bytes) {
    b += bytes;
    return *this;
  }
};

// Bytes copied to the end of a page that an inaccessible page follows: a read past them faults.
class EdgeBuffer {
 public:
  explicit EdgeBuffer(const std::string& bytes) : page_(sysconf(_SC_PAGESIZE)) {
    const size_t pages = bytes.size() / page_ + 2;
    size_ = pages * page_;
    base_ = static_cast<BYTE*>(
        mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + size_ - page_, page_, PROT_NONE);
    data_ = base_ + size_ - page_ - bytes.size();
    std::memcpy(data_, bytes.data(), bytes.size());
  }
  ~EdgeBuffer() { munmap(base_, size_); }
  EdgeBuffer(const EdgeBuffer&) = delete;
  EdgeBuffer& operator=(const EdgeBuffer&) = delete;
  const BYTE* data() const { return data_; }

 private:
  size_t page_, size_;
  BYTE* base_;
  BYTE* data_;
};

// The request clients' blocking time-out for one test; the default comes back at the end. A
// long one leaves a silent server to whatever the test is about (a timer, a cancel, a stop).
class BlockingTimeout {
 public:
  explicit BlockingTimeout(DWORD ms) { korlan::testing::SetBlockingTimeoutMs(ms); }
  ~BlockingTimeout() { korlan::testing::SetBlockingTimeoutMs(0); }
  BlockingTimeout(const BlockingTimeout&) = delete;
  BlockingTimeout& operator=(const BlockingTimeout&) = delete;
};

}  // namespace net_testing
