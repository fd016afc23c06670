#include "platform/win32/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/gbk_print.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/error.h"
#include "platform/win32/path.h"
#include "platform/win32/profile.h"

namespace {

using kwin::testing::FileFaults;
using kwin::testing::FileFaultScope;
using kwin::testing::Gbk;

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Every test runs in its own temporary folder, which is the current folder.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    savedCwd_ = cwd;
    ASSERT_EQ(chdir(tree_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(savedCwd_.c_str()), 0); }

  static HANDLE Open(const char* path, DWORD access, DWORD disposition) {
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  // Opens for writing and closes again: TRUE when the open worked.
  static BOOL Opens(const char* path, DWORD disposition) {
    HANDLE h = Open(path, GENERIC_WRITE, disposition);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    CloseHandle(h);
    return TRUE;
  }
  static bool Write(HANDLE h, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }
  static std::string Read(HANDLE h, DWORD size) {
    std::string buffer(size, '\0');
    DWORD read = 0;
    if (!ReadFile(h, buffer.data(), size, &read, nullptr)) return "<failed>";
    buffer.resize(read);
    return buffer;
  }
  std::vector<std::string> Find(const std::string& pattern, DWORD* error = nullptr) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
      if (error) *error = GetLastError();
      return names;
    }
    do {
      names.push_back(data.cFileName);
    } while (FindNextFileA(h, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    if (error) *error = 0;
    return names;
  }

  kwin::testing::TempTree tree_;
  std::string savedCwd_;
};

TEST_F(FilesTest, CreateDispositionsAndTheAlreadyExistsRule) {
  constexpr DWORD kStale = 12345;
  struct Case {
    DWORD disposition;
    bool exists;        // "Rec.dat" with 5 bytes is there before the call ("REC.DAT" is opened)
    bool opens;
    DWORD error;        // the last error after the call
    uintmax_t size;     // of the file afterwards
  } cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, 0},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, 5},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, 0},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 0},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 0},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, 5},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, 0},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 5},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 0},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, 0},
  };
  namespace fs = std::filesystem;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "disposition " << c.disposition
                                      << (c.exists ? " on an existing file" : ""));
    std::error_code ec;
    for (const char* name : {"Rec.dat", "REC.DAT"}) fs::remove(tree_.Path(name), ec);
    if (c.exists) {
      ASSERT_TRUE(tree_.WriteFile("Rec.dat", "12345"));
    }
    SetLastError(kStale);
    HANDLE h = Open("REC.DAT", GENERIC_READ | GENERIC_WRITE, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(), c.error);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    // An existing file is opened under its own name; a new one gets the name as written.
    const std::string onDisk = c.exists ? "Rec.dat" : "REC.DAT";
    EXPECT_EQ(fs::exists(tree_.Path(c.exists ? "REC.DAT" : "Rec.dat")), false);
    if (c.exists || c.opens) {
      EXPECT_EQ(fs::file_size(tree_.Path(onDisk)), c.size);
    }
  }
}

