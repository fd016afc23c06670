#include "platform/win32/shell_execute.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/win32/error.h"

namespace {

using kwin::testing::ShellRecorder;

intptr_t Result(HINSTANCE h) { return static_cast<intptr_t>(reinterpret_cast<uintptr_t>(h)); }

TEST(ShellExecute, OnlyWebAddressesReachTheBrowser) {
  struct Case {
    const char* operation;
    const char* file;
    const char* parameters;
    intptr_t error;  // 0: opened
  };
  const Case cases[] = {
      {"open", "http://help.example.com/trade.htm#option1", nullptr, 0},
      {nullptr, "HTTPS://help.example.com/a?b=1", nullptr, 0},
      {"OPEN", "https://10.0.0.1:8080/", "ignored", 0},
      {"open", "IEXPLORE.EXE", "http://help.example.com/", SE_ERR_FNF},
      {"open", "..\\cfg\\Consign.ini", nullptr, SE_ERR_FNF},
      {"open", "C:\\help.htm", nullptr, SE_ERR_FNF},
      {"open", "", nullptr, SE_ERR_FNF},
      {"open", nullptr, nullptr, SE_ERR_FNF},
      {"open", "file:///etc/passwd", nullptr, SE_ERR_NOASSOC},
      {"open", "javascript:alert(1)", nullptr, SE_ERR_NOASSOC},
      {"open", "mailto:a@example.com", nullptr, 0},
      {"open", "mailto:a@example.com?subject=a b", nullptr, SE_ERR_NOASSOC},
      {"open", "mailto:", nullptr, SE_ERR_NOASSOC},
      {"open", "\\tmp", nullptr, 0},
      {"open", "\\tmp\\no-such-folder-here", nullptr, SE_ERR_FNF},
      {"open", "\\etc\\hostname", nullptr, SE_ERR_FNF},
      {"open", "http:/nohost", nullptr, SE_ERR_NOASSOC},
      {"open", "http:///path", nullptr, SE_ERR_NOASSOC},
      {"open", "http://", nullptr, SE_ERR_NOASSOC},
      {"open", "http://a.example.com/x y", nullptr, SE_ERR_NOASSOC},
      {"open", "http://a.example.com/\n--new-window", nullptr, SE_ERR_NOASSOC},
      {"open", "http://[::1/", nullptr, SE_ERR_NOASSOC},
      {"edit", "http://help.example.com/", nullptr, SE_ERR_NOASSOC},
      {"print", "http://help.example.com/", nullptr, SE_ERR_NOASSOC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(null)");
    ShellRecorder recorder;
    SetLastError(0);
    intptr_t r = Result(ShellExecuteA(nullptr, c.operation, c.file, c.parameters, nullptr, 1));
    if (c.error == 0) {
      EXPECT_GT(r, 32);
      ASSERT_EQ(recorder.Opened().size(), 1u);
      EXPECT_EQ(recorder.Opened()[0], c.file);
    } else {
      EXPECT_EQ(r, c.error);
      EXPECT_EQ(static_cast<intptr_t>(GetLastError()), c.error);
      EXPECT_TRUE(recorder.Opened().empty());
    }
  }
}

TEST(ShellExecute, AHandlerThatRefusesFails) {
  {
    ShellRecorder recorder;
    recorder.SetHandlerFails(true);
    EXPECT_EQ(Result(ShellExecuteA(nullptr, "open", "http://a.example.com/", nullptr, nullptr, 1)),
              SE_ERR_NOASSOC);
    EXPECT_TRUE(recorder.Opened().empty());
  }
  // Without the recorder and without a GUI application there is no handler at all.
  EXPECT_EQ(Result(ShellExecuteA(nullptr, "open", "http://a.example.com/", nullptr, nullptr, 1)),
            SE_ERR_NOASSOC);
}

}  // namespace
