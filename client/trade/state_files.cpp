#include "client/trade/state_files.h"

#include <cstdio>

#include "client/formula/index_image.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"

std::string SetStateFileAside(const std::string& path, const char* why) {
  const std::string aside = kformula::SetFileAside(path.c_str());
  kwin::Log("%s %s; set aside as %s", path.c_str(), why, aside.empty() ? "(could not be moved)" : aside.c_str());
  char text[700];
  if (aside.empty())
    std::snprintf(text, sizeof text, "文件%s已损坏，且无法改名保留，请检查该文件。  ", path.c_str());
  else
    std::snprintf(text, sizeof text, "文件%s已损坏，已改名为%s保留。  ", path.c_str(), aside.c_str());
  MessageBoxA(nullptr, text, "提示", MB_ICONWARNING | MB_TOPMOST);
  return aside;
}

bool StateFileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
