// The XML class of the company information pages: a level walked in order, into and out of
// elements, texts and attributes, and a document that does not parse.
#include "client/info/markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MarkupTest, WalksALevelInOrderIntoAndOutOfItsElements) {
  CMarkup xml;
  ASSERT_TRUE(xml.SetDoc("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                         "<Indexes><Index ID=\"7\"><Title>a</Title></Index><Other/>"
                         "<Index ID=\"9\"><Note>n</Note></Index><Index><Title>c<b>x</b>d</Title></Index></Indexes>"));
  EXPECT_FALSE(xml.FindElem("Index")) << "the top level holds only the document's element";
  ASSERT_TRUE(xml.FindElem("Indexes"));
  ASSERT_TRUE(xml.IntoElem());
  std::vector<std::string> seen;
  while (xml.FindElem("Index")) {
    std::string entry = xml.GetAttrib("ID") + ":";
    xml.IntoElem();
    if (xml.FindElem("Title")) entry += xml.GetData();
    EXPECT_TRUE(xml.OutOfElem());
    seen.push_back(entry);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"7:a", "9:", ":cd"}));
  // Out again, the level is the document's and its element the current one.
  EXPECT_TRUE(xml.OutOfElem());
  EXPECT_FALSE(xml.FindElem("Indexes"));
  EXPECT_FALSE(xml.OutOfElem());
}

TEST(MarkupTest, ADocumentThatDoesNotParseLeavesNothingToFind) {
  CMarkup xml;
  for (const char* bytes : {"<News><Content>x</News>", "", "plain text"}) {
    EXPECT_FALSE(xml.SetDoc(bytes)) << bytes;
    EXPECT_FALSE(xml.FindElem("News")) << bytes;
    EXPECT_FALSE(xml.IntoElem()) << bytes;
    EXPECT_EQ(xml.GetData(), "") << bytes;
  }
}

}  // namespace
