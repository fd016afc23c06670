/*
 * Moves server entries between SERVER.INI and memory and decides in which order they are tried.
 * LoadServerTable fills the table from [RIGHT], and WriteChosenServer puts one entry into
 * [Server]. BuildRetryOrder works on a loaded table and uses the attempts field both as its result
 * mark and as its own note of what is already placed.
 */
#include "client/net/server_info.h"

#include <cstdio>
#include <cstring>

#include "platform/win32/profile.h"

namespace {

constexpr char kServerIni[] = ".\\SERVER.INI";

// The key is a printf pattern with one %d: "svraddr%d" with i = 3 reads svraddr3. A missing key
// gives empty text.
void ReadText(const char* key, int i, char* out, int size) {
  char name[32];
  std::snprintf(name, sizeof name, key, i);
  GetPrivateProfileStringA("RIGHT", name, "", out, size, kServerIni);
}

int ReadInt(const char* key, int i, int def) {
  char name[32];
  std::snprintf(name, sizeof name, key, i);
  return static_cast<int>(GetPrivateProfileIntA("RIGHT", name, def, kServerIni));
}

}  // namespace

int LoadServerTable(SERVERINFO table[kMaxServers]) {
  std::memset(table, 0, sizeof(SERVERINFO) * kMaxServers);
  int count = 0;
  for (int i = 0; i < kMaxServers; ++i) {
    SERVERINFO& e = table[i];
    ReadText("svraddr%d", i, e.address, sizeof e.address);
    ReadText("company%d", i, e.name, sizeof e.name);
    if (!e.address[0] || !e.name[0]) {
      // Wipes a half-read entry, such as an address without a name, so the table holds only zeros
      // from the returned count on.
      std::memset(&e, 0, sizeof e);
      break;
    }
    e.network = static_cast<BYTE>(ReadInt("Network%d", i, 1));
    e.port = static_cast<WORD>(ReadInt("svrport%d", i, 13792));
    ReadText("login%d", i, e.loginServer, sizeof e.loginServer);
    e.loginPort = static_cast<WORD>(ReadInt("loginport%d", i, 0));
    ReadText("GC%d", i, e.gateway, sizeof e.gateway);
    e.gatewayPort = static_cast<WORD>(ReadInt("GCPort%d", i, 0));
    ++count;
  }
  return count;
}

void WriteChosenServer(const SERVERINFO& e) {
  char number[16];
  WritePrivateProfileStringA("Server", "Address", e.address, kServerIni);
  std::snprintf(number, sizeof number, "%d", e.port);
  WritePrivateProfileStringA("Server", "Port", number, kServerIni);
  WritePrivateProfileStringA("Server", "LoginServer", e.loginServer, kServerIni);
  std::snprintf(number, sizeof number, "%d", e.loginPort);
  WritePrivateProfileStringA("Server", "LoginPort", number, kServerIni);
  WritePrivateProfileStringA("Server", "GC", e.gateway, kServerIni);
  std::snprintf(number, sizeof number, "%d", e.gatewayPort);
  WritePrivateProfileStringA("Server", "GCPort", number, kServerIni);
}

// Picks the smallest remaining speed until none is left. Speeds 0, 120, 35 and 2000 with entry 1
// excluded give 0, 2, 3. The order array needs room for count entries.
int BuildRetryOrder(SERVERINFO* table, int count, int excluded, int* order) {
  for (int i = 0; i < count; ++i) table[i].attempts = 0;
  int n = 0;
  for (;;) {
    int best = -1;
    for (int i = 0; i < count; ++i) {
      if (i == excluded || table[i].attempts > 0 || table[i].speed >= 2001) continue;
      // The strict comparison keeps the earlier entry when speeds are equal.
      if (best < 0 || table[i].speed < table[best].speed) best = i;
    }
    if (best < 0) return n;
    table[best].attempts = 1;
    order[n++] = best;
  }
}
