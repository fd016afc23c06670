/*
 * Exercises TStringList through its public methods: sorted and custom order, object ownership,
 * delimited text, name=value lines, change notices and files. Fill loads a list and Items copies
 * one out as std::string values, so a single expectation compares the whole list in order. Tables
 * drive the comma text cases, some of them in both directions. Each test builds its own lists, and
 * the file test its own folder tree, so the tests share no state and run in any order.
 */
#include "platform/vcl/string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/gbk_print.h"
#include "platform/testing/temp_tree.h"

namespace {

using Strings = std::vector<std::string>;

// Each string is copied by its Length() rather than up to a terminating zero, so the comparison
// covers all its bytes.
Strings Items(const TStrings& l) {
  Strings out;
  for (int i = 0; i < l.Count(); ++i) out.emplace_back(l.Strings(i).c_str(), l.Strings(i).Length());
  return out;
}

void Fill(TStrings& l, const Strings& items) {
  l.Clear();
  for (const auto& s : items) l.Add(AnsiString(s.data(), static_cast<int>(s.size())));
}

TEST(StringListTest, SortedListsPlaceFindAndHonourDuplicates) {
  TStringList l;
  l.SetSorted(true);
  for (const char* s : {"pear", "Apple", "fig", "apple", "banana"}) l.Add(s);
  // Case folded: "apple" equals "Apple" and is ignored.
  EXPECT_EQ(Items(l), (Strings{"Apple", "banana", "fig", "pear"}));
  // A case-folded match makes Add return the index of the string already there, here 0, and the
  // count stays at 4.
  EXPECT_EQ(l.Add("APPLE"), 0);
  EXPECT_EQ(l.Count(), 4);
  int index = -1;
  EXPECT_TRUE(l.Find("FIG", index));
  EXPECT_EQ(index, 2);
  // "cherry" belongs between "banana" at 1 and "fig" at 2, so Find fails yet still sets index to
  // 2.
  EXPECT_FALSE(l.Find("cherry", index));
  EXPECT_EQ(index, 2);  // where it would go
  EXPECT_EQ(l.IndexOf("PEAR"), 3);
  EXPECT_EQ(l.IndexOf("kiwi"), -1);

  l.SetDuplicates(dupAccept);
  EXPECT_EQ(l.Add("fig"), 2);  // before the equal one
  EXPECT_EQ(l.Count(), 5);
  EXPECT_TRUE(l.Find("fig", index));
  EXPECT_EQ(index, 2);
  l.SetDuplicates(dupError);
  // "Banana" equals "banana" once case is folded. Insert and SetStrings name a position
  // themselves, which a sorted list cannot allow.
  EXPECT_THROW(l.Add("Banana"), EStringListError);
  EXPECT_THROW(l.Insert(0, "x"), EStringListError);
  EXPECT_THROW(l.SetStrings(0, "x"), EStringListError);
  // The list holds five strings by now, so 5 is the first index past the end.
  EXPECT_THROW(l.Strings(5), EStringListError);
  EXPECT_THROW(l.Delete(-1), EStringListError);

  // Case-sensitive order is byte order.
  TStringList c;
  c.SetCaseSensitive(true);
  // These go in while the list is still unsorted, so Duplicates has no say yet and both "a"
  // strings are kept.
  for (const char* s : {"b", "B", "a", "A", "中", "a"}) c.Add(s);
  c.SetDuplicates(dupAccept);
  c.SetSorted(true);
  // Capitals come before small letters (0x41 and 0x42 against 0x61 and 0x62). The Chinese
  // character starts with a byte above 0x7F, so it comes last only if bytes compare as unsigned.
  EXPECT_EQ(Items(c), (Strings{"A", "B", "a", "a", "b", "中"}));
  EXPECT_EQ(c.IndexOf("b"), 4);
}

TEST(StringListTest, CustomSortAndObjects) {
  TStringList l(true);  // owns its objects
  // Counts its live instances through the pointer, which shows when the list deletes an object.
  struct Counted : TObject {
    explicit Counted(int* n) : n(n) { ++*n; }
    ~Counted() override { --*n; }
    int* n;
  };
  int alive = 0;
  const char* numbers[] = {"10", "9", "100", "-1", "9", "0"};
  for (const char* s : numbers) l.AddObject(s, new Counted(&alive));
  EXPECT_EQ(alive, 6);
  TObject* nine = l.Objects(1);
  // Compares the strings as numbers; as text, "10" would come before "9".
  l.CustomSort([](TStringList* list, int a, int b) {
    return list->Strings(a).ToInt() - list->Strings(b).ToInt();
  });
  EXPECT_EQ(Items(l), (Strings{"-1", "0", "9", "9", "10", "100"}));
  EXPECT_TRUE(l.Objects(2) == nine || l.Objects(3) == nine);  // objects move with their strings
  // Halving accepts index 2 or 3: the comparison calls the two "9" strings equal, so either may
  // come first.
  EXPECT_EQ(l.IndexOfObject(nine) / 2, 1);
  l.Delete(0);
  EXPECT_EQ(alive, 5);
  // alive is declared after the list and is destroyed before it, so the objects have to be gone by
  // the end of the test body.
  l.Clear();
  EXPECT_EQ(alive, 0);
}

TEST(StringListTest, CommaTextBothWays) {
  // These cases hold in both directions. An empty list gives empty text, so a single empty string
  // is written as a pair of quotes to stay distinct from it.
  struct Case {
    Strings items;
    std::string text;
  } joins[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a", "b"}, "a,b"},
      {{"a b"}, "\"a b\""},
      {{"a,b", "c"}, "\"a,b\",c"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"a", ""}, "a,"},
      {{"", "a"}, ",a"},
      {{"tab\there"}, "\"tab\there\""},
      {{"中文", "x=1"}, "中文,x=1"},
  };
  for (const Case& c : joins) {
    TStringList l;
    Fill(l, c.items);
    EXPECT_EQ(std::string(l.CommaText().c_str()), c.text);
    TStringList back;
    back.SetCommaText(c.text.c_str());
    EXPECT_EQ(Items(back), c.items) << c.text;
  }
  // Texts that can be read but would be written differently: an unclosed quote runs to the end of
  // the text, and characters right after a closing quote start a new item.
  struct Split {
    std::string text;
    Strings items;
  } splits[] = {
      {" a , b ", {"a", "b"}},
      {"a b", {"a", "b"}},  // unquoted blanks separate too
      {"a,,b", {"a", "", "b"}},
      {"\"x\"\"y\"", {"x\"y"}},
      {"\"open", {"open"}},
      {"\"q\"tail,z", {"q", "tail", "z"}},
      {"  ", {}},
  };
  for (const Split& c : splits) {
    TStringList l;
    l.SetCommaText(c.text.c_str());
    EXPECT_EQ(Items(l), c.items) << c.text;
  }
  // Another delimiter: a GBK character whose trail byte is '\\' is not split.
  TStringList l;
  l.Delimiter = '\\';
  Fill(l, {"\x95\x5C", "b"});
  // The first 0x5C is the second half of a GBK character and the next one is the delimiter.
  EXPECT_EQ(std::string(l.DelimitedText().c_str()), "\x95\x5C\\b");
  l.SetDelimitedText("\x95\x5C\\b\\\"c\\d\"");
  EXPECT_EQ(Items(l), (Strings{"\x95\x5C", "b", "c\\d"}));
  // CommaText ignores the Delimiter set above, so the backslash in the last string needs no quotes
  // here.
  EXPECT_EQ(std::string(l.CommaText().c_str()), "\x95\x5C,b,c\\d");
}

