// trade_tool: tries the trade library by hand against a trading server.
//   trade_tool --url URL [--user U --password W] [--dir DIR] COMMAND...
// Commands, run in order after the login:
//   positions | orders | trades | account | contracts
//   buy CODE MARKET PRICE VOLUME [open|close|today] | sell ...
//   cancel ORDERNO
//   wait SECONDS          (prints what the poller reports meanwhile)
// The work folder (default: a new private temporary one) gets cfg/consign.ini with the one
// server entry, the per-user folder and the library's files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/module.h"
#include "platform/win32/path.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "tools/common/cli.h"
#include "tools/common/probe.h"
#include "tradelib/trade_api.h"

namespace {

using orvo::TradeApiOrder;

// TradeInitialize is given this number along with the window, so ResultWindowProc can tell a
// result from ordinary window messages. Numbers from WM_USER up are free for a window class's
// private use.
constexpr UINT kResultMessage = WM_USER + 301;

// Typed pointers to the library's exports, filled by Bind in RunTradeTool before anything is
// called through them. GetProcAddress matches the name alone, so a signature here that differs
// from the library's goes unnoticed until the call.
struct Entries {
  int32_t (*TradeInitialize)(HWND, UINT, int32_t, const char*, const char*, const char*,
                             const char*);
  int32_t (*TradeFinalize)();
  void (*TraderDllFree)(void*);
  int32_t (*QueryContract)();
  int32_t (*QueryTradingAccount)(const char*, int32_t);
  int32_t (*QueryInvestorPosition)(int32_t);
  int32_t (*QueryTrade)(const char*, const char*, int32_t);
  int32_t (*QueryOrder)(int32_t);
  int32_t (*OrderInsert)(const char*, const char*, double, int32_t, char, char, char, char, char*,
                         char*);
  int32_t (*OrderAction)(const TradeApiOrder*, const char*);
} g_api;

// Set when the list or answer being waited for has ended.
int g_waitKind = 0;
// Has a meaning only while g_waitKind is nonzero. PrintResult and ResultWindowProc set it and Pump
// reads it to return early; the window procedure runs from Pump's own DispatchMessageA on the same
// thread, so no lock is needed.
bool g_waitDone = false;

// The library's text fields have a fixed width and may fill it without a closing zero, so the
// length is capped at max; a shorter text ends at its zero. The caller must pass no more than the
// bytes readable at gbk.
std::string Text(const char* gbk, size_t max) {
  return kwin::GbkToUtf8(std::string_view(gbk, strnlen(gbk, max)));
}

// The letters for open and close-today are the ones the order command sends for "open" and
// "today"; the '1' it sends for "close" has no case of its own and falls to the default, as does
// any other letter.
const char* OffsetName(char flag) {
  switch (flag) {
    case '0': return "open";
    case '3': return "close-today";
    case '5': return "close-forced";
    default: return "close";
  }
}

// What lParam means depends on kind: a number for the connection and market states, otherwise the
// address of a block, or null at the end of a list. Failures come first because their block holds
// text instead of the kind's structure. The block is read here but freed by ResultWindowProc.
void PrintResult(int kind, bool failed, LPARAM lParam) {
  const char* block = reinterpret_cast<const char*>(lParam);
  if (failed) {
    // A refused cancel carries two texts in one block, the order number in the first 32 bytes and
    // the reason after it, so the second read starts at 32 and its bound shrinks by the same 32.
    if (kind == orvo::TRD_ORDER_ACTION && block) {
      std::printf("cancel %s refused: %s\n", Text(block, 32).c_str(),
                  Text(block + 32, orvo::kResultBlockSize - 32).c_str());
    } else {
      std::printf("kind %d failed: %s\n", kind,
                  block ? Text(block, orvo::kResultBlockSize).c_str() : "");
    }
    return;
  }
  switch (kind) {
    case orvo::TRD_CONNECTION_STATE:
      // The sign picks the wording: -1 prints as link lost, 0 or more as link back. Both formats
      // take the same single long.
      std::printf(lParam < 0 ? "link lost (%ld): automatic orders would be disarmed now\n"
                             : "link back (%ld)\n",
                  static_cast<long>(lParam));
      return;
    case orvo::TRD_MARKET_STATE:
      std::printf("market %s\n", lParam == orvo::kMarketOpened   ? "opened"
                                 : lParam == orvo::kMarketClosed ? "closed"
                                 : lParam == orvo::kSessionEnded ? "session ended by the library"
                                                                 : "session taken over");
      return;
    case orvo::TRD_LOGIN:
      std::printf("logged in\n");
      return;
    case orvo::TRD_CONNECTING:
      return;
    default:
      break;
  }
  // A null block ends a list. With two positions, two blocks are printed and the null that follows
  // sets the flag, which lets Pump return before its time is up.
  if (!block) {
    if (kind == g_waitKind) g_waitDone = true;
    return;
  }
  switch (kind) {
    case orvo::TRD_CONTRACT: {
      orvo::CKorlanInstrumentField c;
      // Copying the bytes into a local structure avoids reading a raw buffer through a pointer of
      // another type. The structure's layout must match what the library writes; the cases below
      // work the same way.
      std::memcpy(&c, block, sizeof c);
      std::printf("contract %-8s market %-4s %s size %g tick %g\n", Text(c.code, 32).c_str(),
                  Text(c.exchange, 8).c_str(), Text(c.name, 32).c_str(), c.volumeMultiple,
                  c.priceTick);
      break;
    }
    case orvo::TRD_POSITION: {
      orvo::TradeApiPosition p;
      std::memcpy(&p, block, sizeof p);
      // Positions mark their side with '2' for long, unlike orders and trades, where '0' means
      // buy.
      std::printf("position %-8s %s %d at %.2f margin %.2f\n", Text(p.code, 32).c_str(),
                  p.direction == '2' ? "long" : "short", p.volume, p.openAvgPrice, p.margin);
      break;
    }
    case orvo::TRD_ORDER:
    case orvo::TRD_RTN_ORDER: {
      TradeApiOrder o;
      std::memcpy(&o, block, sizeof o);
      std::printf("%s %-8s %-8s %s %s %d at %.2f traded %d state %c %s\n",
                  kind == orvo::TRD_ORDER ? "order" : "order update", Text(o.orderNo, 13).c_str(),
                  Text(o.code, 32).c_str(), o.direction == '0' ? "buy" : "sell",
                  OffsetName(o.offsetFlag), o.volume, o.price, o.volumeTraded, o.status,
                  Text(o.statusText, 64).c_str());
      break;
    }
    case orvo::TRD_TRADE:
    case orvo::TRD_RTN_TRADE: {
      orvo::TradeApiTradeBlock t;
      std::memcpy(&t, block, sizeof t);
      std::printf("%s %-8s order %-8s %-8s %s %s %d at %.2f\n",
                  kind == orvo::TRD_TRADE ? "trade" : "fill", Text(t.trade.tradeNo, 21).c_str(),
                  Text(t.trade.orderNo, 13).c_str(), Text(t.trade.code, 32).c_str(),
                  t.trade.direction == '0' ? "buy" : "sell", OffsetName(t.trade.offsetFlag),
                  t.trade.volume, t.trade.price);
      break;
    }
    case orvo::TRD_TRADING_ACCOUNT: {
      // The offsets in this block move with the length of the text at its start. For a path of 20
      // characters the zero is byte 20, the available amount takes bytes 21 to 28 and the safety
      // text starts at byte 37.
      const size_t pathLength = strnlen(block, 400);
      double available = 0;
      std::memcpy(&available, block + pathLength + 1, sizeof available);
      std::printf("account: available %.2f, safety %s (report %s)\n", available,
                  Text(block + pathLength + 17, 64).c_str(), Text(block, 400).c_str());
      // The account answer is a single block with no null after it, so it has to end the wait
      // itself.
      if (kind == g_waitKind) g_waitDone = true;
      break;
    }
    default:
      std::printf("kind %d\n", kind);
      break;
  }
}

// Receives the results for the window made in RunTradeTool. The low 16 bits of wParam are the kind
// and TRD_FAILED is a separate flag, so both are masked out before use.
LRESULT CALLBACK ResultWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kResultMessage) return DefWindowProcA(hwnd, message, wParam, lParam);
  const int kind = static_cast<int>(wParam & 0xFFFF);
  const bool failed = (wParam & orvo::TRD_FAILED) != 0;
  PrintResult(kind, failed, lParam);
  // A failure counts as the answer; without this WaitFor would sit out its full 20 seconds.
  if (failed && kind == g_waitKind) g_waitDone = true;
  // For the market and connection states lParam is a plain number, and handing that to the free
  // function would release a bogus address.
  const bool hasBlock = lParam && kind != orvo::TRD_CONNECTING &&
                        kind != orvo::TRD_MARKET_STATE && kind != orvo::TRD_CONNECTION_STATE;
  // The block came from the library and must go back through the library's own free function. This
  // happens after PrintResult, which keeps no pointer into it.
  if (hasBlock) g_api.TraderDllFree(reinterpret_cast<void*>(lParam));
  return 0;
}

