// Option screening over the generated set's index options: the criteria, the strike window, the
// activity ratios, a whole run against a scripted quote server (replies, a late reply after a
// cancel, the time-out, no server), the result block and the main window's command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "client/controls/xp_check_box.h"
#include "client/controls/xp_check_list_box.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_radio_button.h"
#include "client/foundation/guarded_heap.h"
#include "client/startup/production_hooks.h"
#include "client/market/blocks.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/net/user_rights.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "client/market/data_center.h"
#include "client/options/option_filter.h"
#include "client/market/options_data_center.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/path.h"

namespace {

constexpr UINT kRankFileReady = 2529;

class OptionFilterTest : public market_testing::GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    InitDataRegistries();
    static_cast<OptionsDataCenter*>(DataCenter::GetInstance()->GetCenter(1))->Load(nullptr);
    calc = dynamic_cast<const OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
    ASSERT_NE(calc, nullptr);
    savedRights = CurrentUserRights;
    std::memset(&CurrentUserRights, 0, sizeof CurrentUserRights);
    for (int m = 0; m < MarketCount; ++m)
      CurrentUserRights.marketRights[m] = MarketRight{static_cast<uint16_t>(GetMarketId(m)), 0xFFFFFFFFu};
    // The user's blocks file in a folder of the test's own.
    TBlockGroup::Clear(true);
    BLOCKGROUP& user = BlockGroupTable[0];
    user = BLOCKGROUP{};
    user.kind = kGroupUser;
    std::strcpy(user.name, "自选");
    std::snprintf(user.filePath, sizeof user.filePath, "%s", blockFolder.WindowsPath("blocks.ini").c_str());
    BlockGroupCount = 1;
    savedHooks = Hooks();
    Hooks().buildBlockMenu = [] {};
    Hooks().notifyPanesOfUpdate = [this](int code, STKPTR, int param, intptr_t) {
      if (code == 10) notifiedBlocks.push_back(param);
    };
    form = new TOptionFilterForm(nullptr);
    form->clock = [] { return MakePackedTime(2027, 1, 31, 14, 5); };
    form->sendQuoteRequest = [this](int id, int column, BYTE* list, int count, HWND reply) {
      return Answer(id, column, list, count, reply);
    };
    form->runProgress = [this](TQXProgressForm& box) {
      box.SetModalResult(mrNone);
      for (int i = 0; i < 200 && box.ModalResult() == mrNone && !stopPumping; ++i) {
        ktest::Pump(2);
        if (afterRequest) {
          auto step = afterRequest;
          afterRequest = nullptr;
          step();
        }
      }
    };
  }
  void TearDown() override {
    delete form;
    TBlockGroup::Clear(true);
    Hooks() = savedHooks;
    CurrentUserRights = savedRights;
    DataCenter::ReleaseInstance();
    CalcCenter::ReleaseInstance();
    GeneratedSetTest::TearDown();
  }

  // The scripted server: a reply file with the figures of `figure` for every listed instrument.
  bool Answer(int id, int column, BYTE* list, int count, HWND reply) {
    requests.push_back(column);
    std::vector<STKMS> asked(static_cast<size_t>(count));
    std::memcpy(asked.data(), list, sizeof(STKMS) * asked.size());
    HeapFreeGuarded(list);
    if (silent) return true;
    const int number = 42000 + static_cast<int>(requests.size());
    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    const std::string path = std::string(folder) + std::to_string(number) + ".tmp";
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    for (const STKMS& s : asked) {
      BYTE record[12] = {};
      const int16_t market = static_cast<int16_t>(GetMarketId(s.market));
      std::memcpy(record, &market, 2);
      std::memcpy(record + 2, &s.code, 2);
      const STKPTR stk(static_cast<uint8_t>(s.market), 0, s.code);
      size_t size = 8;
      if (column == 7) {
        const double v = volume ? volume(stk) : 0;
        std::memcpy(record + 4, &v, 8);
        size = 12;
      } else if (column == 10) {
        const int32_t last = price ? price(stk) : 0;
        std::memcpy(record + 4, &last, 4);
        size = 12;
      }
      DWORD written = 0;
      WriteFile(f, record, static_cast<DWORD>(size), &written, nullptr);
    }
    CloseHandle(f);
    PostMessageA(reply, kRankFileReady, static_cast<WPARAM>(number), id);
    return true;
  }

  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const auto& b : boxes.Boxes()) out.push_back(b.text);
    return out;
  }
  // Index options only, one underlying checked.
  void OnlyFirstUnderlying() {
    ASSERT_GT(form->XPCheckListBox1->Items()->Count(), 0);
    for (int i = 0; i < form->XPCheckListBox1->Items()->Count(); ++i) form->XPCheckListBox1->SetChecked(i, i == 0);
  }
  std::string FirstUnderlyingName() { return form->XPCheckListBox1->Items()->Strings(0).c_str(); }

  kwin::testing::TempTree blockFolder;
  const OptionsCalculator* calc = nullptr;
  UserRights savedRights{};
  MFrameHooks savedHooks;
  TOptionFilterForm* form = nullptr;
  kwin::testing::MessageBoxRecorder boxes;
  std::vector<int> requests;
  std::vector<int> notifiedBlocks;
  std::function<int32_t(const STKPTR&)> price;
  std::function<double(const STKPTR&)> volume;
  std::function<void()> afterRequest;
  bool silent = false;
  bool stopPumping = false;
};

