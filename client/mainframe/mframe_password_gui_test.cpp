// The quote-account password change against stand-ins: a fake entry of the account library,
// the library stand-in itself, a login server and a relay gateway on loopback, and the menu
// command with its dialog.
#include "client/mainframe/mframe_password.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "client/foundation/modal_flags.h"
#include "client/foundation/util_data.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/net/account_relay.h"
#include "client/net/esock.h"
#include "client/net/line_server_test_support.h"
#include "client/net/sim_test_support.h"
#include "client/net/normal_clnt.h"
#include "client/net/quote_password_dlg.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/module.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "platform/win32/winsock.h"

namespace {

using kwin::testing::MessageBoxRecorder;


// The fake entry: notes its arguments and answers as scripted.
struct FakeEntry {
  int result = 0;
  std::string text;
  std::string call;
} g_fake;

int FakeModify(char* message, const char* user, const char* password, const char* next,
               const char* server, int port, int mode) {
  g_fake.call = std::string(user) + "|" + password + "|" + next + "|" + server + ":" +
                std::to_string(port) + "|" + std::to_string(mode);
  std::snprintf(message, 512, "%s", g_fake.text.c_str());
  return g_fake.result;
}

// An entry that never reaches the listener it was given.
int SilentModify(char*, const char*, const char*, const char*, const char*, int, int) { return 0; }

class PasswordChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    CreateSockWnd();
    tree.LayOutInstallation();
    std::memcpy(savedUserPath, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    const auto bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::error_code ec;
    std::filesystem::copy_file(bin / "libRUZuviruvEza.so", tree.Path("korlan/bin/libRUZuviruvEza.so"), ec);
    ASSERT_FALSE(ec) << ec.message();
    g_fake = FakeEntry();
  }
  void TearDown() override {
    if (library) FreeLibrary(library);
    delete GetNormalClnt();
    SetNormalClnt(nullptr);
    std::memcpy(UserPath, savedUserPath, sizeof UserPath);
    korlan::testing::DestroySockWnd();
    WSACleanup();
  }
  // The user's proxy keys and the program's server keys.
  void Settings(const std::string& proxy, int loginPort, const std::string& gateway, int gatewayPort) {
    ASSERT_TRUE(tree.WriteFile("KorlanUser/Server.ini", "[ProxyServer]\r\n" + proxy));
    ASSERT_TRUE(tree.WriteFile("korlan/bin/SERVER.INI",
                               "[Server]\r\nLoginServer=127.0.0.1\r\nLoginPort=" +
                                   std::to_string(loginPort) + "\r\nGC=" + gateway +
                                   "\r\nGCPort=" + std::to_string(gatewayPort) + "\r\n"));
  }
  HMODULE LoadStandIn() {
    library = LoadLibraryA("RUZuviruvEza.dll");
    return library;
  }

  kwin::testing::TempTree tree;
  char savedUserPath[sizeof UserPath];
  HMODULE library = nullptr;
  MessageBoxRecorder boxes;
};

void ExpectOneBox(const MessageBoxRecorder& boxes, const char* caption, const char* text) {
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, caption);
  EXPECT_EQ(shown[0].text, text);
  EXPECT_TRUE(shown[0].type & MB_TOPMOST);
}

