// Account verification through the optional account library, and the loopback relay that
// carries the library's one request line over the terminal's own proxy-capable connection when
// the user's settings ask for a proxy or the relay gateway.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "client/net/server_info.h"
#include "platform/win32/types.h"

// The account library's verification entry (message out, 512 bytes; user; password; server;
// port; 8): below 0 refused, above 0 accepted with a notice, 0 accepted.
using KVVerifyAccountProc = int (*)(char* message, const char* user, const char* password,
                                    const char* server, int port, int mode);

// What the listener thread and the waiting thread share; the listener writes each field once,
// the line before the done flag.
struct RELAYCAPTURE {
  std::atomic<BYTE> done{0};
  char line[128] = {};  // the captured request line with its line feed
  std::atomic<int32_t> port{0};
  std::atomic<int32_t> error{0};  // listener codes 1-6
  std::atomic<bool> stop{false};  // set by the waiting thread: accept nothing more
};

// Waits of the relay: for the listener, for the library's line, for the server's reply.
constexpr int kRelayWaitMs = 10000;

namespace net_testing {
// The listener's accept limit (0 restores kRelayWaitMs). A limit far beyond a test's life
// shows that the listener ends because the library's call returned, not because it ran out.
void SetRelayAcceptWaitMs(int ms);
}  // namespace net_testing

// The listener: 127.0.0.1 on a port the system chooses, one connection, accepted only until
// stop is set or the wait runs out, one line of at most 127 bytes read. Returns 0.
unsigned LoopbackListenProc(RELAYCAPTURE* record);

// The relayed exchange: starts the listener, runs call ("127.0.0.1", its port) while it
// accepts, then sends the captured line to target:targetPort through TNormalClnt::Connect (the
// configured proxy and relay) and reads the reply line (at most 511 bytes, ended by a line
// feed). 0 with *reply set (the line captured into *line), else the failure: 1-6 the
// listener's codes, 7 no socket, 8 no connection, 9 the line not sent whole, 10 no reply line.
int RelayAccountLine(const std::function<void(const char* host, int port)>& call,
                     const char* target, int targetPort, std::string* reply, std::string* line);

// The verification's error text of a RelayAccountLine failure.
const char* RelayFailureText(int failure);

// The login window's account verification for user and password (each cut to 31 characters),
// on the GUI thread: directly at [Server] LoginServer:LoginPort, or through the relay when the
// user's [ProxyServer] GreenWay is set and selected has a relay gateway, or UseProxy is set (then
// only the server's relayed reply counts). True when verified (a notice shown when there was
// one); false after its box was shown. The caller enables its controls again.
bool VerifyQuoteAccount(KVVerifyAccountProc verify, const SERVERINFO& selected, const char* user,
                        const char* password, HWND owner);

// Copies the text from position p up to the next "|" (or the end), at most n - 1 characters,
// trimmed of spaces at both ends, into out; the position after the "|" (or the end).
const char* SplitField(const char* p, char* out, int n);
