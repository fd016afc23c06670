// The display settings dialog against a default layer: what OK writes, what Cancel leaves, the
// controls that store at once, the status-bar rows, the chart page's checks and data items.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/board/board_test_market.h"
#include "client/board/display_settings.h"
#include "client/board/report.h"
#include "client/formula/index_store.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/pages/view_attr.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"

namespace {

class DisplaySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/defui.ini", "[UI]\r\nLayout=1\r\nSkin=1\r\nProperty=0\r\nMainGraph=K,MA\r\nSubGraph=VOL,MACD\r\n"
                                 "DetailItem30=31,30,29,28,27,17,18,19,20,21,1,2,3,4,5,6,7,8,9,10,37,38,11,12,13,14\r\n"
                                 "DetailItem31=31,30,29,28,27,17,18,19,20,21,1,2,3,4,5,6,7,8,9,10,37,38,11,12,13,14\r\n"));
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[StatusBar]\r\nStock1=沪,2100,c001,1\r\n"));
    for (int n = 0; n < 3; ++n)
      ASSERT_TRUE(tree.WriteFile("korlan/bin/skin/1/" + std::to_string(n) + "/skin.ini",
                                 "[GENERAL]\r\nNAME=皮肤" + std::to_string(n) + "\r\n"));
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    savedBoxes = kwin::SetMessageBoxHandler([this](HWND, const char* text, const char* caption, UINT) {
      boxes.push_back(std::string(caption) + ": " + text);
      return IDOK;
    });
    savedStyle = SelectedRowStyle;
    SelectedRowStyle = 1;
    AddIndicator("K", 2);
    AddIndicator("MA", 1);
    AddIndicator("VOL", 0);
    AddIndicator("MACD", 0);
  }
  void TearDown() override {
    dialog.reset();
    kwin::SetMessageBoxHandler(savedBoxes);
    QxIndexManager.Clear();
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    SelectedRowStyle = savedStyle;
  }
  int savedStyle = 0;
  // The dialog as an opener makes it.
  TQuoteOptionDlg& Open(int page, bool list, uint16_t viewType = 0, STKPTR stk = STKPTR(255, 255, 0xFFFF)) {
    dialog = std::make_unique<TQuoteOptionDlg>(nullptr);
    dialog->DialogInstrument = stk;
    dialog->SelectPage(page);
    dialog->SetPageListVisible(list, viewType);
    dialog->LoadSettings(false);
    return *dialog;
  }
  std::string User(const char* file, const char* section, const char* key) {
    char value[512] = {};
    GetPrivateProfileStringA(section, key, "<none>", value, sizeof value,
                             tree.WindowsPath(std::string("KorlanUser/") + file).c_str());
    return value;
  }
  static void AddIndicator(const char* name, uint32_t placement) {
    auto* group = QxIndexManager.FindGroup("测试");
    if (!group) {
      group = new CQxIndexGroup();
      std::strcpy(group->name, "测试");
      QxIndexManager.AddGroup(group);
    }
    auto* x = new CQxIndex;
    std::snprintf(x->name, sizeof x->name, "%s", name);
    x->flags = placement;
    group->Add(x);
  }
  std::vector<std::string> Items() {
    std::vector<std::string> names;
    for (int i = 0; i < dialog->XPCheckListBox1->Items()->Count(); ++i)
      names.emplace_back(dialog->XPCheckListBox1->Items()->Strings(i).c_str());
    return names;
  }

  kwin::testing::TempTree tree;
  board_testing::BoardMarket market{4};
  std::unique_ptr<TQuoteOptionDlg> dialog;
  kwin::MessageBoxHandler savedBoxes;
  std::vector<std::string> boxes;
};

TEST_F(DisplaySettingsTest, OkWritesTheWheelModeLayoutSkinAndStatusBarRows) {
  TQuoteOptionDlg& d = Open(0, true);
  EXPECT_EQ(d.XPComboBox5->Items()->Count(), 3);
  EXPECT_EQ(d.StatusBarStockRows[0].stock->Text(), "QH/品种1");
  EXPECT_TRUE(d.StatusBarStockRows[0].kind->Enabled());
  EXPECT_EQ(d.StatusBarStockRows[0].kind->ItemIndex(), 1);
  d.XPComboBox2->SetItemIndex(2);
  d.XPComboBox5->SetItemIndex(2);
  d.StatusBarStockRows[0].name->SetText("期");
  d.XPButton1Click(nullptr);
  EXPECT_EQ(d.ModalResult(), mrOk);
  EXPECT_EQ(User("defui.ini", "UI", "Property"), "256");
  EXPECT_EQ(User("defui.ini", "UI", "Skin"), "2");
  EXPECT_EQ(User("defui.ini", "UI", "Layout"), "<none>");  // equal to the default: no user key
  EXPECT_EQ(User("Setting.ini", "StatusBar", "Stock1"), "期,2100,c001,1");
  // Rows without an instrument are left as they were.
  EXPECT_EQ(User("Setting.ini", "StatusBar", "Stock2"), "<none>");
}

