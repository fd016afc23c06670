// The user rights that the quote server grants at login: the login record kept in dsinfo.dat,
// the reading of the login reply into it, and the process-wide copy that boards, charts,
// indicators and the trading panel test.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

class TNormalClnt;

constexpr int kMaxMarketRights = 256;
constexpr int kRightsMaskBytes = 16;
constexpr int kFeatureBytes = 100;
constexpr int kExtraTable1Size = 50;
constexpr int kExtraTable2Size = 50;

#pragma pack(push, 1)
struct MarketRight {
  uint16_t marketId;
  uint32_t typeMask;  // bit 31 - n grants instrument type n
};
static_assert(sizeof(MarketRight) == 6, "market-rights record is 6 bytes");

// Written whole to dsinfo.dat after each successful login; the layout is fixed.
struct LoginRecord {
  uint32_t value5;  // kept from the reply, meaning unknown to the client
  MarketRight marketRights[kMaxMarketRights];
  uint8_t rightsMask[kRightsMaskBytes];
  uint32_t extraTable1[kExtraTable1Size];
  uint16_t extraTable2[kExtraTable2Size];
  uint8_t features[kFeatureBytes];
  uint32_t serverAddress;  // IPv4, network order: the server reached or redirected to
  uint32_t sessionId;
  uint16_t value13;
  uint32_t expiryDate;  // YYYYMMDD
};
#pragma pack(pop)
static_assert(sizeof(LoginRecord) == 1970, "login record is 1970 bytes");

// The process-wide rights: written on the login thread before the client is handed to the GUI
// thread, only read afterwards.
struct UserRights {
  MarketRight marketRights[kMaxMarketRights];
  uint8_t rightsMask[kRightsMaskBytes];
  uint8_t features[kFeatureBytes];
  uint32_t sessionId;
  uint32_t expiryDate;
};
extern UserRights CurrentUserRights;

// Results of ParseLoginReply.
constexpr int kLoginReplyAccepted = 0;
constexpr int kLoginReplyRedirect = 5;
constexpr int kLoginReplyMalformed = -1;

// Reads a command-3 login reply body into record. A redirect stores only the new server's
// address. An accepted reply fills the fixed fields and the flagged sections (the first
// min(n, maximum) records of each); what a section does not fill keeps its old content. A body
// too short for a field or a section leaves record untouched and gives kLoginReplyMalformed.
int ParseLoginReply(const BYTE* body, int length, LoginRecord* record);

// Clears the market rights and the rights mask (every new request client does).
void ClearUserRights();
// Copies the record's market rights, rights mask, feature bytes, session id and expiry date
// into CurrentUserRights.
void ApplyLoginRecord(const LoginRecord& record);

// Whether instrument type n (0-31, 0 the mask's top bit) is granted in market index m; false
// for a market whose id has no record.
bool HasMarketRight(int marketIndex, int type);
// Whether numbered right n (1-128) is granted; the top bit of each mask byte comes first.
bool HasRight(int n);

// Replaces the market index in the first byte of each 4-byte (market, code index) pair by the
// market's 16-bit id (little-endian over the pair's first two bytes), in place.
void MarketIndexesToIds(TNormalClnt* client, BYTE* pairs, int count);
