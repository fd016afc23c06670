// The request client's connect step (the shared relay and proxy handshakes on its own buffers)
// and the text helpers of the handshakes.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "client/net/connect_steps.h"
#include "client/net/normal_clnt.h"

void Base64Encode(const char* text, char* out) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  size_t n = std::strlen(text);
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = kAlphabet[v & 63];
  }
  if (n - i == 1) {
    unsigned v = in[i] << 16;
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = '=';
    *out++ = '=';
  } else if (n - i == 2) {
    unsigned v = (in[i] << 16) | (in[i + 1] << 8);
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = '=';
  }
  *out = '\0';
}

bool ParseDottedIPv4(const char* text, BYTE bytes[4]) {
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && *p++ != '.') return false;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    unsigned v = 0;
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      v = v * 10 + (*p++ - '0');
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

int TNormalClnt::ConnectThroughProxy(const char* target, int port, int kind) {
  const ConnectScratch scratch{recvBuffer, kRecvBufferSize, &recvCount, errorText,
                               sizeof errorText};
  return ConnectThroughProxyBySettings(*this, scratch, target, port, kind);
}
