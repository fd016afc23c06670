// Exchange time zones: the reference zones the user may show times in, the daylight rules of the
// markets, and the conversions between a market's zone, the selected reference zone and UTC.
// Zones are whole hours east of UTC; -24 means no zone and leaves any conversion's input as it
// is. One global instance; the market-set loader reloads it with every market set.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/foundation/packed_time.h"

// A daylight-saving rule: dates yyyymmdd, begin inclusive, end exclusive; only bias 60 shifts.
struct CDaylightInfo {
  int32_t begin = 0;
  int32_t end = 0;
  int32_t bias = 0;

  // begin <= date < end and bias 60; date is year * 10000 + month * 100 + day.
  bool AppliesTo(int32_t date) const { return bias == 60 && begin <= date && date < end; }
};

// One reference zone of the menu.
struct CReferInfo {
  int32_t zone = -24;
  std::string name;  // at most 31 bytes
  CDaylightInfo rule;
};

class CReferMgr {
 public:
  // Only the built-in exchange-time entry, selected; no rules. The first instance alive becomes
  // the global one (Instance).
  CReferMgr();
  virtual ~CReferMgr();
  CReferMgr(const CReferMgr&) = delete;
  CReferMgr& operator=(const CReferMgr&) = delete;

  // The global manager; null before static initialisation built it (or after it was destroyed).
  static CReferMgr* Instance();

  // Replaces the references from ..\cfg\TimeZone.ini, the selection from the setting
  // Parameter/TimeZone and the rules from ..\cfg\daylight.ini.
  void Load();

  // Selects index, or 0 when it is out of range, and saves the selection.
  void SetCurrent(int index);
  int GetCurrent() const { return current; }
  int GetCount() const { return static_cast<int>(refs.size()); }
  // Name of the reference; of entry 0 when index is out of range.
  const char* GetName(int index) const;

  // The market's zone name from TimeZone.ini (default the exchange-time name) into buffer;
  // returns its length, 0 for a market out of range; with a null buffer only whether the name is
  // non-empty (0 or 1).
  int GetMarketZoneName(uint8_t market, char* buffer, int size) const;
  // The rule under the market's short name (exact, then ignoring case); null when none or out of
  // range. Valid until the next Load.
  const CDaylightInfo* GetDaylightRule(uint8_t market) const;

  // Moves a time from zone from to zone to; with a rule that applies to the input's date the hour
  // is first shifted by one (forward when addDaylight). -24 on either side returns the input.
  PackedTime ConvertZone(PackedTime in, int from, int to, bool addDaylight,
                         const CDaylightInfo* rule) const;

  // Market, reference and UTC conversions; a market out of range returns its input unchanged.
  PackedTime MarketToRefTime(uint8_t market, PackedTime t) const;
  PackedTime MarketToUtcTime(uint8_t market, PackedTime t) const;
  PackedTime UtcToMarketTime(uint8_t market, PackedTime t) const;
  PackedTime UtcToRefTime(PackedTime t) const;

  // Calendar-form conversions: the input is first brought to calendar time with the market's
  // FridayEx value. TradeTimeToRef of a market out of range still does that, with market 0's.
  DateTimeRec RefToMarketRec(uint8_t market, const DateTimeRec& t) const;
  DateTimeRec UtcToMarketRec(uint8_t market, const DateTimeRec& t) const;
  DateTimeRec TradeTimeToRef(uint8_t market, const DateTimeRec& t) const;

  // An hour of the market as an hour of the reference zone (0-23, no date change); the rule is
  // tested on the market's current trading date.
  int MarketToRefHour(uint8_t market, int hour) const;
  // The clock's hour brought into 0-23 and then converted as MarketToRefHour; the other fields
  // are kept.
  TickTime MarketToRefClock(uint8_t market, TickTime t) const;

  int32_t current = 0;
  std::vector<CReferInfo> refs;
  std::map<std::string, CDaylightInfo> rules;

 private:
  int RefZone() const { return refs[current].zone; }
};
