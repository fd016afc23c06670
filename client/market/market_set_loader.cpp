#include "client/market/market_set_loader.h"

#include "client/market/bonds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/file_access.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/workday_mgr.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"

int32_t MarketSetLoadStatus = 0;

namespace {

char flexibilityCodes[4][21];
std::function<bool()> marketStateSyncHook;

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window) PostMessageA(window, message, wParam, lParam);
}

}  // namespace

void SetMarketStateSyncHook(std::function<bool()> hook) { marketStateSyncHook = std::move(hook); }

int CheckDataVersion(const char* path, uint32_t version) {
  int f = FileOpen(path, "rb", 0);
  if (f <= 0) return 1;
  uint32_t stored = 0;
  const int got = FileRead(f, &stored, 1, sizeof stored);
  FileClose(f);
  return got < static_cast<int>(sizeof stored) || stored < version ? 1 : 0;
}

int WriteDataVersion(const char* path, uint32_t version) {
  int f = FileOpen(path, "wb", 0);
  if (f <= 0) {
    kwin::Log("data version %s cannot be written", path);
    return 0;
  }
  const int wrote = FileWrite(f, &version, 1, sizeof version);
  FileTruncate(f, sizeof version);
  FileClose(f);
  return wrote == static_cast<int>(sizeof version) ? 1 : 0;
}

int RenameDataFolder(const char* folder) {
  char name[600];
  for (unsigned n = 0; n < 255; ++n) {
    std::snprintf(name, sizeof name, "%s_%u", folder, n);
    if (FileAccess(name, 0) == 0) continue;
    if (MoveFileA(folder, name)) return 1;
    kwin::Log("data folder %s cannot be moved to %s", folder, name);
    return 0;
  }
  return 0;
}

void LoadMapPriority() {
  char text[1024] = {};
  GetPrivateProfileStringA("Option", "ContractMapPriority", "", text, sizeof text, "..\\cfg\\Trading.ini");
  for (char* token = std::strtok(text, ","); token; token = std::strtok(nullptr, ",")) {
    const long id = std::atol(token);
    if (id < 0) continue;
    // The tables are not built yet: the ids come from the configuration image.
    for (int j = 0; j < MarketCount; ++j) {
      if (MarketInfoImage[j].marketId == id) {
        AddMapPriorityMarket(j);
        break;
      }
    }
  }
}

void LoadFlexibilityCodes() {
  static const char* const keys[4][2] = {{"TF03", "040203"}, {"TF06", "040206"}, {"TF09", "040209"}, {"TF12", "040212"}};
  for (int i = 0; i < 4; ++i) {
    const std::string value = ConfigureMgr::GetInstance()->GetString(4, "Flexibility", keys[i][0], keys[i][1]);
    ConfigureMgr::CopyToBuffer(flexibilityCodes[i], sizeof flexibilityCodes[i], value);
  }
}

const char* GetFlexibilityCode(int i) { return i >= 0 && i < 4 ? flexibilityCodes[i] : ""; }

TDataIO::TDataIO(HWND window) {
  DestroyMarketTables();
  std::memset(MarketInfoImage, 0, sizeof MarketInfoImage);
  ClearMapPriority();
  if (!LoadAll(window)) Status = -1;
  MarketSetLoadStatus = Status;
}

TDataIO::~TDataIO() { DestroyMarketTables(); }

int TDataIO::LoadAll(HWND window) {
  if (CheckDataVersion("..\\data\\ver.id", kDataFolderVersion)) RenameDataFolder("..\\data");
  DestroyMarketTables();

  InstallMarketCalendarReader();
  if (CReferMgr* zones = CReferMgr::Instance()) zones->Load();
  if (CWorkdayMgr* calendar = CWorkdayMgr::Instance())
    calendar->Load("..\\cfg\\holiday.ini", "..\\cfg\\exwkday.ini", "..\\cfg\\FridayEx.ini");

  if (!LoadMarketInfo()) return 0;
  ClearMapPriority();
  LoadMapPriority();

  for (int j = 0; j < MarketCount; ++j) {
    try {
      MarketTable[j] = new TMarketData(j, MarketInfoImage[j]);
    } catch (const std::exception& e) {
      kwin::Log("market %d cannot be built: %s", j, e.what());
      Post(window, UM_LOGIN_ERROR, 0, 0);
      return 0;
    }
    InitClock(*MarketTable[j]);
    UpdateSessionDate(*MarketTable[j]);
  }

  if (marketStateSyncHook && !marketStateSyncHook()) return 0;

  const int downEach = ConfigureMgr::GetInstance()->GetInt(4, "Parameter", "DownEach", 1);
  for (int k = 0; k < MarketCount; ++k) {
    TMarketData& market = *MarketTable[k];
    const bool stock = market.MarketId == 1000 || market.MarketId == 1001;
    const int download = stock ? (downEach == 1) : 1;
    if (download) Post(window, UM_LOGIN_SYNC, static_cast<WPARAM>(MarketCount), k);
    if (!market.LoadNameTable(1, download)) {
      kwin::Log("market %d: name table could not be loaded", market.MarketId);
      if (window) {
        static const char text[] = "下载市场信息失败";
        char* copy = new char[sizeof text];
        std::memcpy(copy, text, sizeof text);
        if (!PostMessageA(window, UM_LOGIN_ERROR, reinterpret_cast<WPARAM>(copy), 0)) delete[] copy;
      }
      return 0;
    }
  }

  LoadFlexibilityCodes();
  LoadBondsInfo();
  LoadBondValues();

  WriteDataVersion("..\\data\\ver.id", kDataFolderVersion);
  return 1;
}
