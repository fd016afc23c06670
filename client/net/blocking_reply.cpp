#include "client/net/blocking_reply.h"

#include "platform/win32/log.h"

namespace {
constexpr BYTE kErrorCommand = 2;
}

BlockingReply::BlockingReply(TNormalClnt& client, std::initializer_list<BYTE> commands)
    : c_(client), sequence_(client.sequence) {
  for (BYTE command : commands) {
    if (commandCount_ < static_cast<int>(sizeof commands_)) commands_[commandCount_++] = command;
  }
}

bool BlockingReply::IsReply() const {
  const FRAMEHEAD& h = c_.head;
  // A server that echoes sequence numbers names the request it answers.
  if (h.sequence != 0 && sequence_ != 0 && h.sequence != sequence_) return false;
  if (h.command == kErrorCommand || commandCount_ == 0) return true;
  for (int i = 0; i < commandCount_; ++i) {
    if (h.command == commands_[i]) return true;
  }
  return h.sequence != 0 && h.sequence == sequence_;
}

bool BlockingReply::Next() {
  for (;;) {
    if (!c_.ReadFrameHead() || c_.ReadFrameBody() < 0) {
      // Cut inside a frame or out of step with the frame borders, the stream cannot serve
      // another exchange either.
      kwin::Log("blocking reply to request %u: no frame could be read; link closed", sequence_);
      c_.Close();
      return false;
    }
    const FRAMEHEAD& h = c_.head;
    if (!IsReply() || (!started_ && h.partIndex != 0)) {
      kwin::Log("frame %u (sequence %u, part %u of %u) answers no request %u; dropped", h.command,
                h.sequence, h.partIndex, h.partCount, sequence_);
      continue;
    }
    if (!started_) {
      started_ = true;
      command_ = h.command;
      partCount_ = h.partCount;
      firstSequence_ = h.sequence;
      nextPart_ = 1;
      return true;
    }
    if (h.command != command_) {
      // Another answer (an error reply) breaks in: the caller's rules end the reading on it.
      command_ = h.command;
      partCount_ = h.partCount;
      nextPart_ = h.partIndex + 1;
      return true;
    }
    if (h.partCount == partCount_ && h.partIndex == nextPart_) {
      ++nextPart_;
      return true;
    }
    kwin::Log("reply %u to request %u: part %d of %u expected, frame %u part %u of %u came; "
              "reply dropped",
              command_, sequence_, nextPart_, partCount_, h.command, h.partIndex, h.partCount);
    // The frame that broke in belongs to a reply of its own: passed over to its end.
    while (h.partIndex + 1 < h.partCount) {
      if (!c_.ReadFrameHead() || c_.ReadFrameBody() < 0) {
        c_.Close();
        break;
      }
    }
    started_ = false;
    return false;
  }
}

bool BlockingReply::Complete() const { return started_ && nextPart_ >= partCount_; }

void BlockingReply::SkipRest() {
  while (started_ && !Complete()) {
    if (!Next()) return;
  }
}

bool BlockingReply::Reject(const char* why) {
  kwin::Log("reply %u to request %u dropped: %s", command_, sequence_, why);
  SkipRest();
  const bool mayWait = started_ && firstSequence_ == 0;
  started_ = false;
  return mayWait;
}