TEST_F(PasswordChangeTest, DirectCallReportsTheLibrarysResult) {
  // GreenWay without a gateway does not count as the relay.
  Settings("GreenWay=1\r\nUseProxy=0\r\n", 7001, "", 0);
  struct Case { int result; const char* text; const char* caption; const char* shown; UINT icon; } cases[] = {
      {-1, "原密码错误", "修改密码失败", "原密码错误", MB_ICONERROR},
      {0, "whatever it says", "提示", "修改密码成功，下次登录请使用新密码。  ", MB_ICONINFORMATION},
      {2, "新密码明日生效", "修改密码成功", "新密码明日生效", MB_ICONINFORMATION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    boxes.Clear();
    g_fake.result = c.result;
    g_fake.text = c.text;
    ChangeQuotePasswordWith(FakeModify, "demo", "old-pw", "new-pw1");
    EXPECT_EQ(g_fake.call, "demo|old-pw|new-pw1|127.0.0.1:7001|8");
    ExpectOneBox(boxes, c.caption, c.shown);
    EXPECT_EQ(boxes.Boxes()[0].type & 0xF0, c.icon);
  }
}

TEST_F(PasswordChangeTest, RelayedChangeCarriesTheLibrarysLineToTheGatewayUnchanged) {
  ASSERT_NE(LoadStandIn(), nullptr);
  struct Case { const char* reply; const char* caption; const char* text; } cases[] = {
      {"x|-1|原密码错误\n", "修改密码失败", "原密码错误"},
      {"x| 0 | ignored \n", "提示", "修改密码成功，下次登录请使用新密码。  "},
      {"x|2| 新密码明日生效 \r\n", "修改密码成功", "新密码明日生效"},
      {"x|0|no line feed", "错误", "网络初始化失败(9)，无法修改密码。  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    boxes.Clear();
    LineServer gateway(true, c.reply);
    Settings("GreenWay=1\r\n", 1, "127.0.0.1", gateway.port());
    ChangeQuotePassword(library, "demo", "old-pw", "new-pw1");
    EXPECT_EQ(gateway.Line(), "MODIFY|demo|old-pw|new-pw1|8\n");
    ExpectOneBox(boxes, c.caption, c.text);
  }
}

TEST_F(PasswordChangeTest, RelayFailuresEndInTheirNumberedBoxes) {
  {
    // The library never delivers its line: the listener stops once the call has returned.
    // With an accept limit of a day, the box shows it did not wait its limit out.
    Settings("GreenWay=1\r\n", 1, "127.0.0.1", 9);
    net_testing::SetRelayAcceptWaitMs(24 * 3600 * 1000);
    ChangeQuotePasswordWith(SilentModify, "demo", "old-pw", "new-pw1");
    net_testing::SetRelayAcceptWaitMs(0);
    ExpectOneBox(boxes, "错误", "网络初始化失败(4)，无法修改密码。  ");
  }
  {
    // The gateway refuses the connection.
    boxes.Clear();
    ASSERT_NE(LoadStandIn(), nullptr);
    Settings("GreenWay=1\r\n", 1, "127.0.0.1", net_testing::FreePort());
    ChangeQuotePassword(library, "demo", "old-pw", "new-pw1");
    ExpectOneBox(boxes, "错误", "网络初始化失败(7)，无法修改密码。  ");
  }
  {
    // A library without the entry.
    boxes.Clear();
    ChangeQuotePassword(GetModuleHandleA(nullptr), "demo", "old-pw", "new-pw1");
    ExpectOneBox(boxes, "错误", "RUZuviruvEza.dll 不正确，无法修改密码。  ");
  }
}

// Fills the open password dialog and presses OK, or cancels it.
bool g_confirm = true;
bool g_flagsWhileOpen = false;
void CALLBACK AnswerDialog(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  for (int i = 0; i < Screen->FormCount(); ++i) {
    auto* d = dynamic_cast<TChangeDiag*>(Screen->Forms(i));
    if (!d || !d->Modal()) continue;
    KillTimer(hwnd, id);
    g_flagsWhileOpen = ModalDialogOpen && ModalDialogShowing;
    if (!g_confirm) {
      d->Button2->Click();
      return;
    }
    d->Edit2->SetText("old-pw");
    d->Edit3->SetText("new-pw1");
    d->Edit4->SetText("new-pw1");
    d->Button1->Click();
    if (d->ModalResult() == mrNone) d->Button2->Click();  // refused: a failure, not a hang
    return;
  }
}

TEST_F(PasswordChangeTest, MenuCommandNeedsALoginRunsTheDialogAndCallsTheLoadedLibrary) {
  Hooks() = MFrameHooks();
  TMFrame form(nullptr);
  std::memcpy(form.QuoteUser, "demo", 4);
  std::memcpy(form.QuotePassword, "old-pw", 6);

  form.N73Click(nullptr);
  ExpectOneBox(boxes, "提示", "登录成功后才能修改密码。  ");

  ASSERT_NE(LoadStandIn(), nullptr);
  SetNormalClnt(new TNormalClnt);
  // Cancelled: nothing is called.
  boxes.Clear();
  g_confirm = false;
  UINT_PTR timer = SetTimer(nullptr, 0, 10, AnswerDialog);
  form.N73Click(nullptr);
  KillTimer(nullptr, timer);
  EXPECT_TRUE(g_flagsWhileOpen);
  EXPECT_TRUE(boxes.Boxes().empty());

  // OK: the library's direct call to the login server. The library, not the dialog, judges the
  // current password, which differs from the one saved at the login.
  std::memcpy(form.QuotePassword, "other", 6);
  LineServer login(false, "x|0|ok\n");
  Settings("", login.port(), "", 0);
  g_confirm = true;
  timer = SetTimer(nullptr, 0, 10, AnswerDialog);
  form.N73Click(nullptr);
  KillTimer(nullptr, timer);
  EXPECT_EQ(login.Line(), "MODIFY|demo|old-pw|new-pw1|8\n");
  ExpectOneBox(boxes, "提示", "修改密码成功，下次登录请使用新密码。  ");
  EXPECT_FALSE(ModalDialogOpen || ModalDialogShowing);
}

}  // namespace
