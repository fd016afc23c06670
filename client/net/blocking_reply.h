// The reply of one blocking exchange of the login phase. The server may send frames that answer
// nothing (a notice) and, after an exchange was given up, the late frames of an earlier reply;
// the reader passes over both, so a reply is never taken for another request's.
#pragma once

#include <initializer_list>

#include "client/net/normal_clnt.h"

class BlockingReply {
 public:
  // Taken right after the request was sent: its sequence number and the reply's commands (none:
  // any command answers). An error reply (command 2) always answers the request.
  BlockingReply(TNormalClnt& client, std::initializer_list<BYTE> commands);

  // Reads the next frame of the reply into the client's head and body. Frames of another
  // sequence number (when the server echoes one) and unsolicited frames of another command are
  // read whole and dropped with a log line. A frame of the reply's command that does not
  // continue it (a part missing, another part count) drops the reply whole. False when a frame
  // cannot be read or the reply was dropped.
  bool Next();
  // Whether the frame read last is the reply's last part.
  bool Complete() const;
  // Reads and drops the rest of the reply, so the next exchange starts on a frame of its own.
  void SkipRest();
  // A reply that does not match its request (another file, market or block) is read to its end
  // and dropped with a log line. True when the exchange may go on waiting for its own reply:
  // the frame carried no sequence number, so it may have answered an earlier request.
  bool Reject(const char* why);

 private:
  bool IsReply() const;

  TNormalClnt& c_;
  WORD sequence_;
  BYTE commands_[8];
  int commandCount_ = 0;
  bool started_ = false;  // a first part was accepted
  BYTE command_ = 0;
  BYTE partCount_ = 0;
  WORD firstSequence_ = 0;
  int nextPart_ = 0;
};
