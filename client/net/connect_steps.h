// The connect step of a quote link over any ESock: the relay gateway and proxy chosen by the
// user's settings, and their blocking handshakes, working in the caller's scratch buffer and
// error text. The push link connects through it.
#pragma once

#include <string>

#include "client/net/esock.h"
#include "platform/win32/types.h"

// A proxy the program chose (a command's options) in place of the user's [ProxyServer]
// settings; kind as UseProxy: 1 SOCKS5, 2 SOCKS4, 3 HTTP CONNECT, 0 none. It lives in memory
// only: the settings file is neither read for it nor changed.
struct ProxyChoice {
  int kind = 0;
  std::string address;
  int port = 0;
  bool certUser = false;  // send user and password
  std::string user;
  std::string password;
};

// Every later connect of both quote links uses choice (copied); null returns to the settings.
void SetProxyChoice(const ProxyChoice* choice);

// The text of a blocking exchange that ran out of time, naming the peer that went silent.
void FormatNoAnswerText(char* out, int size, const char* host, int port);

// The caller's buffers the handshakes use; count is 0 when a step ends.
struct ConnectScratch {
  BYTE* buffer;
  int capacity;
  int* count;
  char* errorText;
  int errorSize;
};

// Makes the TCP link to host:port through the configured relay gateway and proxy: the kConnect*
// codes, or directFailure when a connect without proxy fails (no text then). address receives
// the server's IPv4 address (network order) only on a direct link. Every other failure closes
// the socket and sets the error text.
int ConnectBySettings(ESock& sock, const ConnectScratch& scratch, const char* host, int port,
                      DWORD* address, int directFailure);
// Connects to the configured proxy and asks it for target:port; kind 1 SOCKS5, 2 SOCKS4, any
// other an HTTP proxy. The kConnect* codes; every failure closes and sets the error text.
int ConnectThroughProxyBySettings(ESock& sock, const ConnectScratch& scratch, const char* target,
                                  int port, int kind);
