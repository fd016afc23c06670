#include "tradelib/protocol_replies.h"

#include <cstdlib>
#include <cstring>

#include "tradelib/session.h"
#include "tradelib/trade_api.h"

namespace orvo {

const char* GetTagText(const char* pos, const char* end, char stop, char* buffer,
                       std::size_t size) {
  std::size_t copied = 0;
  const char* p = pos;
  while (p < end && *p != stop) {
    unsigned char lead = static_cast<unsigned char>(*p);
    std::size_t width = 1;
    if (lead >= 0x81 && lead <= 0xFE && p + 1 < end) {
      unsigned char trail = static_cast<unsigned char>(p[1]);
      if (trail >= 0x40 && trail <= 0xFE) width = 2;
    }
    // A two-byte character is copied whole or not at all.
    if (size > 0 && copied + width <= size - 1) {
      std::memcpy(buffer + copied, p, width);
      copied += width;
    } else if (size > 0) {
      // Cut: keep scanning, stop copying.
      size = copied + 1;
    }
    p += width;
  }
  if (size > 0) {
    std::size_t first = 0;
    while (first < copied && buffer[first] == ' ') ++first;
    std::size_t last = copied;
    while (last > first && buffer[last - 1] == ' ') --last;
    std::memmove(buffer, buffer + first, last - first);
    buffer[last - first] = '\0';
  }
  return p < end ? p + 1 : end;
}

bool FindTagText(std::string_view text, const char* tag, char* buffer, std::size_t size,
                 std::size_t skip) {
  if (size > 0) buffer[0] = '\0';
  std::size_t at = text.find(tag);
  if (at == std::string_view::npos) return false;
  std::size_t start = at + std::strlen(tag);
  // Skipped characters never cross into the next element.
  for (std::size_t i = 0; i < skip && start < text.size() && text[start] != '<'; ++i) ++start;
  GetTagText(text.data() + start, text.data() + text.size(), '<', buffer, size);
  return true;
}

double TagDouble(std::string_view text, const char* tag) {
  char value[64];
  if (!FindTagText(text, tag, value, sizeof value)) return 0;
  char* endp = nullptr;
  double d = std::strtod(value, &endp);
  return endp == value ? 0 : d;
}

int TagInt(std::string_view text, const char* tag) {
  char value[64];
  if (!FindTagText(text, tag, value, sizeof value)) return 0;
  long v = std::strtol(value, nullptr, 10);
  if (v > 0x7FFFFFFFL) return 0x7FFFFFFF;
  if (v < -0x7FFFFFFFL - 1) return -0x7FFFFFFF - 1;
  return static_cast<int>(v);
}

char TagFirstChar(std::string_view text, const char* tag) {
  char value[8];
  if (!FindTagText(text, tag, value, sizeof value)) return 0;
  return value[0];
}

bool ReturnCode(std::string_view reply, long& code) {
  code = 0;
  static const char kTag[] = "<RETCODE>";
  std::size_t at = reply.find(kTag);
  if (at == std::string_view::npos) return false;
  std::size_t p = at + sizeof kTag - 1;
  bool negative = false;
  if (p < reply.size() && (reply[p] == '-' || reply[p] == '+')) negative = reply[p++] == '-';
  std::size_t digitsStart = p;
  long value = 0;
  while (p < reply.size() && reply[p] >= '0' && reply[p] <= '9') {
    if (value < 100000000000L) value = value * 10 + (reply[p] - '0');
    ++p;
  }
  if (p == digitsStart) return false;
  code = negative ? -value : value;
  return true;
}

ReplyStatus ReadStatus(std::string_view reply, std::size_t maxText) {
  ReplyStatus status;
  status.hasCode = ReturnCode(reply, status.code);
  status.ok = status.hasCode && status.code == 0;
  if (!status.ok) {
    std::string message(maxText + 1, '\0');
    if (FindTagText(reply, "<MESSAGE>", message.data(), message.size()) && message[0]) {
      message.resize(std::strlen(message.c_str()));
      status.text = message;
    } else {
      status.text = kUnrecognisedText;
    }
  }
  return status;
}

ReplyStatus ExchangeStatus(std::string_view reply, std::size_t maxText) {
  ReplyStatus status = ReadStatus(reply, maxText);
  // Nothing came back: say why (a time-out, no connection), not that it was unreadable.
  if (!status.ok && reply.empty() && LastDelivery() != Delivery::kAnswered) status.text = LastTransportText();
  return status;
}

std::vector<std::string_view> SplitRecords(std::string_view reply) {
  std::vector<std::string_view> records;
  static const char kRec[] = "<REC>";
  std::size_t at = reply.find(kRec);
  while (at != std::string_view::npos) {
    std::size_t next = reply.find(kRec, at + sizeof kRec - 1);
    std::size_t end = next == std::string_view::npos ? reply.size() : next;
    records.push_back(reply.substr(at, end - at));
    at = next;
  }
  return records;
}

// The login's reply readers.
bool ReplyReturnCode(const std::string& reply, long* code) {
  long value = 0;
  bool present = ReturnCode(reply, value);
  if (code) *code = value;
  return present;
}

bool ReplyTagText(const std::string& reply, const char* tag, char* out, size_t size) {
  return FindTagText(reply, tag, out, size);
}

}  // namespace orvo