TEST_F(DisplaySettingsTest, ALayoutWithoutNamedSkinsLeavesTheStoredSkin) {
  WritePrivateProfileStringA("UI", "Skin", "1", tree.WindowsPath("KorlanUser/defui.ini").c_str());
  WritePrivateProfileStringA("UI", "Layout", "0", tree.WindowsPath("KorlanUser/defui.ini").c_str());
  TQuoteOptionDlg& d = Open(0, true);
  EXPECT_EQ(d.XPComboBox5->Items()->Count(), 0);
  EXPECT_EQ(d.XPComboBox5->ItemIndex(), -1);
  d.XPButton1Click(nullptr);
  EXPECT_EQ(d.ModalResult(), mrOk);
  EXPECT_EQ(User("defui.ini", "UI", "Skin"), "1");
}

TEST_F(DisplaySettingsTest, CancelKeepsOnlyTheBoardControlsThatStoreAtOnce) {
  TQuoteOptionDlg& d = Open(1, false, kViewQuoteBoard);
  EXPECT_FALSE(d.XPButton2->Visible());
  d.Show();  // edits report their changes from their windows
  d.XPCheckBoxF14->SetChecked(true);
  d.XPEditF3->SetText("250");
  EXPECT_EQ(d.XPEditF3->Text(), "100");
  d.XPComboBox2->SetItemIndex(1);
  dialog.reset();  // closed without OK
  EXPECT_EQ(User("defui.ini", "UI", "SelectedRowParam"), "3");
  EXPECT_EQ(SelectedRowStyle, 3);
  EXPECT_EQ(User("defui.ini", "UI", "BSZoom2"), "100");
  EXPECT_EQ(BoardZoomSetting, 100);
  EXPECT_EQ(BoardRowScale, 2.0f);
  EXPECT_EQ(User("defui.ini", "UI", "Property"), "<none>");
  BoardZoomSetting = 0;
  BoardRowScale = 1.0f;
}

TEST_F(DisplaySettingsTest, StatusBarRowsNeedFourFieldsAndNamesStayWithinFourBytes) {
  WritePrivateProfileStringA("StatusBar", "Stock1", "沪,2100,c001",
                             tree.WindowsPath("KorlanUser/Setting.ini").c_str());
  TQuoteOptionDlg& d = Open(3, false);
  EXPECT_EQ(d.StatusBarStockRows[0].stock->Text(), "");
  EXPECT_FALSE(d.StatusBarStockRows[0].kind->Enabled());
  d.Show();
  d.StatusBarStockRows[1].name->SetText("上证指数");
  EXPECT_EQ(d.StatusBarStockRows[1].name->Text(), "上证");
  d.XPButton1Click(nullptr);
  EXPECT_EQ(User("Setting.ini", "StatusBar", "Stock1"), "沪,2100,c001");
}

TEST_F(DisplaySettingsTest, TheColourToolStartsFromTheProgramFolderOrSaysItCannot) {
  std::vector<std::string> started;
  bool starts = true;
  auto saved = StartConfigTool;
  StartConfigTool = [&](const char* program, const std::string& arguments) {
    started.push_back(std::string(program) + " " + arguments);
    return starts;
  };
  LastTheme = 2;
  TQuoteOptionDlg& d = Open(0, true);
  d.XPButton6Click(nullptr);
  starts = false;
  d.XPButton6Click(nullptr);
  StartConfigTool = saved;
  LastTheme = 0;
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0], "Quenwick.exe HWND:0 MSG:2128 THEME:2");
  EXPECT_EQ(boxes, std::vector<std::string>{"错误: 启动配置程序失败。  "});
}

