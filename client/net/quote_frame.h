// The frame of both quote links: a 10-byte header and a body of at most 8192 bytes, which may be
// compressed with LCompressLite. The request client's receive, send and keep-alive steps that
// work on frames are defined in quote_frame.cpp.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
// Wire header, integers little-endian.
struct FRAMEHEAD {
  uint8_t marker;     // '&' on the request link
  uint8_t command;    // request or reply command
  uint8_t partCount;  // frames of one reply, at least 1
  uint8_t partIndex;  // 0 for the first frame, below partCount
  uint16_t length;    // body length, at most 8192
  uint16_t sequence;  // the client's request counter; 0 in the keep-alive frame
  uint8_t flags;      // kFrameCompressed: the body is LZW-compressed
  uint8_t reserved;   // 0
};
#pragma pack(pop)
static_assert(sizeof(FRAMEHEAD) == 10, "FRAMEHEAD is 10 bytes on the wire");

constexpr int kFrameHeadSize = 10;
constexpr int kMaxFrameBody = 8192;
constexpr int kRecvBufferSize = kFrameHeadSize + kMaxFrameBody;  // 8202
constexpr int kSendBufferSize = 2048;
constexpr int kDecodeBufferSize = 16384;
constexpr uint8_t kFrameMarker = '&';
constexpr uint8_t kFrameCompressed = 0x80;
constexpr uint8_t kHeartbeatCommand = 1;

// Marker '&', body length at most 8192, part index below part count (unsigned bytes).
bool IsValidFrameHead(const FRAMEHEAD& head);

// The quote clients' debug-trace hook: takes a text and records nothing.
void QuoteClientTrace(const char* text);