TEST_F(FilesTest, OpenRefusals) {
  ASSERT_TRUE(tree_.MakeFolder("sub"));
  ASSERT_TRUE(tree_.WriteFile("f", "x"));
  struct Case {
    const char* path;
    DWORD disposition;
    DWORD error;
  } cases[] = {
      {"sub", OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"SUB", OPEN_ALWAYS, ERROR_ACCESS_DENIED},
      {"nothere\\f", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"f", 0, ERROR_INVALID_PARAMETER},
      {"C:\\f", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Open(c.path, GENERIC_READ, c.disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(FilesTest, GbkNameWithBackslashTrailByte) {
  // "誠" is D5 5C: created, found and deleted under its UTF-8 name on disk.
  HANDLE h = Open("\xD5\x5C.dat", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Write(h, "abc"));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(std::filesystem::file_size(tree_.path() + U8(u8"/誠.dat")), 3u);
  EXPECT_EQ(Find("*.dat"), std::vector<std::string>{"\xD5\x5C.dat"});
  EXPECT_TRUE(DeleteFileA("\xD5\x5C.DAT"));
  EXPECT_FALSE(std::filesystem::exists(tree_.path() + U8(u8"/誠.dat")));
}

TEST_F(FilesTest, ReadWriteSeekAndEnd) {
  HANDLE h = Open("data.bin", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(Write(h, "0123456789"));

  // Each step moves the pointer from where the last one left it.
  constexpr LONG kNoHigh = -99;  // call without the high part
  struct Step {
    LONG low, high;
    DWORD method;
    DWORD result;   // low part returned
    LONG highOut;   // high part stored
    DWORD error;
    DWORD position;  // where the pointer stands afterwards
  } steps[] = {
      {3, kNoHigh, FILE_BEGIN, 3, 0, ERROR_SUCCESS, 3},
      {-2, kNoHigh, FILE_CURRENT, 1, 0, ERROR_SUCCESS, 1},
      {-1, kNoHigh, FILE_END, 9, 0, ERROR_SUCCESS, 9},
      {-11, kNoHigh, FILE_END, INVALID_SET_FILE_POINTER, 0, ERROR_NEGATIVE_SEEK, 9},
      {0, -1, FILE_BEGIN, INVALID_SET_FILE_POINTER, 0, ERROR_NEGATIVE_SEEK, 9},
      {5, 1, FILE_BEGIN, 5, 1, ERROR_SUCCESS, 5},  // 2^32 + 5: the low part
      {0, kNoHigh, FILE_CURRENT, INVALID_SET_FILE_POINTER, 0, ERROR_INVALID_PARAMETER, 5},
      {-1, 0, FILE_BEGIN, 0xFFFFFFFFu, 0, ERROR_SUCCESS, 0xFFFFFFFFu},  // told apart by the error
      {4, kNoHigh, FILE_BEGIN, 4, 0, ERROR_SUCCESS, 4},
      {0, kNoHigh, 7, INVALID_SET_FILE_POINTER, 0, ERROR_INVALID_PARAMETER, 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.low << ":" << s.high << " from " << s.method);
    SetLastError(12345);
    LONG high = s.high;
    DWORD r = SetFilePointer(h, s.low, s.high == kNoHigh ? nullptr : &high, s.method);
    EXPECT_EQ(r, s.result);
    EXPECT_EQ(GetLastError(), s.error);
    if (s.high != kNoHigh && s.error == ERROR_SUCCESS) {
      EXPECT_EQ(high, s.highOut);
    }
    LONG curHigh = 0;
    EXPECT_EQ(SetFilePointer(h, 0, &curHigh, FILE_CURRENT), s.position);
  }

  // At 4: reads and writes go where the pointer stands.
  EXPECT_EQ(Read(h, 3), "456");
  EXPECT_TRUE(Write(h, "ab"));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  EXPECT_EQ(Read(h, 100), "0123456ab9");
  EXPECT_EQ(Read(h, 100), "");  // at the end: TRUE and nothing

  struct End {
    LONG low, high;
    DWORD sizeLow, sizeHigh;
  } ends[] = {{4, 0, 4, 0}, {8, 0, 8, 0}, {6, 1, 6, 1}, {0, 0, 0, 0}};
  for (const End& e : ends) {
    LONG high = e.high;
    SetFilePointer(h, e.low, &high, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(h));
    DWORD sizeHigh = 99;
    EXPECT_EQ(GetFileSize(h, &sizeHigh), e.sizeLow);
    EXPECT_EQ(sizeHigh, e.sizeHigh);
  }
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  ASSERT_TRUE(Write(h, "0123"));
  SetFilePointer(h, 2, nullptr, FILE_BEGIN);
  ASSERT_TRUE(SetEndOfFile(h));
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  EXPECT_EQ(Read(h, 100), "01");
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
}

TEST_F(FilesTest, AccessModesAndBadArguments) {
  ASSERT_TRUE(tree_.WriteFile("f", "abc"));
  HANDLE reader = Open("f", GENERIC_READ, OPEN_EXISTING);
  HANDLE writer = Open("f", GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  char buffer[8];
  DWORD n = 99;
  EXPECT_FALSE(WriteFile(reader, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(ReadFile(writer, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(SetEndOfFile(reader));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // A buffer the process cannot write is an error return, not a fault.
  EXPECT_FALSE(ReadFile(reader, reinterpret_cast<void*>(uintptr_t{16}), 3, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
  auto* overlapped = reinterpret_cast<LPOVERLAPPED>(buffer);
  EXPECT_FALSE(ReadFile(reader, buffer, 1, &n, overlapped));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(WriteFile(writer, "x", 1, &n, overlapped));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(CloseHandle(reader));
  EXPECT_TRUE(CloseHandle(writer));
}

TEST_F(FilesTest, HandlesFitAnIntAndDieWithClose) {
  ASSERT_TRUE(tree_.WriteFile("f", "abc"));
  std::vector<HANDLE> handles;
  for (int i = 0; i < 3; ++i) {
    HANDLE h = Open("f", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    EXPECT_GE(v, 1u);
    EXPECT_LE(v, 0x7FFFFFFFu);
    // The system keeps file handles in an int.
    int asInt = static_cast<int>(v);
    EXPECT_EQ(reinterpret_cast<HANDLE>(static_cast<intptr_t>(asInt)), h);
    handles.push_back(h);
  }
  HANDLE stale = handles[1];
  EXPECT_TRUE(CloseHandle(stale));
  HANDLE reused = Open("f", GENERIC_READ, OPEN_EXISTING);  // may take the freed slot
  EXPECT_NE(reused, stale);
  char c;
  DWORD n;
  EXPECT_FALSE(ReadFile(stale, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetFileSize(stale, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(stale));
  EXPECT_FALSE(FindClose(handles[0]));  // a file handle is not a search
  for (HANDLE h : {handles[0], handles[2], reused}) EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(WriteFile(INVALID_HANDLE_VALUE, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FilesTest, FindFollowsTheWindowsWildcardRules) {
  const std::string gaoTxt = "\xD5\x61.txt";  // 誥 is D5 61: its trail byte is 'a'
  for (const std::string name : {"a.txt", "B.TXT", "readme", "x.dat", "ab.txt.bak", gaoTxt.c_str()})
    ASSERT_TRUE(tree_.WriteFile(name, "1234"));
  ASSERT_TRUE(tree_.MakeFolder("sub"));
  using Names = std::vector<std::string>;
  struct Case {
    std::string pattern;
    Names names;
    DWORD error;
  } cases[] = {
      {"*", {".", "..", "a.txt", "ab.txt.bak", "B.TXT", "readme", "sub", "x.dat", gaoTxt}, 0},
      {"*.*", {".", "..", "a.txt", "ab.txt.bak", "B.TXT", "readme", "sub", "x.dat", gaoTxt}, 0},
      {"*.TXT", {"a.txt", "B.TXT", gaoTxt}, 0},
      {"?.txt", {"a.txt", "B.TXT", gaoTxt}, 0},  // a double-byte character is one character
      {"readme.*", {"readme"}, 0},
      {"*.bak", {"ab.txt.bak"}, 0},
      {"*b*", {"ab.txt.bak", "B.TXT", "sub"}, 0},
      {"README", {"readme"}, 0},
      {"\xD5\x41.txt", {}, ERROR_FILE_NOT_FOUND},  // 'A' as a trail byte is not 'a'
      {"*.none", {}, ERROR_FILE_NOT_FOUND},
      {"sub\\*", {".", ".."}, 0},
      {"SUB//*", {".", ".."}, 0},
      {".\\sub\\..\\x*", {"x.dat"}, 0},
      {"sub\\", {}, ERROR_FILE_NOT_FOUND},
      {"nothere\\*", {}, ERROR_PATH_NOT_FOUND},
      {"x.dat\\*", {}, ERROR_PATH_NOT_FOUND},
      {tree_.WindowsPath("SUB") + "\\*.*", {".", ".."}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Gbk(c.pattern));
    DWORD error = 99;
    Names found = Find(c.pattern, &error);
    ASSERT_EQ(found.size(), c.names.size());
    for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(Gbk(found[i]), Gbk(c.names[i])) << i;
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(FilesTest, FindDataDescribesTheEntry) {
  ASSERT_TRUE(tree_.WriteFile("x.dat", "12345"));
  ASSERT_TRUE(tree_.MakeFolder("sub"));
  // 2020-01-01 00:00:00 UTC.
  struct timespec times[2] = {{1577836800, 0}, {1577836800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, tree_.Path("x.dat").c_str(), times, 0), 0);
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA("X.DAT", &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(d.cFileName, "x.dat");
  EXPECT_EQ(d.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(d.nFileSizeLow, 5u);
  EXPECT_EQ(d.nFileSizeHigh, 0u);
  const uint64_t fileTime = 132223104000000000ull;
  EXPECT_EQ(d.ftLastWriteTime.dwLowDateTime, static_cast<DWORD>(fileTime));
  EXPECT_EQ(d.ftLastWriteTime.dwHighDateTime, static_cast<DWORD>(fileTime >> 32));
  EXPECT_FALSE(CloseHandle(h));  // searches end with FindClose only
  EXPECT_TRUE(FindClose(h));
  EXPECT_FALSE(FindClose(h));
  EXPECT_FALSE(FindNextFileA(h, &d));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  h = FindFirstFileA("sub", &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(d.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(FindClose(h));
}

TEST_F(FilesTest, FileTimesRoundTripThroughTheHandle) {
  ASSERT_TRUE(tree_.WriteFile("t.dat", "1"));
  HANDLE h = CreateFileA("t.dat", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // 2020-01-01 00:00:00 UTC plus 1.5 s.
  const uint64_t v = 132223104000000000ull + 15000000u;
  const FILETIME write{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
  FILETIME access0, access1, got;
  ASSERT_TRUE(GetFileTime(h, nullptr, &access0, nullptr));
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &write));
  ASSERT_TRUE(GetFileTime(h, nullptr, &access1, &got));
  EXPECT_EQ(got.dwLowDateTime, write.dwLowDateTime);
  EXPECT_EQ(got.dwHighDateTime, write.dwHighDateTime);
  // A null time is left alone.
  EXPECT_EQ(access1.dwLowDateTime, access0.dwLowDateTime);
  struct stat st;
  ASSERT_EQ(stat(tree_.Path("t.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1577836801);
  EXPECT_EQ(st.st_mtim.tv_nsec, 500000000);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &write));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FilesTest, FoldersAttributesAndDeletion) {
  ASSERT_TRUE(tree_.WriteFile("full/f", "x"));
  ASSERT_TRUE(tree_.WriteFile("ro", "x"));
  ASSERT_EQ(chmod(tree_.Path("ro").c_str(), 0444), 0);
  using Call = BOOL (*)(LPCSTR);
  auto create = [](LPCSTR p) { return CreateDirectoryA(p, nullptr); };
  struct Case {
    const char* what;
    Call call;
    const char* path;
    DWORD error;  // 0: succeeds
  } cases[] = {
      {"create", create, "New", 0},
      {"create", create, "NEW", ERROR_ALREADY_EXISTS},
      {"create", create, "new\\Inner\\", 0},
      {"create", create, "nothere\\x", ERROR_PATH_NOT_FOUND},
      {"remove", RemoveDirectoryA, "FULL", ERROR_DIR_NOT_EMPTY},
      {"remove", RemoveDirectoryA, "ro", ERROR_DIRECTORY},
      {"remove", RemoveDirectoryA, "new\\inner", 0},
      {"remove", RemoveDirectoryA, "new\\inner", ERROR_FILE_NOT_FOUND},
      {"delete", DeleteFileA, "full", ERROR_ACCESS_DENIED},
      {"delete", DeleteFileA, "FULL\\F", 0},
      {"delete", DeleteFileA, "full\\f", ERROR_FILE_NOT_FOUND},
      {"remove", RemoveDirectoryA, "full", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.what << " " << c.path);
    SetLastError(12345);
    EXPECT_EQ(c.call(c.path) != FALSE, c.error == 0);
    EXPECT_EQ(GetLastError(), c.error ? c.error : 12345u);
  }
  EXPECT_TRUE(tree_.Exists("New"));
  EXPECT_FALSE(tree_.Exists("full"));

  struct Attr {
    const char* path;
    DWORD attributes;
    DWORD error;
  } attrs[] = {
      {"NEW", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"RO", FILE_ATTRIBUTE_READONLY, 0},
      {"new\\", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"missing", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"missing\\x", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
  };
  ASSERT_TRUE(tree_.WriteFile("plain", "x"));
  EXPECT_EQ(GetFileAttributesA("Plain"), FILE_ATTRIBUTE_NORMAL);
  for (const Attr& a : attrs) {
    SCOPED_TRACE(a.path);
    EXPECT_EQ(GetFileAttributesA(a.path), a.attributes);
    if (a.error) {
      EXPECT_EQ(GetLastError(), a.error);
    }
  }
}

TEST_F(FilesTest, AccessModes) {
  ASSERT_TRUE(tree_.WriteFile("rw", "x"));
  ASSERT_TRUE(tree_.WriteFile("ro", "x"));
  ASSERT_EQ(chmod(tree_.Path("ro").c_str(), 0444), 0);
  const bool root = geteuid() == 0;  // root may write anything
  struct Case {
    const char* path;
    int mode;
    int result;
    int err;
  } cases[] = {
      {"RW", 0, 0, 0},   {"rw", 2, 0, 0},      {"rw", 4, 0, 0},      {"rw", 6, 0, 0},
      {"ro", 4, 0, 0},   {"ro", 2, root ? 0 : -1, root ? 0 : EACCES},
      {"ro", 6, root ? 0 : -1, root ? 0 : EACCES},
      {"missing", 0, -1, ENOENT}, {"missing\\x", 0, -1, ENOENT}, {"rw", 1, -1, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.path << " mode " << c.mode);
    errno = 0;
    EXPECT_EQ(_access(c.path, c.mode), c.result);
    if (c.result) {
      EXPECT_EQ(errno, c.err);
    }
  }
}

TEST_F(FilesTest, MoveFileReplacesOnlyWhenAsked) {
  struct Case {
    const char* to;
    DWORD flags;   // MoveFileExA; ~0u: MoveFileA
    bool moves;
    DWORD error;
    const char* targetOnDisk;  // the name that holds "new" afterwards
  } cases[] = {
      {"target", ~0u, false, ERROR_ALREADY_EXISTS, nullptr},
      {"target", 0, false, ERROR_ALREADY_EXISTS, nullptr},
      {"target", MOVEFILE_REPLACE_EXISTING, true, 0, "target"},
      {"TARGET", MOVEFILE_REPLACE_EXISTING, true, 0, "target"},  // replaces the name on disk
      {"other", ~0u, true, 0, "other"},
      {"nothere\\x", MOVEFILE_REPLACE_EXISTING, false, ERROR_PATH_NOT_FOUND, nullptr},
  };
  namespace fs = std::filesystem;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.to << " flags " << c.flags);
    std::error_code ec;
    for (const char* n : {"source", "target", "TARGET", "other"}) fs::remove(tree_.Path(n), ec);
    ASSERT_TRUE(tree_.WriteFile("source", "new"));
    ASSERT_TRUE(tree_.WriteFile("target", "old"));
    BOOL ok = c.flags == ~0u ? MoveFileA("SOURCE", c.to) : MoveFileExA("SOURCE", c.to, c.flags);
    EXPECT_EQ(ok != FALSE, c.moves);
    if (!c.moves) {
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(tree_.ReadFile("source"), "new");
      EXPECT_EQ(tree_.ReadFile("target"), "old");
      continue;
    }
    EXPECT_FALSE(tree_.Exists("source"));
    EXPECT_EQ(tree_.ReadFile(c.targetOnDisk), "new");
    EXPECT_FALSE(tree_.Exists("TARGET"));
  }
}

TEST_F(FilesTest, FaultsFailTheNthWrite) {
  HANDLE h = Open("f", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  {
    FileFaults faults;
    faults.failWrite = 2;
    FileFaultScope scope(faults);
    DWORD n = 99;
    EXPECT_TRUE(WriteFile(h, "ab", 2, &n, nullptr));
    EXPECT_FALSE(WriteFile(h, "cd", 2, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(WriteFile(h, "ef", 2, &n, nullptr));
    EXPECT_EQ(scope.writeCalls(), 3);
    scope.Reset(faults);  // counts start again
    EXPECT_TRUE(WriteFile(h, "gh", 2, &n, nullptr));
    EXPECT_FALSE(WriteFile(h, "ij", 2, &n, nullptr));
  }
  EXPECT_TRUE(Write(h, "kl"));  // no fault once the scope has ended
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(tree_.ReadFile("f"), "abefghkl");
}

TEST_F(FilesTest, FaultsFillTheDisk) {
  HANDLE h = Open("f", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  {
    FileFaults faults;
    faults.diskFullAfter = 5;
    FileFaultScope scope(faults);
    struct Step {
      std::string bytes;
      bool ok;
      DWORD written;
    } steps[] = {{"abc", true, 3}, {"defg", false, 2}, {"h", false, 0}, {"", true, 0}};
    for (const Step& s : steps) {
      SCOPED_TRACE(s.bytes);
      DWORD n = 99;
      BOOL ok = WriteFile(h, s.bytes.data(), static_cast<DWORD>(s.bytes.size()), &n, nullptr);
      EXPECT_EQ(ok != FALSE, s.ok);
      EXPECT_EQ(n, s.written);
      if (!s.ok) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
      }
    }
  }
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(tree_.ReadFile("f"), "abcde");
}

TEST_F(FilesTest, FaultsFailTheNthRenameAndScopesNest) {
  for (const char* n : {"a", "b", "c"}) ASSERT_TRUE(tree_.WriteFile(n, n));
  FileFaults outer;
  outer.failRename = 2;
  FileFaultScope scope(outer);
  EXPECT_TRUE(MoveFileExA("a", "a2", MOVEFILE_REPLACE_EXISTING));
  {
    FileFaults inner;
    inner.failRename = 1;
    FileFaultScope nested(inner);
    EXPECT_FALSE(MoveFileA("b", "b2"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(tree_.Exists("b"));
  }
  // The outer faults are back, counted again from their start.
  EXPECT_TRUE(MoveFileA("b", "b2"));
  EXPECT_FALSE(MoveFileExA("c", "c2", MOVEFILE_REPLACE_EXISTING));
  EXPECT_TRUE(tree_.Exists("c"));
  EXPECT_EQ(scope.renameCalls(), 2);
}

// The flush and read faults fail the n-th call only.
TEST_F(FilesTest, FaultsFailTheNthFlushAndRead) {
  ASSERT_TRUE(tree_.WriteFile("f", "bytes"));
  HANDLE h = Open("f", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  {
    FileFaults faults;
    faults.failFlush = 2;
    faults.failRead = 1;
    FileFaultScope scope(faults);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_FALSE(FlushFileBuffers(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_EQ(scope.flushCalls(), 3);
    EXPECT_EQ(Read(h, 5), "<failed>");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_READ_FAULT));
    EXPECT_EQ(Read(h, 5), "bytes");
  }
  EXPECT_TRUE(CloseHandle(h));
}

// A folder made read-only by the fault refuses new entries, also to root, and keeps its files
// open for writing.
TEST_F(FilesTest, FaultsDenyCreatesInAFolder) {
  ASSERT_TRUE(tree_.WriteFile("ro/old", "old"));
  ASSERT_TRUE(tree_.WriteFile("elsewhere", "e"));
  FileFaults faults;
  faults.createDeniedIn = tree_.Path("ro");
  FileFaultScope scope(faults);
  struct Case {
    const char* what;
    std::function<BOOL()> call;
  } refused[] = {
      {"CREATE_NEW", [] { return Opens("ro\\new", CREATE_NEW); }},
      {"OPEN_ALWAYS", [] { return Opens("RO\\new", OPEN_ALWAYS); }},
      {"folder", [] { return CreateDirectoryA("ro\\sub", nullptr); }},
      {"rename into", [] { return MoveFileA("elsewhere", "ro\\moved"); }},
      {"copy into", [] { return CopyFileA("elsewhere", "ro\\copy", FALSE); }},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.what;
  }
  std::vector<std::string> names = Find("ro\\*");
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "old"}));

  HANDLE h = Open("ro\\old", GENERIC_WRITE, OPEN_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Write(h, "new"));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(tree_.ReadFile("ro/old"), "new");
  HANDLE beside = Open("made", GENERIC_WRITE, CREATE_NEW);  // other folders are not concerned
  EXPECT_NE(beside, INVALID_HANDLE_VALUE);
  CloseHandle(beside);
}

TEST_F(FilesTest, CopyFileReplacesAtomicallyOrRefuses) {
  FileFaults failWrite, diskFull, failRename;
  failWrite.failWrite = 1;
  diskFull.diskFullAfter = 10;
  failRename.failRename = 1;
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    BOOL failIfExists;
    FileFaults faults;
    bool copies;
    DWORD error;
  } cases[] = {
      {"new target", "SRC.dat", "new.dat", TRUE, {}, true, 0},
      {"replaces, other case", "src.dat", "COPY.DAT", FALSE, {}, true, 0},
      {"keeps an existing target", "src.dat", "Copy.dat", TRUE, {}, false, ERROR_FILE_EXISTS},
      {"missing source", "none.dat", "copy.dat", FALSE, {}, false, ERROR_FILE_NOT_FOUND},
      {"folder as source", "sub", "copy.dat", FALSE, {}, false, ERROR_ACCESS_DENIED},
      {"missing target folder", "src.dat", "no\\copy.dat", FALSE, {}, false,
       ERROR_PATH_NOT_FOUND},
      {"write fault", "src.dat", "copy.dat", FALSE, failWrite, false, ERROR_WRITE_FAULT},
      {"disk full", "src.dat", "copy.dat", FALSE, diskFull, false, ERROR_DISK_FULL},
      {"rename fault", "src.dat", "copy.dat", FALSE, failRename, false, ERROR_ACCESS_DENIED},
  };
  namespace fs = std::filesystem;
  const std::string content(100000, 'c');  // more than one chunk
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(tree_.path())) fs::remove_all(e.path());
    ASSERT_TRUE(tree_.MakeFolder("sub"));
    ASSERT_TRUE(tree_.WriteFile("src.dat", content));
    ASSERT_EQ(chmod(tree_.Path("src.dat").c_str(), 0600), 0);
    ASSERT_TRUE(tree_.WriteFile("copy.dat", "old"));
    SetLastError(0);
    BOOL ok;
    {
      FileFaultScope scope(c.faults);
      ok = CopyFileA(c.from, c.to, c.failIfExists);
    }
    EXPECT_EQ(ok != FALSE, c.copies);
    if (!c.copies) {
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(tree_.ReadFile("copy.dat"), "old");
    }
    // Written or not, no temporary file stays, and no second name appears for copy.dat.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tree_.path()))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    const bool toNew = std::string(c.to) == "new.dat";
    std::vector<std::string> expected = {"copy.dat", "src.dat", "sub"};
    if (c.copies && toNew) expected.insert(expected.begin() + 1, "new.dat");
    EXPECT_EQ(names, expected);
    if (c.copies) {
      const std::string target = toNew ? "new.dat" : "copy.dat";
      EXPECT_EQ(tree_.ReadFile(target), content);
      struct stat st;
      ASSERT_EQ(stat(tree_.Path(target).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
  }
}

TEST_F(FilesTest, ReplaceFileWholeLeavesTheOldFileAndNoScratchOnEveryFailure) {
  FileFaults write, full, flush, rename;
  write.failWrite = 1;
  full.diskFullAfter = 1000;
  flush.failFlush = 1;
  rename.failRename = 1;
  struct Case {
    const char* what;
    FileFaults faults;
    DWORD error;  // 0: replaced
  } cases[] = {
      {"replaced", {}, 0},
      {"write fault", write, ERROR_WRITE_FAULT},
      {"disk full", full, ERROR_DISK_FULL},
      {"flush fault", flush, ERROR_WRITE_FAULT},
      {"rename fault", rename, ERROR_ACCESS_DENIED},
  };
  const std::string content(3 << 20, 'n');  // several write calls
  const unsigned mode = 0640;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(tree_.WriteFile("page.ppg", "old"));
    struct stat st = {};
    bool ok;
    {
      FileFaultScope scope(c.faults);
      ok = kwin::ReplaceFileWhole(tree_.Path("page.ppg"), content, &mode, &st);
    }
    EXPECT_EQ(ok, c.error == 0);
    EXPECT_EQ(tree_.Names(), std::vector<std::string>{"page.ppg"});
    if (!ok) {
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(tree_.ReadFile("page.ppg"), "old");
      continue;
    }
    EXPECT_EQ(tree_.ReadFile("page.ppg"), content);
    struct stat now;
    ASSERT_EQ(stat(tree_.Path("page.ppg").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, st.st_ino);
    EXPECT_EQ(now.st_mode & 0777, mode);
  }
  // A folder that is not there.
  EXPECT_FALSE(kwin::ReplaceFileWhole(tree_.Path("none/page.ppg"), "x"));
  EXPECT_EQ(tree_.Names(), std::vector<std::string>{"page.ppg"});
}

// A process id that is certainly not running: a child that has been reaped.
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

TEST_F(FilesTest, CleanupRemovesOnlyScratchFilesOfEndedWriters) {
  const std::string dead = std::to_string(EndedProcess());
  const std::string live = std::to_string(getppid());
  const std::string self = std::to_string(getpid());
  const std::vector<std::string> kept = {
      "." "Setting.ini." + live + "-0.tmp",  // another terminal is writing it
      "." "Setting.ini." + self + "-1.tmp",
      "." + dead + "-1.tmp",                 // not of the pattern
      ".a." + dead + ".tmp",
      ".a." + dead + "-x.tmp",
      "a.ini." + dead + "-1.tmp",
      "keep.tmp",
      "Setting.ini",
  };
  const std::vector<std::string> removed = {
      ".Setting.ini." + dead + "-0.tmp",
      ".qxpage1.ppg." + dead + "-17.tmp",
  };
  for (const auto& name : kept) ASSERT_TRUE(tree_.WriteFile(name, "x"));
  for (const auto& name : removed) ASSERT_TRUE(tree_.WriteFile(name, "x"));
  ASSERT_TRUE(tree_.WriteFile("investor/.Consign.ini." + dead + "-2.tmp", "x"));
  ASSERT_TRUE(tree_.WriteFile("investor/deeper/.a.ini." + dead + "-2.tmp", "x"));
  ASSERT_TRUE(tree_.MakeFolder("." "b.ini." + dead + "-3.tmp"));  // a folder is never removed

  EXPECT_EQ(kwin::RemoveScratchLeftovers(tree_.WindowsPath("").c_str()), 2);
  std::vector<std::string> expected = kept;
  expected.push_back(".b.ini." + dead + "-3.tmp");
  expected.push_back("investor");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(tree_.Names(), expected);
  EXPECT_EQ(tree_.Names("investor").size(), 2u);

  // With the folders inside: one level down only.
  EXPECT_EQ(kwin::RemoveScratchLeftovers(tree_.WindowsPath("").c_str(), true), 1);
  EXPECT_EQ(tree_.Names("investor"), std::vector<std::string>{"deeper"});
  EXPECT_EQ(tree_.Names("investor/deeper").size(), 1u);
  EXPECT_EQ(kwin::RemoveScratchLeftovers("no\\such\\folder"), 0);
}

// The parts form writes the parts one after the other and tells whether a scratch file was
// made; the cleanup of one target takes only that target's scratch files of ended writers.
TEST_F(FilesTest, PartsAreWrittenInOrderAndOneTargetsScratchFilesCleaned) {
  const std::string_view parts[] = {"head", "", std::string_view("b\0dy", 3)};
  bool made = false;
  ASSERT_TRUE(kwin::ReplaceFileWhole(tree_.Path("Pending.dat"), parts, 3, nullptr, nullptr, &made));
  EXPECT_TRUE(made);
  EXPECT_EQ(tree_.ReadFile("Pending.dat"), std::string("headb\0d", 7));
  FileFaults denied;
  denied.createDeniedIn = tree_.path();
  {
    FileFaultScope scope(denied);
    EXPECT_FALSE(kwin::ReplaceFileWhole(tree_.Path("Pending.dat"), parts, 1, nullptr, nullptr, &made));
  }
  EXPECT_FALSE(made);
  EXPECT_EQ(tree_.ReadFile("Pending.dat"), std::string("headb\0d", 7));

  const std::string dead = std::to_string(EndedProcess());
  const std::vector<std::string> kept = {
      ".Pending.dat." + std::to_string(getppid()) + "-0.tmp",  // a running writer's
      ".Other.dat." + dead + "-0.tmp",                        // another target's
      "Pending.dat",
  };
  for (const auto& name : kept) ASSERT_TRUE(tree_.WriteFile(name, "x"));
  ASSERT_TRUE(tree_.WriteFile(".Pending.dat." + dead + "-4.tmp", "x"));
  ASSERT_TRUE(tree_.WriteFile("stoporder/.cu2602.sto." + dead + "-1.tmp", "x"));
  ASSERT_TRUE(tree_.WriteFile("stoporder/.ag2602.sto." + dead + "-2.tmp", "x"));
  ASSERT_TRUE(tree_.WriteFile("stoporder/.cu2602.ini." + dead + "-3.tmp", "x"));
  EXPECT_EQ(kwin::RemoveScratchLeftoversOf(tree_.WindowsPath("Pending.dat").c_str()), 1);
  EXPECT_EQ(kwin::RemoveScratchLeftoversOf(tree_.WindowsPath("stoporder\\*.sto").c_str()), 2);
  std::vector<std::string> expected = kept;
  expected.push_back("stoporder");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(tree_.Names(), expected);
  EXPECT_EQ(tree_.Names("stoporder"), std::vector<std::string>{".cu2602.ini." + dead + "-3.tmp"});
  EXPECT_EQ(kwin::RemoveScratchLeftoversOf(tree_.WindowsPath("none\\Pending.dat").c_str()), 0);
}

// Writers killed at whatever point they had reached: each file holds one whole version, and
// the cleanup leaves nothing else.
TEST_F(FilesTest, KilledWritersLeaveWholeFilesAndTheCleanupTheirScratch) {
  const std::string page = tree_.Path("qxpage1.ppg");
  const std::string ini = tree_.WindowsPath("Setting.ini");
  constexpr size_t kPageSize = 256 << 10;
  ASSERT_TRUE(kwin::ReplaceFileWhole(page, std::string(kPageSize, 'a')));
  ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "0", ini.c_str()));
  for (int kill = 0; kill < 20; ++kill) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      for (int n = 0; n < 100000; ++n) {
        kwin::ReplaceFileWhole(page, std::string(kPageSize, static_cast<char>('a' + n % 26)));
        WritePrivateProfileStringA("S", "K", std::to_string(n).c_str(), ini.c_str());
        if (write(pipeFds[1], "w", 1) != 1) break;
      }
      _exit(0);
    }
    close(pipeFds[1]);
    // Killed after a varying number of finished rounds, somewhere inside the next one.
    char round;
    for (int r = 0; r <= kill % 3; ++r) ASSERT_EQ(read(pipeFds[0], &round, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeFds[0]);

    const std::string bytes = tree_.ReadFile("qxpage1.ppg");
    ASSERT_EQ(bytes.size(), kPageSize);
    EXPECT_EQ(bytes.find_first_not_of(bytes[0]), std::string::npos);
    char value[32] = {};
    GetPrivateProfileStringA("S", "K", "", value, sizeof value, ini.c_str());
    EXPECT_NE(value[0], '\0');
  }
  // How many kills landed inside a write varies from run to run; the cleanup is what counts.
  RecordProperty("leftovers", kwin::RemoveScratchLeftovers(tree_.WindowsPath("").c_str()));
  EXPECT_EQ(tree_.Names(), (std::vector<std::string>{"Setting.ini", "qxpage1.ppg"}));
}

// An account folder made private keeps everything in it to its owner: what was there before
// is tightened, and whatever is made in it later through the layer is owner-only even with
// umask 000; a folder others may enter keeps the umask's modes.
TEST_F(FilesTest, APrivateFolderKeepsWhatIsMadeInItToItsOwner) {
  const mode_t savedMask = umask(0);
  auto modeOf = [this](const std::string& rel) {
    struct stat st;
    return lstat(tree_.Path(rel).c_str(), &st) == 0 ? st.st_mode & 07777 : 010000u;
  };
  ASSERT_TRUE(tree_.MakeFolder("acct/settle"));
  ASSERT_TRUE(tree_.WriteFile("acct/Consign.ini", "c"));
  ASSERT_TRUE(tree_.WriteFile("acct/settle/20260101", "s"));
  ASSERT_TRUE(tree_.WriteFile("shared.txt", "x"));
  ASSERT_EQ(symlink(tree_.Path("shared.txt").c_str(), tree_.Path("acct/link").c_str()), 0);
  for (const char* rel : {"acct", "acct/settle"}) chmod(tree_.Path(rel).c_str(), 0755);
  for (const char* rel : {"acct/Consign.ini", "acct/settle/20260101", "shared.txt"})
    chmod(tree_.Path(rel).c_str(), 0644);
  ASSERT_TRUE(tree_.MakeFolder("open"));
  chmod(tree_.Path("open").c_str(), 0755);

  ASSERT_TRUE(kwin::MakeFolderPrivate(tree_.WindowsPath("acct").c_str()));
  ASSERT_TRUE(kwin::MakeFolderPrivate(tree_.WindowsPath("fresh\\").c_str()));
  EXPECT_EQ(modeOf("acct"), 0700u);
  EXPECT_EQ(modeOf("fresh"), 0700u);
  EXPECT_EQ(modeOf("acct/settle"), 0700u);
  EXPECT_EQ(modeOf("acct/Consign.ini"), 0600u);
  EXPECT_EQ(modeOf("acct/settle/20260101"), 0600u);
  EXPECT_EQ(modeOf("shared.txt"), 0644u);  // a link's target is not the folder's

  struct Made {
    const char* rel;
    std::function<bool(const std::string&)> make;  // Windows path
  } made[] = {
      {"new.phl", [](const std::string& p) { return Opens(p.c_str(), CREATE_NEW) != FALSE; }},
      {"always.txt", [](const std::string& p) { return Opens(p.c_str(), CREATE_ALWAYS) != FALSE; }},
      {"append.txt", [](const std::string& p) { return Opens(p.c_str(), OPEN_ALWAYS) != FALSE; }},
      {"tradelog", [](const std::string& p) { return CreateDirectoryA(p.c_str(), nullptr) != FALSE; }},
      {"settle2\\", [](const std::string& p) { return CreateDirectoryA(p.c_str(), nullptr) != FALSE; }},
      {"whole.dat",
       [](const std::string& p) {
         std::string posix;
         return kwin::MapPath(p.c_str(), posix, true) && kwin::ReplaceFileWhole(posix, "w");
       }},
      {"copy.txt",
       [this](const std::string& p) {
         return CopyFileA(tree_.WindowsPath("shared.txt").c_str(), p.c_str(), FALSE) != FALSE;
       }},
  };
  for (const Made& m : made) {
    SCOPED_TRACE(m.rel);
    std::string rel = m.rel;
    const bool folder = rel == "tradelog" || rel.back() == '\\';
    if (rel.back() == '\\') rel.pop_back();
    ASSERT_TRUE(m.make(tree_.WindowsPath("acct\\" + std::string(m.rel))));
    ASSERT_TRUE(m.make(tree_.WindowsPath("open\\" + std::string(m.rel))));
    EXPECT_EQ(modeOf("acct/" + rel), folder ? 0700u : 0600u);
    EXPECT_EQ(modeOf("open/" + rel), folder ? 0777u : rel == "copy.txt" ? 0644u : 0666u);
  }
  umask(savedMask);
}

}  // namespace
