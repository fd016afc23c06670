// TRealDataClnt: the real-time push link of the quote server. It logs in with the request
// link's session, sends the subscription and keep-alive frames, assembles and decompresses the
// pushed frames and hands their record lists to the push record handlers. GUI thread once
// handed over by the login thread.
#pragma once

#include <cstdint>

#include "client/foundation/earray.h"
#include "client/foundation/system_messages.h"
#include "client/market/market_types.h"
#include "client/net/esock.h"
#include "client/net/lzw.h"
#include "client/net/quote_frame.h"
#include "platform/win32/types.h"

constexpr int kPushRecvBufferSize = 8203;  // at most 8202 are ever filled
constexpr int kPushSubscriptionMax = 256;
constexpr int kPushLoginBodySize = 86;
constexpr int kPushSubscriptionBodySize = 1030;
constexpr int kPushNoticeSize = 148;
// Receive calls of one read event (each up to a buffer's worth); the rest waits for the next.
constexpr int kPushReceivesPerEvent = 32;

class TRealDataClnt : public ESock {
 public:
  // ---- The link (real_data_clnt.cpp) --------------------------------------------------------
  TRealDataClnt();
  ~TRealDataClnt() override;

  // Blocking: connect to .\server.ini [Server] dsAddr:Port2, send the login frame with the
  // session id and the 16-byte user name, switch to asynchronous events. 1 on success, else 0
  // (link closed, errorText set by the connect step).
  int ConnectAndLogin(const char* userName16);
  // 0, 1 for a failed direct connect, or the proxy and relay codes.
  int Connect(const char* host, int port);
  int ConnectThroughProxy(const char* host, int port, int proxyKind);
  // 1, or 0 when the link was closed (send buffer overflow or send error).
  int SendHeartbeat();
  // Takes over list (at most 256 keys) and sends the subscription: 0, or -1 when the link was
  // closed (the list is then not taken over).
  int Subscribe(EArray<STKMS>* list, int newCount);

  void OnReceive(int error) override;
  void OnSend(int error) override;
  void OnOutOfBandData(int error) override {}
  void OnAccept(int error) override {}
  void OnConnect(int error) override {}
  void OnClose(int error) override;

  // Frame assembly over the receive buffer; false on a protocol error (the caller closes).
  bool MakeFrame();
  // Consumes complete frames from body (count bytes): the bytes used, or -1.
  int MakeData(const BYTE* body, int count);

  // The window that receives UM_LINK_CLOSED and UM_DATA_NOTIFY; none by default.
  void SetMainWindow(HWND window) { mainWindow_ = window; }
  HWND MainWindow() const { return mainWindow_; }

  // ---- Push records (push_records.cpp) -------------------------------------------------------
  // By the held head's command: '4' a notice (for this session: UM_LINK_CLOSED (2, block) and
  // -1), 8 and 'd' the record list (walked within length, a record whose head length is below
  // its type's size or beyond the bytes left is skipped), others ignored. The length, or -1.
  int DispatchRecords(const BYTE* body, int length);
  // Each handler gets a body of at least its type's fixed size and returns the bytes it
  // consumed, or -2 when the market or instrument is not in the tables.
  int OnPushQuote(int type, const BYTE* body);
  int OnPushQuoteEx(int type, const BYTE* body);
  int OnPushIndex(const BYTE* body);
  int OnPushStatic(const BYTE* body);
  int OnPushOptionFields(const BYTE* body, int length);
  int OnPushMessageNotice(const BYTE* body);
  int OnPushMarketTime(const BYTE* body);
  int OnPushMarketState(const BYTE* body);
  int OnPushServerCommand(const BYTE* body);

  // ---- Members, in order -----------------------------------------------------------------------
  FRAMEHEAD head;                        // the frame being assembled
  DWORD bodyPending;                     // a head was accepted and its body is incomplete
  char textLogCode[22];                  // [Log] Code: instrument of the text latency log
  short testMarket;                      // [Log] TestMarket: market id of the latency instrument
  char testCode[21];                     // [Log] TestCode
  BYTE recvBuffer[kPushRecvBufferSize];
  int recvCount;
  BYTE sendBuffer[kSendBufferSize];
  int pendingCount;
  BYTE decodeBuffer[kDecodeBufferSize];
  LCompressLite* decoder;                // owned
  DWORD slowNetTime;                     // tick count of the last slow-network notice acted on
  DWORD lastActivity;                    // tick count of the last send or receive attempt
  DWORD lastRecordTick;                  // tick count of the last record list received (login at first)
  int slowNetwork;                       // the latest accepted head carried '#'
  EArray<STKMS>* subscription;           // owned; the list sent last
  char errorText[256];

 private:
  bool FlushPending();
  int Expand(const BYTE* data, int length);
  void ApplySlowNetRule(bool inMakeData);

  HWND mainWindow_ = nullptr;
};

// The process-wide push client, null when there is none. Not owned.
TRealDataClnt* GetRealDataClnt();
void SetRealDataClnt(TRealDataClnt* client);

namespace korlan::testing {
// The decompression method every push link tries first (0 none has worked yet, 1 LZW, 2 zlib);
// tests set it back between cases.
int PushDecompressionMethod();
void SetPushDecompressionMethod(int method);
// The receive calls one read event may make (0: kPushReceivesPerEvent).
void SetPushReceivesPerEvent(int calls);
// Rows are fetched ahead of the records once more than this many rows of a market have been
// pushed (-1: the default).
void SetPushPrefetchRows(int rows);
}  // namespace korlan::testing
