/*
 * Links the program to one peer process by UDP datagrams on the loopback address. Start binds the
 * socket and starts a worker thread; Run receives, and Dispatch acts on each datagram by its
 * four-character tag. A peer registers with LOG| and stays until it sends ERR| or has been silent
 * too long; a peer port of 0 means there is none. Received contracts, subscriptions, positions and
 * orders are kept under lock_, the main window is told by a posted message, and the Get methods
 * copy the data out. The Send methods do nothing without a peer.
 */
#include "client/trade/link_port.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "client/foundation/configure_mgr.h"
#include "client/market/market_data.h"
#include "platform/win32/log.h"
#include "platform/win32/messages.h"
#include "platform/win32/time.h"

namespace {

constexpr unsigned kUserSettingIni = 7;
// After 3 seconds of silence each turn of the worker sends a check, about two a second at the
// receive time-out of 500 ms; after 15 seconds the peer is dropped.
constexpr DWORD kCheckAfterMs = 3000;
constexpr DWORD kDropAfterMs = 15000;

// The data must have at least four bytes; Run passes on nothing shorter.
bool Tag(const char* data, const char* tag) { return std::memcmp(data, tag, 4) == 0; }

// 64 stays 64 and 65 becomes 128.
int RoundUp64(int n) { return (n + 63) / 64 * 64; }

// Copied byte by byte because some offsets, such as 38 and 42, are not aligned for the type.
int32_t Field32(const REALDATA* q, size_t offset) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const char*>(q) + offset, sizeof v);
  return v;
}

double Field64(const REALDATA* q, size_t offset) {
  double v;
  std::memcpy(&v, reinterpret_cast<const char*>(q) + offset, sizeof v);
  return v;
}

bool CodeMatches(const char* recordCode, const char* code, const char* altCode) {
  if (strncasecmp(recordCode, code, 32) == 0) return true;
  // A null or empty second code matches nothing; without this check an empty one would match
  // records that have no code.
  return altCode && altCode[0] && strncasecmp(recordCode, altCode, 32) == 0;
}

}  // namespace

LinkPort& GetLinkPort() {
  static LinkPort port;
  return port;
}

bool LinkPort::Start(HWND mainWindow) {
  // Ends an earlier run first, so that its worker is joined before the members are set again. Stop
  // also clears the process id, which is why it is set only afterwards.
  Stop();
  window_ = mainWindow;
  ownProcessId_ = static_cast<uint32_t>(getpid());
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s == INVALID_SOCKET) return false;
  int size = 65536;
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof size);
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
  // The worker ends within one time-out of the stop request.
  DWORD timeout = 500;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  int port = ConfigureMgr::GetInstance()->GetInt(kUserSettingIni, "Parameter", "Linkport", 13159);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<USHORT>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    kwin::Log("link port: cannot bind 127.0.0.1:%d (error %d); running without it", port, WSAGetLastError());
    closesocket(s);
    return false;
  }
  // Reads back the port really bound: with a setting of 0 the system chooses one.
  int length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  localPort_ = ntohs(address.sin_port);
  // The worker reads both stop_ and socket_, so they must be set before the thread starts.
  stop_ = false;
  socket_ = s;
  worker_ = std::thread([this] { Run(); });
  return true;
}

void LinkPort::Stop() {
  // The goodbye goes out while the socket is open and the peer's port is still known; both are
  // gone further down.
  if (socket_.load() != INVALID_SOCKET && peerPort_.load() != 0) SendToPeer("ERR|", nullptr, 0);
  stop_ = true;
  // Closing a socket does not wake a receive on Linux, and its number could be reused at once:
  // the worker leaves by its receive time-out, and the socket is closed only after the join.
  if (worker_.joinable()) worker_.join();
  SOCKET s = socket_.exchange(INVALID_SOCKET);
  if (s != INVALID_SOCKET) closesocket(s);
  // The worker has ended, but a getter may still be running on another thread. Freeing the arrays
  // and zeroing the counts under one lock means that it finds either the old data or none.
  std::lock_guard<std::mutex> guard(lock_);
  std::free(positions_);
  std::free(orders_);
  std::free(subscriptions_);
  positions_ = nullptr;
  orders_ = nullptr;
  subscriptions_ = nullptr;
  positionCount_ = positionCapacity_ = orderCount_ = orderCapacity_ = subscriptionCount_ = 0;
  peerId_ = 0;
  peerPort_ = 0;
  lastHeard_ = 0;
  ownProcessId_ = 0;
  localPort_ = 0;
}

