#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win32/path.h"
#include "tradelib/session.h"
#include "tradelib/user_files.h"

namespace {

using namespace orvo;

// An address that does not parse is reported in the reply, which has no return code, and the
// HTTP log (in the per-user folder) never shows the password.
TEST(ProtocolHttpTest, InvalidAddressAndLog) {
  SessionState& s = Session();
  std::string folder = kwin::PrivateTempFolder() + "protocol_http_test\\";
  ASSERT_EQ(MakeDirectoryPath(folder.c_str()), 1);
  std::string posixLog;
  kwin::MapPath((folder + "HttpTradeLog.txt").c_str(), posixLog, true);
  std::remove(posixLog.c_str());
  std::strcpy(s.userFolder, folder.c_str());
  Settings().writeHttpLog = true;
  for (const char* address : {"ftp://host/x", "http://", "not an address"}) {
    ConnectTradeServer(address);
    EXPECT_EQ(HttpPostXml("<PASSWORD>hunter2</PASSWORD>"),
              std::string(address) + "不是有效的服务器地址!");
  }
  Settings().writeHttpLog = false;
  s.userFolder[0] = '\0';
  s.serverAddress[0] = '\0';
  std::ifstream in(posixLog, std::ios::binary);
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("<PASSWORD>*******</PASSWORD>"), std::string::npos);
  EXPECT_EQ(log.str().find("hunter2"), std::string::npos);
}

}  // namespace
