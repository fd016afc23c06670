// The local link port to a companion trading program over UDP on 127.0.0.1: the companion
// registers, receives the quotes and the contract the user points at, and sends its positions,
// working orders, wanted instruments and contracts to show. One worker thread receives into
// caches guarded by the port's lock; the GUI thread sends and copies from the caches.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "client/foundation/system_messages.h"
#include "client/formula/chart_marks.h"
#include "client/market/market_types.h"
#include "platform/win32/types.h"
#include "platform/win32/winsock.h"

#pragma pack(push, 1)
struct LinkSubscriptionRecord {
  char unused0[12];
  char code[32];
};
struct LinkContractRecord {
  char unused0[12];
  char code[32];
  char altCode[8];
  uint8_t flag;
  uint8_t second;
  double price;
};
struct LinkQuoteRecord {
  uint8_t one;    // 1
  uint8_t three;  // 3
  uint16_t zero;
  char code[36];
  int32_t prevClose, prevSettle, open, high, low, last, upperLimit, lowerLimit;
  int32_t averagePrice, averagePrice2;
  int32_t volume;
  int32_t openInterest;
  int32_t prevOpenInterest;
  double amount;
  PRICEVOL bid[5];
  PRICEVOL ask[5];
  int32_t marker;  // -4096
};
#pragma pack(pop)
static_assert(sizeof(LinkSubscriptionRecord) == 44);
static_assert(sizeof(LinkContractRecord) == 62);
static_assert(sizeof(LinkQuoteRecord) == 184);
static_assert(offsetof(LinkQuoteRecord, prevClose) == 40 && offsetof(LinkQuoteRecord, volume) == 80);
static_assert(offsetof(LinkQuoteRecord, amount) == 92 && offsetof(LinkQuoteRecord, bid) == 100);
static_assert(offsetof(LinkQuoteRecord, ask) == 140 && offsetof(LinkQuoteRecord, marker) == 180);

class LinkPort {
 public:
  LinkPort() = default;
  ~LinkPort() { Stop(); }
  LinkPort(const LinkPort&) = delete;
  LinkPort& operator=(const LinkPort&) = delete;

  // Stop, then binds 127.0.0.1 on [Parameter] Linkport of usersetting.ini (13159) and starts
  // the worker, which posts to mainWindow. False when the socket cannot be made or bound.
  bool Start(HWND mainWindow);
  // Tells a registered peer "ERR|", ends and joins the worker, closes the socket, frees the
  // caches and forgets the peer.
  void Stop();
  bool IsRunning() const { return socket_.load() != INVALID_SOCKET; }

  // "QTE|" to the peer for an instrument whose short-name record holds a code.
  void SendQuote(const STKPTR& stk, const REALDATA* quote);
  // "COD|" to the peer.
  void SendContract(const char* code, const char* altCode, uint8_t flag, uint8_t second,
                    uint32_t priceLow, uint32_t priceHigh);
  // A copy of the last contract the peer sent (the worker may replace the kept one at any time:
  // the GUI thread reads it only through this copy).
  void GetLastContract(LinkContractRecord* out);
  // Copies of the caches, under the lock.
  void GetSubscriptions(LinkSubscriptionRecord* dest, int* count);
  void GetPositionsAndOrders(const char* code, const char* altCode, ChartPositionMark* positions,
                             int positionCapacity, ChartOrderMark* orders, int orderCapacity);

  // The registered peer's port, 0 when none.
  uint16_t PeerPort() const { return peerPort_.load(); }
  // The port bound, 0 when not running.
  uint16_t LocalPort() const { return localPort_; }

 private:
  void Run();
  void Dispatch(const char* data, int length, uint32_t fromAddress, uint16_t fromPort);
  void SendToPeer(const char* tag, const void* body, int bodyLength);
  void SendTo(uint16_t port, const char* tag, const void* body, int bodyLength);
  void DropPeer();
  void Post(WPARAM w, LPARAM l);

  std::atomic<SOCKET> socket_{INVALID_SOCKET};
  std::atomic<bool> stop_{false};
  std::thread worker_;
  HWND window_ = nullptr;
  uint16_t localPort_ = 0;
  uint32_t ownProcessId_ = 0;

  // The peer: written by the worker, its port read by the senders.
  uint32_t peerId_ = 0;
  std::atomic<uint16_t> peerPort_{0};
  DWORD lastHeard_ = 0;

  std::mutex lock_;  // the caches and their counts
  ChartPositionMark* positions_ = nullptr;
  int positionCount_ = 0, positionCapacity_ = 0;
  ChartOrderMark* orders_ = nullptr;
  int orderCount_ = 0, orderCapacity_ = 0;
  LinkSubscriptionRecord* subscriptions_ = nullptr;
  int subscriptionCount_ = 0;
  LinkContractRecord contract_ = {};
};

LinkPort& GetLinkPort();

// The forms the rest of the terminal calls.
bool LinkPortStart(HWND mainWindow);
void LinkPortStop();
void LinkPortSendQuote(const STKPTR& stk, const REALDATA* quote);
void LinkPortSendContract(const char* code, const char* altCode, uint8_t flag, uint8_t second,
                          uint32_t priceLow, uint32_t priceHigh);
void LinkPortGetSubscriptions(LinkSubscriptionRecord* dest, int* count);
void LinkPortGetPositionsAndOrders(const char* code, const char* altCode,
                                   ChartPositionMark* positions, int positionCapacity,
                                   ChartOrderMark* orders, int orderCapacity);
