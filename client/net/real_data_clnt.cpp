#include "client/net/real_data_clnt.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/packed_time.h"
#include "client/market/market_lookup.h"
#include "client/net/connect_steps.h"
#include "client/net/normal_clnt.h"
#include "client/net/quote_batch.h"
#include "client/net/user_rights.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"
#include "platform/win32/time.h"

namespace {

constexpr char kLocalServerIni[] = ".\\server.ini";
constexpr int kDefaultPushPort = 13793;
constexpr int kMaxAddress = 63;
constexpr int kConnectDirectFailed = 1;
constexpr uint8_t kSlowNetMarker = '#';
constexpr uint8_t kPushLoginCommand = 'g';
constexpr uint8_t kSubscribeCommand = 'd';
constexpr DWORD kSlowNetQuietMs = 45 * 60 * 1000;
constexpr long kAsyncEvents = FD_READ | FD_WRITE | FD_CLOSE;

// Shared by every push link of the process: the server keeps to one method, so it is found
// once and tried first from then on.
enum : int { kMethodNone = 0, kMethodLzw = 1, kMethodZlib = 2 };
int g_method = kMethodNone;

TRealDataClnt* g_realDataClnt = nullptr;
int g_receivesPerEvent = kPushReceivesPerEvent;

bool IsValidPushHead(const FRAMEHEAD& h) {
  return h.length <= kMaxFrameBody && (h.marker == kFrameMarker || h.marker == kSlowNetMarker) &&
         h.partIndex < h.partCount;
}

FRAMEHEAD OutgoingHead(uint8_t command, uint16_t length) {
  return FRAMEHEAD{kFrameMarker, command, 1, 0, length, 0, 0, 0};
}

}  // namespace

TRealDataClnt::TRealDataClnt()
    : head{}, bodyPending(0), testMarket(0), recvCount(0), pendingCount(0),
      decoder(new LCompressLite), slowNetTime(0), lastActivity(GetTickCount()), lastRecordTick(lastActivity), slowNetwork(0),
      subscription(nullptr) {
  std::memset(textLogCode, 0, sizeof textLogCode);
  std::memset(testCode, 0, sizeof testCode);
  std::memset(errorText, 0, sizeof errorText);
  ConfigureMgr* config = ConfigureMgr::GetInstance();
  ConfigureMgr::CopyToBuffer(textLogCode, 21, config->GetString(4, "Log", "Code", ""));
  ConfigureMgr::CopyToBuffer(testCode, 21, config->GetString(4, "Log", "TestCode", "GOTZ"));
  testMarket = static_cast<short>(config->GetInt(4, "Log", "TestMarket", 7000));
}

TRealDataClnt::~TRealDataClnt() {
  OnClose(0);
  delete subscription;
  delete decoder;
}

int TRealDataClnt::ConnectAndLogin(const char* userName16) {
  if (!Create() || !SetTimeouts(BlockingTimeoutMs())) {
    Close();
    return 0;
  }
  char address[kMaxAddress + 1] = {};
  GetPrivateProfileStringA("Server", "dsAddr", "", address, sizeof address, kLocalServerIni);
  const int port =
      static_cast<int>(GetPrivateProfileIntA("Server", "Port2", kDefaultPushPort, kLocalServerIni));
  if (Connect(address, port) != kConnectOk) {
    Close();
    return 0;
  }

  BYTE frame[kFrameHeadSize + kPushLoginBodySize] = {};
  const FRAMEHEAD h = OutgoingHead(kPushLoginCommand, kPushLoginBodySize);
  std::memcpy(frame, &h, kFrameHeadSize);
  BYTE* body = frame + kFrameHeadSize;
  body[0] = 1;
  std::memcpy(body + 2, &CurrentUserRights.sessionId, 4);
  // A shorter name is not read past its end.
  if (userName16) std::memcpy(body + 6, userName16, strnlen(userName16, 16));
  if (Send(frame, sizeof frame, 0) < static_cast<int>(sizeof frame)) {
    if (GetLastError() == WSAETIMEDOUT) {
      FormatNoAnswerText(errorText, sizeof errorText, address, port);
    }
    Close();
    return 0;
  }
  // The blocking phase ends here; its time-outs must not outlive it.
  if (!SetTimeouts(0) || !AsyncSelect(kAsyncEvents)) {
    Close();
    return 0;
  }
  QuoteClientTrace("已连接 (ConnectAndLogin)");
  lastActivity = GetTickCount();
  lastRecordTick = lastActivity;
  return 1;
}

int TRealDataClnt::Connect(const char* host, int port) {
  const ConnectScratch scratch{recvBuffer, kRecvBufferSize, &recvCount, errorText,
                               static_cast<int>(sizeof errorText)};
  return ConnectBySettings(*this, scratch, host, port, nullptr, kConnectDirectFailed);
}

