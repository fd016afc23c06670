#include <errno.h>
#include <sys/statvfs.h>

#include <string>

#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/path.h"

BOOL GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFreeBytes) {
  std::string posix = ".";
  if (directory && *directory && !kwin::MapPath(directory, posix)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  struct statvfs fs;
  if (statvfs(posix.c_str(), &fs) != 0) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const ULONGLONG unit = fs.f_frsize;
  if (freeToCaller) freeToCaller->QuadPart = fs.f_bavail * unit;
  if (totalBytes) totalBytes->QuadPart = fs.f_blocks * unit;
  if (totalFreeBytes) totalFreeBytes->QuadPart = fs.f_bfree * unit;
  return TRUE;
}