void Pump(DWORD ms) {
  // The tick count wraps to zero after about 49.7 days. The unsigned difference in the loop
  // condition stays right across the wrap: from 0xFFFFFFF0 to 0x10 gives 0x20, or 32 ms.
  const DWORD start = GetTickCount();
  // The queue is emptied at least once, even for 0 ms. Without a wait in progress the loop runs
  // its full time, printing whatever arrives.
  do {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (g_waitKind && g_waitDone) return;
    // Keeps the loop from using a whole processor while idle, at the price of up to about 10 ms of
    // delay for a message.
    usleep(10 * 1000);
  } while (GetTickCount() - start < ms);
}

// Waits (at most 20 s) for the end of a list or answer of `kind`.
void WaitFor(int kind) {
  g_waitKind = kind;
  // Cleared so that the end of an earlier list cannot finish this wait. Results are dispatched
  // inside Pump, so arming the wait after the query was sent loses nothing.
  g_waitDone = false;
  Pump(20000);
  // A timeout is reported but changes no exit status, and the next command still runs.
  if (!g_waitDone) std::printf("(no answer of kind %d)\n", kind);
  // Back to 0, or the flag left set would cut short the next timed Pump.
  g_waitKind = 0;
}

// F is deduced from the member passed as entry, so the cast always matches the pointer's declared
// type. A missing export leaves the entry null.
template <typename F>
bool Bind(HMODULE module, const char* name, F*& entry) {
  entry = reinterpret_cast<F*>(GetProcAddress(module, name));
  if (!entry) std::fprintf(stderr, "trade_tool: the library lacks %s\n", name);
  return entry != nullptr;
}

