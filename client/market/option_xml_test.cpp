#include "client/market/option_xml.h"

#include <gtest/gtest.h>

#include "client/market/calc_center.h"
#include "platform/testing/temp_tree.h"
#include "tools/market_gen/market_gen_lib.h"

using UtilitySpace::OptionsXMLParser;

namespace {

class OptionXmlTest : public ::testing::Test {
 protected:
  void TearDown() override { CalcCenter::ReleaseInstance(); }
  // Parses the UTF-8 document text into r.
  bool Parse(OptionsXMLParser& r, const char8_t* utf8) {
    EXPECT_TRUE(tree.WriteFile("option.xml", reinterpret_cast<const char*>(utf8)));
    return r.Parse(tree.WindowsPath("option.xml"));
  }
  kwin::testing::TempTree tree;
};

TEST_F(OptionXmlTest, KeepsClassAndItemsOnlyWhereTheFormatPutsThem) {
  OptionsXMLParser r;
  ASSERT_TRUE(Parse(r, u8"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<Root><Class Market=\"商品\" DateTime=\"2017-06-30 15:00:00\"/>\n"
                       "<Item Code=\"out\" T3003=\"9\"/>\n"
                       "<List><Item Code=\"cu1\" T3003=\"1\" T3006=\"5\"/>\n"
                       "      <Item Code=\"cu1\" T3006=\"7\"/>\n"
                       "      <Item T3003=\"2\"/>\n"
                       "      <Item Code=\"沪金\" T9=\"白\"/>\n"
                       "      <Other><Item Code=\"deep\"/></Other></List></Root>"));
  EXPECT_EQ(r.market, "商品");  // GBK
  EXPECT_EQ(r.dateTime, DateTimeRec(2017, 6, 30, 15, 0, 0));
  EXPECT_EQ(r.items.size(), 3u);  // cu1, the empty code, 沪金
  EXPECT_EQ(r.items.count("out"), 0u);
  EXPECT_EQ(r.items.count("deep"), 0u);
  // The later cu1 replaces the earlier one whole.
  EXPECT_EQ(r.GetItemAttribute("cu1", "T3006"), "7");
  EXPECT_EQ(r.GetItemAttribute("cu1", "T3003"), "");
  EXPECT_EQ(r.GetItemAttribute("", "T3003"), "2");
  // Codes are GBK, attribute values stay as stored (UTF-8).
  EXPECT_EQ(r.GetItemAttribute("沪金", "T9"), reinterpret_cast<const char*>(u8"白"));
  EXPECT_EQ(r.GetItemAttribute("沪金", "Code"), reinterpret_cast<const char*>(u8"沪金"));
  EXPECT_EQ(r.GetItemAttribute("cu1", "T1"), "");
  EXPECT_EQ(r.GetItemAttribute("nothing", "T3003"), "");
}

TEST_F(OptionXmlTest, OtherRootYieldsNothingButParses) {
  OptionsXMLParser r;
  EXPECT_TRUE(Parse(r, u8"<Data><Class Market=\"x\" DateTime=\"2017-06-30 15:00:00\"/>"
                       "<List><Item Code=\"a\"/></List></Data>"));
  EXPECT_EQ(r.market, "");
  EXPECT_EQ(r.dateTime, DateTimeRec());
  EXPECT_TRUE(r.items.empty());
}

TEST_F(OptionXmlTest, DateTimeNeedsDateAndTimeOfThreePartsEach) {
  struct Case {
    const char8_t* text;
    DateTimeRec expected;
  };
  const Case cases[] = {
      {u8"2017-06-30 15:00:00", DateTimeRec(2017, 6, 30, 15, 0, 0)},
      {u8"  2017-6-3   9:5:7 ", DateTimeRec(2017, 6, 3, 9, 5, 7)},  // empty parts are dropped
      {u8"2017-06-30", DateTimeRec()},
      {u8"2017-06-30 15:00", DateTimeRec()},
      {u8"2017-06 15:00:00", DateTimeRec()},
      {u8"2017-06-30 15:00:00 x", DateTimeRec()},
      {u8"y-m-d 1:2:3", DateTimeRec(0, 0, 0, 1, 2, 3)},  // no digits count 0
  };
  for (const Case& c : cases) {
    OptionsXMLParser r;
    std::u8string doc = u8"<Root><Class DateTime=\"";
    doc += c.text;
    doc += u8"\"/></Root>";
    ASSERT_TRUE(Parse(r, doc.c_str()));
    EXPECT_EQ(r.dateTime, c.expected) << reinterpret_cast<const char*>(c.text);
  }
}

TEST_F(OptionXmlTest, MalformedFileFailsWithWhatCameBefore) {
  OptionsXMLParser r;
  EXPECT_FALSE(Parse(r, u8"<Root><List><Item Code=\"a\"/><Item Code=\"b\"></List></Root>"));
  EXPECT_EQ(r.hasError, 1);
  EXPECT_EQ(r.items.count("a"), 1u);
}

TEST_F(OptionXmlTest, GeneratedFilesGiveStylesAndRatios) {
  ASSERT_TRUE(korlan::tools::GenerateMarketData(7, tree.path()));
  struct Case {
    const char* market;
    const char* code;
    const char* style;
    const char* ratio;
  };
  const Case cases[] = {{"QH", "au2602", "0", ""}, {"QH", "cu2602", "2", "5"}, {"DQ", "sm2603", "1", "10"},
                        {"ZS", "SR2603", "0", "10"}, {"ZS", "CF2604", "", ""}};
  for (const Case& c : cases) {
    OptionsXMLParser r;
    ASSERT_TRUE(r.Parse(tree.WindowsPath(std::string("data/") + c.market + "/option.xml"))) << c.market;
    EXPECT_EQ(r.dateTime, DateTimeRec(2026, 1, 9, 15, 0, 0));
    EXPECT_EQ(r.GetItemAttribute(c.code, "T3003"), c.style) << c.code;
    EXPECT_EQ(r.GetItemAttribute(c.code, "T3006"), c.ratio) << c.code;
  }
  OptionsXMLParser index;
  EXPECT_TRUE(index.Parse(tree.WindowsPath("data/SH/option.xml")));
  EXPECT_TRUE(index.items.empty());
}

}  // namespace
