/*
 * Drives the parser through a Command that registers an option of each sort, and compares
 * outcomes, targets and messages word for word. Command::Parse turns a list of strings into an
 * argv, so a test reads like a command line. Parsed values stay in the Command, which is why
 * separate command lines get a fresh one. Help lines are compared through HelpLine, which takes
 * out the column padding, so that a longer option name does not break the expected texts.
 */
#include "tools/common/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korlan::cli::Parser;

// A parser with one option of every sort, as the commands build theirs.
struct Command {
  std::string data;
  int port = 13792;
  uint32_t seed = 1;
  bool verbose = false;
  // Neither word of the choice gives 0, so it means that no fault was chosen; the "none" in the
  // help is only text passed beside it.
  int fault = 0;
  // Not empty, so that the help test has a default whose absence it can check.
  std::string password = "demo";
  std::vector<std::string> prices;
  std::vector<std::string> words;
  Parser parser{"tool", "--data DIR [options] CODE...", "Does things."};

  // The parser keeps the addresses of these members and of this object, so a Command must not be
  // copied or moved: the copy's parser would still write into the first one.
  Command() {
    parser.Text("data", &data, "DIR", "the folder")
        .Required("data")
        .Integer("port", &port, 1, 65535, "N", "the port")
        .Integer("seed", &seed, 0, 4294967295LL, "N", "the seed")
        .Flag("verbose", &verbose, "say more")
        .Choice<int>("fault", &fault, {{"close", 1}, {"stall", 2}}, "a fault", "none")
        .Secret("password", &password, "TEXT", "the password")
        .Custom("price", "CODE=PRICE", "a price; repeatable", "",
                [this](const std::string& v, std::string* why) {
                  // The comma expression sets the reason first and then returns false.
                  if (v.find('=') == std::string::npos) return *why = "has no '='", false;
                  prices.push_back(v);
                  return true;
                })
        .Words(&words, "CODE", 1, 2);
  }
  Parser::Outcome Parse(std::vector<std::string> args, std::string* message) {
    // Inserted before the pointers are collected, as the insert may move the strings. The parser
    // skips this word as argv[0].
    args.insert(args.begin(), "tool");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return parser.Parse(static_cast<int>(args.size()), argv.data(), message);
  }
};

TEST(Parser, GoodArgumentsReachTheirTargets) {
  Command c;
  std::string message;
  // Words stand before and after the options, and both ways of giving a value are mixed. Only the
  // first '=' splits, so "--price=Y=2" yields "Y=2"; 4294967295 is the largest seed its type can
  // hold.
  ASSERT_EQ(c.Parse({"A", "--data", "d", "--port=1", "--seed", "4294967295", "--verbose",
                     "--fault", "stall", "--price", "X=1", "--price=Y=2", "--password", "pw", "B"},
                    &message),
            Parser::Outcome::Run)
      << message;
  EXPECT_EQ(c.data, "d");
  EXPECT_EQ(c.port, 1);
  EXPECT_EQ(c.seed, 4294967295u);
  EXPECT_TRUE(c.verbose);
  EXPECT_EQ(c.fault, 2);
  EXPECT_EQ(c.password, "pw");
  EXPECT_EQ(c.prices, (std::vector<std::string>{"X=1", "Y=2"}));
  EXPECT_EQ(c.words, (std::vector<std::string>{"A", "B"}));

  // "--" ends the options: a word may then start with a dash.
  Command d;
  ASSERT_EQ(d.Parse({"--data", "d", "--", "--port"}, &message), Parser::Outcome::Run) << message;
  EXPECT_EQ(d.words, std::vector<std::string>{"--port"});
  // The untouched default shows that --port was not taken as an option.
  EXPECT_EQ(d.port, 13792);
}

