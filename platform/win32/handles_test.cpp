#include "platform/win32/handles.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "platform/testing/temp_tree.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"

namespace {

struct Probe : kwin::KernelObject {
  explicit Probe(kwin::HandleKind kind, int* deaths) : KernelObject(kind), deaths_(deaths) {}
  ~Probe() override { ++*deaths_; }
  int* deaths_;
};

TEST(HandleTable, KindGenerationAndLifetime) {
  int deaths = 0;
  HANDLE h = kwin::RegisterHandle(std::make_shared<Probe>(kwin::HandleKind::Event, &deaths));
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  ASSERT_GE(v, 1u);
  ASSERT_LE(v, 0x7FFFFFFFu);
  EXPECT_EQ(static_cast<uintptr_t>(static_cast<int>(v)), v) << "must survive a signed int";

  // A wrong kind is refused without touching the object.
  EXPECT_EQ(kwin::LookupHandle(h, kwin::HandleKind::File), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(kwin::ReleaseHandle(h, static_cast<int>(kwin::HandleKind::File)));

  // A looked-up object outlives the close of its handle.
  auto held = kwin::LookupHandle(h, kwin::HandleKind::Event);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(deaths, 0);
  held.reset();
  EXPECT_EQ(deaths, 1);

  // The slot is reused under a new generation: the old value stays stale.
  HANDLE again = kwin::RegisterHandle(std::make_shared<Probe>(kwin::HandleKind::Event, &deaths));
  EXPECT_NE(again, h);
  EXPECT_EQ(kwin::LookupHandle(h, kwin::HandleKind::Event), nullptr);
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_TRUE(CloseHandle(again));
}

// A closed handle never names a later object: not after the thousands of open and close cycles
// that once brought its value back, and no value comes back at all in a long run.
TEST(HandleTable, ClosedValuesAreNeverIssuedAgain) {
  kwin::testing::TempTree tree;
  const std::string a = tree.WindowsPath("a.txt"), b = tree.WindowsPath("b.txt");
  HANDLE stale = CreateFileA(a.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(stale, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(stale));
  for (int i = 0; i < 5000; ++i) {
    HANDLE h = CreateFileA(b.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_NE(h, stale) << "cycle " << i;
    DWORD written = 0;
    ASSERT_FALSE(WriteFile(stale, "x", 1, &written, nullptr)) << "cycle " << i;
    ASSERT_TRUE(CloseHandle(h));
  }
  EXPECT_EQ(tree.ReadFile("b.txt"), "");

  int deaths = 0;
  std::unordered_set<uintptr_t> seen;
  for (int i = 0; i < 300000; ++i) {
    HANDLE h = kwin::RegisterHandle(std::make_shared<Probe>(kwin::HandleKind::Event, &deaths));
    ASSERT_TRUE(seen.insert(reinterpret_cast<uintptr_t>(h)).second) << "cycle " << i;
    ASSERT_TRUE(CloseHandle(h));
  }
  EXPECT_EQ(deaths, 300000);
}

TEST(HandleTable, RejectsValuesNeverIssued) {
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE,
                     reinterpret_cast<HANDLE>(uintptr_t{0x80000001u}),
                     reinterpret_cast<HANDLE>(uintptr_t{0x000FFFFFu})}) {
    EXPECT_EQ(kwin::HandleKindOf(bad), 0);
    EXPECT_FALSE(CloseHandle(bad));
  }
}

TEST(HandleTable, CloseHandleLeavesFindSearchesToFindClose) {
  int deaths = 0;
  HANDLE h = kwin::RegisterHandle(std::make_shared<Probe>(kwin::HandleKind::FindSearch, &deaths));
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_TRUE(kwin::ReleaseHandle(h, static_cast<int>(kwin::HandleKind::FindSearch)));
  EXPECT_EQ(deaths, 1);
}

}  // namespace
