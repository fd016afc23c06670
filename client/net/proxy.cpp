// The request client's connect step (the shared relay and proxy handshakes on its own buffers)
// and the text helpers of the handshakes.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "client/net/connect_steps.h"
#include "client/net/normal_clnt.h"
#include "platform/win32/base64.h"

// The terminator is copied too and no size is passed, so out must hold 4 * ((n + 2) / 3) + 1 bytes
// for n characters: 85 for 63.
void Base64Encode(const char* text, char* out) {
  const std::string encoded = kwin::Base64Encode(text, std::strlen(text));
  std::memcpy(out, encoded.c_str(), encoded.size() + 1);
}

// On false, bytes may be partly written: "10.1.2" fails at its missing third dot with three parts
// stored.
bool ParseDottedIPv4(const char* text, BYTE bytes[4]) {
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && *p++ != '.') return false;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    unsigned v = 0;
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      v = v * 10 + (*p++ - '0');
      // Checked at each digit, so a long run cannot overflow v: 256 fails at its third digit, 0001
      // at its fourth.
      if (++digits > 3 || v > 255) return false;
    }
    bytes[part] = static_cast<BYTE>(v);
  }
  return *p == '\0';
}

int TNormalClnt::Connect(const char* host, int port, DWORD* address) {
  std::snprintf(peerHost_, sizeof peerHost_, "%s", host ? host : "");
  peerPort_ = port;
  const ConnectScratch scratch{recvBuffer, kRecvBufferSize, &recvCount, errorText,
                               sizeof errorText};
  return ConnectBySettings(*this, scratch, host, port, address, kConnectServerFailed);
}

// Unlike Connect, this leaves peerHost_ and peerPort_ as they were.
int TNormalClnt::ConnectThroughProxy(const char* target, int port, int kind) {
  const ConnectScratch scratch{recvBuffer, kRecvBufferSize, &recvCount, errorText,
                               sizeof errorText};
  return ConnectThroughProxyBySettings(*this, scratch, target, port, kind);
}