TEST(StringListTest, NamesValuesAndText) {
  TStringList l;
  // Mixes CR LF, LF and CR. The two CR LF in a row give the empty string at index 4, and the last
  // line has no break.
  l.SetText("Server=host\r\nport=13792\nnoequals\rname==x\r\n\r\nLast=");
  EXPECT_EQ(Items(l), (Strings{"Server=host", "port=13792", "noequals", "name==x", "", "Last="}));
  EXPECT_EQ(l.Values("SERVER"), AnsiString("host"));
  // Only the first '=' separates, so the second one belongs to the value.
  EXPECT_EQ(l.Values("name"), AnsiString("=x"));
  EXPECT_EQ(l.Values("noequals"), AnsiString(""));
  EXPECT_EQ(l.Names(2), AnsiString(""));
  EXPECT_EQ(l.Names(1), AnsiString("port"));
  EXPECT_EQ(l.ValueFromIndex(1), AnsiString("13792"));
  EXPECT_EQ(l.IndexOfName("last"), 5);
  l.SetValues("Port", "80");  // replaces in place, keeping the old spelling of the line
  EXPECT_EQ(l.Strings(1), AnsiString("Port=80"));
  l.SetValues("new", "1");
  EXPECT_EQ(l.Strings(6), AnsiString("new=1"));
  // An empty value deletes the "Server=host" line, which moves the later lines up by one.
  l.SetValues("server", "");
  EXPECT_EQ(l.IndexOfName("server"), -1);
  EXPECT_EQ(l.Text(), AnsiString("Port=80\r\nnoequals\r\nname==x\r\n\r\nLast=\r\nnew=1\r\n"));
  l.SetText("one\r\n");  // a final break adds no empty line
  EXPECT_EQ(l.Count(), 1);
}

