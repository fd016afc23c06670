// The rich edit: coloured runs as drawn, selection formats and text, lines, the system's
// messages, and link detection with the click reported to the parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/richedit.h"

namespace {

class RichEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 400, 300);
    panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBevelOuter(bvNone);
    panel->SetBounds(0, 0, 400, 300);
    edit = new TRichEdit(form);
    edit->SetParent(panel);
    edit->SetBorderStyle(bsNone);
    edit->SetBounds(0, 0, 300, 200);
    form->Show();
  }
  void TearDown() override { delete form; }
  TForm* form = nullptr;
  TPanel* panel = nullptr;
  TRichEdit* edit = nullptr;
};

TEST_F(RichEditTest, ColouredRunsAreDrawnInTheirColours) {
  edit->SetText("普通文字 ");
  edit->SetSelStart(edit->Text().Length());
  edit->SelAttributes()->SetColor(clRed);
  edit->SetSelText("止损触发");
  edit->SelAttributes()->SetColor(clBlue);
  edit->SetSelText(" 已成交");
  EXPECT_EQ(edit->Text(), AnsiString("普通文字 止损触发 已成交"));
  // The formats of the text: reading back a selection gives its colour.
  struct Run {
    int start, length;
    TColor color;
  } runs[] = {{0, 8, clWindowText}, {9, 8, clRed}, {18, 6, clBlue}};
  for (const Run& r : runs) {
    edit->SetSelStart(r.start);
    edit->SetSelLength(r.length);
    EXPECT_EQ(edit->SelAttributes()->Color(), r.color) << r.start;
  }
  edit->SetSelStart(0);
  ktest::Image img = ktest::Grab(edit->Handle());
  int red = img.Count(0, 0, 300, 30, ColorToRGB(clRed));
  int blue = img.Count(0, 0, 300, 30, ColorToRGB(clBlue));
  int black = img.Count(0, 0, 300, 30, ColorToRGB(clWindowText));
  EXPECT_GT(red, 0);
  EXPECT_GT(blue, 0);
  EXPECT_GT(black, 0);
  // The red run lies to the right of the plain one, the blue one after it.
  auto firstX = [&](COLORREF c) {
    for (int x = 0; x < img.width; ++x)
      if (img.Count(x, 0, x + 1, 30, c) > 0) return x;
    return -1;
  };
  EXPECT_LT(firstX(ColorToRGB(clWindowText)), firstX(ColorToRGB(clRed)));
  EXPECT_LT(firstX(ColorToRGB(clRed)), firstX(ColorToRGB(clBlue)));
  EXPECT_EQ(img.Count(0, 40, 300, 200, ColorToRGB(clRed)), 0) << "one line only";
}

TEST_F(RichEditTest, LinesSelectionAndTheSystemMessages) {
  edit->Lines()->Add("第一行");
  edit->Lines()->Add("second");
  edit->Lines()->Insert(1, "中间");
  EXPECT_EQ(edit->Text(), AnsiString("第一行\r\n中间\r\nsecond"));
  EXPECT_EQ(edit->Lines()->Count(), 3);
  EXPECT_EQ(edit->Lines()->Strings(2), AnsiString("second"));
  edit->Lines()->Delete(2);
  EXPECT_EQ(edit->Text(), AnsiString("第一行\r\n中间"));
  edit->SetText("a\nb\rc");
  EXPECT_EQ(edit->Text(), AnsiString("a\r\nb\r\nc")) << "every break becomes CR LF";

  edit->SetText("结算单 settlement");
  SendMessageA(edit->Handle(), EM_SETSEL, 7, 17);
  EXPECT_EQ(edit->SelText(), AnsiString("settlement"));
  CHARRANGE r{};
  SendMessageA(edit->Handle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.cpMin, 7);
  EXPECT_EQ(r.cpMax, 17);
  SendMessageA(edit->Handle(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("确认"));
  EXPECT_EQ(edit->Text(), AnsiString("结算单 确认"));
  char buffer[8];
  TEXTRANGEA tr{{0, 6}, buffer};
  EXPECT_EQ(SendMessageA(edit->Handle(), EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr)), 6);
  EXPECT_STREQ(buffer, "结算单");
  EXPECT_EQ(SendMessageA(edit->Handle(), WM_GETTEXTLENGTH, 0, 0), 11);
  SetWindowTextA(edit->Handle(), "新");
  EXPECT_EQ(edit->Text(), AnsiString("新"));
  EXPECT_EQ(SendMessageA(edit->Handle(), EM_SETEVENTMASK, 0, ENM_LINK), 0);
  EXPECT_EQ(SendMessageA(edit->Handle(), EM_GETEVENTMASK, 0, 0), static_cast<LRESULT>(ENM_LINK));

  // Word wrap breaks long text at blanks, into lines that fit.
  std::string lng;
  for (int i = 0; i < 40; ++i) lng += "word ";
  edit->SetText(lng.c_str());
  EXPECT_GT(edit->LineCount(), 2);
  edit->SetWordWrap(false);
  EXPECT_EQ(edit->LineCount(), 1);
}

