// The net room: the terminal's links to the quote server (request and push), their frames and
// proxies, and the login window with its threads.
//
// TNormalClnt: the request/response client of the quote server. It connects blocking (directly,
// through a proxy and/or the relay gateway), reads single frames while blocking, and on the GUI
// thread cuts its asynchronous byte stream into frames whose bodies go to the reply handler.
#pragma once

#include <functional>

#include "client/foundation/system_messages.h"
#include "client/net/esock.h"
#include "client/net/lzw.h"
#include "client/net/quote_frame.h"
#include "client/net/request_queue.h"
#include "client/net/user_rights.h"
#include "client/foundation/packed_time.h"
#include "platform/win32/types.h"

// The record that UM_MARKET_EVENT 0x1F0000 points at while it is sent.
struct HistTrendEvent {
  int handle;       // the instrument handle's int form
  PackedTime day;
};

// The program's version as the login request carries it: major x 10,000,000 + minor x 10,000
// + the third part of the project's version, which the build gives.
extern const DWORD ClientVersion;
constexpr int kLoginRequestSize = 46;
constexpr int kLoginCommand = 3;
constexpr int kLoginRefusedCommand = 2;

// Result codes of TNormalClnt::Login and TNormalClnt::ConnectAndLogin.
constexpr int kLoginOk = 0;
constexpr int kLoginSocketFailed = 1;
constexpr int kLoginFailed = 2;
constexpr int kLoginRefused = 3;
constexpr int kLoginAuthRefused = 4;
constexpr int kLoginRedirected = 5;
constexpr int kMaxLoginRedirects = 3;

// Result codes of TNormalClnt::Connect and TNormalClnt::ConnectThroughProxy.
constexpr int kConnectOk = 0;
constexpr int kConnectServerFailed = 2;
constexpr int kConnectProxyFailed = 3;
constexpr int kConnectAuthRefused = 4;

class TNormalClnt : public ESock {
 public:
  // Receives every decoded body (body, length); a negative result is a protocol error.
  using ReplyHandler = std::function<int(const BYTE* body, int length)>;

  // No socket, empty buffers, sequence 0; allocates the decoder.
  TNormalClnt();
  // OnClose (0) (a connected client posts UM_LINK_CLOSED), then frees the decoder.
  ~TNormalClnt() override;

  // Asynchronous mode, GUI thread: reads everything available and cuts it into frames; a full
  // buffer, a peer close, an error other than would-block or a protocol error closes the link.
  void OnReceive(int error) override;
  // Sends what waits in the send buffer; re-arms on success or would-block, closes otherwise.
  void OnSend(int error) override;
  void OnOutOfBandData(int error) override {}
  void OnAccept(int error) override {}
  void OnConnect(int error) override {}
  // Without a socket nothing; else closes it, empties the buffers and posts UM_LINK_CLOSED
  // (0, 0) to the main window.
  void OnClose(int error) override;

  // Arms read, write and close events; sets the asynchronous-mode flag. On failure OnClose (0)
  // and false.
  bool SelectAsync();
  // Cuts the receive buffer into frames, keeping an incomplete tail; false on a protocol error.
  bool AnalyzeInfoHead();
  // Handles the current header's body at bytes and every complete header and body behind it;
  // the bytes used, or -1 on a protocol error. count must cover the current body.
  int AnalyzeInfoBody(const BYTE* bytes, int count);
  // Blocking: exactly 10 bytes into the current header; whether it is valid.
  bool ReadFrameHead();
  // Blocking: the current header's body, decoded when compressed; its length (also kept with
  // the body pointer), or -1.
  int ReadFrameBody();
  // Queues head and its body (head.length bytes) and sends what waits. The count sent, 0 when
  // the send would block (bytes stay queued), -1 when refused (too big for a frame or for the
  // room left; nothing queued) or on another send failure.
  int SendFrame(const FRAMEHEAD& head, const void* body);
  // Queues and sends the keep-alive frame; closes the link (false) when it does not fit or the
  // send fails other than by would-block.
  bool SendHeartbeat();
  // Dispatches a decoded body of the asynchronous link by the current header's command (to the
  // reply handler instead when one is set); 0 when handled, -1 for a protocol error or when
  // the link was closed while handling (the frame layer then stops).
  int HandleReply(const BYTE* body, int length);

  // Makes the TCP link to host:port through the configured relay gateway and proxy and runs
  // their handshakes; the kConnect* codes. address receives the server's IPv4 address (network
  // order) only on a direct link. Every failure but a plain failed direct connect closes the
  // socket and sets errorText. Blocking; the receive count is 0 afterwards.
  int Connect(const char* host, int port, DWORD* address = nullptr);
  // Connects to the configured proxy and asks it for target:port; kind 1 SOCKS5, 2 SOCKS4, any
  // other an HTTP proxy. The kConnect* codes; every failure closes and sets errorText.
  int ConnectThroughProxy(const char* target, int port, int kind);