// Host and port of an http:// or https:// address (the scheme's port when none is given).
std::pair<std::string, int> HostAndPort(const std::string& url) {
  const bool https = url.rfind("https://", 0) == 0;
  std::string rest = url.substr(https ? 8 : 7);
  rest = rest.substr(0, rest.find('/'));
  const size_t colon = rest.rfind(':');
  if (colon == std::string::npos) return {rest, https ? 443 : 80};
  return {rest.substr(0, colon), std::atoi(rest.c_str() + colon + 1)};
}

bool IsNumber(const std::string& text, bool whole) {
  // Has to come first: strtod on an empty text gives 0 with end at the closing zero, which would
  // pass as a price of 0.
  if (text.empty()) return false;
  char* end = nullptr;
  if (whole) {
    const long n = std::strtol(text.c_str(), &end, 10);
    // Trailing text such as "12x" leaves end at the x and is refused. A number too large for long
    // comes back as the largest long, which the upper limit refuses.
    return *end == '\0' && n > 0 && n <= 1000000;
  }
  const double v = std::strtod(text.c_str(), &end);
  // The two comparisons also turn away "inf" and "nan", both of which strtod accepts.
  return *end == '\0' && v >= 0 && v < 1e12;
}

// The commands as they will run; false with why for the first that is wrong, before the login.
bool CheckCommands(const std::vector<std::string>& commands, std::string* why) {
  // Steps over the words exactly as the run loop in RunTradeTool does. The two must change
  // together, or an argument would be taken for a command.
  for (size_t i = 0; i < commands.size(); ++i) {
    const std::string& c = commands[i];
    const size_t left = commands.size() - i - 1;
    if (c == "positions" || c == "orders" || c == "trades" || c == "account" || c == "contracts") continue;
    if (c == "buy" || c == "sell") {
      // The comma operator stores the message first and then yields false as the result; the
      // returns below use the same form.
      if (left < 4) return *why = c + " needs CODE MARKET PRICE VOLUME", false;
      if (!IsNumber(commands[i + 3], false))
        return *why = c + ": price \"" + commands[i + 3] + "\" is not a number of 0 or more", false;
      if (!IsNumber(commands[i + 4], true))
        return *why = c + ": volume \"" + commands[i + 4] + "\" is not a whole number from 1 to 1000000", false;
      // In "buy rb2605 SHFE 3850 2 open wait 5" this moves i from 0 to 4, the optional word moves
      // it to 5, and the loop's own step lands on "wait" at 6.
      i += 4;
      if (i + 1 < commands.size() && (commands[i + 1] == "open" || commands[i + 1] == "close" ||
                                      commands[i + 1] == "today"))
        ++i;
      continue;
    }
    if (c == "cancel" && left >= 1) {
      ++i;
      continue;
    }
    if (c == "wait") {
      // The limit of one day also keeps the later conversion to milliseconds, at most 86,400,000,
      // well inside a DWORD.
      if (left < 1 || !IsNumber(commands[i + 1], false) || std::strtod(commands[i + 1].c_str(), nullptr) > 86400)
        return *why = "wait needs SECONDS from 0 to 86400", false;
      ++i;
      continue;
    }
    return *why = c == "cancel" ? "cancel needs ORDERNO" : "unknown command \"" + c + "\"", false;
  }
  return true;
}

