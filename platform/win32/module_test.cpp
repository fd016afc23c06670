/*
 * Exercises the module calls against real shared objects, with the program folder pointed at the
 * test libraries for each test and reset afterwards. The module table is shared by the whole
 * process, so tests free what they load; a leftover reference would let a later load succeed from
 * the table without searching the folder. The cases cover name matching, reference counting, entry
 * lookup, file names, the temporary installation tree and the built-in system libraries.
 */
#include "platform/win32/module.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/testing/temp_tree.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/path.h"

namespace {

typedef int (*AnswerFn)();

// The real program folder (build/bin), where the test libraries lie under testlibs/kwin/.
class ModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    // An override left in place would be returned by ProgramFolder(), so it is cleared first to
    // make bin_ the executable's real folder.
    kwin::testing::ResetProgramFolder();
    bin_ = kwin::ProgramFolder();
    libs_ = bin_ + "testlibs/kwin/";
    kwin::testing::SetProgramFolder(libs_);
  }
  void TearDown() override { kwin::testing::ResetProgramFolder(); }

  std::string bin_, libs_;
};

TEST_F(ModuleTest, LoadsByNameFromTheProgramFolderOnly) {
  struct Case {
    const char* name;
    int answer;  // 0: refused with ERROR_MOD_NOT_FOUND
  } cases[] = {
      {"kwintest.dll", 42},        // libkwintest.so
      {"KWINTEST.DLL", 42},        // the suffix and the name in any case
      {"kwintest", 42},            // no suffix
      {"KwinPlain.dll", 7},        // KwinPlain.so, without the lib prefix
      {"kwinplain.Dll", 7},        // file name matched without regard to case
      {"missing.dll", 0},
      {"kwintest.dll.dll", 0},
      {"", 0},
      {"testlibs\\kwin\\kwintest.dll", 0},  // from the folder above: paths are refused
      {"testlibs/kwin/kwintest.dll", 0},
      {"./kwintest.dll", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The names starting with "testlibs" are paths relative to bin_, so they run with that as the
    // program folder. Setting it on every turn keeps one case from affecting the next.
    kwin::testing::SetProgramFolder(std::string(c.name).find("testlibs") == 0 ? bin_ : libs_);
    // Clears the error of the previous case, so a refused name has to set ERROR_MOD_NOT_FOUND
    // itself.
    SetLastError(0);
    HMODULE m = LoadLibraryA(c.name);
    if (c.answer == 0) {
      EXPECT_EQ(m, nullptr);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
      continue;
    }
    ASSERT_NE(m, nullptr);
    auto answer = reinterpret_cast<AnswerFn>(GetProcAddress(m, "KwinTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), c.answer);
    // Drops the only reference, so the next spelling of the same name goes through the folder
    // search again instead of being answered by FindLoaded.
    EXPECT_TRUE(FreeLibrary(m));
  }
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

TEST_F(ModuleTest, SameNameTwiceIsOneCountedModule) {
  HMODULE a = LoadLibraryA("kwintest.dll");
  HMODULE b = LoadLibraryA("KwinTest.DLL");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // Entries may be data as well as functions; here the address is cast to the object's own pointer
  // type.
  auto* counter = reinterpret_cast<int*>(GetProcAddress(a, "kwinTestCounter"));
  ASSERT_NE(counter, nullptr);
  *counter = 5;  // one library image: the second load sees the same data
  EXPECT_EQ(*reinterpret_cast<int*>(GetProcAddress(b, "kwinTestCounter")), 5);

  const char* names[] = {"kwintest.dll", "KWINTEST.dll", "KwinTest", "kwintest.DLL"};
  for (const char* n : names) EXPECT_EQ(GetModuleHandleA(n), a) << n;
  EXPECT_EQ(GetModuleHandleA("kwinplain.dll"), nullptr) << "never loaded";

  // Two loads made the count 2. This call leaves 1 and keeps the handle valid, since the
  // GetModuleHandleA calls above added nothing; the next call reaches 0 and unloads.
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(GetModuleHandleA("kwintest.dll"), a) << "one reference left";
  EXPECT_TRUE(FreeLibrary(b));
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleA("kwintest.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(FreeLibrary(a)) << "the handle ended with the last reference";
}

TEST_F(ModuleTest, EntriesOfTheModuleItselfOnly) {
  HMODULE m = LoadLibraryA("kwintest.dll");
  ASSERT_NE(m, nullptr);
  // Entry names are case-sensitive, unlike module names, so "kwintestanswer" must fail. dlsym can
  // find malloc through a dependency, and InLibrary then rejects it.
  const char* missing[] = {"NoSuchEntry", "kwintestanswer", "malloc" /* of a dependency */};
  for (const char* name : missing) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(m, name), nullptr) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << name;
  }
  // The value 1 stands for an ordinal and is never read as a string.
  EXPECT_EQ(GetProcAddress(m, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1))), nullptr);
  FreeLibrary(m);
  SetLastError(0);
  // With the module gone, the error is about the handle and no longer about the entry name.
  EXPECT_EQ(GetProcAddress(m, "KwinTestAnswer"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(ModuleTest, FileNamesInWindowsForm) {
  HMODULE m = LoadLibraryA("kwinplain.dll");
  ASSERT_NE(m, nullptr);
  char buffer[MAX_PATH];
  DWORD n = GetModuleFileNameA(m, buffer, sizeof buffer);
  // The path carries the case of the file on disk, not of the name that was asked for.
  EXPECT_EQ(std::string(buffer, n), kwin::ToWindowsPath(libs_ + "KwinPlain.so"));

  // Too small: cut to size - 1 characters, the size returned.
  char small[6];
  SetLastError(0);
  // Six bytes hold five path characters and the terminating zero, and the result is 6.
  EXPECT_EQ(GetModuleFileNameA(m, small, sizeof small), sizeof small);
  EXPECT_EQ(std::string(small), kwin::ToWindowsPath(libs_).substr(0, 5));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  FreeLibrary(m);

  HMODULE exe = GetModuleHandleA(nullptr);
  ASSERT_NE(exe, nullptr);
  // The file itself lies in bin_, but its name is joined to the current program folder, which
  // SetUp set to libs_.
  n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n), kwin::ToWindowsPath(libs_ + "win32_test"))
      << "the executable, seen in the program folder";
  EXPECT_EQ(GetModuleFileNameA(exe, buffer, sizeof buffer), n);
  EXPECT_EQ(std::string(buffer).find('/'), std::string::npos);
  // TRUE here releases nothing, so the next lookup has to return the same handle.
  EXPECT_TRUE(FreeLibrary(exe));
  EXPECT_EQ(GetModuleHandleA(nullptr), exe);
}

TEST_F(ModuleTest, InstallationTreeSetsAndRestoresProgramFolderAndCurrentFolder) {
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  std::string tmp;
  {
    // The inner scope ends the tree's life, so the checks after it see what its destructor put
    // back.
    kwin::testing::TempTree tree;
    tmp = tree.path();
    tree.LayOutInstallation();
    for (const char* d : {"korlan/bin", "korlan/cfg", "korlan/data", "KorlanUser"})
      EXPECT_TRUE(tree.Exists(d)) << d;
    EXPECT_EQ(kwin::ProgramFolder(), tree.Path("korlan/bin") + "/");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), tree.Path("korlan/bin"));
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    EXPECT_EQ(std::string(exe, n), tree.WindowsPath("korlan\\bin\\win32_test"));

    ASSERT_TRUE(tree.WriteFile("korlan\\cfg\\设置.ini", "[a]\r\nb=1\r\n"));
    EXPECT_EQ(tree.ReadFile("korlan/cfg/设置.ini"), "[a]\r\nb=1\r\n");
    std::string mapped;
    // The relative path starts from the current folder, korlan/bin, and "CFG" has to find "cfg"
    // despite the case.
    ASSERT_TRUE(kwin::MapPath("..\\CFG\\设置.ini", mapped)) << "the tree is where the system looks";
    EXPECT_EQ(mapped, tree.Path("korlan/cfg/设置.ini"));
  }
  // SetUp's override was active before the tree, so it must come back; a plain
  // ResetProgramFolder() would give bin_ here.
  EXPECT_EQ(kwin::ProgramFolder(), libs_) << "the folder before the tree";
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_EQ(std::string(after), std::string(before));
  EXPECT_NE(access(tmp.c_str(), F_OK), 0) << "the tree is removed";
}

