/*
 * Checks frame cutting without a socket: Frame, Cat and CompressedAbabba build wire bytes,
 * Receiver appends them to the client's recvBuffer as OnReceive would and calls AnalyzeInfoHead,
 * and a recording handler collects the bodies. Beside the replies, the tests look at recvCount and
 * bodyAwaited, which show what the client holds between reads. They cover the header's layout and
 * checks, streams cut at awkward places, the largest frame, and input that must make the parser
 * fail.
 */
#include "client/net/quote_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/net/normal_clnt.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Frame(uint8_t command, const Bytes& body, uint8_t flags = 0, uint8_t parts = 1,
            uint8_t index = 0, uint8_t marker = '&') {
  FRAMEHEAD h = {marker, command, parts, index, static_cast<uint16_t>(body.size()), 7, flags, 0};
  Bytes out(reinterpret_cast<uint8_t*>(&h), reinterpret_cast<uint8_t*>(&h) + sizeof(h));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// "WMC15" and the 9-bit codes a, b, 259, 260, 256: decodes to "ababba".
Bytes CompressedAbabba() {
  Bytes out = {'W', 'M', 'C', '1', '5'};
  uint64_t bits = 0;
  // Codes are packed from the highest bit down: 5 * 9 = 45 bits, moved up by 19 to the top of the
  // word, then written as 6 bytes with 3 zero bits at the end. 'a' is 001100001, so the first of
  // them is 0x30. Codes 259 and 260 stand for "ab" and "ba"; 256 adds no output.
  for (uint32_t code : {uint32_t('a'), uint32_t('b'), 259u, 260u, 256u}) bits = (bits << 9) | code;
  bits <<= 64 - 45;
  for (int i = 0; i < 6; ++i) out.push_back(static_cast<uint8_t>(bits >> (56 - 8 * i)));
  return out;
}

// A client whose replies are recorded; bytes are fed as receives would add them.
struct Receiver {
  std::unique_ptr<TNormalClnt> client = std::make_unique<TNormalClnt>();
  std::vector<std::string> replies;

  // The handler captures this, so a Receiver must stay where it was built.
  Receiver() {
    client->SetReplyHandler([this](const BYTE* p, int n) {
      replies.emplace_back(reinterpret_cast<const char*>(p), n);
      return 0;
    });
  }
  // There is no bounds check: n must fit in the free part of recvBuffer. It may be 0, as at the
  // first and last cut of a stream.
  bool Feed(const uint8_t* p, size_t n) {
    std::memcpy(client->recvBuffer + client->recvCount, p, n);
    client->recvCount += static_cast<int>(n);
    return client->AnalyzeInfoHead();
  }
};

TEST(QuoteFrame, HeaderLayout) {
  FRAMEHEAD h = {'&', 1, 1, 0, 0x1234, 0x5678, 0x80, 0};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&h);
  EXPECT_EQ(Bytes(p, p + 10), (Bytes{0x26, 1, 1, 0, 0x34, 0x12, 0x78, 0x56, 0x80, 0}));
}

TEST(QuoteFrame, HeaderValidity) {
  struct {
    FRAMEHEAD head;
    bool valid;
  } cases[] = {
      {{'&', 5, 1, 0, 8192, 0, 0, 0}, true},
      {{'&', 5, 3, 2, 0, 0, 0, 0}, true},
      {{'&', 5, 200, 199, 0, 0, 0, 0}, true},  // unsigned comparison
      {{'&', 5, 2, 2, 0, 0, 0, 0}, false},
      {{'&', 5, 0, 0, 0, 0, 0, 0}, false},
      {{'&', 5, 1, 0, 8193, 0, 0, 0}, false},
      {{'#', 5, 1, 0, 0, 0, 0, 0}, false},
  };
  // Cast to int, since a uint8_t would print as a character.
  for (const auto& c : cases) EXPECT_EQ(IsValidFrameHead(c.head), c.valid) << int(c.head.partIndex);
}

