// Files and folders over POSIX with the Windows calls' semantics and last-error codes. Every
// path goes through kwin::MapPath (platform/win32/path.h). File handles are kernel handles
// (platform/win32/handles.h): values 1..2^31-1, closed with CloseHandle; find handles close
// with FindClose. Share modes are accepted and not enforced.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/win32/handles.h"
#include "platform/win32/types.h"

struct stat;

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x1u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)-1)

#define MOVEFILE_REPLACE_EXISTING 0x1u

typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;  // never defined: only null is accepted

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;
static_assert(sizeof(WIN32_FIND_DATAA) == 320);

// Opens or creates a file. Access GENERIC_READ and/or GENERIC_WRITE; dispositions CREATE_NEW
// (ERROR_FILE_EXISTS when it exists), CREATE_ALWAYS (truncates), OPEN_EXISTING, OPEN_ALWAYS,
// TRUNCATE_EXISTING. As on Windows, CREATE_ALWAYS and OPEN_ALWAYS succeed with the last error
// ERROR_ALREADY_EXISTS when the file was there, 0 otherwise. A folder cannot be opened
// (ERROR_ACCESS_DENIED). Attributes, flags, security attributes and the template are ignored;
// descriptors are not inherited by programs started later. INVALID_HANDLE_VALUE on failure.
KWIN_API HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share,
                            LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                            HANDLE templateFile);

// Reads up to size bytes at the file pointer; TRUE with 0 bytes read at the end of the file.
// overlapped must be null. A bad buffer fails with ERROR_NOACCESS instead of faulting.
KWIN_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read,
                       LPOVERLAPPED overlapped);

// Writes size bytes at the file pointer; FALSE when not all were written (*written says how
// many were), ERROR_DISK_FULL when the disk is full. overlapped must be null.
KWIN_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written,
                        LPOVERLAPPED overlapped);

// Moves the file pointer by the 64-bit distance (*high:low, or low sign-extended when high is
// null) from FILE_BEGIN, FILE_CURRENT or FILE_END. Returns the low part of the new position
// and stores the high part in *high; the last error is 0 on success, so that a low part of
// INVALID_SET_FILE_POINTER can be told from a failure. A negative result fails with
// ERROR_NEGATIVE_SEEK; without high, a position past 32 bits fails too. The pointer does not
// move on failure.
KWIN_API DWORD SetFilePointer(HANDLE file, LONG low, PLONG high, DWORD method);

// The file's size: low part returned, high part in *high when given; INVALID_FILE_SIZE on
// failure (the last error is 0 on success, as with SetFilePointer).
KWIN_API DWORD GetFileSize(HANDLE file, LPDWORD high);

// Ends the file at the file pointer (shortens or extends it).
KWIN_API BOOL SetEndOfFile(HANDLE file);

// The file's times; any pointer may be null. The creation time is the modification time.
KWIN_API BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess,
                          LPFILETIME lastWrite);

// Sets the last-access and/or last-write time (null keeps that time); the creation time cannot
// be set and is ignored.
KWIN_API BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                          const FILETIME* lastWrite);

// Writes the file's data through to the disk (fsync).
KWIN_API BOOL FlushFileBuffers(HANDLE file);

// Deletes a file; a folder is refused with ERROR_ACCESS_DENIED.
KWIN_API BOOL DeleteFileA(LPCSTR path);

// Renames a file or folder; fails with ERROR_ALREADY_EXISTS when the target exists.
KWIN_API BOOL MoveFileA(LPCSTR from, LPCSTR to);

// As MoveFileA; with MOVEFILE_REPLACE_EXISTING an existing target file is replaced atomically
// (one rename). Other flags are ignored. A target that differs only in case from an existing
// name replaces that name.
KWIN_API BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);

// Copies the bytes of a file into a new file written beside newName and renamed onto it, so
// newName is never seen half written; the copy takes the source's permission bits. With
// failIfExists an existing newName is kept and the call fails with ERROR_FILE_EXISTS; without,
// it is replaced (a name differing only in case is that file). A folder as the source is
// refused with ERROR_ACCESS_DENIED.
KWIN_API BOOL CopyFileA(LPCSTR existingName, LPCSTR newName, BOOL failIfExists);

// Creates one folder (mode 0777 less the umask); ERROR_ALREADY_EXISTS when the name exists,
// ERROR_PATH_NOT_FOUND when its parent does not. security is ignored.
KWIN_API BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);

// Removes an empty folder; ERROR_DIR_NOT_EMPTY, or ERROR_DIRECTORY for a file.
KWIN_API BOOL RemoveDirectoryA(LPCSTR path);

// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_NORMAL for a file; READONLY added when
// the owner may not write it. INVALID_FILE_ATTRIBUTES when the path does not exist.
KWIN_API DWORD GetFileAttributesA(LPCSTR path);

// Starts a search for "folder\\pattern": the folder through the path mapper, the pattern
// matched against every entry including "." and ".." ('*' any run, '?' one character, a
// trailing ".*" also matching names without a dot, so "*.*" matches every name; ASCII case
// ignored). The entries are listed when the search starts: "." and ".." first, then by name.
// cFileName is GBK; names that GBK cannot hold, or longer than MAX_PATH - 1 bytes, are left
// out. Times: the creation time is the modification time. ERROR_FILE_NOT_FOUND when nothing
// matches, ERROR_PATH_NOT_FOUND when the folder does not exist. INVALID_HANDLE_VALUE on
// failure, else a handle for FindNextFileA and FindClose.
KWIN_API HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);

// The next entry; FALSE with ERROR_NO_MORE_FILES after the last.
KWIN_API BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data);

// Ends a search (CloseHandle refuses find handles, as on Windows).
KWIN_API BOOL FindClose(HANDLE search);

