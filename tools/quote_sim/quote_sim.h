// The quote-server simulator: a peer of the request link on 127.0.0.1 that serves a generated
// data folder (tools/market_gen). It speaks frames (10-byte header, bodies up to 8192 bytes,
// optionally LZW-compressed), the login exchange with redirects and rights, the start-up
// downloads and the data requests of the terminal. It shares no code with the client it serves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/quote_sim/push_link.h"

namespace quote_sim {

// Faults applied to data replies (never to the login).
enum class ReplyFault {
  None,
  CloseMidReply,   // send the first half of the reply's bytes, then close the connection
  MalformedFrame,  // send one header with a wrong start marker instead of the reply
  Stall,           // read the request and never answer it
  DropPart,        // leave out the second frame of a reply of several parts
};

struct QuoteSimOptions {
  std::string dataRoot;   // folder holding cfg/ and data/ as the generator writes them
  uint16_t port = 0;      // 0: any free port
  std::string user = "demo";
  std::string password = "demo";
  int redirects = 0;      // the first N logins (counted over all connections) are redirected here
  bool refuseLogin = false;
  std::string refuseText = "用户名或密码错误";
  int compressFrom = 256;  // bodies of at least this many bytes go compressed when that is
                           // smaller; below 0 never
  ReplyFault fault = ReplyFault::None;
  uint8_t faultCommand = 0;    // the fault hits only requests of this command; 0 every one
  uint32_t serverVersion = 0;  // answer of the version check
  int replyDelayMs = 0;        // a slow server: every answer (the login too) waits this long
  // Tests: runs on the connection's thread before every answer (after the delay) and may hold
  // it, so a test can order what several servers answer.
  std::function<void()> beforeAnswer;
  // The market clock at Start, seconds since 1970 UTC (0: the host's clock); it runs on from
  // there. Each market reports it in its own time zone.
  int64_t clockUtc = 0;
  // Tests: the clock stands at clockUtc instead of running on.
  bool clockStill = false;
  // Tests: the market clock itself (UTC seconds), in place of the two above.
  std::function<int64_t()> clock;
  // Today's market: every instrument's day trend runs from the open up to the clock and its
  // quotes go on from there (tools/quote_sim/day_model.h); off, the folder's files as stored.
  bool liveDay = false;
  // Largest reply body before compression (64 to 8192); smaller values give more parts.
  int partBody = 8192;
  // After this many data replies on one connection, one notice frame (command 52) follows;
  // below 0 never. Its session id is noticeSession, or the login's when that is 0.
  int noticeAfterReplies = -1;
  uint32_t noticeSession = 0;
  std::string noticeText = "您的账号已在其他地方登录";
  // Rights of the login reply.
  std::vector<std::pair<uint16_t, uint32_t>> marketRights;  // market id, type mask (type 0 = bit 31)
  std::vector<uint8_t> rightsMask;    // up to 16 bytes
  std::vector<uint8_t> featureBytes;  // up to 100 bytes
  uint32_t sessionId = 0x5A17;
  uint32_t expiry = 20271231;  // YYYYMMDD

  // The push link. Port 0 picks a free one; rounds every pushIntervalMs (0: only on demand,
  // through push()). Compressed bodies from compressFrom bytes on, as on the request link.
  uint16_t pushPort = 0;
  int pushIntervalMs = 0;
  // Quotes per second instead of rounds: the subscribed instruments in turn, sent every
  // millisecond as they fall due (pushIntervalMs then unused); 0 rounds as above.
  int pushRate = 0;
  uint32_t pushSeed = 1;
  PushCompression pushCompression = PushCompression::Lzw;
  int timeEvery = 10;          // timed rounds between market time records; 0 never
  int pushIdleSeconds = 90;    // a link that sends nothing this long is closed; 0 never
  PushFault pushFault = PushFault::None;
  int pushFaultEvery = 0;      // timed rounds between faults; 0 never
  // The latency test instrument: its quotes carry the host's local send time as the ask 1
  // price (hhmmss) and ask 1 volume (milliseconds), in records of latencyType (1 or 5).
  uint16_t latencyMarket = 7000;
  std::string latencyCode = "GOTZ";
  int latencyType = 5;
};

class QuoteSim {
 public:
  QuoteSim();
  ~QuoteSim();  // stops
  QuoteSim(const QuoteSim&) = delete;
  QuoteSim& operator=(const QuoteSim&) = delete;

  // Loads the data folder's market list and starts listening. False with a message in *error
  // when the folder has no market information or the port cannot be bound.
  bool Start(const QuoteSimOptions& options, std::string* error = nullptr);
  // Closes the listener and every connection and waits for their threads.
  void Stop();
  uint16_t port() const;
  // Logins answered so far (redirected, refused or accepted).
  int loginCount() const;
  // Connections accepted so far on the request link.
  int connectionCount() const;
  // The command of every request frame received so far, keep-alives included, in order.
  std::vector<uint8_t> receivedCommands() const;
  // The push link, listening from Start to Stop.
  PushLink& push();
  uint16_t pushPort() const;
  // The market clock now (UTC seconds), from Start on.
  int64_t clockUtc() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quote_sim