bool WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first so that the file is closed after a short write too. Its result counts
  // because buffered bytes may not reach the disk until then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// Arguments are checked first, then the work folder is laid out, the library bound, the window
// made and the login done, after which the commands run one by one. Setup errors return at once,
// while a refused order is remembered in status and the run goes on.
int RunTradeTool(int argc, char** argv) {
  korlan::cli::LineBufferStdout();
  std::string url, user = "1001", password = "111111", dir;
  std::vector<std::string> commands;
  korlan::cli::Parser parser(
      "trade_tool", "--url URL [options] COMMAND...",
      "Loads the trade library from the program folder as the terminal does, logs in to the\n"
      "trading server at URL and runs the commands in order.");
  parser.Custom("url", "URL", "the trading server, e.g. http://127.0.0.1:PORT/", "",
                [&](const std::string& v, std::string* why) {
                  // The address is pasted into consign.ini as it stands, where a line break would
                  // start another entry. HostAndPort relies on the scheme test.
                  if (v.find_first_of("\r\n") != std::string::npos ||
                      (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0)) {
                    *why = "is not an http:// or https:// address";
                    return false;
                  }
                  url = v;
                  return true;
                })
      .Required("url")
      .Text("user", &user, "NAME", "the trading account")
      .Text("password", &password, "TEXT", "the account's password")
      .Text("dir", &dir, "DIR", "the work folder (default: a new private temporary one)")
      .Words(&commands, "COMMAND", 0)
      .Note("commands:\n"
            "  positions | orders | trades | account | contracts\n"
            "  buy|sell CODE MARKET PRICE VOLUME [open|close|today]\n"
            "  cancel ORDERNO\n"
            "  wait SECONDS          (prints what the poller reports meanwhile)\n"
            "exit codes: 0 done; 1 the login or an order failed; 2 bad arguments.");
  if (auto code = parser.ParseOrExit(argc, argv)) return *code;
  std::string why;
  // A mistake in a later command must come to light before an earlier one has placed an order.
  if (!CheckCommands(commands, &why)) {
    std::fprintf(stderr, "trade_tool: %s\nTry 'trade_tool --help'.\n", why.c_str());
    return 2;
  }

  const std::string programFolder = kwin::ProgramFolder();
  if (dir.empty()) {
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array rather
    // than a literal.
    char pattern[] = "/tmp/trade_tool_XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("trade_tool: mkdtemp");
      return 1;
    }
    dir = pattern;
  }
  // The library reads "..\cfg\consign.ini" from the current folder, as in an installation.
  mkdir(dir.c_str(), 0700);
  // The results go unchecked because a folder given with --dir may already hold these. If cfg or
  // bin is missing after all, the write or the chdir below fails.
  mkdir((dir + "/bin").c_str(), 0700);
  mkdir((dir + "/cfg").c_str(), 0700);
  mkdir((dir + "/user").c_str(), 0700);
  if (!WriteText(dir + "/cfg/consign.ini",
                 "[qent]\r\ns1=server\r\ns1a=" + url + "\r\ns1t=0\r\n")) {
    std::fprintf(stderr, "trade_tool: cannot write %s/cfg/consign.ini\n", dir.c_str());
    return 1;
  }
  if (chdir((dir + "/bin").c_str()) != 0) {
    std::perror("trade_tool: chdir");
    return 1;
  }
  // The library tells a failed login in a box; nobody could press it here, so it is printed
  // and answered at once.
  kwin::SetMessageBoxHandler([](HWND, const char* text, const char* caption, UINT type) {
    std::fprintf(stderr, "trade_tool: %s: %s\n", Text(caption, 256).c_str(), Text(text, 1024).c_str());
    return kwin::DefaultMessageBoxAnswer(type);
  });
  HMODULE module = LoadLibraryA("Orvotrader.dll");
  if (!module) {
    std::fprintf(stderr, "trade_tool: Orvotrader.dll not found in %s\n", programFolder.c_str());
    return 1;
  }
  // The chain stops at the first missing export, so one name is reported and the entries after it
  // stay null.
  bool bound = Bind(module, "TradeInitialize", g_api.TradeInitialize) &&
               Bind(module, "TradeFinalize", g_api.TradeFinalize) &&
               Bind(module, "TraderDllFree", g_api.TraderDllFree) &&
               Bind(module, "QueryContract", g_api.QueryContract) &&
               Bind(module, "QueryTradingAccount", g_api.QueryTradingAccount) &&
               Bind(module, "QueryInvestorPosition", g_api.QueryInvestorPosition) &&
               Bind(module, "QueryTrade", g_api.QueryTrade) &&
               Bind(module, "QueryOrder", g_api.QueryOrder) &&
               Bind(module, "OrderInsert", g_api.OrderInsert) &&
               Bind(module, "OrderAction", g_api.OrderAction);
  if (!bound) return 1;

  WNDCLASSA wc{};
  wc.lpfnWndProc = ResultWindowProc;
  wc.lpszClassName = "KorlanTradeTool";
  RegisterClassA(&wc);
  // HWND_MESSAGE makes a message-only window: it is never shown and exists to receive the results.
  // It has to be there before TradeInitialize, which takes its handle.
  HWND window = CreateWindowExA(0, "KorlanTradeTool", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  const std::string iniPath = kwin::ToWindowsPath(dir + "/user/korlan.ini");
  const int32_t login = g_api.TradeInitialize(window, kResultMessage, 0, user.c_str(),
                                              password.c_str(), "", iniPath.c_str());
  if (login != orvo::kLoginOk) {
    const char* reason = login == orvo::kLoginRefused
                             ? "the server refused the login or did not answer"
                         : login == orvo::kLoginBadArguments ? "no server entry, or a session is open"
                         : login == orvo::kLoginNoResources  ? "out of memory"
                                                             : "unknown result";
    // The tool tries the connection itself to add the network's side of the story to the login
    // result. An empty answer from the probe adds nothing to the message.
    const auto [host, port] = HostAndPort(url);
    const std::string link = korlan::cli::ProbeConnect(host, port);
    std::fprintf(stderr, "trade_tool: login to %s as %s failed (0x%X): %s%s%s\n", url.c_str(),
                 user.c_str(), static_cast<unsigned>(login), reason,
                 link.empty() ? "" : "; " , link.empty() ? "" : (host + ":" + std::to_string(port) + ": " + link).c_str());
    return 1;
  }
  Pump(200);
  // The market table (and the customer code) comes with the contract list.
  g_api.QueryContract();
  WaitFor(orvo::TRD_CONTRACT);

  int status = 0;
  for (size_t i = 0; i < commands.size(); ++i) {
    const std::string& c = commands[i];
    const size_t left = commands.size() - i - 1;
    if (c == "positions") {
      g_api.QueryInvestorPosition(1);
      WaitFor(orvo::TRD_POSITION);
    } else if (c == "orders") {
      g_api.QueryOrder(1);
      WaitFor(orvo::TRD_ORDER);
    } else if (c == "trades") {
      g_api.QueryTrade(nullptr, nullptr, 1);
      WaitFor(orvo::TRD_TRADE);
    } else if (c == "account") {
      g_api.QueryTradingAccount("", 1);
      WaitFor(orvo::TRD_TRADING_ACCOUNT);
    } else if (c == "contracts") {
      g_api.QueryContract();
      WaitFor(orvo::TRD_CONTRACT);
    } else if ((c == "buy" || c == "sell") && left >= 4) {
      // Initialisers in one declaration run from left to right, so the first ++i takes CODE and
      // the second MARKET.
      const std::string code = commands[++i], market = commands[++i];
      const double price = std::atof(commands[++i].c_str());
      const int32_t volume = std::atoi(commands[++i].c_str());
      char offset = '0';
      if (i + 1 < commands.size() &&
          (commands[i + 1] == "open" || commands[i + 1] == "close" || commands[i + 1] == "today")) {
        const std::string o = commands[++i];
        // "open" gives '0', "close" '1' and "today" '3'. With no such word the order opens a
        // position.
        offset = o == "open" ? '0' : o == "close" ? '1' : '3';
      }
      // Zeroed so that both print as empty texts if the call leaves them unwritten.
      char orderNo[16] = {}, error[260] = {};
      const int32_t result =
          g_api.OrderInsert(code.c_str(), market.c_str(), price, volume, c == "buy" ? '0' : '1',
                            offset, '1', '2', orderNo, error);
      if (result == 0) {
        std::printf("placed: order %s\n", orderNo);
      } else {
        std::printf("not placed (0x%X): %s\n", static_cast<unsigned>(result),
                    Text(error, sizeof error).c_str());
        status = 1;
      }
      // Gives the updates that follow an order a moment to be printed, without waiting for a
      // particular one.
      Pump(300);
    } else if (c == "cancel" && left >= 1) {
      TradeApiOrder order{};
      const std::string number = commands[++i];
      // Copying one byte less than the field leaves the zero from the initialiser in place, so the
      // number stays terminated however long the argument is.
      std::strncpy(order.orderNo, number.c_str(), sizeof order.orderNo - 1);
      g_api.OrderAction(&order, "");
      g_waitKind = orvo::TRD_RTN_ORDER;
      g_waitDone = false;
      Pump(5000);
      g_waitKind = 0;
    } else if (c == "wait" && left >= 1) {
      // Fractions work: "0.5" becomes 500 ms. No wait is armed here, so Pump stays for the whole
      // time.
      Pump(static_cast<DWORD>(std::atof(commands[++i].c_str()) * 1000));
    } else {
      // CheckCommands has already refused such words, so this is reached only if the two command
      // chains drift apart.
      std::fprintf(stderr, "trade_tool: unknown command %s\n", c.c_str());
      status = 2;
      break;
    }
  }
  // The window outlives the session by a short Pump, so results still in the queue are printed and
  // their blocks freed before it is destroyed.
  g_api.TradeFinalize();
  Pump(100);
  DestroyWindow(window);
  return status;
}
