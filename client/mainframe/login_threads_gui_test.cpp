// The main form's login steps against a simulator instance standing for the quote server: the
// form forwards both steps to its login object and keeps the market-set loader.
#include <gtest/gtest.h>

#include <memory>

#include "client/mainframe/mframe.h"
#include "client/net/client_right.h"
#include "client/net/login_threads_test_support.h"
#include "client/net/normal_clnt.h"
#include "client/net/real_data_clnt.h"
#include "platform/win32/messages.h"
#include "platform/win32/winsock.h"

namespace {

using login_testing::LoginThreadsTest;
using net_testing::FreePort;

TEST_F(LoginThreadsTest, MainFormForwardsBothStepsAndKeepsTheMarketSetLoader) {
  quote_sim::QuoteSim& sim = StartSim();
  ChooseServer("127.0.0.1", sim.port(), sim.pushPort());
  auto form = std::make_unique<TMFrame>(nullptr);
  QuoteLogin* steps = form->QuoteLoginSteps();
  ASSERT_EQ(steps, form->QuoteLoginSteps());
  EXPECT_EQ(steps->MainWindow(), form->Handle());
  for (BYTE again : {BYTE(0), BYTE(1)}) {
    SCOPED_TRACE(again ? "connecting again" : "first login");
    TDataIO* before = form->DataIO;
    TClientRight window(nullptr, again, steps);
    ASSERT_EQ(form->LoginInfoServer(window.Handle(), again), 0);
    ASSERT_EQ(form->CreateQuoteClient(&window), 1);
    ASSERT_NE(form->DataIO, nullptr);
    EXPECT_EQ(form->DataIO, steps->DataIO());
    if (again) {
      EXPECT_EQ(form->DataIO, before) << "connecting again makes no loader";
    }
    ASSERT_NE(GetNormalClnt(), nullptr);
    EXPECT_EQ(GetNormalClnt()->MainWindow(), form->Handle());
    EXPECT_EQ(GetNormalClnt()->asyncMode, 1);
    ASSERT_NE(GetRealDataClnt(), nullptr);
    EXPECT_EQ(GetRealDataClnt()->handle, INVALID_SOCKET);
  }
  EXPECT_EQ(sim.loginCount(), 2);
  // A refused server: the error code comes back and no request client stays.
  ChooseServer("127.0.0.1", FreePort());
  TClientRight window(nullptr, 0, steps);
  EXPECT_EQ(form->LoginInfoServer(window.Handle(), 0), 2);
  EXPECT_EQ(GetNormalClnt(), nullptr);
  MSG msg;
  while (PeekMessageA(&msg, window.Handle(), UM_LOGIN_ERROR, UM_LOGIN_ERROR, PM_REMOVE))
    delete[] reinterpret_cast<char*>(msg.wParam);
}

}  // namespace