TEST_F(OptionFilterTest, TheCriteriaAndTheirEditors) {
  // Near month from 31 January ends on the last of February at the same minute; three months
  // step the clamped day on: 28 April.
  form->XPRadioButton2->SetChecked(true);
  form->ReadCriteria();
  EXPECT_EQ(form->ExpiryMode, 1);
  EXPECT_EQ(form->ExpiryLimit, MakePackedTime(2027, 2, 28, 14, 5));
  form->clock = [] { return MakePackedTime(2028, 1, 31, 9, 30); };
  form->ReadCriteria();
  EXPECT_EQ(form->ExpiryLimit, MakePackedTime(2028, 2, 29, 9, 30));
  form->XPRadioButton3->SetChecked(true);
  form->clock = [] { return MakePackedTime(2027, 1, 31, 9, 30); };
  form->ReadCriteria();
  EXPECT_EQ(form->ExpiryMode, 2);
  EXPECT_EQ(form->ExpiryLimit, MakePackedTime(2027, 4, 28, 9, 30));

  const struct {
    bool calls, puts;
    int mode;
  } sides[] = {{true, true, 0}, {true, false, 1}, {false, true, 2}, {false, false, 3}};
  for (const auto& s : sides) {
    form->XPCheckBox3->SetChecked(s.calls);
    form->XPCheckBox4->SetChecked(s.puts);
    form->ReadCriteria();
    EXPECT_EQ(form->CallPutMode, s.mode);
  }
  // A criterion's editor is enabled exactly while it is switched on; off reads -2.
  EXPECT_FALSE(form->XPEdit1->Enabled());
  form->XPCheckBox5->SetChecked(true);
  form->XPCheckBox5Click(nullptr);
  EXPECT_TRUE(form->XPEdit1->Enabled());
  form->XPEdit1->SetText("10");
  form->ReadCriteria();
  EXPECT_FLOAT_EQ(form->VolumeRatio, 0.1f);
  EXPECT_EQ(form->OpenInterestRatio, -2);
  EXPECT_EQ(form->StrikeSteps, -2);
  form->XPRadioButton6->SetChecked(true);
  form->XPRadioButton6Click(nullptr);
  EXPECT_TRUE(form->XPEdit4->Enabled());
  form->XPEdit4->SetText("-5");
  form->ReadCriteria();
  EXPECT_EQ(form->ValueMode, 2);
  EXPECT_FLOAT_EQ(form->PremiumLimit, -5);
}

