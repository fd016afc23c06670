/*
 * Checks the fixed answer of GetVersionExA and its refusal of a wrong size or a null record.
 */
#include "platform/win32/os_version.h"

#include <gtest/gtest.h>

#include "platform/win32/error.h"

namespace {

TEST(OsVersion, AnswersSixOneAndRefusesARecordOfTheWrongSize) {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  // Not empty beforehand, so the check below proves that the call clears the text.
  v.szCSDVersion[0] = 'x';
  ASSERT_TRUE(GetVersionExA(&v));
  // Both numbers in one check: 6 * 10000 + 1 = 60001.
  EXPECT_EQ(v.dwMajorVersion * 10000 + v.dwMinorVersion, 60001u);
  EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(v.szCSDVersion[0], '\0');

  OSVERSIONINFOA bad{};
  bad.dwOSVersionInfoSize = sizeof bad - 1;
  // Reset so that the error read below comes from this call.
  SetLastError(0);
  EXPECT_FALSE(GetVersionExA(&bad));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(bad.dwMajorVersion, 0u);
  EXPECT_FALSE(GetVersionExA(nullptr));
}

}  // namespace