// 0 when the path exists (mode 0) or allows writing (2), reading (4) or both (6); -1 with errno
// set otherwise (EINVAL for another mode).
KWIN_API int _access(const char* path, int mode);

// Bytes available to the caller, total bytes and free bytes of the file system holding the
// folder (NULL: the current folder); each output optional. FALSE with the last error set when
// the folder does not exist. Also an entry of the built-in "kernel32.dll".
KWIN_API BOOL GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeToCaller,
                                  PULARGE_INTEGER totalBytes, PULARGE_INTEGER totalFreeBytes);

namespace kwin {

// The object behind a file handle; the descriptor is closed with the last reference.
class KWIN_API FileObject : public KernelObject {
 public:
  explicit FileObject(int fd) : KernelObject(HandleKind::File), fd_(fd) {}
  ~FileObject() override;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace kwin

namespace kwin {

// Replaces the file at posixPath (as MapPath gives it) whole, so that neither a kill nor a
// power loss leaves it short: the bytes go to a scratch file beside it, named uniquely for
// this process and write (".<name>.<pid>-<n>.tmp", created exclusively), which is flushed to
// disk, renamed onto posixPath, and the folder is flushed so the rename is on disk too. On
// failure the scratch file is removed, posixPath keeps what it held, and the last error says
// why. mode, when given, becomes the new file's permission bits; written, when given, receives
// the new file's stat. Goes through CreateFileA, WriteFile, FlushFileBuffers and MoveFileExA,
// so FileFaults apply.
KWIN_API bool ReplaceFileWhole(const std::string& posixPath, std::string_view bytes,
                               const unsigned* mode = nullptr, struct stat* written = nullptr);
// The same with the content in parts, written one after the other. scratchMade, when given,
// tells whether the scratch file could be created at all.
KWIN_API bool ReplaceFileWhole(const std::string& posixPath, const std::string_view* parts,
                               size_t partCount, const unsigned* mode = nullptr,
                               struct stat* written = nullptr, bool* scratchMade = nullptr);

// Makes folder (a Windows path; its parent must exist) one user's own: created when missing,
// 0700, and every file beneath it loses its group and other access, every folder beneath it
// becomes 0700 (links are not followed). What is made in such a folder later through this layer
// is owner-only too (a file 0600, a folder 0700), whatever the umask. False with the last error
// when the folder cannot be made or changed.
KWIN_API bool MakeFolderPrivate(LPCSTR folder);

// Removes what killed writers of this program left behind in folder (a Windows path): scratch
// files of ReplaceFileWhole's pattern whose process has ended. A live process's scratch file is
// never touched, so several terminals may share the folder. With subfolders, the folders
// directly inside it are cleaned too. Returns how many files were removed.
KWIN_API int RemoveScratchLeftovers(LPCSTR folder, bool subfolders = false);

// The same for the saves of one file: removes the scratch files ReplaceFileWhole left beside
// target (a Windows path; its name may hold wildcards, "...\\stoporder\\*.sto") whose writer
// has ended. Returns how many files were removed.
KWIN_API int RemoveScratchLeftoversOf(LPCSTR target);

// For the layer's own readers of whole files: true when an installed fault fails this read
// (counted as one of FileFaults::failRead).
KWIN_API bool ReadFaultDue();

}  // namespace kwin

namespace kwin::testing {

// Faults for WriteFile and the renames, for tests of the code that must survive them. The
// counts start when a FileFaultScope installs them; zero / negative fields mean "no fault".
struct FileFaults {
  // The n-th WriteFile call (1 = the first) writes nothing and fails with ERROR_WRITE_FAULT.
  int failWrite = 0;
  // WriteFile calls may write this many bytes in all; the write that would pass the limit
  // writes what still fits and fails with ERROR_DISK_FULL, as do all writes after it.
  int64_t diskFullAfter = -1;
  // The n-th MoveFileA / MoveFileExA call (1 = the first) fails with ERROR_ACCESS_DENIED.
  int failRename = 0;
  // The n-th FlushFileBuffers call (1 = the first) fails with ERROR_WRITE_FAULT, as an fsync
  // that reports a lost write.
  int failFlush = 0;
  // The n-th read of file bytes (1 = the first; ReadFile calls and the profile functions' reads
  // of a whole file) reads nothing and fails with ERROR_READ_FAULT.
  int failRead = 0;
  // A folder (POSIX, as MapPath gives it) in which nothing new can be made, as in one the user
  // may not write, also for root: creating a file or folder directly in it, and renaming onto a
  // name in it, fail with ERROR_ACCESS_DENIED. Files already there open and write as before.
  // Its initializer, as every field's, lets a brace list give only the first faults.
  std::string createDeniedIn{};
  // Runs before every FlushFileBuffers call, on the caller's thread and outside the faults'
  // lock: a test can hold a writer there.
  std::function<void()> beforeFlush{};
};

// Installs faults for the whole process (all threads) while it lives; the previous faults, if
// any, come back when it ends. Not for use from several threads at once.
class KWIN_API FileFaultScope {
 public:
  explicit FileFaultScope(const FileFaults& faults);
  ~FileFaultScope();
  FileFaultScope(const FileFaultScope&) = delete;
  FileFaultScope& operator=(const FileFaultScope&) = delete;

  // Installs other faults (none by default) and restarts the counts.
  void Reset(const FileFaults& faults = FileFaults());

  // WriteFile, rename and FlushFileBuffers calls seen since the faults were installed.
  int writeCalls() const;
  int renameCalls() const;
  int flushCalls() const;

 private:
  FileFaults previous_;
  bool hadPrevious_;
};

}  // namespace kwin::testing
