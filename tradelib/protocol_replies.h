// Reading the trading server's replies: plain text search for element tags, no XML parser.
// Record fields are searched only inside their own record (from its "<REC>" to the next one), so
// a record that lacks a tag reads it as missing instead of taking a later record's value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvo {

// Copies the text from pos up to stop (or end) into buffer, at most size - 1 bytes, and trims
// spaces at both ends; a GBK lead byte 0x81-0xFE followed by 0x40-0xFE is one character, so stop
// is looked for at character starts only. Returns the position just after stop (or end). The
// scan always reaches stop even when the copy was cut. size 0 copies nothing.
const char* GetTagText(const char* pos, const char* end, char stop, char* buffer,
                       std::size_t size);

// The value of the first tag (e.g. "<MESSAGE>") in text, read up to '<' after skip bytes past
// the tag, cut to size - 1 bytes. False (buffer emptied) when the tag is missing.
bool FindTagText(std::string_view text, const char* tag, char* buffer, std::size_t size,
                 std::size_t skip = 0);
inline bool HasTag(std::string_view text, const char* tag) {
  return text.find(tag) != std::string_view::npos;
}
// Decimal conversions of a tag's value; a missing tag or a text that is no number gives 0.
double TagDouble(std::string_view text, const char* tag);
int TagInt(std::string_view text, const char* tag);
// The first character of a tag's value, 0 when the tag is missing or its value empty.
char TagFirstChar(std::string_view text, const char* tag);

// The return code: the number (optional sign) right after the first "<RETCODE>". False when
// the tag is missing or not followed by a number.
bool ReturnCode(std::string_view reply, long& code);

// How a reply reads: ok only with a return code of 0. Every other reply (no return code, an
// empty or cut body, an error text of the transport, a non-zero code) is a failure whose text is
// the server's <MESSAGE> (cut to maxText bytes) or kUnrecognisedText.
struct ReplyStatus {
  bool hasCode = false;
  long code = 0;
  bool ok = false;
  std::string text;
};
ReplyStatus ReadStatus(std::string_view reply, std::size_t maxText = 127);
// ReadStatus of the reply of the exchange the calling thread just made: an empty reply that
// never arrived (time-out, no connection) gets the transport's text instead.
ReplyStatus ExchangeStatus(std::string_view reply, std::size_t maxText = 127);

// The records of a list reply: the text from each "<REC>" (tag included) to the next one or to
// the end of the reply.
std::vector<std::string_view> SplitRecords(std::string_view reply);

}  // namespace orvo
