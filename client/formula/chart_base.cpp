/*
 * Loads the charts' display settings from the configuration store into globals, a missing
 * KLineMode becoming 0 and a missing AntiAlias 1.
 */
#include "client/formula/chart_base.h"

#include "client/foundation/configure_mgr.h"

int KLineMode = 0;
int AntiAlias = 0;

namespace {
constexpr ConfigFileKind kSchemeKind = 2;  // clrfont.ini
}

void LoadKLineDisplaySettings() {
  ConfigureMgr* store = ConfigureMgr::GetInstance();
  KLineMode = store->GetInt(kSchemeKind, "Parameter", "KLineMode", 0);
  AntiAlias = store->GetInt(kSchemeKind, "Parameter", "AntiAlias", 1);
}
