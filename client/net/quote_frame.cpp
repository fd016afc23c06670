/*
 * Cuts the byte stream of a link into frames, hands each body, decompressed if flagged, to
 * HandleReply, and queues outgoing frames until the socket takes them. There are two ways to
 * receive: ReadFrameHead followed by ReadFrameBody waits for one frame, while OnReceive takes what
 * has arrived and lets AnalyzeInfoHead and AnalyzeInfoBody cut it. The latter share recvBuffer,
 * recvCount, head and bodyAwaited: with bodyAwaited 0 the buffer starts with a header, with 1 it
 * starts with the body that head describes. SelectAsync leads from the first way to the second.
 */
#include "client/net/quote_frame.h"

#include <cstdio>
#include <cstring>

#include "client/net/connect_steps.h"
#include "client/net/normal_clnt.h"

// The strict index test also turns away a part count of 0. The length limit is what lets a whole
// frame fit recvBuffer, as the 16-bit field could say 65535.
bool IsValidFrameHead(const FRAMEHEAD& head) {
  return head.length <= kMaxFrameBody && head.marker == kFrameMarker &&
         head.partIndex < head.partCount;
}

void QuoteClientTrace(const char*) {}

void TNormalClnt::OnReceive(int) {
  for (;;) {
    if (recvCount >= kRecvBufferSize) {
      // No frame can be cut from a full buffer.
      OnClose(0);
      return;
    }
    int n = Receive(recvBuffer + recvCount, kRecvBufferSize - recvCount, 0);
    if (n == 0) {
      OnClose(0);
      return;
    }
    if (n < 0) {
      if (GetLastError() == WSAEWOULDBLOCK) {
        SelectAsync();
      } else {
        OnClose(0);
      }
      return;
    }
    recvCount += n;
    if (!AnalyzeInfoHead()) {
      OnClose(0);
      return;
    }
  }
}

bool TNormalClnt::AnalyzeInfoHead() {
  if (bodyAwaited) {
    if (recvCount < head.length) return true;
    int used = AnalyzeInfoBody(recvBuffer, recvCount);
    if (used < 0) return false;
    // used may take in the header of a following frame, already copied to head, so the bytes left
    // can start with a body.
    recvCount -= used;
    std::memmove(recvBuffer, recvBuffer + used, recvCount);
    return true;
  }
  if (recvCount < kFrameHeadSize) return true;
  std::memcpy(&head, recvBuffer, kFrameHeadSize);
  if (!IsValidFrameHead(head)) {
    QuoteClientTrace("收到错误的包头 (AnalyzeInfoHead)");
    return false;
  }
  int rest = recvCount - kFrameHeadSize;
  if (rest < head.length) {
    // The header leaves the buffer now, since later calls with bodyAwaited set expect the body at
    // offset 0.
    std::memmove(recvBuffer, recvBuffer + kFrameHeadSize, rest);
    recvCount = rest;
    bodyAwaited = 1;
    return true;
  }
  int used = AnalyzeInfoBody(recvBuffer + kFrameHeadSize, rest);
  if (used < 0) return false;
  recvCount = rest - used;
  std::memmove(recvBuffer, recvBuffer + kFrameHeadSize + used, recvCount);
  return true;
}

// Needs a checked head and at least head.length bytes at bytes. Handles frames until one is
// incomplete and returns the bytes consumed, or -1 on a bad frame or a refusing handler. With
// bodies of 1 and 2 bytes and 5 bytes of a third header, count is 18 and used ends at 1 + 10 + 2 =
// 13.
int TNormalClnt::AnalyzeInfoBody(const BYTE* bytes, int count) {
  int used = 0;
  for (;;) {
    const BYTE* p = bytes + used;
    int result;
    if (head.flags & kFrameCompressed) {
      int decoded = 0;
      if (!decoder ||
          decoder->Decompress(p, head.length, decodeBuffer, kDecodeBufferSize, &decoded) != 0) {
        QuoteClientTrace("解压失败1 (AnalyzeInfoBody)");
        return -1;
      }
      result = HandleReply(decodeBuffer, decoded);
    } else {
      result = HandleReply(p, head.length);
    }
    if (result < 0) return -1;
    used += head.length;
    if (count - used < kFrameHeadSize) {
      bodyAwaited = 0;
      return used;
    }
    std::memcpy(&head, bytes + used, kFrameHeadSize);
    if (!IsValidFrameHead(head)) {
      QuoteClientTrace("收到错误的包头 (AnalyzeInfoBody)");
      return -1;
    }
    used += kFrameHeadSize;
    if (count - used < head.length) {
      bodyAwaited = 1;
      return used;
    }
  }
}

bool TNormalClnt::ReceiveExactly(void* buffer, int n) {
  BYTE* p = static_cast<BYTE*>(buffer);
  int got = 0;
  while (got < n) {
    int r = Receive(p + got, n - got, 0);
    if (r <= 0) {
      // A link already closed keeps the error that ended it.
      if (handle != INVALID_SOCKET) lastTransferError_ = r < 0 ? GetLastError() : WSAECONNRESET;
      return false;
    }
    got += r;
  }
  return true;
}

