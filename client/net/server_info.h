// The configured quote servers: the 240-byte entry that the login window, the network settings
// and each speed-test thread hold, and the table read from the program folder's SERVER.INI.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

struct SERVERINFO {
  BYTE network;          // 1 "电信", 2 "网通"
  WORD port;             // the quote server's port
  char address[64];      // host name or IPv4 address
  char name[32];         // shown in the list
  char loginServer[64];  // where the account library verifies accounts
  WORD loginPort;
  char gateway[64];      // the relay gateway; empty when the server has none
  WORD gatewayPort;
  int32_t speed;         // ms: 0 not measured, -1 being measured, 2000 or more failed
  int32_t attempts;      // connect attempts in the current series of server changes
};
static_assert(sizeof(SERVERINFO) == 240);

constexpr int kMaxServers = 32;

// Reads .\SERVER.INI [RIGHT] svraddr%d, company%d, Network%d, svrport%d, login%d, loginport%d,
// GC%d and GCPort%d into table from index 0, ending at the first entry whose address or name is
// empty; speeds and attempt marks are 0. The number of entries.
int LoadServerTable(SERVERINFO table[kMaxServers]);

// Writes the chosen entry into .\SERVER.INI [Server] Address, Port, LoginServer, LoginPort, GC
// and GCPort, where the clients and the account verification read it.
void WriteChosenServer(const SERVERINFO& server);

// The order in which a series of automatic server changes tries the servers: every valid entry
// but the excluded one, once, fastest first (never measured before measured, failed last, table
// order on equal speeds). Marks each with attempt 1 and clears the others' marks.
int BuildRetryOrder(SERVERINFO* table, int count, int excluded, int* order);