  // Blocking connect to [Server] Address:Port of .\server.ini (or the "/d" address of the
  // command line), login with redirects, DirectIP fallback for a host name that cannot be
  // reached. kLogin* codes 0-4; except for 0 the socket is closed and errorText says why. On
  // success the rights are taken over and dsinfo.dat written. window (may be null) receives
  // the progress notices.
  int ConnectAndLogin(HWND window);
  // One blocking login exchange on a connected client: kLoginOk, kLoginFailed, kLoginRefused
  // (the server's text in errorText) or kLoginRedirected (record's address = the new server).
  int Login(LoginRecord* record);
  // Login, following at most 3 redirects; a connect failure on the way closes and returns its
  // code; still redirected after 3 gives kLoginRedirected.
  int LoginWithRedirects(HWND window, LoginRecord* record);

  // ---- Speed test, blocking (server_speed.cpp) -------------------------------------------------
  // On a fresh client: connects to host:port as a login would and sends [SpeedTest]
  // SpeedTestCount clock probes TestInterval ms apart; the mean answer time in ms, or -1 (the
  // socket closed, errorText set when the socket or the connection failed).
  int SpeedTest(const char* host, int port);

  // ---- Requests (request_builder.cpp) -------------------------------------------------------
  // Builds the item's frame by its kind and sends it (the sequence number grows also for a
  // refused request). The count sent, 0 when it waits in the send buffer, kRequestRefused when
  // refused locally, -1 when the send fails. A kind-22 list is freed once copied or refused.
  int SendRequest(RequestItem& item);

  // ---- Start-up downloads, blocking (startup_downloads.cpp) ----------------------------------
  // Progress goes to the login window (may be null) as UM_LOGIN_DOWNLOAD (0, step).
  // Market information, configuration files, blocks, bonds: 0, or 2 (errorText set) when the
  // market information could not be had.
  int DownloadSystemFiles(HWND loginWindow);
  // Rewrites ..\cfg\mkinfo.cfg: the market count; 0 when the server has nothing newer (file
  // kept); -1 on failure, also for a reply that does not hold the markets it names.
  int DownloadMarketInfo();
  // Posts the step, then DownloadFile (name, "..\cfg"); its result.
  bool DownloadCfgFile(HWND loginWindow, const char* name, int step);
  // Fetches folder\name in resumed chunks through a scratch file renamed into place; true
  // also when nothing is newer. False for a name that is not a bare file name (nothing sent),
  // a failed exchange, a reply cut off part way or a failed write.
  bool DownloadFile(const char* name, const char* folder);
  // The [SYSCFG] entries of the list, each a bare name at step baseStep + key. A value whose
  // last "_" part is option.xml then moves into ..\data\<first part>\<second part>. Returns 1.
  int DownloadListedFiles(HWND loginWindow, const char* listFile, int baseStep);
  // Block types, each type's index and the blocks whose stamp changed, in batches of 10; false
  // when an exchange or a write fails.
  bool DownloadBlocks();
  bool DownloadBlockTypes();
  // The type's new index into *index (HeapAllocGuarded, reused when large enough), *size 0
  // when the server did not resend it. False when the exchange fails.
  bool DownloadBlockIndex(int blockType, BYTE** index, int* size);
  // Requests kind 29 with count 7-byte entries and writes the blocks that arrive whole.
  bool DownloadBlockFiles(const BYTE* entries, int count);
  // Merge the reply's records by market id and code; false only when the request cannot be
  // sent or a frame cannot be read (the file then stays as it was).
  bool DownloadBondsInfo();
  bool DownloadBondValues(int marketId);
  // States and clocks of the loaded markets, with the flag also their name-table-changed flags:
  // the number of state records, or -1.
  int SyncMarketStates(int checkNameTables);
  // The market's name table (and exchange codes), written to its files: the instruments
  // loaded, 0 after an error reply (its text in errorText), or -1.
  int DownloadNameTable(int marketIndex);

