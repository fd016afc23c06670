// A fake trade-interface library for the terminal's tests: it exports the trade API by name,
// records every call as a line "<name>|<arguments>" and answers from a small script of return
// values set through FakeTraderScript. Built in variants: without QuerySingleOrder, reporting
// version 27, and with the older names GetTradeServerName, Initialize and Finalize.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#ifndef FAKETRADER_VERSION
// Used only when the build defines no version itself. At run time a script line such as
// "GetTraderDllVersion=26" overrides either value.
#define FAKETRADER_VERSION 28
#endif

// C linkage keeps the names unmangled so that a lookup by name finds them; default visibility
// exports them even from a build that hides its symbols.
#define FAKE_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

// Guards the three containers below. It is not recursive, so an entry must not hold it while
// calling Answer or Text, which lock it themselves.
std::mutex g_lock;
std::string g_calls;
std::map<std::string, int32_t> g_answers;
std::map<std::string, std::string> g_texts;

// Records the call and picks its result under one lock, so lines from different threads never mix.
// Answer("QueryOrder", 0, "1") appends "QueryOrder|1" and returns 0, or -3 after a script line
// "QueryOrder=-3".
int32_t Answer(const char* name, int32_t def, const std::string& arguments) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_calls += name;
  g_calls += '|';
  g_calls += arguments;
  g_calls += '\n';
  auto it = g_answers.find(name);
  return it == g_answers.end() ? def : it->second;
}

