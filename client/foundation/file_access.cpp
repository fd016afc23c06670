/*
 * Implements the int-handle file calls on top of the Win32 file functions. FileOpen turns the mode
 * string into access rights and squeezes the system handle into a positive int; the other handle
 * calls reject 0 or less and widen the rest back with ToHandle. FileRead and FileWrite share
 * ByteCount for their length check, and FileTruncate builds on FileSeek. The position lives in the
 * system's file object, so calls on one handle affect each other.
 */
#include "client/foundation/file_access.h"

#include <climits>
#include <cstdint>

#include "platform/win32/error.h"
#include "platform/win32/files.h"

namespace {

HANDLE ToHandle(int handle) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)); }

// size x count as a byte count; false when either is not positive or the product exceeds a
// single call's range.
bool ByteCount(int size, int count, DWORD& bytes) {
  if (size <= 0 || count <= 0) return false;
  // Multiplied in 64 bits: 65536 x 65536 is 4294967296, which would overflow an int but is
  // rejected here.
  long long total = static_cast<long long>(size) * count;
  if (total > INT_MAX) return false;
  bytes = static_cast<DWORD>(total);
  return true;
}

}  // namespace

int FileOpen(const char* path, const char* mode, int share) {
  if (!path || !*path || !mode) return -1;
  bool read = true, write = false, append = false;
  switch (mode[0]) {
    case 'w':
    case 'W':
      read = false;
      write = true;
      break;
    case 'a':
    case 'A':
      read = false;
      write = true;
      append = true;
      break;
    default:
      break;
  }
  // The text flag of 'b' changes nothing, so only '+' in the second place matters; a '+' in
  // the third place is not looked at.
  if (mode[0] && mode[1] == '+') read = write = true;

  DWORD access = (read ? GENERIC_READ : 0) | (write ? GENERIC_WRITE : 0);
  // OPEN_ALWAYS creates a missing file but keeps existing content, so writing 10 bytes to a
  // 100-byte file opened with "w" leaves the other 90.
  DWORD disposition = write ? OPEN_ALWAYS : OPEN_EXISTING;
  HANDLE h = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return -1;
  intptr_t value = reinterpret_cast<intptr_t>(h);
  if (value <= 0 || value > INT_MAX) {  // cannot be carried by the int handle
    // The caller gets only -1 and could never close this handle, so it is closed here.
    CloseHandle(h);
    return -1;
  }
  // Only the starting position is set; after a FileSeek, writes land wherever the pointer was
  // moved.
  if (append) SetFilePointer(h, 0, nullptr, FILE_END);
  return static_cast<int>(value);
}

void FileClose(int handle) {
  if (handle > 0) CloseHandle(ToHandle(handle));
}

int FileSeek(int handle, int offset, int origin) {
  if (handle <= 0) return -1;
  DWORD method;
  switch (origin) {
    case 0:
      method = FILE_BEGIN;
      break;
    case 1:
      method = FILE_CURRENT;
      break;
    case 2:
      method = FILE_END;
      break;
    default:
      return -1;
  }
  // With no high-word pointer the offset is a signed 32-bit value, so negative moves work from the
  // current position or the end; a target before the start fails.
  DWORD position = SetFilePointer(ToHandle(handle), offset, nullptr, method);
  if (position == INVALID_SET_FILE_POINTER) return -1;
  return static_cast<int>(position);
}

int FileRead(int handle, void* buffer, int size, int count) {
  DWORD bytes = 0;
  if (handle <= 0 || !buffer || !ByteCount(size, count, bytes)) return 0;
  try {
    DWORD done = 0;
    if (!ReadFile(ToHandle(handle), buffer, bytes, &done, nullptr)) return 0;
    // Counts bytes, not items as fread does: 4 x 5 with 10 bytes left returns 10.
    return static_cast<int>(done);
  } catch (...) {
    return 0;
  }
}

int FileWrite(int handle, const void* buffer, int size, int count) {
  DWORD bytes = 0;
  if (handle <= 0 || !buffer || !ByteCount(size, count, bytes)) return 0;
  DWORD done = 0;
  if (!WriteFile(ToHandle(handle), buffer, bytes, &done, nullptr)) return 0;
  return static_cast<int>(done);
}

unsigned FileGetSize(int handle) {
  if (handle <= 0) return 0;
  // INVALID_FILE_SIZE can also be the genuine low half of a large size; only the error code tells
  // them apart, so an older error must be cleared first.
  SetLastError(NO_ERROR);
  DWORD size = GetFileSize(ToHandle(handle), nullptr);
  if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 0;
  return size;
}

int FileTruncate(int handle, int offset) {
  // SetEndOfFile cuts at the current position, so the move has to come first, and the pointer
  // stays at the new end. FileSeek also turns away handles of 0 or less.
  int position = FileSeek(handle, offset, 0);
  if (position >= 0) SetEndOfFile(ToHandle(handle));
  return position;
}

int FileAccess(const char* path, int mode) {
  if (!path) return -1;
  return _access(path, mode) == 0 ? 0 : -1;
}
