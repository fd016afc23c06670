/*
 * Keeps the configured trader seats in memory and puts one into effect by copying its settings
 * file over the shared consign file. The list comes from the configuration on Load or Reload.
 * Every index taken or returned here is a position in that list, so one obtained before a Reload
 * may name another seat afterwards. The choice itself is stored by seat name and turned back into
 * an index when it is read.
 */
#include "client/trade/trader_seats.h"

#include "client/foundation/configure_mgr.h"
#include "client/trade/trade_account.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"

namespace {
constexpr unsigned kTraderSeatIni = 10;
constexpr char kConsignFile[] = "..\\cfg\\consign.ini";
}  // namespace

TraderSeatMgr* TraderSeatMgr::GetInstance() {
  static TraderSeatMgr instance;
  return &instance;
}

int TraderSeatMgr::Reload() {
  Clear();
  Load();
  return 1;
}

// Appends to the list, so a second call without Clear would double every seat.
void TraderSeatMgr::Load() {
  ConfigureMgr* cfg = ConfigureMgr::GetInstance();
  for (const std::string& key : cfg->GetSectionKeys(kTraderSeatIni, "SeatList", "", true)) {
    std::vector<std::string> f = cfg->GetStringList(kTraderSeatIni, "SeatList", key.c_str(), "", ",", true);
    // A skipped entry leaves no gap: if the second of three keys has three fields, the third key's
    // seat gets index 1.
    if (f.size() < 4) continue;
    seats_.push_back(SeatBaseCfg{f[0], f[1], f[2], f[3], ""});
  }
}

std::vector<std::string> TraderSeatMgr::GetSeatNames() const {
  std::vector<std::string> names;
  for (const SeatBaseCfg& s : seats_) names.push_back(s.displayName);
  return names;
}

std::string TraderSeatMgr::GetLibraryName(int index) const {
  // The -1 of GetSelectedSeat also ends up here and gives the default library.
  if (index < 0 || index >= static_cast<int>(seats_.size())) return "Orvotrader.dll";
  return seats_[static_cast<size_t>(index)].libraryFile;
}

int TraderSeatMgr::SelectSeat(int index) {
  if (index < 0 || index >= static_cast<int>(seats_.size())) return 0;
  const std::string& file = seats_[static_cast<size_t>(index)].settingsFile;
  // The seat file is one of ..\cfg's own: a name with a folder part would copy any file there.
  if (!IsSafeAccountText(file.c_str())) {
    kwin::Log("trade: seat settings file \"%s\" is not a bare file name; not copied", file.c_str());
    return 1;
  }
  // FALSE lets the copy replace a consign file that already exists.
  CopyFileA(("..\\cfg\\" + file).c_str(), kConsignFile, FALSE);
  return 1;
}

void TraderSeatMgr::DeleteConsignFile() { DeleteFileA(kConsignFile); }

int TraderSeatMgr::GetSelectedSeat() const {
  std::string chosen = ConfigureMgr::GetInstance()->GetString(kTraderSeatIni, "User", "SelectSeat", "");
  if (chosen.empty()) return -1;
  for (size_t i = 0; i < seats_.size(); ++i)
    if (seats_[i].seatName == chosen) return static_cast<int>(i);
  return -1;
}

int TraderSeatMgr::SaveSelectedSeat(int index) {
  if (index < 0 || index >= static_cast<int>(seats_.size())) return 0;
  // Storing the name keeps the choice valid when seats are added or reordered.
  ConfigureMgr::GetInstance()->SetString(kTraderSeatIni, "User", "SelectSeat",
                                         seats_[static_cast<size_t>(index)].seatName.c_str());
  return 1;
}
