#include "platform/vcl/file_bytes.h"

#include "platform/win32/files.h"
#include "platform/win32/path.h"

namespace kvcl {

bool ReadFileBytes(const AnsiString& fileName, std::string& bytes) {
  bytes.clear();
  HANDLE f = CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(f, buffer, sizeof buffer, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  CloseHandle(f);
  if (!ok) bytes.clear();
  return ok;
}

bool WriteFileBytes(const AnsiString& fileName, const std::string& bytes) {
  std::string posix;
  if (!kwin::MapPath(fileName.c_str(), posix, true)) return false;
  return kwin::ReplaceFileWhole(posix, bytes);
}

}  // namespace kvcl
