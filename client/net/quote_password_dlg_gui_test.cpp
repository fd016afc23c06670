// The password-change dialog's checks, driven through its edits and OK button. Compiled as UTF-8:
// the boxes' texts are GBK.
#include "client/net/quote_password_dlg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/text.h"
#include "platform/win32/window_controls.h"

namespace {

std::string U(const std::string& gbk) { return kwin::GbkToUtf8(gbk); }

void SetText(TWinControl* c, const std::string& text) {
  SendMessageA(c->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}
std::string TextOf(TWinControl* c) { return c->Text().c_str(); }

TEST(ChangeDiagTest, NewPasswordRules) {
  enum Clears { kNone, kCurrent, kNew };
  struct Case {
    const char* what;
    bool library;
    std::string current, next, again;
    const char* box;  // UTF-8; nullptr: closes with OK
    Clears cleared;
  };
  const Case cases[] = {
      {"6 characters", false, "old123", "abc123", "abc123", nullptr, kNone},
      {"11 characters", false, "old123", "abcdefghijk", "abcdefghijk", nullptr, kNone},
      {"5 characters", false, "old123", "abc12", "abc12", "输入的“新密码”太短，请重新输入。  ", kNew},
      {"12 characters", false, "old123", "abcdefghijkl", "abcdefghijkl", "输入的“新密码”太长，请重新输入。  ", kNew},
      {"empty", false, "old123", "", "", "输入的“新密码”太短，请重新输入。  ", kNew},
      {"confirmation differs", false, "old123", "abc123", "abc124", "两次输入的“新密码”不相同，请重新输入。  ", kNew},
      {"confirmation differs and short", false, "old123", "abc", "abcd", "两次输入的“新密码”不相同，请重新输入。  ", kNew},
      {"wrong current", false, "old12", "abc123", "abc123", "输入的“当前密码”不正确，请重新输入。  ", kCurrent},
      {"wrong current, library judges", true, "wrong", "abc123", "abc123", nullptr, kNone},
      {"library, still too short", true, "wrong", "abc", "abc", "输入的“新密码”太短，请重新输入。  ", kNew},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kwin::testing::MessageBoxRecorder boxes;
    TChangeDiag d(nullptr);
    d.SetUserName("trader1");
    d.SetPassword("old123");
    d.SetAccountLibraryLoaded(c.library);
    d.Show();
    EXPECT_EQ(TextOf(d.Edit1), "trader1");
    SetText(d.Edit2, c.current);
    SetText(d.Edit3, c.next);
    SetText(d.Edit4, c.again);
    SendMessageA(d.Button1->Handle(), BM_CLICK, 0, 0);
    if (!c.box) {
      EXPECT_TRUE(boxes.Boxes().empty());
      EXPECT_EQ(d.ModalResult(), mrOk);
      EXPECT_EQ(TextOf(d.Edit2), c.current);
      EXPECT_EQ(TextOf(d.Edit3), c.next);
      continue;
    }
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(U(boxes.Boxes()[0].text), c.box);
    EXPECT_EQ(U(boxes.Boxes()[0].caption), "提示");
    EXPECT_EQ(d.ModalResult(), mrNone);
    EXPECT_EQ(TextOf(d.Edit2), c.cleared == kCurrent ? "" : c.current);
    EXPECT_EQ(TextOf(d.Edit3), c.cleared == kNew ? "" : c.next);
    EXPECT_EQ(TextOf(d.Edit4), c.cleared == kNew ? "" : c.again);
    EXPECT_EQ(GetFocus(), (c.cleared == kCurrent ? d.Edit2 : d.Edit3)->Handle());
  }
}

// Typing stops at 11 characters, and the edits show stars.
TEST(ChangeDiagTest, TypedPasswordsStopAtElevenAndAreHidden) {
  kwin::testing::MessageBoxRecorder boxes;
  TChangeDiag d(nullptr);
  d.SetPassword("old123");
  d.SetAccountLibraryLoaded(false);
  d.Show();
  ktest::TypeText(d.Edit2->Handle(), "old123");
  ktest::TypeText(d.Edit3->Handle(), "abcdefghijkl");
  ktest::TypeText(d.Edit4->Handle(), "abcdefghijkl");
  EXPECT_EQ(TextOf(d.Edit3), "abcdefghijk");
  for (TXPEdit* e : {d.Edit2, d.Edit3, d.Edit4}) EXPECT_EQ(e->PasswordChar(), '*');
  EXPECT_FALSE(d.Edit1->Enabled());
  SendMessageA(d.Button1->Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(d.ModalResult(), mrOk);
}

}  // namespace
