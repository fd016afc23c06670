// The trader seats of TraderSeat.ini: which trade-interface library the terminal loads and which
// settings file becomes ..\cfg\consign.ini. One instance; GUI thread only.
#pragma once

#include <string>
#include <vector>

struct SeatBaseCfg {
  std::string seatName;      // identifier, stored as the chosen seat
  std::string displayName;   // shown in the trading panel's seat list
  std::string libraryFile;   // the trade-interface library
  std::string settingsFile;  // under ..\cfg\, copied over ..\cfg\consign.ini
  std::string reserved;      // stays empty
};

class TraderSeatMgr {
 public:
  static TraderSeatMgr* GetInstance();

  // Clear, then Load; 1.
  int Reload();
  void Clear() { seats_.clear(); }
  // [SeatList] of the default layer, keys in ascending order; values of at least four fields.
  void Load();

  std::vector<std::string> GetSeatNames() const;
  // "Orvotrader.dll" for an index out of range.
  std::string GetLibraryName(int index) const;
  // Copies the seat's settings file over ..\cfg\consign.ini; 0 for an index out of range, else 1
  // (also when the copy fails, or the seat names no bare file name and nothing is copied).
  int SelectSeat(int index);
  void DeleteConsignFile();
  // The first seat whose name equals [User] SelectSeat exactly; -1 when none.
  int GetSelectedSeat() const;
  // 0 for an index out of range, else writes [User] SelectSeat and returns 1.
  int SaveSelectedSeat(int index);

  const std::vector<SeatBaseCfg>& Seats() const { return seats_; }

 private:
  TraderSeatMgr() = default;
  std::vector<SeatBaseCfg> seats_;
};