  // ---- Data requests (data_requests.cpp) -----------------------------------------------------
  // Queueing operations: each checks the user's right and the local files, then queues.
  void RequestKLines(int marketIndex, int codeIndex, int force, int cycle, int cycleMinutes,
                     int moreHistory, intptr_t requester);
  void RequestTicks(int marketIndex, int codeIndex, intptr_t requester);
  void RequestTrend(int marketIndex, int codeIndex, intptr_t requester);
  void RequestRecentTicks(int marketIndex, int codeIndex, int count, intptr_t requester);
  void RequestHistTrend(int marketIndex, int codeIndex, PackedTime date, intptr_t requester);
  void RequestWeights(int marketIndex, int codeIndex, intptr_t requester);
  // list: market/code-index pairs (HeapAllocGuarded), owned by the queue from the call on.
  void RequestSortData(int valueH, int column, int f, BYTE* list, intptr_t requester,
                       int market);
  void RequestMessage(int messageType, int secondMode);
  void RequestSysMessage();
  void RequestRtMessages(bool all);
  void RequestSlowNetNotice();
  void RequestPassword(const char* newPassword);
  // resumeHead: the 14-byte name-table head of the part received last, or null.
  void RequestCodeTable(int marketIndex, const BYTE* resumeHead);
  void RequestNameTableEx(int marketIndex);
  void RequestBondValues(int marketIndex);
  // Whether the bar file (fileKind 1, 4, 7, 8) or weights file (fileKind kReqWeights) at path
  // needs a request, and for bars its start and end (0: the server chooses). A weights file
  // found out of date is deleted.
  bool GetKLineRange(int marketIndex, const char* path, int fileKind, int force, int moreHistory,
                     PackedTime* start, PackedTime* end);
  // Blocking, login phase.
  int DownloadFinance(int marketIndex);
  int CheckVersion();

  // Blocking phase: the receive and send time-outs on (BlockingTimeoutMs), or off before the
  // asynchronous mode; true unless the system refuses.
  bool SetBlockingTimeouts(bool on);
  // Whether the last blocking receive or send that failed ran out of time.
  bool TransferTimedOut() const { return lastTransferError_ == WSAETIMEDOUT; }
  // errorText after a failed blocking exchange: the time-out's text naming the server and port
  // when the exchange ran out of time, else text.
  void SetTransferErrorText(const char* text);

  void SetReplyHandler(ReplyHandler handler) { replyHandler_ = std::move(handler); }
  // The window that receives UM_LINK_CLOSED; none (nothing posted) by default.
  void SetMainWindow(HWND window) { mainWindow_ = window; }
  HWND MainWindow() const { return mainWindow_; }

  BYTE asyncMode;                       // set by SelectAsync
  FRAMEHEAD head;                       // the header being worked on
  int bodyAwaited;                      // a header was taken and its body is incomplete
  BYTE recvBuffer[kRecvBufferSize];
  int recvCount;
  BYTE sendBuffer[kSendBufferSize];
  int sendCount;                        // bytes queued, not yet sent
  WORD sequence;                        // request counter, wrapping
  BYTE decodeBuffer[kDecodeBufferSize];
  LCompressLite* decoder;               // owned
  const BYTE* body;                     // body of the frame read last in blocking mode
  int bodyLength;
  char errorText[256];                  // shown to the user when a connect or login fails

 private:
  // Receives exactly n bytes (blocking); false when a receive gives 0 or less.
  bool ReceiveExactly(void* buffer, int n);
  // Sends everything queued: the result of the send, or -1 (error kept) on failure.
  int FlushSendBuffer();
  // Closes the socket and makes a new one; false (errorText set) when that fails.
  bool Recreate();

  ReplyHandler replyHandler_;
  HWND mainWindow_ = nullptr;
  char peerHost_[256] = {};   // the quote server of the last Connect, for the texts
  int peerPort_ = 0;
  int lastTransferError_ = 0;  // socket error of the last failed blocking receive or send
};

// The process-wide request client, null when there is none. Not owned. Setting it also makes it
// answer the data agents' requests (client/market/agent_requests.h).
TNormalClnt* GetNormalClnt();
void SetNormalClnt(TNormalClnt* client);

// Reads a whole file into a HeapAllocGuarded buffer: *buffer (null or an earlier buffer of *size
// bytes) is reused when large enough, else replaced; *size receives the file's length. False
// when the file is missing or empty.
bool ReadWholeFile(const char* path, BYTE** buffer, int* size);
// Writes data as the whole file through a scratch file beside it renamed into place; false
// (the old file kept) when it cannot be written in full.
bool WriteWholeFile(const char* path, const void* data, int length);
// Merges server bar records (46 bytes each) into the K-line file at path; false when nothing
// was written. A failed write never destroys the file's history.
bool MergeKLineFile(const char* path, const BYTE* records, int barType, int count,
                    int marketIndex);

// Fills the 46-byte login request body from the installation's settings (account-library
// mode: the service account; else the user's name and stored password).
void BuildLoginRequest(BYTE body[kLoginRequestSize]);
// The program's parameters after its name (tests and the entry point set them); ConnectAndLogin
// reads the "/d" override from them.
void SetLoginCommandLine(int count, const char* const* parameters);

// Standard Base64 (with '=' padding, no line breaks) of a zero-terminated text into out, which
// must hold 4 * ((strlen(text) + 2) / 3) + 1 characters; out is zero-terminated.
void Base64Encode(const char* text, char* out);

// Parses a dotted IPv4 address "a.b.c.d" (four decimal parts 0-255) into its four bytes in
// network order; false for anything else (host names).
bool ParseDottedIPv4(const char* text, BYTE bytes[4]);