TEST_F(DisplaySettingsTest, IndicatorChecksStopTheWholeOkBeforeAnythingIsWritten) {
  const struct {
    const char* mainGraph;
    const char* subGraph;
    const char* box;  // empty: passes
  } cases[] = {
      {"MA", "VOL", "错误: MA 不是主图指标。  "},
      {"", "VOL", "错误: 主图指标不能为空。  "},
      {"K,XX", "VOL", "错误: 主图叠加指标 XX 不存在。  "},
      {"K", "VOL,MA", "错误: MA 不是副图指标。  "},
      {"K,,MA", "", ""},
  };
  for (const auto& c : cases) {
    boxes.clear();
    TQuoteOptionDlg& d = Open(2, true);
    d.XPEdit1->SetText(c.mainGraph);
    d.XPEdit2->SetText(c.subGraph);
    d.XPComboBox3->SetItemIndex(-1);
    d.XPButton1Click(nullptr);
    const bool passes = c.box[0] == 0;
    EXPECT_EQ(d.ModalResult(), passes ? mrOk : mrNone) << c.mainGraph;
    EXPECT_EQ(boxes, passes ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    EXPECT_EQ(User("defui.ini", "UI", "MainGraph"), passes ? c.mainGraph : "<none>");
    EXPECT_EQ(User("defui.ini", "UI", "SubGraph"), passes ? "" : "<none>");
    EXPECT_EQ(User("clrfont.ini", "Parameter", "ZoomLevel"), passes ? "16" : "<none>");
  }
}

TEST_F(DisplaySettingsTest, APeriodOutsideTheBoxShowsTheDailyBarsAndOkWritesIt) {
  WritePrivateProfileStringA("UI", "DefCycle", "3", tree.WindowsPath("KorlanUser/defui.ini").c_str());
  TQuoteOptionDlg& d = Open(2, true);
  EXPECT_EQ(d.XPComboBox1->ItemIndex(), 0);
  d.XPButton1Click(nullptr);
  EXPECT_EQ(User("defui.ini", "UI", "DefCycle"), "8");
}

TEST_F(DisplaySettingsTest, DataItemsAreNamedPerGroupMovedTogetherAndWrittenPerGroup) {
  TQuoteOptionDlg& d = Open(2, true);
  d.Show();  // selections live in the list's window
  // The stored default list first (checked), then the other offered ids.
  std::vector<std::string> futures = Items();
  ASSERT_EQ(futures.size(), 40u);
  EXPECT_EQ(futures[0], "卖五");
  EXPECT_EQ(futures[23], "仓差");  // item 12, chosen
  bool allow = true;
  d.XPTabControl1Changing(d.XPTabControl1, allow);
  d.XPTabControl1->SetTabIndex(1);
  d.XPTabControl1Change(d.XPTabControl1);
  EXPECT_EQ(Items()[23], "量比");

  TXPCheckListBox* list = d.XPCheckListBox1;
  const struct {
    std::vector<int> selected;
    std::vector<std::string> firstThree;
  } moves[] = {
      {{0, 1}, {"卖五", "卖四", "卖三"}},
      {{1, 2}, {"卖四", "卖三", "卖五"}},
  };
  for (const auto& m : moves) {
    d.XPTabControl1Change(d.XPTabControl1);
    for (int i = 0; i < list->Items()->Count(); ++i) list->SetSelected(i, false);
    for (int i : m.selected) list->SetSelected(i, true);
    d.XPButton3Click(nullptr);
    const std::vector<std::string> names = Items();
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3), m.firstThree);
  }
  list->SetChecked(0, false);  // 卖四 leaves the stock group's list
  d.XPButton1Click(nullptr);
  const std::string stocks = User("defui.ini", "UI", "DetailItem31");
  EXPECT_EQ(stocks.substr(0, 8), "29,31,28");
  EXPECT_EQ(User("defui.ini", "UI", "DetailItem30"), "<none>");  // unchanged: the default
}

TEST_F(DisplaySettingsTest, FromAKLineChartOnlyItsGroupAndItsOwnSettingsAreShown) {
  TQuoteOptionDlg& d = Open(2, false, 0x1002, board_testing::BoardMarket::Stk(0));
  EXPECT_EQ(d.XPTabControl1->Tabs()->Count(), 1);
  EXPECT_EQ(d.XPTabControl1->Tabs()->Strings(0), "期货");
  EXPECT_FALSE(d.GroupBox2->Visible());
  EXPECT_FALSE(d.XPEdit1->Visible());
  EXPECT_TRUE(d.XPButton2->Visible());
  d.XPCheckListBox1->SetChecked(0, false);
  d.XPButton1Click(nullptr);
  EXPECT_EQ(d.ModalResult(), mrOk);
  EXPECT_EQ(User("defui.ini", "UI", "DetailItem30").substr(0, 6), "30,29,");
  EXPECT_EQ(User("defui.ini", "UI", "DetailItem31"), "<none>");
  EXPECT_EQ(User("defui.ini", "UI", "MainGraph"), "<none>");
  EXPECT_EQ(User("clrfont.ini", "Parameter", "TickZoomLevel"), "<none>");
}

}  // namespace
