// Display texts, sort orders and small codes of the trading panel, by table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/util_data.h"
#include "client/market/market_types.h"
#include "client/trade/trade_api_slots.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/trade_wording.h"

namespace {

enum Wording { kQent, kForlink, kRadiz };

// Each test starts in the default wording with no library bound.
class PanelWordingTest : public ::testing::Test {
 protected:
  void SetUp() override { Use(kQent, false); }
  void TearDown() override {
    Use(kQent, false);
    g_TradeApi = TradeApiSlots();
    ResortTrade = savedResort_;
    BeginMinute = savedBegin_;
  }
  static void Use(Wording w, bool yesterday) {
    ForlinkMode = w == kForlink;
    RadizMode = w == kRadiz;
    HasYesterdayOffset = yesterday;
  }

 private:
  bool savedResort_ = ResortTrade;
  int savedBegin_ = BeginMinute;
};

CKorlanOrderField Order(char status, char submit, int traded = 0) {
  CKorlanOrderField o = {};
  o.status = status;
  o.submitStatus = submit;
  o.volumeTraded = traded;
  return o;
}

TEST_F(PanelWordingTest, OrderStatusTextAndCancellable) {
  struct Case {
    char status, submit;
    int traded;
    const char* text;
    bool cancellable;
  };
  const Case cases[] = {
      {'1', '1', 1, "部分成交，申请撤单", true}, {'1', '2', 1, "部分成交，申请修改", true},
      {'1', '5', 1, "部分成交，拒绝撤单", true}, {'1', '6', 1, "部分成交，拒绝修改", true},
      {'1', '3', 1, "部分成交", true},           {'2', '3', 1, "部分成交 (NQ)", true},
      {'3', '0', 0, "正在申报", true},           {'3', '1', 0, "未成交，申请撤单", true},
      {'3', '2', 0, "未成交，申请修改", true},   {'3', '3', 0, "已申报，未成交", true},
      {'3', '5', 0, "未成交，拒绝撤单", true},   {'3', '6', 0, "未成交，拒绝修改", true},
      {'3', '9', 0, "未成交 (Q)", true},         {'4', '4', 0, "拒绝申报", false},
      {'4', '3', 0, "未成交 (NQ)", true},        {'0', '3', 2, "已成交", false},
      {'5', '3', 0, "未成交，已撤单", false},    {'5', '3', -1, "未成交，已撤单", false},
      {'5', '3', 1, "部分成交，已撤单", false},  {'a', '0', 0, "正在申报", true},
      {'p', '0', 0, "等待申报", true},           {'x', '0', 0, "未知", true},
  };
  for (const Case& c : cases) {
    CKorlanOrderField o = Order(c.status, c.submit, c.traded);
    char text[64];
    OrderStatusText(o, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.status << c.submit << " " << c.traded;
    EXPECT_EQ(IsOrderCancellable(o), c.cancellable) << c.status << c.submit;
  }
  // A short buffer is cut, never overrun.
  char small[5];
  std::memset(small, 'z', sizeof small);
  OrderStatusText(Order('0', '0'), small, sizeof small);
  EXPECT_EQ(std::strlen(small), 4u);
}

TEST_F(PanelWordingTest, FlagNamesPerWording) {
  struct Case {
    Wording wording;
    bool yesterday;
    char flag;
    const char* hedge;
    const char* hedgeShort;
    const char* offset;
  };
  const Case cases[] = {
      {kQent, false, '0', "投机", "投", "订立"},      {kQent, false, '1', "投机", "投", "转让"},
      {kQent, true, '1', "投机", "投", "转昨"},       {kQent, false, '2', "套利", "  套", "订立"},
      {kQent, false, '3', "保值", "  保", "转今"},    {kQent, false, '4', "投机", "投", "转昨"},
      {kQent, false, '6', "投机", "投", "转今优先"},  {kForlink, false, '0', "投机", "投", "开仓"},
      {kForlink, false, '1', "投机", "投", "转让"},   {kForlink, true, '1', "投机", "投", "平昨"},
      {kForlink, false, '3', "保值", "  保", "平今"}, {kForlink, false, '4', "投机", "投", "平昨"},
      {kRadiz, false, '0', "定金", "定金", "开仓"},   {kRadiz, false, '1', "定金", "定金", "平仓"},
      {kRadiz, true, '1', "定金", "定金", "转昨"},    {kRadiz, false, '2', "仓单", "仓单", "开仓"},
      {kRadiz, false, '3', "保值", "  保", "平今"},   {kRadiz, false, '4', "定金", "定金", "转昨"},
  };
  for (const Case& c : cases) {
    Use(c.wording, c.yesterday);
    EXPECT_STREQ(HedgeFlagName(c.flag), c.hedge) << c.wording << c.flag;
    EXPECT_STREQ(HedgeFlagShortName(c.flag), c.hedgeShort) << c.wording << c.flag;
    EXPECT_STREQ(OffsetFlagName(c.flag), c.offset) << c.wording << c.yesterday << c.flag;
  }
}

TEST_F(PanelWordingTest, OffsetWordsMapAndClassify) {
  struct Case {
    Wording wording;
    const char* word;
    const char* mapped;
    int kind;
  };
  const Case cases[] = {
      {kQent, "订立", "订立", 0},     {kQent, "转今", "转今", 1},   {kQent, "转让", "转让", 2},
      {kQent, "转今优先", "转今优先", 3}, {kQent, "转昨", "转昨", 4}, {kQent, "自动", "自动", 5},
      {kQent, "开仓", "开仓", -1},    {kForlink, "订立", "开仓", -1}, {kForlink, "开仓", "开仓", 0},
      {kForlink, "转今", "平今", -1}, {kForlink, "平今", "平今", 1}, {kForlink, "转让", "转让", 2},
      {kForlink, "转昨", "平昨", -1}, {kForlink, "平昨", "平昨", 4}, {kRadiz, "转昨", "平仓", -1},
      {kRadiz, "转让", "平仓", 2},    {kRadiz, "开仓", "开仓", 0},   {kRadiz, "平仓", "平仓", 4},
      {kRadiz, "平今", "平今", 1},
  };
  for (const Case& c : cases) {
    Use(c.wording, false);
    EXPECT_STREQ(MapOffsetWord(c.word), c.mapped) << c.wording << " " << c.kind;
    EXPECT_EQ(OffsetWordIndex(c.word), c.kind) << c.wording << " " << c.mapped;
  }
  const std::vector<std::string> box = {"开仓", "平仓"};
  EXPECT_EQ(FindOffsetItem(box, "平仓"), 1);
  EXPECT_EQ(FindOffsetItem(box, "转让"), -1);
}

std::string g_shortName;
int32_t FakeShortName(char* out) {
  if (out) std::strncpy(out, g_shortName.c_str(), 8);
  return 1;
}

TEST_F(PanelWordingTest, PositionCaptionsFollowTheBoundSystem) {
  struct Case {
    const char* name;  // null: the library has no short-name entry
    const char* volume;
    const char* closeable;
    const char* average;
  };
  const Case cases[] = {
      {nullptr, "订货量", "可转", "订货均价"},  {"QENT", "订货量", "可转", "订货均价"},
      {"ZHENGDA", "购货量", "可用", "订立均价"}, {"FORLINK", "购货量", "可用", "订立均价"},
      {"RADIZ", "订货量", "可转", "开仓均价"},   {"OTHER", "订货量", "可转", "订货均价"},
  };
  for (const Case& c : cases) {
    g_TradeApi = TradeApiSlots();
    if (c.name) {
      g_shortName = c.name;
      g_TradeApi.GetShortNameOfTradeSystem = FakeShortName;
    }
    char out[9];
    EXPECT_STREQ(VolumeCaption(out), c.volume) << (c.name ? c.name : "none");
    EXPECT_STREQ(CloseableCaption(out), c.closeable) << (c.name ? c.name : "none");
    EXPECT_STREQ(AveragePriceCaption(out), c.average) << (c.name ? c.name : "none");
  }
  // ZHENGDA keeps the default offset words.
  EXPECT_STREQ(MapOffsetWord("转让"), "转让");
}

TEST_F(PanelWordingTest, TrimPriceZeros) {
  const std::pair<const char*, const char*> cases[] = {
      {"-0.000", "0"}, {"12.500", "12.5"}, {"12.000", "12"},   {"0.050", "0.05"},
      {"12.010", "12.01"}, {"-3.100", "-3.1"}, {"1200.000", "1200"}, {"1200", "1200"},
  };
  for (const auto& [in, out] : cases) {
    char text[32];
    std::strcpy(text, in);
    TrimPriceZeros(text);
    EXPECT_STREQ(text, out) << in;
  }
}

Trade_Lite Trade(const char* time, const char* number) {
  Trade_Lite t = {};
  std::strncpy(t.tradeTime, time, sizeof t.tradeTime);
  std::strncpy(t.tradeNo, number, sizeof t.tradeNo - 1);
  return t;
}

std::string SortedTimes(std::vector<Trade_Lite> trades) {
  std::sort(trades.begin(), trades.end(),
            [](const Trade_Lite& a, const Trade_Lite& b) { return CompareTradeTime(a, b) < 0; });
  std::string out;
  for (const Trade_Lite& t : trades) out += std::string(t.tradeTime, strnlen(t.tradeTime, 9)) + "/" + t.tradeNo + " ";
  return out;
}

TEST_F(PanelWordingTest, CompareTradeTimeWithAndWithoutNightResort) {
  const std::vector<Trade_Lite> day = {Trade("09:05:00", "3"), Trade("00:10:00", "2"),
                                       Trade("21:30:00", "1"), Trade("20:00:00", "4"),
                                       Trade("19:59:00", "5")};
  BeginMinute = 1200;
  ResortTrade = true;
  EXPECT_EQ(SortedTimes(day), "20:00:00/4 21:30:00/1 00:10:00/2 09:05:00/3 19:59:00/5 ");
  ResortTrade = false;
  EXPECT_EQ(SortedTimes(day), "00:10:00/2 09:05:00/3 19:59:00/5 20:00:00/4 21:30:00/1 ");

  // Equal times: trade numbers as numbers, or as texts for RADIZ.
  const std::vector<Trade_Lite> same = {Trade("10:00:00", "10"), Trade("10:00:00", "9")};
  EXPECT_EQ(SortedTimes(same), "10:00:00/9 10:00:00/10 ");
  Use(kRadiz, false);
  EXPECT_EQ(SortedTimes(same), "10:00:00/10 10:00:00/9 ");
}

TEST_F(PanelWordingTest, SmallTextRoutines) {
  EXPECT_EQ(TimeTextToMinutes("21:05:00"), 1265);
  EXPECT_EQ(TimeTextToMinutes(" t9:30"), 570);
  EXPECT_STREQ(StripSpaces(" 12 34 "), "1234");
  char text[] = "ab09";
  ShiftFirstDigit(text, 2);
  EXPECT_STREQ(text, "ab29");
  EXPECT_EQ(LoginFlagsOf("01"), 1 << 16);
  EXPECT_EQ(LoginFlagsOf("10"), 1);
  EXPECT_EQ(CompareTransferTime("2026-12-15 10:00", "2026-12-15 10:00"), 0);
  EXPECT_LT(CompareTransferTime("2026-12-15 a", "2026-12-15 B"), 0);
}

TEST_F(PanelWordingTest, EntryModeOfStoredValuesAndKeyboardFlag) {
  const std::pair<int, int> cases[] = {{0, 1}, {1, 0}, {2, 2}, {3, 0}, {-1, 0}, {7, 0}};
  for (const auto& [stored, mode] : cases) EXPECT_EQ(OrderEntryModeOfSimpleUI(stored), mode) << stored;
  SetOrderEntryMode(1);
  EXPECT_TRUE(KeyboardEntryActive);
  SetOrderEntryMode(2);
  EXPECT_FALSE(KeyboardEntryActive);
  SetOrderEntryMode(0);
}

TEST_F(PanelWordingTest, ComparePositionOrdersSplitParts) {
  auto P = [](const char* code, char direction, uint8_t date) {
    InvestorPosition_Lite p;
    std::memset(static_cast<void*>(&p), 0, sizeof p);
    std::strcpy(p.code, code);
    p.direction = direction;
    p.positionDate = date;
    return p;
  };
  EXPECT_EQ(ComparePosition(P("CU2602", '2', 0), P("cu2602", '2', 0)), 0);
  EXPECT_LT(ComparePosition(P("ag2606", '3', 0), P("cu2602", '2', 0)), 0);
  EXPECT_LT(ComparePosition(P("cu2602", '2', 2), P("cu2602", '3', 1)), 0);
  EXPECT_LT(ComparePosition(P("cu2602", '2', 1), P("cu2602", '2', 2)), 0);
}

TEST_F(PanelWordingTest, ZeroDivisorOrMultipleIsNoPrice) {
  STKINFO s = {};
  s.priceDivisor = 10;
  s.reserved1 = 1;
  char text[32];
  QuotePriceText(&s, 123456, text, sizeof text);
  EXPECT_STREQ(text, "12345.6");
  QuotePriceText(&s, 0, text, sizeof text);
  EXPECT_STREQ(text, "");
  s.priceDivisor = 0;
  double price = -1;
  EXPECT_FALSE(QuotePrice(&s, 123456, &price));
  EXPECT_EQ(price, -1);
  QuotePriceText(&s, 123456, text, sizeof text);
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(QuotePrice(nullptr, 1, &price));

  EXPECT_TRUE(PerLotPrice(3000, 2, 5, &price));
  EXPECT_EQ(price, 300);
  price = -1;
  EXPECT_FALSE(PerLotPrice(3000, 2, 0, &price));
  EXPECT_FALSE(PerLotPrice(3000, 0, 5, &price));
  EXPECT_EQ(price, -1);
}

TEST(PanelSecrets, KeptCutAndWipedOnRelease) {
  SecretText<48> secret;
  const std::string longText(60, 'k');
  secret.Set(longText.c_str());
  EXPECT_EQ(std::strlen(secret.c_str()), 47u);
  EXPECT_TRUE(secret.Matches(std::string(47, 'k').c_str()));
  EXPECT_FALSE(secret.Matches(longText.c_str()));
  EXPECT_FALSE(secret.Matches("k"));
  secret.Wipe();
  EXPECT_TRUE(secret.Empty());
  EXPECT_TRUE(secret.Matches(""));

  GetTradePanelState().login.password.Set("trade-pass");
  UnlockPassword.Set("trade-pass");
  ReleaseLoginSecrets();
  const char* raw = GetTradePanelState().login.password.c_str();
  for (int i = 0; i < 48; ++i) EXPECT_EQ(raw[i], 0);
  EXPECT_TRUE(UnlockPassword.Empty());
  EXPECT_FALSE(UnlockPassword.Matches("trade-pass"));
}

}  // namespace