int TRealDataClnt::ConnectThroughProxy(const char* host, int port, int proxyKind) {
  const ConnectScratch scratch{recvBuffer, kRecvBufferSize, &recvCount, errorText,
                               static_cast<int>(sizeof errorText)};
  return ConnectThroughProxyBySettings(*this, scratch, host, port, proxyKind);
}

// Sends everything queued and drops what the socket took: false on a failure other than
// would-block (the caller closes).
bool TRealDataClnt::FlushPending() {
  const int n = Send(sendBuffer, pendingCount, 0);
  lastActivity = GetTickCount();
  if (n >= 0) {
    pendingCount -= n;
    std::memmove(sendBuffer, sendBuffer + n, pendingCount);
    return true;
  }
  return GetLastError() == WSAEWOULDBLOCK;
}

int TRealDataClnt::SendHeartbeat() {
  if (pendingCount + kFrameHeadSize > kSendBufferSize) {
    OnClose(0);
    return 0;
  }
  const FRAMEHEAD beat = OutgoingHead(kHeartbeatCommand, 0);
  std::memcpy(sendBuffer + pendingCount, &beat, kFrameHeadSize);
  pendingCount += kFrameHeadSize;
  if (!FlushPending()) {
    OnClose(0);
    return 0;
  }
  AsyncSelect(kAsyncEvents);
  return 1;
}

int TRealDataClnt::Subscribe(EArray<STKMS>* list, int newCount) {
  if (pendingCount + kFrameHeadSize + kPushSubscriptionBodySize > kSendBufferSize) {
    OnClose(0);
    return -1;
  }
  BYTE body[kPushSubscriptionBodySize] = {};
  int count = list ? list->GetCount() : 0;
  if (count > kPushSubscriptionMax) count = kPushSubscriptionMax;
  for (int i = 0; i < count; ++i) {
    const STKMS& key = list->GetData()[i];
    const uint16_t id = static_cast<uint16_t>(GetMarketId(key.market));
    std::memcpy(body + 4 * i, &id, 2);
    std::memcpy(body + 4 * i + 2, &key.code, 2);
  }
  const uint16_t used = static_cast<uint16_t>(count);
  const uint16_t fresh = static_cast<uint16_t>(newCount);
  std::memcpy(body + 1024, &used, 2);
  std::memcpy(body + 1026, &fresh, 2);
  if (list != subscription) delete subscription;
  subscription = list;

  const FRAMEHEAD h = OutgoingHead(kSubscribeCommand, kPushSubscriptionBodySize);
  std::memcpy(sendBuffer + pendingCount, &h, kFrameHeadSize);
  std::memcpy(sendBuffer + pendingCount + kFrameHeadSize, body, sizeof body);
  pendingCount += kFrameHeadSize + kPushSubscriptionBodySize;
  if (!FlushPending()) {
    OnClose(0);
    return -1;
  }
  AsyncSelect(kAsyncEvents);
  return 0;
}

void TRealDataClnt::OnSend(int) {
  if (pendingCount <= 0) return;
  if (!FlushPending()) {
    OnClose(0);
    return;
  }
  AsyncSelect(kAsyncEvents);
}

void TRealDataClnt::OnReceive(int) {
  // One event takes a bounded share of what the socket holds: the rest waits for the next
  // event, which comes after the input and timers queued meanwhile. A flood is still drained
  // as fast as it fills, as the share is far above what one quote costs to paint.
  QuoteBatch::Scope batch;
  for (int fills = 0; recvCount < kRecvBufferSize; ++fills) {
    if (fills == g_receivesPerEvent) return;
    const int room = kRecvBufferSize - recvCount;
    const int n = Receive(recvBuffer + recvCount, room, 0);
    lastActivity = GetTickCount();
    if (n == 0) {
      OnClose(0);
      return;
    }
    if (n < 0) {
      if (GetLastError() == WSAEWOULDBLOCK) {
        AsyncSelect(kAsyncEvents);
      } else {
        OnClose(0);
      }
      return;
    }
    recvCount += n;
    if (!MakeFrame()) {
      OnClose(0);
      return;
    }
    // A short read took all the socket held: the receive after it could only fail with
    // WSAEWOULDBLOCK, and the re-arming after that failure costs four more system calls and a
    // write event, all per quote at a slow push. The receive has re-enabled the read event
    // already (the Windows rule), so bytes that come meanwhile raise the next one.
    if (n < room) return;
  }
  // A full buffer without a complete frame can never be cut.
  OnClose(0);
}

