#include "tradelib/handlers_account.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win32/files.h"
#include "tradelib/protocol_replies.h"
#include "tradelib/protocol_requests.h"

namespace orvo {

const char kAccountTemplatePath[] = "..//cfg//AccountTemplate.txt";

const char* const kAccountFieldNames[24] = {
    "CurrentInterests", "AvailabFunds", "BeginBalance", "PrevMargin", "CurrentMargin",
    "PrevFuKui", "CurrentFuKui", "ChuruJin", "OrderFreeze", "TransferFukui", "OtherFreeze",
    "OtherChange", "CurrentFee", "OrderYinKui", "AvailabPledgedFunds", "EquippedPledgedFunds",
    "PledgeFreezeFunds", "MaxPledge", "PledgeMargin", "zuixinyingkui", "zuixinkeyong",
    "zuixindangqianquanyi", "fundsafetyrate", "demurrage"};

namespace {

// The element of each field name, in the names' order; available funds and the safety rate are
// computed.
const char* const kAccountFieldTags[24] = {
    "<EQT>", nullptr, "<IF>", "<CM>", "<RM>", "<CF>", "<RF>", "<IOF>", "<OR_F>", "<PL>",
    "<OT_F>", "<OC>", "<FEE>", "<HPF>", "<RP>", "<DRP>", "<FP>", "<MRP>", "<RPM>", "<NFL>",
    "<NUF>", "<NQY>", nullptr, "<SRYQF>"};
constexpr int kAvailableIndex = 1;
constexpr int kSafetyIndex = 22;

std::string Send(bool built, const std::string& request) {
  return built ? PostRequestText(request.c_str()) : std::string();
}

void CopyText(char* out, size_t size, const char* text) {
  size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

double SafetyRate(const AccountFigures& f) {
  double r = f.equity / f.margin * 100;
  return r > 999.99 ? 999.99 : r;
}

void WriteAll(HANDLE file, const std::string& text) {
  DWORD written = 0;
  WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
}

}  // namespace

const char* FindMarketCustomerCode(const SessionState& s, const char* marketId) {
  std::lock_guard<std::mutex> guard(MarketTableLock());
  for (const MarketEntry& m : s.markets)
    if (m.marketId[0] && strcasecmp(m.marketId, marketId) == 0) return m.customerCode;
  return "";
}

AccountFigures ReadAccountFigures(std::string_view reply) {
  AccountFigures f;
  for (int i = 0; i < 24; ++i)
    if (kAccountFieldTags[i]) f.values[i] = TagDouble(reply, kAccountFieldTags[i]);
  f.available = TagDouble(reply, "<UF>") + TagDouble(reply, "<FP>");
  f.values[kAvailableIndex] = f.available;
  f.equity = f.values[0];
  f.margin = f.values[4];
  f.values[kSafetyIndex] = f.margin != 0 ? SafetyRate(f) : 999.99;
  return f;
}

std::string SafetyRateText(const AccountFigures& f) {
  char text[64];
  if (f.margin != 0)
    std::snprintf(text, sizeof text, "%.2f%%", SafetyRate(f));
  else
    std::snprintf(text, sizeof text, "999.99%%");
  return text;
}

bool IsFloatConversion(std::string_view format) {
  size_t i = 0;
  if (i >= format.size() || format[i++] != '%') return false;
  while (i < format.size() && std::strchr("-+ 0#", format[i]) && format[i]) ++i;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
  if (i < format.size() && format[i] == '.') {
    size_t digits = ++i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    if (i == digits) return false;
  }
  return i + 1 == format.size() && std::strchr("fFeEgG", format[i]) && format[i];
}

std::string FormatAccountLine(const std::string& line, const AccountFigures& f) {
  std::string out = line.substr(0, 1023);
  for (int i = 0; i < 24; ++i) {
    const char* name = kAccountFieldNames[i];
    size_t at = out.find(name);
    if (at == std::string::npos) continue;
    size_t nameLength = std::strlen(name);
    std::string_view rest = std::string_view(out).substr(at + nameLength, 6);
    // The placeholder's format: the longest leading conversion of the six characters; without
    // one the figure is printed with "%.2f" in place of the name alone.
    size_t formatLength = 0;
    for (size_t n = rest.size(); n > 0; --n)
      if (IsFloatConversion(rest.substr(0, n))) {
        formatLength = n;
        break;
      }
    std::string format = formatLength ? std::string(rest.substr(0, formatLength)) : "%.2f";
    char text[128];
    if (i == kSafetyIndex) {
      if (f.margin != 0)
        std::snprintf(text, sizeof text, "%15.2f%%", SafetyRate(f));
      else
        std::snprintf(text, sizeof text, "999.99%%");
    } else {
      // The format was checked above to take exactly one double.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      std::snprintf(text, sizeof text, format.c_str(), f.values[i]);
#pragma GCC diagnostic pop
    }
    out.replace(at, nameLength + formatLength, text);
  }
  return out;
}

void RunQueryContract(SessionState& s, ResultSink& sink) {
  {
    std::lock_guard<std::mutex> guard(MarketTableLock());
    std::memset(s.markets, 0, sizeof s.markets);
  }
  std::string request;
  bool built = BuildQueryCommodity(s.userId, s.sessionId, request);
  std::string reply = Send(built, request);
  ReplyStatus status = ExchangeStatus(reply);
  if (!status.ok) {
    sink.Idle();
    sink.FailureText(TRD_CONTRACT, built ? status.text : kRequestTooLongText);
    return;
  }
  for (std::string_view record : SplitRecords(reply)) {
    CKorlanInstrumentField c;
    std::memset(&c, 0, sizeof c);
    FindTagText(record, "<CO_I>", c.code, sizeof c.code);
    FindTagText(record, "<MA_I>", c.exchange, sizeof c.exchange);
    FindTagText(record, "<CO_N>", c.name, sizeof c.name);
    c.volumeMultiple = HasTag(record, "<CT_S>") ? TagDouble(record, "<CT_S>") : 1.0;
    c.priceTick = HasTag(record, "<SPREAD>") ? TagDouble(record, "<SPREAD>") : 1.0;
    c.reserved96 = 1;
    char state = TagFirstChar(record, "<STA>");
    if (state != '0' && state != '1') continue;
    sink.Record(TRD_CONTRACT, &c, sizeof c);
    if (!c.exchange[0]) continue;
    std::lock_guard<std::mutex> guard(MarketTableLock());
    for (MarketEntry& m : s.markets) {
      if (m.marketId[0] && strcasecmp(m.marketId, c.exchange) == 0) break;
      if (!m.marketId[0]) {
        CopyText(m.marketId, sizeof m.marketId, c.exchange);
        break;
      }
    }
  }
  built = BuildFirmInfo(s.userId, s.sessionId, request);
  reply = Send(built, request);
  status = ExchangeStatus(reply);
  if (!status.ok) {
    sink.Idle();
    sink.FailureText(TRD_CONTRACT, built ? status.text : kRequestTooLongText);
    return;
  }
  size_t list = std::string_view(reply).find("<CDS>");
  if (list != std::string::npos) {
    std::string_view codes = std::string_view(reply).substr(list);
    char code[64];
    std::lock_guard<std::mutex> guard(MarketTableLock());
    if (FindTagText(codes, "<CD>", code, sizeof code) && !s.markets[0].customerCode[0]) {
      std::string text = std::string(s.firmId) + code;
      CopyText(s.markets[0].customerCode, sizeof s.markets[0].customerCode, text.c_str());
    }
  }
  sink.Idle();
  sink.Close(TRD_CONTRACT);
}

void RunQueryMaxOrderVolume(SessionState& s, ResultSink& sink) {
  TradeApiMaxVolume v;
  std::memset(&v, 0, sizeof v);
  CopyText(v.code, sizeof v.code, s.slot.firstText);
  v.direction = (char)s.slot.direction;
  v.offsetFlag = '0';
  v.hedgeFlag = (char)s.slot.hedgeFlag;
  std::string request;
  bool built = BuildTradeNumQuery(s.userId, v.code, v.direction, s.slot.price, s.sessionId,
                                  request);
  std::string reply = Send(built, request);
  ReplyStatus status = ExchangeStatus(reply);
  // A reply without the volume is answered too: the panel's "正在查询可开数量..." line stands
  // until an answer comes.
  if (!status.ok || !HasTag(reply, "<TRADENUM>")) {
    sink.Idle();
    sink.FailureText(TRD_MAX_ORDER_VOLUME, !built      ? kRequestTooLongText
                                           : status.ok ? kUnrecognisedText
                                                       : status.text.c_str());
    return;
  }
  int volume = TagInt(reply, "<TRADENUM>");
  v.volume = volume < 0 ? 0 : volume;
  sink.Record(TRD_MAX_ORDER_VOLUME, &v, sizeof v);
  sink.Idle();
}

void RunQueryPositions(SessionState& s, ResultSink& sink, bool single) {
  const int kind = single ? TRD_SINGLE_POSITION : TRD_POSITION;
  std::string request;
  bool built = BuildHoldingQuery(s.userId, s.sessionId, request);
  std::string reply = Send(built, request);
  ReplyStatus status = ExchangeStatus(reply);
  if (!single && status.hasCode && status.code == -202) {
    sink.Idle();
    sink.Close(kind);
    return;
  }
  if (!status.ok) {
    sink.Idle();
    sink.FailureText(kind, built ? status.text : kRequestTooLongText);
    return;
  }
  std::vector<TradeApiPosition> positions;
  for (std::string_view record : SplitRecords(reply)) {
    TradeApiPosition p;
    std::memset(&p, 0, sizeof p);
    FindTagText(record, "<CO_I>", p.code, sizeof p.code, 2);
    double longMargin = 0, shortMargin = 0;
    if (p.code[0]) {
      bool lineBuilt = BuildHoldPositionByPrice(s.userId, p.code, s.sessionId, request);
      std::string lines = Send(lineBuilt, request);
      ReplyStatus lineStatus = ExchangeStatus(lines);
      // The holding stands without its margin lines: it is listed, its margin marked unknown
      // rather than shown as 0.
      if (!lineStatus.ok) {
        longMargin = shortMargin = kMarginUnknown;
      } else {
        for (std::string_view line : SplitRecords(lines)) {
          if (!HasTag(line, "<MAR>")) continue;
          double margin = TagDouble(line, "<MAR>");
          if (TagInt(line, "<BS>") == 1) longMargin += margin; else shortMargin += margin;
        }
      }
    }
    p.hedgeFlag = '1';
    TradeApiPosition side = p;
    side.direction = '2';
    side.volume = TagInt(record, "<BU_H>");
    side.openAvgPrice = side.holdAvgPrice = TagDouble(record, "<BU_A>");
    side.margin = longMargin;
    positions.push_back(side);
    side.direction = '3';
    side.volume = TagInt(record, "<SE_H>");
    side.openAvgPrice = side.holdAvgPrice = TagDouble(record, "<SE_A>");
    side.margin = shortMargin;
    positions.push_back(side);
  }
  for (const TradeApiPosition& p : positions) {
    if (!p.code[0] || p.volume <= 0) continue;
    if (single && (strcasecmp(p.code, s.slot.firstText) != 0 ||
                   p.direction != s.slot.secondText[0]))
      continue;
    sink.Record(kind, &p, sizeof p);
  }
  sink.Idle();
  sink.Close(kind);
}

void RunQueryTradingAccount(SessionState& s, ResultSink& sink, const char* templatePath) {
  std::string request;
  bool built = BuildFirmInfo(s.userId, s.sessionId, request);
  std::string reply = Send(built, request);
  ReplyStatus status = ExchangeStatus(reply);
  if (!status.ok) {
    sink.Idle();
    sink.FailureText(TRD_TRADING_ACCOUNT, built ? status.text : kRequestTooLongText);
    return;
  }
  AccountFigures figures = ReadAccountFigures(reply);
  std::string reportPath = std::string(s.userFolder) + s.userId + "Account.txt";
  std::string safety;
  double available = 0;
  HANDLE report = CreateOwnerOnlyFile(reportPath.c_str(), CREATE_ALWAYS);
  if (report != INVALID_HANDLE_VALUE) {
    available = figures.available;
    safety = SafetyRateText(figures);
    HANDLE source = CreateFileA(templatePath, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (source != INVALID_HANDLE_VALUE) {
      std::string text;
      char buffer[4096];
      DWORD got = 0;
      while (ReadFile(source, buffer, sizeof buffer, &got, nullptr) && got > 0 &&
             text.size() < (1u << 20))
        text.append(buffer, got);
      CloseHandle(source);
      for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        WriteAll(report, FormatAccountLine(text.substr(start, end - start), figures));
        start = end;
      }
    }
    CloseHandle(report);
  }
  char block[kResultBlockSize] = {};
  size_t pathLength = reportPath.size() < 400 ? reportPath.size() : 400;
  std::memcpy(block, reportPath.data(), pathLength);
  std::memcpy(block + pathLength + 1, &available, sizeof available);
  std::memcpy(block + pathLength + 9, &available, sizeof available);
  CopyText(block + pathLength + 17, 64, safety.c_str());
  sink.Idle();
  sink.Record(TRD_TRADING_ACCOUNT, block, pathLength + 17 + safety.size() + 1);
}

void RunChangePassword(SessionState& s, ResultSink& sink) {
  std::string request;
  bool built = BuildChangePassword(s.userId, s.slot.firstText, s.slot.secondText, s.sessionId,
                                   request);
  std::string reply = Send(built, request);
  ReplyStatus status = ExchangeStatus(reply);
  // The slot belongs to the next request once idle is signalled: take the new password first.
  if (status.ok && s.slot.direction == 0)
    CopyText(s.password, sizeof s.password, s.slot.secondText);
  sink.Idle();
  if (!status.ok) {
    sink.FailureText(TRD_CHANGE_PASSWORD, built ? status.text : kRequestTooLongText);
    return;
  }
  sink.Close(TRD_CHANGE_PASSWORD);
}

void DoQueryContract() {
  ExchangeGuard guard;
  PostingSink sink;
  RunQueryContract(Session(), sink);
}

void DoQueryMaxOrderVolume() {
  ExchangeGuard guard;
  PostingSink sink;
  RunQueryMaxOrderVolume(Session(), sink);
}

void DoQueryInvestorPosition() {
  ExchangeGuard guard;
  PostingSink sink;
  RunQueryPositions(Session(), sink, false);
}

void DoQuerySinglePosition() {
  ExchangeGuard guard;
  PostingSink sink;
  RunQueryPositions(Session(), sink, true);
}

void DoQueryTradingAccount() {
  ExchangeGuard guard;
  PostingSink sink;
  RunQueryTradingAccount(Session(), sink, kAccountTemplatePath);
}

void DoChangePassword() {
  ExchangeGuard guard;
  PostingSink sink;
  RunChangePassword(Session(), sink);
}

}  // namespace orvo
