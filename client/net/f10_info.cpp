#include "client/net/f10_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/win32/profile.h"

namespace {
constexpr char kF10Info[] = "..\\cfg\\F10Info.ini";
constexpr int kMapBytes = 2048;
}  // namespace

F10Option& GetF10Option() {
  static F10Option option;
  return option;
}

int LoadF10Info(int network) {
  F10Option& option = GetF10Option();
  char section[kMapBytes] = {};
  const DWORD n = GetPrivateProfileSectionA("MktMap", section, sizeof section, kF10Info);
  for (const char* line = section; line < section + n && *line; line += std::strlen(line) + 1) {
    const char* equals = std::strchr(line, '=');
    if (!equals) continue;
    const long id = std::atol(line);
    const long number = std::atol(equals + 1);
    if (number == 0 || id < 0 || id > 0xFFFF || number < 0 || number > 0xFFFF) continue;
    option.mktMap[static_cast<uint16_t>(id)] = static_cast<uint16_t>(number);
  }
  std::vector<std::string> matching;
  for (int i = 0;; ++i) {
    char key[32];
    char address[sizeof option.server];
    std::snprintf(key, sizeof key, "Address%d", i);
    if (GetPrivateProfileStringA("Server", key, "", address, sizeof address, kF10Info) == 0) break;
    std::snprintf(key, sizeof key, "Network%d", i);
    if (static_cast<int>(GetPrivateProfileIntA("Server", key, 1, kF10Info)) == network)
      matching.push_back(address);
  }
  if (!matching.empty()) {
    static std::minstd_rand pick(std::random_device{}());
    const std::string& chosen = matching[pick() % matching.size()];
    std::snprintf(option.server, sizeof option.server, "%s", chosen.c_str());
  }
  return 1;
}
