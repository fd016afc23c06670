#include "client/net/user_rights.h"

#include <cstring>

#include "client/market/market_lookup.h"

UserRights CurrentUserRights = {};

namespace {

constexpr int kReplyFixedSize = 31;  // everything before the first section
constexpr uint8_t kSectionMarketRights = 0x01;
constexpr uint8_t kSectionRightsMask = 0x02;
constexpr uint8_t kSectionExtra1 = 0x04;
constexpr uint8_t kSectionExtra2 = 0x08;
constexpr uint8_t kSectionFeatures = 0x10;

uint32_t Read32(const BYTE* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Copies the first min(n, maximum) records of the section at offset into target and moves
// offset behind all n records; false when the body ends before them.
bool ReadSection(const BYTE* body, int length, int* offset, int recordSize, int maximum,
                 void* target) {
  if (length - *offset < 4) return false;
  const uint64_t n = Read32(body + *offset);
  const uint64_t bytes = n * static_cast<uint64_t>(recordSize);
  if (bytes > static_cast<uint64_t>(length - *offset - 4)) return false;
  const uint64_t kept = n < static_cast<uint64_t>(maximum) ? n : maximum;
  std::memcpy(target, body + *offset + 4, static_cast<size_t>(kept * recordSize));
  *offset += 4 + static_cast<int>(bytes);
  return true;
}

}  // namespace

int ParseLoginReply(const BYTE* body, int length, LoginRecord* record) {
  if (!body || length < 1) return kLoginReplyMalformed;
  if (body[0] != 0) {
    if (length < 5) return kLoginReplyMalformed;
    std::memcpy(&record->serverAddress, body + 1, 4);
    return kLoginReplyRedirect;
  }
  if (length < kReplyFixedSize) return kLoginReplyMalformed;
  // Filled on a copy: a reply that breaks off half-way changes nothing.
  LoginRecord r = *record;
  std::memcpy(&r.value5, body + 5, 4);
  std::memcpy(&r.sessionId, body + 9, 4);
  std::memcpy(&r.value13, body + 13, 2);
  std::memcpy(&r.expiryDate, body + 15, 4);
  const uint8_t flags = body[19];
  int offset = kReplyFixedSize;
  if ((flags & kSectionMarketRights) &&
      !ReadSection(body, length, &offset, sizeof(MarketRight), kMaxMarketRights, r.marketRights))
    return kLoginReplyMalformed;
  if ((flags & kSectionRightsMask) &&
      !ReadSection(body, length, &offset, 1, kRightsMaskBytes, r.rightsMask))
    return kLoginReplyMalformed;
  if ((flags & kSectionExtra1) &&
      !ReadSection(body, length, &offset, 4, kExtraTable1Size, r.extraTable1))
    return kLoginReplyMalformed;
  if ((flags & kSectionExtra2) &&
      !ReadSection(body, length, &offset, 2, kExtraTable2Size, r.extraTable2))
    return kLoginReplyMalformed;
  if ((flags & kSectionFeatures) &&
      !ReadSection(body, length, &offset, 1, kFeatureBytes, r.features))
    return kLoginReplyMalformed;
  *record = r;
  return kLoginReplyAccepted;
}

void ClearUserRights() {
  std::memset(CurrentUserRights.marketRights, 0, sizeof(CurrentUserRights.marketRights));
  std::memset(CurrentUserRights.rightsMask, 0, sizeof(CurrentUserRights.rightsMask));
}

void ApplyLoginRecord(const LoginRecord& record) {
  std::memcpy(CurrentUserRights.marketRights, record.marketRights, sizeof(record.marketRights));
  std::memcpy(CurrentUserRights.rightsMask, record.rightsMask, sizeof(record.rightsMask));
  std::memcpy(CurrentUserRights.features, record.features, sizeof(record.features));
  CurrentUserRights.sessionId = record.sessionId;
  CurrentUserRights.expiryDate = record.expiryDate;
}

bool HasMarketRight(int marketIndex, int type) {
  if (marketIndex < 0 || marketIndex >= 256 || type < 0 || type >= 32) return false;
  const uint16_t id = static_cast<uint16_t>(GetMarketId(marketIndex));
  for (const MarketRight& right : CurrentUserRights.marketRights) {
    if (right.marketId == id) return (right.typeMask >> (31 - type)) & 1u;
  }
  return false;
}

bool HasRight(int n) {
  if (n < 1 || n > 128) return false;
  return (CurrentUserRights.rightsMask[(n - 1) / 8] >> (7 - (n - 1) % 8)) & 1u;
}

void MarketIndexesToIds(TNormalClnt* /*client*/, BYTE* pairs, int count) {
  for (int i = 0; i < count; ++i) {
    BYTE* pair = pairs + 4 * i;
    const uint16_t id = static_cast<uint16_t>(GetMarketId(pair[0]));
    std::memcpy(pair, &id, 2);
  }
}