TEST_F(OptionFilterTest, TheStrikeWindowAroundTheUnderlyingsPrice) {
  const std::string name = FirstUnderlyingName();
  const std::string key = calc->GetExpiryList(name).front();
  const STKINFO* record = calc->FindOption(name, key);
  ASSERT_NE(record, nullptr);
  const STKPTR underlying(record->market, 0, record->codeIndex);
  const std::vector<STKPTR> series = calc->GetSeries(name, key);
  std::set<int> strikeSet;
  for (const STKPTR& o : series) strikeSet.insert(calc->GetStrikePrice(o));
  const std::vector<int> strikes(strikeSet.begin(), strikeSet.end());
  ASSERT_GE(strikes.size(), 5u);
  const int32_t pushed = GetMarketData(underlying.market)->RealData[underlying.code].last;
  // The price comes in the underlying's units as its quote records carry it; the strikes are in
  // the option's, which differ.
  const uint32_t underlyingDivisor = GetStkInfo(underlying)->priceDivisor;
  const uint32_t optionDivisor = GetStkInfo(series.front())->priceDivisor;
  ASSERT_NE(underlyingDivisor, optionDivisor);
  auto quoted = [&](double strike) {
    return static_cast<int32_t>(std::lround(strike * underlyingDivisor / optionDivisor));
  };

  // One step: between two strikes the two around it stay; on a strike, one each side too.
  const struct {
    int32_t price;
    std::set<int> kept;
  } cases[] = {
      {quoted((strikes[1] + strikes[2]) / 2.0), {strikes[1], strikes[2]}},
      {quoted(strikes[2]), {strikes[1], strikes[2], strikes[3]}},
  };
  for (const auto& c : cases) {
    form->Candidates.clear();
    form->StrikeSteps = 1;
    form->CallPutMode = 0;
    form->ExpiryMode = 0;
    form->ValueMode = 0;
    form->Replied.clear();
    form->Replied[underlying.AsInt()].last = c.price;
    form->Replied[underlying.AsInt()].has = 1;
    form->FilterSeries(series, underlying);
    std::set<int> kept;
    for (const STKPTR& o : form->Candidates[underlying]) kept.insert(calc->GetStrikePrice(o));
    EXPECT_EQ(kept, c.kept) << c.price;
  }
  // The server's figure never replaced the pushed one.
  EXPECT_EQ(GetMarketData(underlying.market)->RealData[underlying.code].last, pushed);

  // No price for the underlying drops the series when the window needs one.
  form->Candidates.clear();
  form->Replied[underlying.AsInt()].last = 0;
  REALDATA& real = GetMarketData(underlying.market)->RealData[underlying.code];
  const REALDATA saved = real;
  real.last = real.prevSettle = 0;
  form->FilterSeries(series, underlying);
  EXPECT_TRUE(form->Candidates.empty());
  real = saved;
}

TEST_F(OptionFilterTest, TheVolumeRatioKeeps101AgainstAThousandAndDrops100) {
  const std::string name = FirstUnderlyingName();
  const std::string key = calc->GetExpiryList(name).front();
  const STKINFO* record = calc->FindOption(name, key);
  const STKPTR underlying(record->market, 0, record->codeIndex);
  const std::vector<STKPTR> series = calc->GetSeries(name, key);
  ASSERT_GE(series.size(), 2u);
  form->VolumeRatio = 0.1f;
  form->OpenInterestRatio = -2;
  form->ValueMode = 0;
  auto figure = [&](const STKPTR& s, double v) {
    form->Replied[s.AsInt()].volume = v;
    form->Replied[s.AsInt()].has = 4;
  };
  figure(underlying, 1000);
  figure(series[0], 101);
  figure(series[1], 100);
  form->Results.clear();
  form->FilterByQuotes(underlying, {series[0], series[1]});
  ASSERT_EQ(form->Results.size(), 1u);
  EXPECT_EQ(form->Results[0].AsInt(), series[0].AsInt());
}

TEST_F(OptionFilterTest, ARunStoresItsResultsOnceAndReportsThem) {
  OnlyFirstUnderlying();
  form->XPComboBox1->SetText("期权精选");
  // Calls only, the window of one step: the underlying's quote is asked first, then the run
  // ends with the candidates' block.
  form->XPCheckBox4->SetChecked(false);
  form->XPCheckBox7->SetChecked(true);
  form->XPCheckBox7Click(nullptr);
  form->XPEdit3->SetText("1");
  const std::string name = FirstUnderlyingName();
  const STKINFO* record = calc->FindOption(name, calc->GetExpiryList(name).front());
  const std::vector<STKPTR> series = calc->GetSeries(name, calc->GetExpiryList(name).front());
  std::set<int> strikeSet;
  for (const STKPTR& o : series) strikeSet.insert(calc->GetStrikePrice(o));
  const int middle = *std::next(strikeSet.begin(), static_cast<long>(strikeSet.size() / 2));
  price = [&](const STKPTR& s) { return s.market == record->market && s.code == record->codeIndex ? middle : 0; };
  form->XPButton1Click(nullptr);
  EXPECT_EQ(requests, std::vector<int>{10});
  ASSERT_FALSE(form->Results.empty());
  for (const STKPTR& o : form->Results) EXPECT_LT(calc->GetCallPut(o), 0);
  BLOCKINFO* block = TBlockGroup::FindBlockByName("期权精选");
  ASSERT_NE(block, nullptr) << (Texts().empty() ? "" : Texts()[0]);
  EXPECT_EQ(block->kind, kBlockUser);
  const int found = static_cast<int>(form->Results.size());
  EXPECT_EQ(block->memberCount, found);
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_EQ(Texts()[0], "筛选到" + std::to_string(found) + "个期权品种\r\n并成功存储到期权精选板块");
  EXPECT_EQ(notifiedBlocks, std::vector<int>{block->blockId});
  EXPECT_NE(blockFolder.ReadFile("blocks.ini").find("[期权精选]"), std::string::npos);

  // The same run again finds the block by name and adds nothing twice.
  boxes.Clear();
  form->FormShow();
  form->XPComboBox1->SetText("期权精选");
  form->XPButton1Click(nullptr);
  EXPECT_EQ(block->memberCount, found);
  for (int m = 0; m < block->memberCount; ++m) EXPECT_EQ(+block->members[m].order, m);
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_EQ(Texts()[0], "筛选到" + std::to_string(found) + "个期权品种\r\n并成功存储到期权精选板块");

  // A block with room for one more keeps one and says so.
  ASSERT_GE(found, 2);
  BLOCKINFO* full = TBlockGroup::NewBlock();
  ASSERT_NE(full, nullptr);
  std::strcpy(full->name, "满");
  full->groupId = 0;
  BlockGroupTable[0].blockIds[BlockGroupTable[0].blockCount++] = full->blockId;
  full->memberCount = kMaxBlockMembers - 1;
  boxes.Clear();
  form->FormShow();
  form->XPComboBox1->SetText("满");
  form->XPButton1Click(nullptr);
  EXPECT_EQ(full->memberCount, kMaxBlockMembers);
  EXPECT_EQ(Texts(), std::vector<std::string>{"筛选到" + std::to_string(found) + "个期权品种\r\n满板块已满，只存储了其中1个"});
}

