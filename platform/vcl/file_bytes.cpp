#include "platform/vcl/file_bytes.h"

#include <algorithm>

#include "platform/win32/files.h"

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
  AnsiString temp = fileName + ".~tmp";
  HANDLE f = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    DWORD written = 0;
    ok = WriteFile(f, bytes.data() + done, chunk, &written, nullptr) && written == chunk;
    done += written;
  }
  // On disk before the rename, so a power loss cannot leave the new name on a short file.
  if (ok) ok = FlushFileBuffers(f);
  ok = CloseHandle(f) && ok;
  if (ok) ok = MoveFileExA(temp.c_str(), fileName.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!ok) DeleteFileA(temp.c_str());
  return ok;
}

}  // namespace kvcl
