// Indicator parameter values per chart cycle, kept in the user's iparam.dat (CQxIndex::
// LoadParamOverrides and SaveParamOverrides), and the overlay entry by which a chart view shows
// another instrument with an indicator and data subscriptions of its own.
//
// iparam.dat, little-endian: int32 version 1, then 2064-byte records: the 16-byte indicator
// name as held, then 16 blocks of 16 doubles, block p holding parameter p for cycle slots 0-15
// (slot 0 is written only by a save for all cycles and never read). The file is replaced whole
// through a temporary file; one of another version is renamed aside and reported, and one that
// exists but cannot be read is left as it is: the save is refused and the user told.
#pragma once

#include <cstdint>
#include <string>

#include "client/formula/indicator_def.h"

constexpr int kParamSlots = 16;
constexpr int32_t kParamFileVersion = 1;

#pragma pack(push, 1)
struct IndexParamRecord {
  char name[16];
  double values[kIndexMaxParams][kParamSlots];  // [parameter][cycle slot]
};
#pragma pack(pop)
static_assert(sizeof(IndexParamRecord) == 2064);

// UserPath + "iparam.dat".
std::string IndexParamFilePath();

class COverlappedStock {
 public:
  // Zeros, flag 1, no agents, no indicator, no next.
  COverlappedStock();
  // Destroys the indicator and every entry chained behind.
  ~COverlappedStock();
  COverlappedStock(const COverlappedStock&) = delete;
  COverlappedStock& operator=(const COverlappedStock&) = delete;

  // Releases the agents of the entries behind entry, then of entry, for window; each id
  // released becomes -1.
  static void CancelRequests(COverlappedStock* entry, HWND window);

  char code[21];
  STKINFO* record;
  STKPTR instrument;
  CQxIndex* indicator;
  uint8_t flag;
  uint32_t viewData[5];
  char viewText[16];
  int32_t agentA;
  int32_t agentB;
  COverlappedStock* next;
};
