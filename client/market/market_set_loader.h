// The market-set loader: checks the data folder's layout version, loads the time zones and the
// trading calendar, reads the market configuration, builds one TMarketData per market with its
// clock and session date, loads every market's name table and the settings that depend on the
// tables. Runs once per start, on the login thread (with the login window, which receives its
// progress and failure messages) or on the GUI thread for an offline start (no window).
#pragma once

#include <cstdint>
#include <functional>

#include "client/foundation/system_messages.h"
#include "platform/win32/types.h"

// Layout version of the data folder this system writes.
constexpr uint32_t kDataFolderVersion = 2;

class TDataIO {
 public:
  // Clears the market set and loads it (LoadAll); Status is 0, or -1 when the load failed.
  explicit TDataIO(HWND window);
  // Destroys every market table (each saves its files).
  ~TDataIO();
  TDataIO(const TDataIO&) = delete;
  TDataIO& operator=(const TDataIO&) = delete;

  // The whole load; 1, or 0 on failure (the markets built so far stay).
  int LoadAll(HWND window);

  int32_t Status = 0;
};

// Status of the last load: 0, or -1.
extern int32_t MarketSetLoadStatus;

// 1 when the folder must be set aside: the version file is missing, shorter than 4 bytes or
// holds a value below version.
int CheckDataVersion(const char* path, uint32_t version);
// Writes the 4-byte value, creating or replacing the file; 1 on success.
int WriteDataVersion(const char* path, uint32_t version);
// Renames folder to the first free "<folder>_<n>", n from 0 to 254; 1 when renamed.
int RenameDataFolder(const char* folder);

// ..\cfg\Trading.ini [Option] ContractMapPriority: the listed market ids, in order, that name a
// known market join the code-mapping priority list.
void LoadMapPriority();

// Setting.ini [Flexibility] TF03, TF06, TF09, TF12: four instruments of market 2300.
void LoadFlexibilityCodes();
// The i-th code (0-3); "" out of range.
const char* GetFlexibilityCode(int i);

// Steps that need the quote server. Empty by default and then skipped; a set hook runs at its
// place in the load.
// With a request/response client: market states, clocks, session dates and name-table-changed
// flags from the server; false fails the load.
void SetMarketStateSyncHook(std::function<bool()> hook);