TEST_F(ModuleTest, SystemLibrariesAreTheLayersOwn) {
  HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
  ASSERT_NE(kernel, nullptr);
  // The first call registered the built-in module, so this load finds it by key and returns the
  // same handle.
  EXPECT_EQ(LoadLibraryA("kernel32.dll"), kernel);
  using FreeSpaceFn = BOOL (*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  auto freeSpace = reinterpret_cast<FreeSpaceFn>(GetProcAddress(kernel, "GetDiskFreeSpaceExA"));
  ASSERT_EQ(freeSpace, &GetDiskFreeSpaceExA);
  ULARGE_INTEGER available = {}, total = {}, free = {};
  ASSERT_TRUE(freeSpace("\\tmp", &available, &total, &free));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(available.QuadPart, free.QuadPart);
  EXPECT_FALSE(freeSpace("\\no-such-folder-here", &available, nullptr, nullptr));
  // A built-in module offers just the names in its table, so a real Windows function that is not
  // listed is reported as missing.
  EXPECT_EQ(GetProcAddress(kernel, "GetDiskFreeSpaceA"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_NE(GetModuleHandleA("msimg32.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleA("advapi32.dll"), nullptr);  // other system libraries are absent
  EXPECT_EQ(LoadLibraryA("advapi32.dll"), nullptr);
}

}  // namespace