bool TRealDataClnt::MakeFrame() {
  if (bodyPending) {
    if (recvCount < head.length) return true;
    const int used = MakeData(recvBuffer, recvCount);
    if (used < 0) return false;
    recvCount -= used;
    std::memmove(recvBuffer, recvBuffer + used, recvCount);
    return true;
  }
  if (recvCount < kFrameHeadSize) return true;
  std::memcpy(&head, recvBuffer, kFrameHeadSize);
  if (!IsValidPushHead(head)) {
    QuoteClientTrace("收到错误的包头 (MakeFrame)");
    return false;
  }
  ApplySlowNetRule(false);
  const int rest = recvCount - kFrameHeadSize;
  if (rest < head.length) {
    std::memmove(recvBuffer, recvBuffer + kFrameHeadSize, rest);
    recvCount = rest;
    bodyPending = 1;
    return true;
  }
  const int used = MakeData(recvBuffer + kFrameHeadSize, rest);
  if (used < 0) return false;
  recvCount = rest - used;
  std::memmove(recvBuffer, recvBuffer + kFrameHeadSize + used, recvCount);
  return true;
}

int TRealDataClnt::MakeData(const BYTE* body, int count) {
  int used = 0;
  for (;;) {
    const BYTE* data = body + used;
    int length = head.length;
    if (head.flags & kFrameCompressed) {
      length = Expand(data, length);
      if (length < 0) return -1;
      data = decodeBuffer;
    }
    if (DispatchRecords(data, length) < 0) return -1;
    // A handler that closed the link took the buffer with it.
    if (handle == INVALID_SOCKET) return -1;
    used += head.length;
    if (count - used < kFrameHeadSize) {
      bodyPending = 0;
      return used;
    }
    std::memcpy(&head, body + used, kFrameHeadSize);
    if (!IsValidPushHead(head)) {
      QuoteClientTrace("收到错误的包头 (MakeData)");
      return -1;
    }
    ApplySlowNetRule(true);
    used += kFrameHeadSize;
    if (count - used < head.length) {
      bodyPending = 1;
      return used;
    }
  }
}

// Decompresses one body into the decompression buffer, the method that worked last first: its
// length, or -1 when neither method can expand it.
int TRealDataClnt::Expand(const BYTE* data, int length) {
  auto lzw = [&]() -> int {
    int out = 0;
    if (!decoder || decoder->Decompress(data, length, decodeBuffer, kDecodeBufferSize, &out) != 0) {
      return -1;
    }
    return out;
  };
  auto zlib = [&]() -> int {
    uLongf out = kDecodeBufferSize;
    if (uncompress(decodeBuffer, &out, data, static_cast<uLong>(length)) != Z_OK) return -1;
    return static_cast<int>(out);
  };
  const int remembered = g_method;
  const bool zlibFirst = remembered == kMethodZlib;
  int n = zlibFirst ? zlib() : lzw();
  if (n >= 0) {
    g_method = zlibFirst ? kMethodZlib : kMethodLzw;
    return n;
  }
  n = zlibFirst ? lzw() : zlib();
  if (n >= 0) {
    g_method = zlibFirst ? kMethodLzw : kMethodZlib;
    return n;
  }
  QuoteClientTrace(remembered == kMethodNone  ? "解压失败1 (MakeData)"
                   : remembered == kMethodLzw ? "解压失败2 (MakeData)"
                                              : "解压失败3 (MakeData)");
  return -1;
}

// '#' heads tell of a slow network: the request client asks for the server's notice, at most
// every 45 minutes and not while the user silenced it for today.
void TRealDataClnt::ApplySlowNetRule(bool inMakeData) {
  if (head.marker != kSlowNetMarker) {
    slowNetwork = 0;
    return;
  }
  QuoteClientTrace(inMakeData ? "收到网速慢通知 (MakeData)" : "收到网速慢通知 (MakeFrame)");
  slowNetwork = 1;
  DWORD t = GetTickCount();
  if (t == 0) t = 1;
  if (slowNetTime != 0 && !TickElapsed(slowNetTime, t, kSlowNetQuietMs)) return;
  slowNetTime = t;
  SYSTEMTIME today;
  GetLocalTime(&today);
  const int date = today.wYear * 10000 + today.wMonth * 100 + today.wDay;
  if (ConfigureMgr::GetInstance()->GetInt(4, "Parameter", "Networkblocked", 0) >= date) return;
  QuoteClientTrace(inMakeData ? "申请网速慢通知 (MakeData)" : "申请网速慢通知 (MakeFrame)");
  if (TNormalClnt* client = GetNormalClnt()) client->RequestSlowNetNotice();
}

void TRealDataClnt::OnClose(int) {
  if (handle == INVALID_SOCKET) return;
  QuoteClientTrace("网络断开 (OnClose)");
  Close();
  bodyPending = 0;
  recvCount = 0;
  pendingCount = 0;
  if (mainWindow_) PostMessageA(mainWindow_, UM_LINK_CLOSED, 0, 1);
}

TRealDataClnt* GetRealDataClnt() { return g_realDataClnt; }
void SetRealDataClnt(TRealDataClnt* client) { g_realDataClnt = client; }

namespace korlan::testing {
int PushDecompressionMethod() { return g_method; }
void SetPushDecompressionMethod(int method) { g_method = method; }
void SetPushReceivesPerEvent(int calls) {
  g_receivesPerEvent = calls > 0 ? calls : kPushReceivesPerEvent;
}
}  // namespace korlan::testing