TEST(StringListTest, ChangesAreAnnouncedOnceForAnUpdate) {
  TStringList l;
  int changing = 0, changed = 0;
  l.OnChanging = [&](TObject*) { ++changing; };
  l.OnChange = [&](TObject*) { ++changed; };
  l.Add("a");
  l.Add("b");
  EXPECT_EQ(changed, 2);
  l.BeginUpdate();
  l.BeginUpdate();
  l.SetCommaText("x,y,z");
  l.Delete(0);
  // Ends the inner update only, so nothing is announced until the outer one ends.
  l.EndUpdate();
  EXPECT_EQ(changed, 2);
  l.EndUpdate();
  EXPECT_EQ(changed, 3);
  // Two adds and one whole update make three, however many changes the update held.
  EXPECT_EQ(changing, 3);
  TStringList copy;
  copy.Assign(&l);
  EXPECT_TRUE(copy.Equals(&l));
  copy.AddStrings(&l);
  EXPECT_EQ(Items(copy), (Strings{"y", "z", "y", "z"}));
  // The move turns y, z, y, z into z, y, z, y; the exchange then swaps the first two.
  copy.Move(0, 3);
  copy.Exchange(0, 1);
  EXPECT_EQ(Items(copy), (Strings{"y", "z", "z", "y"}));
}

TEST(StringListTest, FilesKeepGbkBytesAndLineBreaks) {
  kwin::testing::TempTree tree;
  const std::string bytes = std::string("中文行\r\n\x95\x5C|a\r\n\r\n") + "last";
  ASSERT_TRUE(tree.WriteFile("list.txt", bytes));
  TStringList l;
  // The file was created as "list.txt", so this also checks that names are found without regard to
  // case.
  ASSERT_TRUE(l.LoadFromFile(tree.WindowsPath("LIST.TXT").c_str()));
  EXPECT_EQ(Items(l), (Strings{"中文行", "\x95\x5C|a", "", "last"}));
  std::string out = tree.WindowsPath("中文目录\\out.txt");
  EXPECT_FALSE(l.SaveToFile(out.c_str()));  // no such folder
  ASSERT_TRUE(tree.MakeFolder("中文目录"));
  ASSERT_TRUE(l.SaveToFile(out.c_str()));
  // The input had no break after "last"; Text() ends each string with CR LF, so the saved file is
  // two bytes longer.
  EXPECT_EQ(tree.ReadFile("中文目录/out.txt"), bytes + "\r\n");
  EXPECT_TRUE(tree.ScratchFiles("中文目录").empty());
  TStringList missing;
  missing.Add("kept");
  // A failed load must not clear what the list already holds.
  EXPECT_FALSE(missing.LoadFromFile(tree.WindowsPath("none.txt").c_str()));
  EXPECT_EQ(missing.Count(), 1);
}

}  // namespace
