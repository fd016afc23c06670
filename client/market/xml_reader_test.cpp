#include "client/market/xml_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/temp_tree.h"

using UtilitySpace::Attributes;
using UtilitySpace::CommonParser;

namespace {

// Records the path after every event, the text and the errors.
class Recorder : public CommonParser {
 public:
  void StartElement(const std::string& name, const Attributes& a, int32_t line, int32_t column) override {
    startPaths.push_back(path);
    CommonParser::StartElement(name, a, line, column);
    paths.push_back(path);
  }
  void EndElement(const std::string& name, int32_t line, int32_t column) override {
    CommonParser::EndElement(name, line, column);
    paths.push_back(path);
  }
  void CharacterData(const std::string& t, int32_t, int32_t) override {
    text += t;
  }
  void Error(int32_t line, int32_t column) override {
    CommonParser::Error(line, column);
    errors.push_back({line, column});
  }
  std::vector<std::string> startPaths, paths;
  std::string text;
  std::vector<std::pair<int32_t, int32_t>> errors;
};

class XmlReaderTest : public ::testing::Test {
 protected:
  // Writes the bytes and parses them with r.
  bool ParseBytes(Recorder& r, const std::string& bytes) {
    EXPECT_TRUE(tree.WriteFile("doc.xml", bytes));
    return r.Parse(tree.WindowsPath("doc.xml"));
  }
  kwin::testing::TempTree tree;
};

// A document of exactly size bytes: <a>xxx...</a>.
std::string DocOfSize(size_t size) {
  const std::string head = "<a>", tail = "</a>";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST_F(XmlReaderTest, FilesArePassedInPiecesOf1024Bytes) {
  // Full pieces end with an empty last piece, a short piece is the last one; text that crosses
  // a piece boundary may arrive in several callbacks and still adds up.
  for (size_t size : {size_t{1023}, size_t{1024}, size_t{1025}, size_t{2048}, size_t{3000}}) {
    Recorder r;
    EXPECT_TRUE(ParseBytes(r, DocOfSize(size))) << size;
    EXPECT_EQ(r.text, std::string(size - 7, 'x')) << size;
    EXPECT_EQ(r.hasError, 0);
  }
  Recorder empty;
  EXPECT_FALSE(ParseBytes(empty, ""));
  EXPECT_EQ(empty.errors.size(), 1u);
  EXPECT_EQ(empty.hasError, 1);
}

TEST_F(XmlReaderTest, PathFollowsTheDocument) {
  Recorder r;
  ASSERT_TRUE(ParseBytes(r, "<Root><Class/><List><Item/></List></Root>"));
  EXPECT_EQ(r.paths, (std::vector<std::string>{"/Root", "/Root/Class", "/Root", "/Root/List", "/Root/List/Item",
                                               "/Root/List", "/Root", ""}));
  // During a start event the path names the parent.
  EXPECT_EQ(r.startPaths, (std::vector<std::string>{"", "/Root", "/Root", "/Root/List"}));
}

TEST_F(XmlReaderTest, EndWithoutSlashKeepsThePath) {
  CommonParser p;
  p.path = "Root";
  p.EndElement("Other", 1, 0);
  EXPECT_EQ(p.path, "Root");
  p.path = "/A/B";
  p.EndElement("Unrelated", 1, 0);
  EXPECT_EQ(p.path, "/A");
}

TEST_F(XmlReaderTest, MalformedInputReportsWhereExpatStopped) {
  Recorder r;
  EXPECT_FALSE(ParseBytes(r, "<Root>\n  <A/>\n  <B></C>\n</Root>\n"));
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].first, 3);
  EXPECT_EQ(r.errors[0].second, 7);  // the start of the mismatched end tag
  EXPECT_EQ(r.hasError, 1);
  // What came before the error stays.
  EXPECT_EQ(r.paths.front(), "/Root");
}

TEST_F(XmlReaderTest, MissingFileRunsNoHandler) {
  Recorder r;
  EXPECT_FALSE(r.Parse(tree.WindowsPath("absent.xml")));
  EXPECT_TRUE(r.paths.empty());
  EXPECT_TRUE(r.errors.empty());
}

TEST_F(XmlReaderTest, AttributesArriveAsUtf8AndConvertToGbk) {
  struct AttrRecorder : Recorder {
    void StartElement(const std::string& n, const Attributes& a, int32_t l, int32_t c) override {
      if (n == "Item") attrs = a;
      Recorder::StartElement(n, a, l, c);
    }
    Attributes attrs;
  } clean;
  ASSERT_TRUE(ParseBytes(clean, reinterpret_cast<const char*>(u8"<L><Item Name=\"沪金\" Code=\"a\"/></L>")));
  EXPECT_EQ(clean.attrs.at("Name"), reinterpret_cast<const char*>(u8"沪金"));
  EXPECT_EQ(CommonParser::GetAttribute(clean.attrs, "Name"), "沪金");  // GBK literal
  EXPECT_EQ(CommonParser::GetAttribute(clean.attrs, "Code"), "a");
  EXPECT_EQ(CommonParser::GetAttribute(clean.attrs, "Absent"), "");
}

TEST(Utf8ConversionTest, OnlyAsciiAndThreeByteCharactersSurvive) {
  struct Case {
    const char* utf8;
    std::u16string wide;
    const char* ansi;
  };
  const Case cases[] = {
      {"abc", u"abc", "abc"},
      {"\xE6\xB2\xAA\xE9\x87\x91", u"\u6CAA\u91D1", "沪金"},  // three-byte: kept
      {"caf\xC3\xA9!", u"caf!", "caf!"},                       // two-byte: dropped whole
      {"a\xF0\x9F\x98\x80z", u"az", "az"},                     // four-byte: dropped whole
      {"a\xE6\xB2", u"a", "a"},                                // cut three-byte: dropped
      {"a\xE6x\xAA", u"ax", "ax"},                             // broken continuation
      {"\xED\xA0\x80", u"\xD800", "?"},                        // lone surrogate: no GBK form
      {"", u"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommonParser::Utf8ToWide(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(CommonParser::Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
  }
}

}  // namespace