// Three frames (an empty body, a compressed one, a plain one that spans reads) cut at every
// byte offset, and fed one byte at a time: the same replies each time, and nothing left over.
TEST(QuoteFrame, StreamCutAtEveryOffset) {
  Bytes plain(300);
  // Times 7 modulo 256 gives each byte value once in the first 256, '&' among them, so a marker
  // inside a body must not start a frame. The length 300 needs both length bytes.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
  const Bytes stream = Cat({Frame(9, {}), Frame(10, CompressedAbabba(), kFrameCompressed, 2, 0),
                            Frame(10, plain, 0, 2, 1)});
  const std::vector<std::string> expected = {"", "ababba", std::string(plain.begin(), plain.end())};

  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    Receiver r;
    ASSERT_TRUE(r.Feed(stream.data(), cut));
    ASSERT_TRUE(r.Feed(stream.data() + cut, stream.size() - cut));
    EXPECT_EQ(r.replies, expected);
    EXPECT_EQ(r.client->recvCount, 0);
    EXPECT_EQ(r.client->bodyAwaited, 0);
  }
  Receiver r;
  for (uint8_t byte : stream) ASSERT_TRUE(r.Feed(&byte, 1));
  EXPECT_EQ(r.replies, expected);
  EXPECT_EQ(r.client->recvCount, 0);
}

TEST(QuoteFrame, CoalescedFramesKeepIncompleteTail) {
  const Bytes third = Frame(3, {'x', 'y', 'z'});
  Bytes stream = Cat({Frame(1, {'a'}), Frame(2, {'b', 'c'})});
  // Five bytes end between the low and the high byte of the length field.
  stream.insert(stream.end(), third.begin(), third.begin() + 5);
  Receiver r;
  ASSERT_TRUE(r.Feed(stream.data(), stream.size()));
  EXPECT_EQ(r.replies, (std::vector<std::string>{"a", "bc"}));
  ASSERT_EQ(r.client->recvCount, 5);
  EXPECT_EQ(Bytes(r.client->recvBuffer, r.client->recvBuffer + 5),
            Bytes(third.begin(), third.begin() + 5));
  EXPECT_EQ(r.client->bodyAwaited, 0);

  // A header alone is taken; its body is handled when it has arrived.
  ASSERT_TRUE(r.Feed(third.data() + 5, 5));
  EXPECT_EQ(r.client->bodyAwaited, 1);
  EXPECT_EQ(r.client->recvCount, 0);
  EXPECT_EQ(r.replies.size(), 2u);
  ASSERT_TRUE(r.Feed(third.data() + 10, 3));
  EXPECT_EQ(r.replies.back(), "xyz");
  EXPECT_EQ(r.client->bodyAwaited, 0);
}

// The largest frame fills the receive buffer exactly.
TEST(QuoteFrame, LargestFrame) {
  Receiver r;
  const Bytes frame = Frame(4, Bytes(kMaxFrameBody, 0x55));
  ASSERT_EQ(frame.size(), static_cast<size_t>(kRecvBufferSize));
  ASSERT_TRUE(r.Feed(frame.data(), frame.size()));
  ASSERT_EQ(r.replies.size(), 1u);
  EXPECT_EQ(r.replies[0].size(), static_cast<size_t>(kMaxFrameBody));
}

TEST(QuoteFrame, ProtocolErrors) {
  Bytes badLength = Frame(1, {});
  // Offsets 4 and 5 hold the length, low byte first: 0x2001 is 8193. No body follows, so the
  // header alone must be refused.
  badLength[4] = 0x01;  // 8193
  badLength[5] = 0x20;
  Bytes corrupt = {'W', 'M', 'C', '1', '5', 0xFF, 0xFF};  // first code 511: not a literal
  struct {
    const char* name;
    Bytes stream;
    int handlerResult;
  } cases[] = {
      {"part index equal to part count", Frame(1, {}, 0, 2, 2), 0},
      {"length 8193", badLength, 0},
      {"wrong marker", Frame(1, {}, 0, 1, 0, '#'), 0},
      {"bad header behind a good frame", Cat({Frame(1, {'a'}), Frame(1, {}, 0, 1, 1)}), 0},
      {"compressed body without magic", Frame(1, {'a', 'b'}, kFrameCompressed), 0},
      {"corrupt compressed body", Frame(1, corrupt, kFrameCompressed), 0},
      {"handler refuses the body", Frame(1, {'a'}), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Receiver r;
    int result = c.handlerResult;
    // Replaces the recording handler so that a case can refuse a body; in the others it returns 0,
    // and the failure must come from the header check or the decoder.
    r.client->SetReplyHandler([result](const BYTE*, int) { return result; });
    EXPECT_FALSE(r.Feed(c.stream.data(), c.stream.size()));
  }
}

}  // namespace
