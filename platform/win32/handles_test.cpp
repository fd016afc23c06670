#include "platform/win32/handles.h"

#include <gtest/gtest.h>

#include "platform/win32/error.h"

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