// The parent's procedure as the notice panel installs it: a left press on a link is opened.
std::vector<std::string> g_opened;
WNDPROC g_panelProc = nullptr;
LRESULT CALLBACK LinkProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == EN_LINK) {
    auto* e = reinterpret_cast<ENLINK*>(l);
    if (e->msg != WM_LBUTTONDOWN) return 0;
    char text[512];
    TEXTRANGEA r{e->chrg, text};
    SendMessageA(e->nmhdr.hwndFrom, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&r));
    g_opened.push_back(text);
    return 1;
  }
  return CallWindowProcA(g_panelProc, h, m, w, l);
}

TEST_F(RichEditTest, LinksAreDetectedAndTheirClicksReachTheParent) {
  edit->SetWordWrap(false);  // one line, so the first blue pixel is the first link
  edit->SetText("请访问 http://www.example.com/notice.htm. 或 www.broker.cn 查询");
  EXPECT_TRUE(edit->Links().empty()) << "detection is off until asked for";
  SendMessageA(edit->Handle(), EM_AUTOURLDETECT, TRUE, 0);
  auto links = edit->Links();
  ASSERT_EQ(links.size(), 2u);
  AnsiString t = edit->Text();
  EXPECT_EQ(AnsiString(t.c_str() + links[0].cpMin, links[0].cpMax - links[0].cpMin),
            AnsiString("http://www.example.com/notice.htm")) << "the closing full stop is not";
  EXPECT_EQ(AnsiString(t.c_str() + links[1].cpMin, links[1].cpMax - links[1].cpMin),
            AnsiString("www.broker.cn"));

  g_opened.clear();
  g_panelProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(panel->Handle(), GWLP_WNDPROC));
  SetWindowLongPtrA(panel->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LinkProc));
  ktest::Image img = ktest::Grab(edit->Handle());
  EXPECT_GT(img.Count(0, 0, 300, 30, ColorToRGB(clBlue)), 0) << "links are drawn blue";
  // Find a blue pixel of the first link and click it.
  int lx = -1, ly = -1;
  for (int x = 0; x < 300 && lx < 0; ++x)
    for (int y = 0; y < 30; ++y)
      if (img.At(x, y) == ColorToRGB(clBlue)) {
        lx = x;
        ly = y;
        break;
      }
  ASSERT_GE(lx, 0);
  ktest::Click(edit->Handle(), lx + 1, ly);
  EXPECT_TRUE(g_opened.empty()) << "without ENM_LINK in the event mask nothing is sent";
  SendMessageA(edit->Handle(), EM_SETEVENTMASK, 0, ENM_LINK);
  int downs = 0;
  edit->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
  ktest::Click(edit->Handle(), lx + 1, ly);
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0], "http://www.example.com/notice.htm");
  EXPECT_EQ(downs, 0) << "the parent answered 1: the press goes no further";
  ktest::Click(edit->Handle(), 2, ly);  // plain text
  EXPECT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(downs, 1);
  SetWindowLongPtrA(panel->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_panelProc));
}

}  // namespace
