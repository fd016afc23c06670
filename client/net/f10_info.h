// The company-information settings chosen at login: the map from the terminal's market ids to
// the information server's market numbers, and the information server of the session.
#pragma once

#include <cstdint>
#include <map>

struct F10Option {
  std::map<uint16_t, uint16_t> mktMap;  // market id -> the server's market number
  char server[20] = {};                 // the chosen server address; empty: none
};

// The one instance, created on first use.
F10Option& GetF10Option();

// Reads ..\cfg\F10Info.ini: adds the pairs of [MktMap] (the first 2048 bytes of it; a line
// whose server number is 0 is left out) to mktMap, then picks at random one [Server]
// Address%d (from 0 up to the first empty one) whose Network%d (default 1) is network as the
// server; when none matches, the server stays. Returns 1.
int LoadF10Info(int network);
