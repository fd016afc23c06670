#include "tools/quote_login/first_login.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/cli.h"

namespace {

using korlan::cli::Parser;

struct Parsed {
  Parser::Outcome outcome;
  std::string message;
  quote_tools::LinkOptions o;
};

Parsed Parse(std::vector<std::string> args) {
  Parsed p;
  Parser parser("quote_watch", "[options]", "");
  quote_tools::AddLinkOptions(parser, &p.o, true);
  args.insert(args.begin(), "quote_watch");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  p.outcome = parser.Parse(static_cast<int>(args.size()), argv.data(), &p.message);
  if (p.outcome == Parser::Outcome::Run && !quote_tools::CheckLinkOptions(p.o, &p.message))
    p.outcome = Parser::Outcome::Refused;
  return p;
}

TEST(LinkOptions, ProxyKindsAndCredentials) {
  const struct {
    std::vector<std::string> args;
    int kind;
    const char* address;
    int port;
    const char* user;
    const char* password;
  } cases[] = {
      {{}, 0, "", 0, "", ""},
      {{"--proxy", "socks4://10.0.0.1:1080"}, 2, "10.0.0.1", 1080, "", ""},
      {{"--proxy", "socks5://proxy.example:1"}, 1, "proxy.example", 1, "", ""},
      {{"--proxy=socks5://127.0.0.1:65535", "--proxy-user", "u", "--proxy-password", "p w"}, 1,
       "127.0.0.1", 65535, "u", "p w"},
      {{"--proxy", "http://h:8080", "--proxy-user", "u"}, 3, "h", 8080, "u", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args.empty() ? "none" : k.args[0] + " " + (k.args.size() > 1 ? k.args[1] : ""));
    const Parsed p = Parse(k.args);
    ASSERT_EQ(p.outcome, Parser::Outcome::Run) << p.message;
    EXPECT_EQ(p.o.proxy.kind, k.kind);
    EXPECT_EQ(p.o.proxy.address, k.address);
    EXPECT_EQ(p.o.proxy.port, k.port);
    EXPECT_EQ(p.o.proxy.user, k.user);
    EXPECT_EQ(p.o.proxy.password, k.password);
  }
}

TEST(LinkOptions, BadLinkArgumentsAreRefused) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--port", "abc"}, "--port \"abc\" is not a whole number"},
      {{"--push-port", "70000"}, "--push-port \"70000\" is out of range (1 to 65535)"},
      {{"--proxy", "ftp://h:21"}, "--proxy \"ftp://h:21\" names no proxy kind (socks4://, socks5:// or http://)"},
      {{"--proxy", "h:1080"}, "--proxy \"h:1080\" names no proxy kind (socks4://, socks5:// or http://)"},
      {{"--proxy", "socks5://h"}, "--proxy \"socks5://h\" is not KIND://HOST:PORT with a port from 1 to 65535"},
      {{"--proxy", "socks5://:1080"}, "--proxy \"socks5://:1080\" is not KIND://HOST:PORT with a port from 1 to 65535"},
      {{"--proxy", "socks5://h:70000"}, "--proxy \"socks5://h:70000\" is not KIND://HOST:PORT with a port from 1 to 65535"},
      {{"--proxy", "http://h:x"}, "--proxy \"http://h:x\" is not KIND://HOST:PORT with a port from 1 to 65535"},
      {{"--proxy-user", "u"}, "--proxy-user and --proxy-password need --proxy"},
      {{"--proxy", "socks4://h:1", "--proxy-user", "u"}, "a SOCKS4 proxy takes no user name or password"},
      {{"--proxy", "socks5://h:1", "--proxy-password", "p"}, "--proxy-password needs --proxy-user"},
      {{"--proxy", "http://h:1", "--proxy-user", "u", "--proxy-password", std::string(32, 'p')},
       "the proxy's user name and password take at most 31 characters each"},
      {{"word"}, "unexpected word \"word\""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.message);
    const Parsed p = Parse(k.args);
    EXPECT_EQ(p.outcome, Parser::Outcome::Refused);
    EXPECT_EQ(p.message, k.message);
  }
}

TEST(LinkOptions, HelpStatesTheDefaultsAndNoProxyPassword) {
  const Parsed p = Parse({"--proxy-password", "hunter2", "--help"});
  ASSERT_EQ(p.outcome, Parser::Outcome::Help);
  for (const char* text : {"(default: 127.0.0.1)", "(default: 13792)", "(default: 13793)",
                           "(default: demo)", "--proxy KIND://HOST:PORT"})
    EXPECT_NE(p.message.find(text), std::string::npos) << text << "\n" << p.message;
  EXPECT_EQ(p.message.find("hunter2"), std::string::npos);
}

}  // namespace