TEST_F(OptionFilterTest, RefusedInputsStopTheRunWithTheirMessage) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"", "板块名称过长或为空！"},
      {"1234567890123456", "板块名称过长或为空！"},
      {"a=b", "板块名称不能含有“]”、“=”、“;”或换行。  "},
  };
  for (const auto& c : cases) {
    boxes.Clear();
    form->XPComboBox1->SetText(c.name);
    form->XPButton1Click(nullptr);
    ASSERT_EQ(Texts().size(), 1u) << c.name;
    EXPECT_EQ(Texts()[0], c.text);
  }
  EXPECT_TRUE(requests.empty());
  // Fifteen bytes are taken; with neither calls nor puts nothing is asked and nothing found.
  boxes.Clear();
  form->XPCheckBox3->SetChecked(false);
  form->XPCheckBox4->SetChecked(false);
  form->XPComboBox1->SetText("123456789012345");
  form->XPButton1Click(nullptr);
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(Texts(), std::vector<std::string>{"筛选到的期权个数为0！"});
  EXPECT_EQ(TBlockGroup::FindBlockByName("123456789012345"), nullptr);
}

TEST_F(OptionFilterTest, ACancelledRunIgnoresItsLateReplyAndATimeOutOrNoServerEndsIt) {
  OnlyFirstUnderlying();
  form->XPComboBox1->SetText("等待");
  form->XPCheckBox7->SetChecked(true);
  form->XPEdit3->SetText("1");

  // Cancelled while the server is silent: no message; a reply to that request changes nothing.
  silent = true;
  afterRequest = [&] { form->ProgressBox->XPButton1Click(nullptr); };
  form->XPButton1Click(nullptr);
  EXPECT_TRUE(Texts().empty());
  const int phase = form->Phase;
  SendMessageA(form->Handle(), kRankFileReady, 1, form->QuoteRequestId - 1);
  EXPECT_EQ(form->Phase, phase);

  // The 1000th tick without a reply ends the run.
  afterRequest = [&] {
    for (int i = 0; i < 1000; ++i) form->Timer1Timer(nullptr);
  };
  form->XPButton1Click(nullptr);
  EXPECT_EQ(Texts(), std::vector<std::string>{"行情数据请求失败，筛选失败"});

  // Without a request client the run ends at once with the same message.
  boxes.Clear();
  silent = false;
  form->sendQuoteRequest = [this](int, int, BYTE* list, int, HWND) {
    HeapFreeGuarded(list);
    requests.push_back(-1);
    return false;
  };
  form->XPButton1Click(nullptr);
  EXPECT_EQ(Texts(), std::vector<std::string>{"行情数据请求失败，筛选失败"});
  EXPECT_EQ(TBlockGroup::FindBlockByName("等待"), nullptr);
}

TEST_F(OptionFilterTest, TheMainWindowsCommandMakesTheDialogOnce) {
  const MFrameHooks production = ProductionHooks();
  production.showOptionFilter();
  TOptionFilterForm* first = OptionFilterForm();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->Visible());
  EXPECT_EQ(first->Caption(), "期权筛选");
  production.showOptionFilter();
  EXPECT_EQ(OptionFilterForm(), first);
  FreeOptionFilter();
  EXPECT_EQ(OptionFilterForm(), nullptr);
}

}  // namespace