// Returns a copy, which stays valid when a later script clears the map. It records nothing; the
// entries call Answer for that.
std::string Text(const char* name, const char* def) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_texts.find(name);
  return it == g_texts.end() ? def : it->second;
}

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments against the format.
std::string Args(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Args(const char* format, ...) {
  // Longer argument texts are cut to 511 characters plus the terminator.
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Null may reach neither "%s" nor a std::string constructor, so it is recorded as a visible word.
const char* S(const char* s) { return s ? s : "(null)"; }

}  // namespace

// The script: lines "name=number" set a return value, "name:text" a text answer (GetInvestor's
// user id, GetTradeDate, GetNameOfTradeSystem, GetShortNameOfTradeSystem). Clears the calls.
FAKE_ENTRY void FakeTraderScript(const char* script) {
  std::lock_guard<std::mutex> guard(g_lock);
  // Nothing carries over from the previous script; a null or empty script therefore just restores
  // the defaults.
  g_calls.clear();
  g_answers.clear();
  g_texts.clear();
  std::string s = script ? script : "";
  size_t start = 0;
  while (start < s.size()) {
    size_t end = s.find('\n', start);
    if (end == std::string::npos) end = s.size();
    std::string line = s.substr(start, end - start);
    // Steps past the newline. After a last line without one, start ends up beyond the size, which
    // ends the loop.
    start = end + 1;
    size_t eq = line.find('='), colon = line.find(':');
    // Whichever separator comes first decides the kind: "GetInvestor:a=b" sets the text "a=b",
    // while "OrderInsert=5:x" sets the number 5, as strtol stops at the colon. Lines with neither
    // are skipped.
    if (eq != std::string::npos && (colon == std::string::npos || eq < colon))
      g_answers[line.substr(0, eq)] = static_cast<int32_t>(std::strtol(line.c_str() + eq + 1, nullptr, 10));
    else if (colon != std::string::npos)
      g_texts[line.substr(0, colon)] = line.substr(colon + 1);
  }
}

// The calls since the last script, one line each.
FAKE_ENTRY const char* FakeTraderCalls() {
  // Static, so the returned pointer outlives the call and a later script; the next call replaces
  // the text.
  static std::string copy;
  std::lock_guard<std::mutex> guard(g_lock);
  copy = g_calls;
  return copy.c_str();
}

FAKE_ENTRY int32_t GetTraderDllVersion() { return Answer("GetTraderDllVersion", FAKETRADER_VERSION, ""); }
FAKE_ENTRY int32_t CheckUserSendHttpReq(const char* user, const char*, int32_t moduleId, int32_t, int32_t server) {
  return Answer("CheckUserSendHttpReq", 0, Args("%s|%d|%d", S(user), moduleId, server));
}
FAKE_ENTRY int32_t GetNameOfTradeSystem(char* out) {
  std::string name = Text("GetNameOfTradeSystem", "FAKE");
  if (out) std::strcpy(out, name.c_str());
  // The default result counts the terminator, so "FAKE" gives 5, also when out is null.
  return Answer("GetNameOfTradeSystem", static_cast<int32_t>(name.size() + 1), "");
}
FAKE_ENTRY int32_t GetShortNameOfTradeSystem(char* out) {
  std::string name = Text("GetShortNameOfTradeSystem", "FAKE");
  if (out) {
    // A fixed field of 8 bytes: "FAKE" is followed by four zeros, while a name of 8 or more
    // characters fills it without a terminator.
    std::memset(out, 0, 8);
    std::memcpy(out, name.data(), name.size() < 8 ? name.size() : 8);
  }
  return Answer("GetShortNameOfTradeSystem", 1, "");
}
FAKE_ENTRY int32_t GetServerCount() { return Answer("GetServerCount", 1, ""); }
#ifdef FAKETRADER_OLD_NAMES
FAKE_ENTRY int32_t GetTradeServerName(int32_t index, char* out, int32_t size) {
  // The index is not checked: 2 gives "server2", cut to fit size with its terminator.
  if (out && size > 0) std::snprintf(out, static_cast<size_t>(size), "server%d", index);
  return Answer("GetTradeServerName", 0, Args("%d", index));
}
FAKE_ENTRY int32_t Initialize(void*, uint32_t, int32_t server, const char* user, const char*, const char*, const char*) {
  // Only the server and the user are recorded; the unnamed arguments leave no trace in the calls.
  return Answer("Initialize", 0, Args("%d|%s", server, S(user)));
}
FAKE_ENTRY int32_t Finalize() { return Answer("Finalize", 0, ""); }
#else
FAKE_ENTRY int32_t GetServerName(int32_t index, char* out, int32_t size) {
  if (out && size > 0) std::snprintf(out, static_cast<size_t>(size), "server%d", index);
  return Answer("GetServerName", 0, Args("%d", index));
}
FAKE_ENTRY int32_t TradeInitialize(void*, uint32_t, int32_t server, const char* user, const char*, const char*, const char*) {
  return Answer("TradeInitialize", 0, Args("%d|%s", server, S(user)));
}
FAKE_ENTRY int32_t TradeFinalize() { return Answer("TradeFinalize", 0, ""); }
#endif
FAKE_ENTRY void TraderDllFree(void*) { Answer("TraderDllFree", 0, ""); }
FAKE_ENTRY int32_t GetTradeDate(char* out) {
  std::string date = Text("GetTradeDate", "20261215");
  if (out) std::strcpy(out, date.c_str());
  return Answer("GetTradeDate", 0, "");
}
FAKE_ENTRY int32_t GetInvestor(char* name, char* user, char* password) {
  std::string id = Text("GetInvestor", "880001");
  if (name) std::strcpy(name, "fake");
  if (user) {
    // The same scheme as the short system name, with 16 bytes: zero-filled first, longer ids cut.
    std::memset(user, 0, 16);
    std::memcpy(user, id.data(), id.size() < 16 ? id.size() : 16);
  }
  // The caller's buffer must have room for all 41 bytes.
  if (password) std::memset(password, 0, 41);
  return Answer("GetInvestor", 0, "");
}
FAKE_ENTRY int32_t QueryMoneyHistory(int32_t, int32_t) { return Answer("QueryMoneyHistory", 0, ""); }
FAKE_ENTRY int32_t QuerySettlementInfo(int32_t, int32_t, int32_t) { return Answer("QuerySettlementInfo", 0, ""); }
FAKE_ENTRY int32_t SettlementInfoConfirm() { return Answer("SettlementInfoConfirm", 0, ""); }
FAKE_ENTRY int32_t QueryContract() { return Answer("QueryContract", 0, ""); }
FAKE_ENTRY int32_t QueryMaxOrderVolume(const char* code, const char* market, double price, char d, char o, char h) {
  // Prices are recorded with three decimals, so 3500 appears as "3500.000".
  return Answer("QueryMaxOrderVolume", 0, Args("%s|%s|%.3f|%c|%c|%c", S(code), S(market), price, d, o, h));
}
FAKE_ENTRY int32_t OrderInsert(const char* code, const char* market, double price, int32_t volume, char d,
                               char o, char h, char priceType, char* orderNoOut, char* errorOut) {
  int32_t result = Answer("OrderInsert", 0,
                          Args("%s|%s|%.3f|%d|%c|%c|%c|%c", S(code), S(market), price, volume, d, o, h, priceType));
  // Numbers and texts are kept apart, so one script can hold both "OrderInsert=-1" and
  // "OrderInsert:77". The outputs are filled whatever the result is.
  if (orderNoOut) std::strcpy(orderNoOut, Text("OrderInsert", "1").c_str());
  if (errorOut) errorOut[0] = 0;
  return result;
}
FAKE_ENTRY int32_t OrderAction(const void* order, const char* reason) {
  // Reads the order number straight from byte 128 of the caller's record. The "%.13s" below stops
  // at a zero or after 13 characters, so the field needs no terminator.
  const char* orderNo = order ? static_cast<const char*>(order) + 128 : "";
  return Answer("OrderAction", 0, Args("%.13s|%s", orderNo, S(reason)));
}
FAKE_ENTRY int32_t QueryTradeStatistics(int32_t, int32_t) { return Answer("QueryTradeStatistics", 0, ""); }
FAKE_ENTRY int32_t QueryTradingAccount(const char*, int32_t wait) { return Answer("QueryTradingAccount", 0, Args("%d", wait)); }
FAKE_ENTRY int32_t QueryInvestorPosition(int32_t wait) { return Answer("QueryInvestorPosition", 0, Args("%d", wait)); }
FAKE_ENTRY int32_t QuerySinglePosition(const char* code, char d, char h, int32_t wait) {
  return Answer("QuerySinglePosition", 0, Args("%s|%c|%c|%d", S(code), d, h, wait));
}
FAKE_ENTRY int32_t QueryTrade(const char*, const char*, int32_t wait) { return Answer("QueryTrade", 0, Args("%d", wait)); }
FAKE_ENTRY int32_t QueryOrder(int32_t wait) { return Answer("QueryOrder", 0, Args("%d", wait)); }
#ifndef FAKETRADER_WITHOUT_SINGLE_ORDER
// Left out of one variant, so that a lookup of this name fails there.
FAKE_ENTRY int32_t QuerySingleOrder(void*) { return Answer("QuerySingleOrder", 0, ""); }
#endif
FAKE_ENTRY int32_t ChangePassword(int32_t kind, const char*, const char*) { return Answer("ChangePassword", 0, Args("%d", kind)); }
FAKE_ENTRY int32_t ProcessCloseToday(const char* exchange) { return Answer("ProcessCloseToday", 0, S(exchange)); }
FAKE_ENTRY int32_t QueryInvestorPositionDetail() { return Answer("QueryInvestorPositionDetail", 0, ""); }
FAKE_ENTRY int32_t QueryBrokerNotice() { return Answer("QueryBrokerNotice", 0, ""); }