// The first value tells the window what changed: 0 for positions, orders or a lost peer, 1 for a
// contract, 2 for the subscriptions.
void LinkPort::Post(WPARAM w, LPARAM l) {
  if (window_) PostMessageA(window_, UM_TRADE_UPDATE, w, l);
}

void LinkPort::SendTo(uint16_t port, const char* tag, const void* body, int bodyLength) {
  SOCKET s = socket_.load();
  // Once a stop is requested only ERR| still goes out, so the goodbye is the last word the peer
  // gets.
  if (s == INVALID_SOCKET || port == 0 || (stop_.load() && std::strcmp(tag, "ERR|") != 0)) return;
  // Four bytes of tag leave room for a body of at most 508 bytes, which callers must keep to.
  char datagram[512];
  std::memcpy(datagram, tag, 4);
  if (bodyLength > 0) std::memcpy(datagram + 4, body, static_cast<size_t>(bodyLength));
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(s, datagram, 4 + bodyLength, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void LinkPort::SendToPeer(const char* tag, const void* body, int bodyLength) {
  SendTo(peerPort_.load(), tag, body, bodyLength);
}

void LinkPort::DropPeer() {
  // Without a peer nothing happens, so losing one is posted to the window once. Only the position
  // and order marks are emptied; the last contract and the subscriptions stay.
  if (peerPort_.load() == 0) return;
  peerId_ = 0;
  peerPort_ = 0;
  lastHeard_ = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    positionCount_ = 0;
    orderCount_ = 0;
  }
  Post(0, 0);
}

void LinkPort::Run() {
  char buffer[4096];
  while (!stop_.load()) {
    sockaddr_in from = {};
    int fromLength = sizeof from;
    int n = recvfrom(socket_.load(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // The stop may have been requested during the wait, so it is checked again before the datagram
    // is acted on.
    if (n >= 4 && !stop_.load())
      Dispatch(buffer, n, ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
    else if (n < 4)
      sched_yield();
    // Runs after every receive, timed out or not. Datagrams from other ports do not renew
    // lastHeard_, so they cannot keep a silent peer registered.
    if (peerPort_.load() != 0) {
      DWORD silent = GetTickCount() - lastHeard_;  // unsigned: wrap-safe
      if (silent >= kDropAfterMs) {
        DropPeer();
      } else if (silent >= kCheckAfterMs) {
        SendToPeer("CHK|", &ownProcessId_, 4);
      }
    }
  }
}

void LinkPort::Dispatch(const char* data, int length, uint32_t fromAddress, uint16_t fromPort) {
  if (fromAddress != INADDR_LOOPBACK) return;
  if (Tag(data, "LOG|")) {
    if (length < 8) return;
    uint32_t id;
    std::memcpy(&id, data + 4, 4);
    if (peerPort_.load() == 0) {
      peerId_ = id;
      lastHeard_ = GetTickCount();
      // The port is stored last because a port other than 0 is what tells the other threads that
      // there is a peer.
      peerPort_ = fromPort;
      SendTo(fromPort, "ACP|", &ownProcessId_, 4);
    } else if (fromPort == peerPort_.load() && id == peerId_) {
      // A registered peer may log in again and is answered again, which helps if the first answer
      // was lost, as datagrams can be.
      lastHeard_ = GetTickCount();
      SendTo(fromPort, "ACP|", &ownProcessId_, 4);
    } else {
      // While one peer is registered a second is refused, and the first is not disturbed.
      SendTo(fromPort, "ERR|", nullptr, 0);
    }
    return;
  }
  // Everything else only from the registered peer: another local program cannot feed the
  // charts' trade marks or the quote subscription.
  if (peerPort_.load() == 0 || fromPort != peerPort_.load()) return;
  const char* body = data + 4;
  if (Tag(data, "ASR|")) {
    lastHeard_ = GetTickCount();
  } else if (Tag(data, "POS|") || Tag(data, "ODR|")) {
    const bool isOrders = Tag(data, "ODR|");
    const int recordSize = isOrders ? sizeof(ChartOrderMark) : sizeof(ChartPositionMark);
    // A whole record is needed even for the empty list, where only the page count matters.
    if (length < 4 + recordSize) return;
    lastHeard_ = GetTickCount();
    uint16_t pageCount, pageIndex;
    // Each page is one record, and its first four bytes hold the page count and the page index;
    // they are stored with the record.
    std::memcpy(&pageCount, body, 2);
    std::memcpy(&pageIndex, body + 2, 2);
    bool complete = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      char** buffer = isOrders ? reinterpret_cast<char**>(&orders_) : reinterpret_cast<char**>(&positions_);
      int& count = isOrders ? orderCount_ : positionCount_;
      int& capacity = isOrders ? orderCapacity_ : positionCapacity_;
      // A page count of 0 means an empty list, complete at once; the array is kept for later use.
      if (pageCount == 0) {
        count = 0;
        complete = true;
      } else {
        if (pageIndex == 0) {
          // A first page starts a new list. The count stays 0 until the last page is in, so
          // readers never get a half-filled list.
          count = 0;
          if (pageCount > capacity) {
            std::free(*buffer);
            capacity = RoundUp64(pageCount);
            *buffer = static_cast<char*>(std::calloc(static_cast<size_t>(capacity), static_cast<size_t>(recordSize)));
            // With capacity 0 the remaining pages are ignored, and the next first page tries to
            // allocate again.
            if (*buffer == nullptr) capacity = 0;
          }
          // Cleared so that a page lost on the way leaves an empty record, not one from the
          // previous list.
          if (*buffer) std::memset(*buffer, 0, static_cast<size_t>(pageCount) * recordSize);
        }
        // Count and index come from the datagram, so the index is checked against both the count
        // and the real capacity before anything is written.
        if (*buffer && pageIndex < pageCount && pageIndex < capacity) {
          std::memcpy(*buffer + static_cast<size_t>(pageIndex) * recordSize, body, static_cast<size_t>(recordSize));
          if (pageIndex == pageCount - 1) {
            // Sorted before the count is set and still under the lock, so readers see orders by
            // ascending number; equal numbers keep their page order.
            if (isOrders)
              std::stable_sort(orders_, orders_ + pageCount, [](const ChartOrderMark& a, const ChartOrderMark& b) {
                return a.orderNo < b.orderNo;
              });
            count = pageCount;
            complete = true;
          }
        }
      }
    }
    // Posted only after the lock is released, and for a paged list only once its last page is in.
    if (complete) Post(0, 0);
  } else if (Tag(data, "SSB|")) {
    lastHeard_ = GetTickCount();
    // Whole records only, and no more than the 64 that the array holds. A datagram without records
    // empties the subscriptions and is still posted.
    int n = std::min((length - 4) / static_cast<int>(sizeof(LinkSubscriptionRecord)), 64);
    bool allocated = true;
    {
      std::lock_guard<std::mutex> guard(lock_);
      subscriptionCount_ = 0;
      if (n > 0) {
        if (!subscriptions_)
          subscriptions_ = static_cast<LinkSubscriptionRecord*>(std::calloc(64, sizeof(LinkSubscriptionRecord)));
        if (subscriptions_) {
          std::memset(subscriptions_, 0, 64 * sizeof(LinkSubscriptionRecord));
          std::memcpy(subscriptions_, body, static_cast<size_t>(n) * sizeof(LinkSubscriptionRecord));
          subscriptionCount_ = n;
        } else {
          allocated = false;
        }
      }
    }
    if (allocated) Post(2, 0);
  } else if (Tag(data, "ERR|")) {
    DropPeer();
  } else if (Tag(data, "COD|")) {
    if (length < 4 + static_cast<int>(sizeof(LinkContractRecord))) return;
    lastHeard_ = GetTickCount();
    {
      std::lock_guard<std::mutex> guard(lock_);
      std::memcpy(&contract_, body, sizeof contract_);
    }
    // The message carries the address of the member, which a later COD| may overwrite before the
    // window reads it; GetLastContract gives a copy taken under the lock.
    Post(1, reinterpret_cast<LPARAM>(&contract_));
  }
}

void LinkPort::SendQuote(const STKPTR& stk, const REALDATA* q) {
  if (peerPort_.load() == 0 || q == nullptr || stk.market >= MarketCount) return;
  const TMarketData* market = MarketTable[stk.market];
  if (!market || !market->ExchangeCodes || stk.code >= market->InstrumentCount) return;
  const STKINFOEX& shortName = market->ExchangeCodes[stk.code];
  // A contract without an exchange code cannot be named to the peer, so its quote is not sent.
  if (shortName.exchangeCode[0] == 0) return;
  LinkQuoteRecord r = {};
  r.one = 1;
  r.three = 3;
  std::memcpy(r.code, shortName.exchangeCode, strnlen(shortName.exchangeCode, sizeof shortName.exchangeCode));
  r.prevClose = Field32(q, 0);
  r.prevSettle = Field32(q, 4);
  r.open = Field32(q, 12);
  r.high = Field32(q, 38);
  r.low = Field32(q, 42);
  r.last = Field32(q, 46);
  r.upperLimit = Field32(q, 24);
  r.lowerLimit = Field32(q, 28);
  r.averagePrice = r.averagePrice2 = Field32(q, 242);
  // The 0.1 makes up for values just below a whole number before the fraction is cut off: 41.99999
  // gives 42, not 41.
  r.volume = static_cast<int32_t>(Field64(q, 50) + 0.1);
  r.openInterest = Field32(q, 58);
  r.prevOpenInterest = Field32(q, 8);
  r.amount = static_cast<double>(static_cast<int64_t>(Field64(q, 62) + 0.1));
  // Each level takes eight bytes, bids from offset 82 and asks from 162. For k = 2 the bid is read
  // at 98 and 102, the ask at 178 and 182.
  for (int k = 0; k < 5; ++k) {
    r.bid[k] = {Field32(q, 82 + 8 * k), Field32(q, 86 + 8 * k)};
    r.ask[k] = {Field32(q, 162 + 8 * k), Field32(q, 166 + 8 * k)};
  }
  r.marker = -4096;
  SendToPeer("QTE|", &r, sizeof r);
}

void LinkPort::SendContract(const char* code, const char* altCode, uint8_t flag, uint8_t second,
                            uint32_t priceLow, uint32_t priceHigh) {
  if (peerPort_.load() == 0) return;
  LinkContractRecord r = {};
  // One byte less than the field is copied into a zeroed record, so a code that is too long is cut
  // but still ends in a zero. A null code leaves its field empty.
  if (code) std::strncpy(r.code, code, sizeof r.code - 1);
  if (altCode) std::strncpy(r.altCode, altCode, sizeof r.altCode - 1);
  r.flag = flag;
  r.second = second;
  // The halves are joined into one 64-bit pattern and copied as bits; converting the integer
  // instead would change the value.
  uint64_t bits = uint64_t{priceHigh} << 32 | priceLow;
  std::memcpy(&r.price, &bits, sizeof bits);
  SendToPeer("COD|", &r, sizeof r);
}

void LinkPort::GetLastContract(LinkContractRecord* out) {
  std::lock_guard<std::mutex> guard(lock_);
  *out = contract_;
}

void LinkPort::GetSubscriptions(LinkSubscriptionRecord* dest, int* count) {
  std::lock_guard<std::mutex> guard(lock_);
  *count = subscriptions_ ? subscriptionCount_ : 0;
  // The destination must have room for 64 records, the most that can be stored.
  if (*count > 0) std::memcpy(dest, subscriptions_, static_cast<size_t>(*count) * sizeof *dest);
}

// Matches are copied up to each array's capacity. No count is returned and entries after the last
// match are left as they were, so the caller should clear both arrays first.
void LinkPort::GetPositionsAndOrders(const char* code, const char* altCode, ChartPositionMark* positions,
                                     int positionCapacity, ChartOrderMark* orders, int orderCapacity) {
  std::lock_guard<std::mutex> guard(lock_);
  int k = 0;
  for (int i = 0; i < positionCount_ && k < positionCapacity; ++i)
    if (CodeMatches(positions_[i].code, code, altCode)) positions[k++] = positions_[i];
  k = 0;
  for (int i = 0; i < orderCount_ && k < orderCapacity; ++i)
    if (CodeMatches(orders_[i].code, code, altCode)) orders[k++] = orders_[i];
}

// These functions pass their calls on to the one LinkPort, which is created at first use.
bool LinkPortStart(HWND mainWindow) { return GetLinkPort().Start(mainWindow); }
void LinkPortStop() { GetLinkPort().Stop(); }
void LinkPortSendQuote(const STKPTR& stk, const REALDATA* quote) { GetLinkPort().SendQuote(stk, quote); }
void LinkPortSendContract(const char* code, const char* altCode, uint8_t flag, uint8_t second,
                          uint32_t priceLow, uint32_t priceHigh) {
  GetLinkPort().SendContract(code, altCode, flag, second, priceLow, priceHigh);
}
void LinkPortGetSubscriptions(LinkSubscriptionRecord* dest, int* count) {
  GetLinkPort().GetSubscriptions(dest, count);
}
void LinkPortGetPositionsAndOrders(const char* code, const char* altCode, ChartPositionMark* positions,
                                   int positionCapacity, ChartOrderMark* orders, int orderCapacity) {
  GetLinkPort().GetPositionsAndOrders(code, altCode, positions, positionCapacity, orders, orderCapacity);
}