TEST(Parser, BadArgumentsAreRefusedWithTheirReason) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--data", "d", "--port", "abc", "A"}, "--port \"abc\" is not a whole number"},
      {{"--data", "d", "--port", "70000", "A"}, "--port \"70000\" is out of range (1 to 65535)"},
      {{"--data", "d", "--port", "0", "A"}, "--port \"0\" is out of range (1 to 65535)"},
      {{"--data", "d", "--port", "-1", "A"}, "--port \"-1\" is out of range (1 to 65535)"},
      {{"--data", "d", "--port", "80x", "A"}, "--port \"80x\" is not a whole number"},
      {{"--data", "d", "--port", " 80", "A"}, "--port \" 80\" is not a whole number"},
      {{"--data", "d", "--port", "0x50", "A"}, "--port \"0x50\" is not a whole number"},
      {{"--data", "d", "--port=", "A"}, "--port \"\" is not a whole number"},
      {{"--data", "d", "--seed", "abc", "A"}, "--seed \"abc\" is not a whole number"},
      {{"--data", "d", "--seed", "4294967296", "A"},
       "--seed \"4294967296\" is out of range (0 to 4294967295)"},
      {{"--data", "d", "--seed", "99999999999999999999", "A"},
       "--seed \"99999999999999999999\" is out of range (0 to 4294967295)"},
      {{"--data", "d", "--fault", "boom", "A"}, "--fault \"boom\" is not one of close|stall"},
      {{"--data", "d", "--price", "X", "A"}, "--price \"X\" has no '='"},
      {{"--data", "d", "--colour", "red", "A"}, "unknown option --colour"},
      {{"--data", "d", "-p", "1", "A"}, "unknown option -p"},
      {{"--data", "d", "--verbose=yes", "A"}, "unknown option --verbose=yes"},
      {{"--data", "d", "--po", "1", "A"}, "unknown option --po (--port?)"},
      {{"--data", "d", "--se=1", "A"}, "unknown option --se (--seed?)"},
      {{"--data", "d", "A", "--port"}, "--port needs a value"},
      {{"--data", "d"}, "CODE missing"},
      {{"--data", "d", "A", "B", "C"}, "unexpected word \"C\""},
      {{"A"}, "--data must be given"},
  };
  // Each case has a single fault, so the expected text does not depend on which check runs first.
  // A shortened name must fit one option to get the hint: "--po" fits only port, while "--p" would
  // also fit price and password.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.message);
    Command c;
    std::string message;
    EXPECT_EQ(c.Parse(k.args, &message), Parser::Outcome::Refused);
    EXPECT_EQ(message, k.message);
  }
}

// The help line of an option: "  --name VALUE", blanks, its text.
std::string HelpLine(const std::string& help, const std::string& start) {
  for (size_t at = 0; at < help.size();) {
    const size_t end = help.find('\n', at);
    const std::string line = help.substr(at, end - at);
    // The blank after start keeps a longer name or value with the same beginning from matching.
    if (line.rfind(start + " ", 0) == 0) {
      const size_t text = line.find_first_not_of(' ', start.size());
      return start + " | " + line.substr(text);
    }
    // npos ends the loop when the last line has no newline.
    at = end == std::string::npos ? end : end + 1;
  }
  return "";
}

TEST(Parser, HelpListsEveryOptionWithItsDefaultButNoSecret) {
  Command c;
  std::string message;
  // Help wins over whatever else is wrong: a user asking for it gets it.
  ASSERT_EQ(c.Parse({"--port", "abc", "--colour", "--help"}, &message), Parser::Outcome::Help);
  // rfind from position 0 matches only at the very start of the text.
  EXPECT_EQ(message.rfind("usage: tool --data DIR [options] CODE...\nDoes things.\n", 0), 0u)
      << message;
  for (const char* line : {"  --data DIR | the folder (required)",
                           "  --port N | the port (default: 13792)",
                           "  --seed N | the seed (default: 1)",
                           "  --verbose | say more",
                           "  --fault close|stall | a fault (default: none)",
                           "  --password TEXT | the password",
                           "  --price CODE=PRICE | a price; repeatable",
                           "  --help | print this help and exit"}) {
    // The cut is made at the bar with blanks around it, so the bar inside close|stall is not taken
    // for the separator.
    const std::string start(line, std::string(line).find(" | "));
    EXPECT_EQ(HelpLine(message, start), line) << message;
  }
  EXPECT_EQ(message.find("demo"), std::string::npos);
  // After "--" it is a word.
  Command d;
  EXPECT_EQ(d.Parse({"--data", "d", "--", "--help"}, &message), Parser::Outcome::Run) << message;
}

}  // namespace