bool TNormalClnt::ReadFrameHead() {
  if (!ReceiveExactly(&head, kFrameHeadSize)) return false;
  return IsValidFrameHead(head);
}

// Returns the body length, so 0 is an empty body and only -1 a failure. body points into
// recvBuffer or decodeBuffer, so a later read can overwrite it.
int TNormalClnt::ReadFrameBody() {
  // A header not checked by ReadFrameHead must not overrun the buffer.
  if (head.length > kMaxFrameBody) return -1;
  if (!ReceiveExactly(recvBuffer, head.length)) return -1;
  if (head.flags & kFrameCompressed) {
    int decoded = 0;
    if (!decoder ||
        decoder->Decompress(recvBuffer, head.length, decodeBuffer, kDecodeBufferSize, &decoded) !=
            0) {
      return -1;
    }
    body = decodeBuffer;
    bodyLength = decoded;
  } else {
    body = recvBuffer;
    bodyLength = head.length;
  }
  return bodyLength;
}

int TNormalClnt::FlushSendBuffer() {
  int sent = Send(sendBuffer, sendCount, 0);
  if (sent > 0) {
    sendCount -= sent;
    std::memmove(sendBuffer, sendBuffer + sent, sendCount);
  } else if (sent < 0 && handle != INVALID_SOCKET) {
    const int error = GetLastError();
    lastTransferError_ = error;
    WSASetLastError(error);  // callers test it for would-block
  }
  return sent;
}

// A result of 0 still means the frame is queued, and a positive one may count bytes of earlier
// frames. sendBuffer sets the real limit: when empty, it takes a body of at most 2048 - 10 = 2038
// bytes.
int TNormalClnt::SendFrame(const FRAMEHEAD& frame, const void* frameBody) {
  int total = kFrameHeadSize + frame.length;
  if (total > kMaxFrameBody || total > kSendBufferSize - sendCount) return -1;
  std::memcpy(sendBuffer + sendCount, &frame, kFrameHeadSize);
  if (frame.length) std::memcpy(sendBuffer + sendCount + kFrameHeadSize, frameBody, frame.length);
  sendCount += total;
  int sent = FlushSendBuffer();
  if (sent >= 0) {
    if (asyncMode) SelectAsync();
    return sent;
  }
  if (GetLastError() == WSAEWOULDBLOCK) {
    if (asyncMode) SelectAsync();
    return 0;
  }
  return -1;
}

// The beat is queued behind unsent bytes, so it cannot land inside a half-sent frame. A queue
// without room for 10 more bytes ends the link.
bool TNormalClnt::SendHeartbeat() {
  if (sendCount + kFrameHeadSize > kSendBufferSize) {
    OnClose(0);
    return false;
  }
  FRAMEHEAD beat = {kFrameMarker, kHeartbeatCommand, 1, 0, 0, 0, 0, 0};
  std::memcpy(sendBuffer + sendCount, &beat, kFrameHeadSize);
  sendCount += kFrameHeadSize;
  if (FlushSendBuffer() < 0 && GetLastError() != WSAEWOULDBLOCK) {
    OnClose(0);
    return false;
  }
  if (asyncMode) SelectAsync();
  return true;
}

void TNormalClnt::OnSend(int) {
  if (sendCount <= 0) return;
  if (FlushSendBuffer() >= 0 || GetLastError() == WSAEWOULDBLOCK) {
    if (asyncMode) SelectAsync();
    return;
  }
  OnClose(0);
}

bool TNormalClnt::SelectAsync() {
  // The blocking phase is over: its time-outs must not outlive it.
  if (!asyncMode) SetBlockingTimeouts(false);
  if (AsyncSelect(FD_READ | FD_WRITE | FD_CLOSE)) {
    asyncMode = 1;
    return true;
  }
  OnClose(0);
  return false;
}

void TNormalClnt::OnClose(int) {
  if (handle == INVALID_SOCKET) return;
  Close();
  // Half-received and unsent bytes belong to the ended connection; with bodyAwaited 0 the next
  // bytes are read as a header.
  bodyAwaited = 0;
  recvCount = 0;
  sendCount = 0;
  bodyLength = 0;
  if (mainWindow_) PostMessageA(mainWindow_, UM_LINK_CLOSED, 0, 0);
}

bool TNormalClnt::SetBlockingTimeouts(bool on) { return SetTimeouts(on ? BlockingTimeoutMs() : 0); }

void TNormalClnt::SetTransferErrorText(const char* text) {
  if (TransferTimedOut()) {
    FormatNoAnswerText(errorText, sizeof errorText, peerHost_, peerPort_);
  } else {
    std::snprintf(errorText, sizeof errorText, "%s", text);
  }
}
