// Drawn lines on real device contexts: placing, grabbing and moving through mouse messages to a
// small line host window that drives the lines as the K-line view does, XOR erasing, the text
// line's dialog, the stored fields, and one approved picture per type over fixture bars.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/chart/drawn_line.h"
#include "client/chart/line_factory.h"
#include "client/chart/line_host_testing.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/modal_flags.h"
#include "client/formula/approved_image.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

using namespace line_testing;

namespace {

void SetColours() {
  ColorTable[0] = RGB(0, 0, 0);
  ColorTable[1] = RGB(0, 200, 0);
  ColorTable[2] = RGB(255, 60, 60);
  ColorTable[34] = RGB(255, 255, 0);
}

void PaintBars(HDC dc, const LineHost& host) {
  HBRUSH back = CreateSolidBrush(ColorTable[0]);
  RECT all{0, 0, kChart.right + 10, kChart.bottom + 10};
  FillRect(dc, &all, back);
  DeleteObject(back);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(90, 90, 140));
  HGDIOBJ old = SelectObject(dc, pen);
  for (int i = 0; i < kBars; ++i) {
    MoveToEx(dc, BarX(i), PriceY(host.bars[i].high), nullptr);
    LineTo(dc, BarX(i), PriceY(host.bars[i].low) + 1);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The host: the lines of one pane, the current tool and the edit state, as the view keeps them.
struct Host {
  LineHost data;
  std::vector<TLine*> lines;
  int tool = -1;       // line type of the tool, -1 none
  int editState = 0;   // 0 idle, 1 placing, 2 moving
  size_t curLine = 0;  // lines.size() when none

  ~Host() {
    for (TLine* l : lines) delete l;
  }
  TLine* Current() { return curLine < lines.size() ? lines[curLine] : nullptr; }

  void Press(HWND hwnd, int x, int y) {
    HDC dc = GetDC(hwnd);
    if (editState == 2) {
      TLine* line = Current();
      line->MouseDown(x, y, dc);
      if (line->state == 1) editState = 0, curLine = lines.size();
    } else if (editState == 0 && tool < 0) {
      for (size_t i = 0; i < lines.size(); ++i) {
        int hit = lines[i]->HitTest(POINT{x, y});
        if (hit < 0) continue;
        curLine = i;
        lines[i]->current = static_cast<uint32_t>(hit);
        lines[i]->MouseDown(x, y, dc);
        editState = 2;
        break;
      }
    } else {
      if (curLine >= lines.size()) {
        TLine* line = CreateDrawObject(tool);
        if (line) {
          lines.push_back(line);
          curLine = lines.size() - 1;
        }
      }
      TLine* line = Current();
      if (line) {
        data.Fill(line->context);
        LINEPOINT p{x, y, 0, 0, 0};
        const bool anywhere = tool == kLineStraight || tool == kLineSegment ||
                              tool == kLineParallel || tool == kLineGannFan || tool == kLineSpeed;
        if (anywhere || !line->ClipToChart(p, false)) {
          if (!line->MouseDown(x, y, dc)) {
            delete line;
            lines.pop_back();
            curLine = lines.size();
            tool = -1;
            editState = 0;
          } else if (line->state == 1) {
            tool = -1;
            editState = 0;
            curLine = lines.size();
          } else {
            editState = 1;
          }
        }
      }
    }
    ReleaseDC(hwnd, dc);
  }

  void Move(HWND hwnd, int x, int y) {
    TLine* line = Current();
    if (editState == 0 || !line) return;
    HDC dc = GetDC(hwnd);
    line->MouseMove(x, y, dc);
    ReleaseDC(hwnd, dc);
  }

  void Paint(HDC dc) {
    PaintBars(dc, data);
    for (TLine* l : lines) {
      if (l->state == 1) l->CalcPoints(dc, l->showHandles != 0);
      else l->Draw(dc, false);
    }
  }
};

Host* g_host = nullptr;

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  switch (msg) {
    case WM_LBUTTONDOWN:
      g_host->Press(hwnd, x, y);
      return 0;
    case WM_MOUSEMOVE:
      g_host->Move(hwnd, x, y);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      g_host->Paint(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

class LineEditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetColours();
    g_host = &host;
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = "LineHostTest";
    RegisterClassA(&wc);
    hwnd = CreateWindowExA(0, "LineHostTest", "", WS_POPUP, 0, 0, kChart.right + 10,
                           kChart.bottom + 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
  }
  void TearDown() override {
    DestroyWindow(hwnd);
    g_host = nullptr;
    LineSnapOption = nullptr;
    TextLineDialog = nullptr;
  }
  void Down(int x, int y) { SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
  void Move(int x, int y) { SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
  // What is shown must be what a fresh paint shows: every XOR stroke was taken back.
  void ExpectShownAsPainted() {
    ktest::Image shown = ktest::Grab(hwnd);
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    ktest::Image painted = ktest::Grab(hwnd);
    EXPECT_TRUE(shown.rgb == painted.rgb);
  }

  Host host;
  HWND hwnd = nullptr;
};

TEST_F(LineEditingTest, PlacingASegmentRubberBandsAndEndsOnBarCentres) {
  host.tool = kLineSegment;
  Down(BarX(3) + 2, 150);
  EXPECT_EQ(host.editState, 1);
  Move(200, 120);
  Move(210, 110);  // the band follows, the old one erased
  Down(BarX(20) - 3, 100);
  ASSERT_EQ(host.lines.size(), 1u);
  TLine* line = host.lines[0];
  EXPECT_EQ(line->state, 1);
  EXPECT_EQ(host.editState, 0);
  EXPECT_EQ(host.tool, -1);
  EXPECT_EQ(line->anchors[0].x, BarX(3));
  EXPECT_EQ(line->anchors[1].x, BarX(20));
  EXPECT_EQ(line->anchors[0].time, host.data.times[3]);
  EXPECT_EQ(line->points[2].x, -1);
  ExpectShownAsPainted();
}

TEST_F(LineEditingTest, AWholeLineIsGrabbedByItsBodyMovedAndDroppedOnBars) {
  host.tool = kLineStraight;
  Down(BarX(5), 150);
  Down(BarX(15), 150);
  TLine* line = host.lines[0];
  ASSERT_EQ(line->state, 1);
  const float price = line->anchors[0].price;
  Down(BarX(10), 150);  // on the body
  EXPECT_EQ(host.editState, 2);
  EXPECT_EQ(line->state, 2);
  EXPECT_EQ(line->dragMode, 2);
  EXPECT_EQ(line->current, static_cast<uint32_t>(kLineBody));
  Move(BarX(12), 140);
  Move(BarX(13), 140);
  Down(BarX(13), 140);  // three bars right, 10 px up
  EXPECT_EQ(line->state, 1);
  EXPECT_EQ(line->dragMode, 0);
  EXPECT_EQ(line->anchors[0].time, host.data.times[8]);
  EXPECT_EQ(line->anchors[1].time, host.data.times[18]);
  EXPECT_NEAR(line->anchors[0].price, price + 5, 0.5);
  ExpectShownAsPainted();
}

TEST_F(LineEditingTest, AnAnchorIsGrabbedAndMovedAlone) {
  host.tool = kLineRectangle;
  Down(BarX(5), 150);
  Down(BarX(15), 100);
  TLine* line = host.lines[0];
  const uint32_t kept = line->anchors[0].time;
  Down(BarX(15) + 1, line->anchors[1].y + 2);  // within 3 px of anchor 1
  EXPECT_EQ(line->current, 1u);
  EXPECT_EQ(line->dragMode, 1);
  EXPECT_EQ(line->anchors[1].state, 2);
  Move(BarX(25), 80);
  Down(BarX(25), 80);
  EXPECT_EQ(line->state, 1);
  EXPECT_EQ(line->anchors[0].time, kept);
  EXPECT_EQ(line->anchors[1].time, host.data.times[25]);
  EXPECT_EQ(line->points[2].x, BarX(25));
  ExpectShownAsPainted();
}

TEST_F(LineEditingTest, ThePalettesOptionSwitchesSnappingOff) {
  const int highY = PriceY(host.data.bars[7].high);
  struct Case {
    const char* name;
    bool (*option)();
    bool snapped;
  } cases[] = {{"no palette yet", nullptr, true},
               {"option checked", [] { return true; }, true},
               {"option unchecked", [] { return false; }, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineSnapOption = c.option;
    host.tool = kLineHorizontal;
    Down(BarX(7), highY + 9);
    TLine* line = host.lines.back();
    EXPECT_EQ(line->anchors[0].price == static_cast<float>(host.data.bars[7].high), c.snapped);
  }
}

TEST_F(LineEditingTest, TheGoldenSectionPutsLevelZeroAtTheSecondPress) {
  host.tool = kLineGolden;
  Down(BarX(4), 180);
  Down(BarX(12), 120);
  TLine* line = host.lines[0];
  EXPECT_EQ(line->anchors[0].x, BarX(12));
  EXPECT_EQ(line->points[0].y, line->anchors[0].y);
  EXPECT_EQ(line->anchors[0].y, PriceY(line->anchors[0].price));
}

TEST_F(LineEditingTest, ATextLineNeedsItsDialog) {
  host.tool = kLineText;
  Down(100, 100);  // no dialog to be had: nothing is left
  EXPECT_TRUE(host.lines.empty());
  EXPECT_EQ(host.tool, -1);
  static bool modalDuring = false;
  TextLineDialog = [](TLine& l) {
    modalDuring = ModalDialogOpen;
    std::strcpy(l.text, "Note");
    l.textWidth = 30;
    l.textHeight = 14;
    return true;
  };
  host.tool = kLineText;
  Down(100, 100);
  ASSERT_EQ(host.lines.size(), 1u);
  EXPECT_TRUE(modalDuring);
  EXPECT_FALSE(ModalDialogOpen);
  EXPECT_EQ(host.lines[0]->state, 1);
  TextLineDialog = [](TLine&) { return false; };  // cancelled
  host.tool = kLineText;
  Down(150, 150);
  EXPECT_EQ(host.lines.size(), 1u);
}

TEST_F(LineEditingTest, APressOutsideTheBarsIsRefusedExceptForLinesThatReachAcross) {
  host.tool = kLineHorizontal;
  Down(BarX(kBars - 1) + 4, 100);  // right of the last bar's centre
  EXPECT_EQ(host.editState, 0);
  EXPECT_EQ(host.tool, kLineHorizontal);
  delete host.lines.back();  // the view keeps the unused line for its next press
  host.lines.pop_back();
  host.curLine = 0;
  host.tool = kLineStraight;
  Down(BarX(kBars - 1) + 4, 100);
  EXPECT_EQ(host.editState, 1);
}

TEST_F(LineEditingTest, AfterAScrollTheAnchorsAreBackOnTheirBars) {
  host.tool = kLineVertical;
  Down(BarX(20), 100);
  TLine* line = host.lines[0];
  CLineContext& c = line->context;
  c.firstBar = 6;
  HDC dc = GetDC(hwnd);
  line->CalcPoints(dc, false);
  ReleaseDC(hwnd, dc);
  EXPECT_EQ(line->anchors[0].x, BarX(14));
}

TEST(LineDrawTest, DrawingTwiceErasesAndHandlesAreDrawnOnAsked) {
  SetColours();
  LineHost host;
  for (int type : {kLineStraight, kLineParallel, kLineGannFan, kLineSine, kLineArc,
                   kLineRegressionChannel}) {
    SCOPED_TRACE(type);
    plot_testing::ChartCanvas canvas(kChart.right + 10, kChart.bottom + 10, RGB(0, 0, 0));
    PaintBars(canvas.dc(), host);
    const ktest::Image before = canvas.Picture();
    std::unique_ptr<TLine> line(host.Make(type));
    line->state = 1;
    line->anchors[0].time = host.times[6], line->anchors[0].price = 160;
    line->anchors[1].time = host.times[16], line->anchors[1].price = 130;
    line->CalcPoints(canvas.dc(), true);
    EXPECT_FALSE(canvas.Picture().rgb == before.rgb);
    EXPECT_NE(canvas.At(line->anchors[0].x - 3, line->anchors[0].y), RGB(0, 0, 0));
    line->Redraw(canvas.dc(), true);
    EXPECT_TRUE(canvas.Picture().rgb == before.rgb);
  }
}

TEST(LineDrawTest, FiguresThatDoNotFitTheChartAreNotDrawn) {
  SetColours();
  LineHost host;
  const uint32_t before = MakePackedTime(2026, 3, 1);  // maps left of the chart
  struct Case {
    const char* name;
    int type;
    uint32_t time0;
    float price0;
    uint32_t time1;
    float price1;
    bool drawn;
  } cases[] = {
      {"up mark 8 px below the top", kLineUpMark, host.times[5], 196.f, 0, 0, false},
      {"up mark 9 px below the top", kLineUpMark, host.times[5], 195.5f, 0, 0, true},
      {"vertical segment left of the chart", kLineSegment, before, 120.f, before, 180.f, false},
      {"segment partly left of the chart", kLineSegment, before, 120.f, host.times[5], 180.f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plot_testing::ChartCanvas canvas(kChart.right + 10, kChart.bottom + 10, RGB(0, 0, 0));
    std::unique_ptr<TLine> line(host.Make(c.type));
    line->state = 1;
    line->anchors[0].time = c.time0, line->anchors[0].price = c.price0;
    if (line->anchorCount > 1) line->anchors[1].time = c.time1, line->anchors[1].price = c.price1;
    line->CalcPoints(canvas.dc(), false);
    const int blank = canvas.Count(0, 0, kChart.right + 10, kChart.bottom + 10, RGB(0, 0, 0));
    EXPECT_EQ(blank < (kChart.right + 10) * (kChart.bottom + 10), c.drawn);
    if (c.type == kLineSegment && c.drawn) {
      EXPECT_EQ(line->points[0].x, kChart.left);
    }
  }
}

TEST(LineStoreTest, StoredFieldsRestoreTheLine) {
  SetColours();
  LineHost host;
  std::unique_ptr<TLine> text(host.Make(kLineText));
  std::strcpy(text->text, "Breakout");
  text->fontHeight = 18;
  text->fontStyle = 1;  // bold
  std::strcpy(text->fontName, "Arial");
  text->color = RGB(10, 200, 30);
  text->anchors[0].time = host.times[9];
  text->anchors[0].price = 155.5f;
  text->context.paneIndex = 2;
  StoredLineFields stored;
  StoreLineFields(*text, stored);
  EXPECT_EQ(stored.pane, 2);

  std::unique_ptr<TLine> back(RestoreDrawObject(stored, host.context));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->type, kLineText);
  EXPECT_EQ(back->state, 1);
  EXPECT_STREQ(back->text, "Breakout");
  EXPECT_STREQ(back->fontName, "Arial");
  EXPECT_EQ(back->fontHeight, 18);
  EXPECT_EQ(back->fontStyle, 1u);
  EXPECT_EQ(back->color, RGB(10, 200, 30));
  EXPECT_EQ(back->anchors[0].time, host.times[9]);
  EXPECT_FLOAT_EQ(back->anchors[0].price, 155.5f);
  EXPECT_EQ(back->anchors[0].state, 1);
  // The box is measured in a normal-weight face even for a bold text.
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT normal = CreateFontA(18, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS,
                             "Arial");
  HGDIOBJ old = SelectObject(dc, normal);
  SIZE size{};
  GetTextExtentPoint32A(dc, "Breakout", 8, &size);
  SelectObject(dc, old);
  DeleteObject(normal);
  DeleteDC(dc);
  EXPECT_EQ(back->textWidth, size.cx);
  EXPECT_EQ(back->textHeight, size.cy);

  std::unique_ptr<TLine> segment(host.Make(kLineSegment));
  segment->anchors[1].time = host.times[30];
  segment->anchors[1].price = 120;
  StoreLineFields(*segment, stored);
  std::unique_ptr<TLine> again(RestoreDrawObject(stored, host.context));
  EXPECT_EQ(again->anchors[1].time, host.times[30]);
  EXPECT_EQ(again->points[2].x, -1);
  EXPECT_EQ(again->points[2].y, -1);
  stored.type = 18;
  EXPECT_EQ(RestoreDrawObject(stored, host.context), nullptr);

  // A font height of a damaged file is cut to the largest a text line keeps.
  StoreLineFields(*text, stored);
  for (int32_t height : {INT32_MIN, -5000, 5000, INT32_MAX}) {
    SCOPED_TRACE(height);
    stored.fontHeight = height;
    std::unique_ptr<TLine> huge(RestoreDrawObject(stored, host.context));
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->fontHeight, height < 0 ? -kMaxTextLineFontHeight : kMaxTextLineFontHeight);
    EXPECT_GE(huge->textHeight, kMaxTextLineFontHeight * 3 / 4);
  }
}

// The damaged record found in a user's line file: a text line of font height -473,177,667 and
// 255 bytes of text. Restored, laid out, drawn and hit-tested it costs about what an ordinary
// text line does: the memory the process peaks at grows by little more than for that one.
TEST(LineRestoreTest, ADamagedTextRecordCostsWhatAnOrdinaryOneDoes) {
  SetColours();
  LineHost host;
  auto peakKb = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<long>(u.ru_maxrss);
  };
  auto work = [&](int32_t fontHeight, const std::string& text) {
    std::unique_ptr<TLine> made(host.Make(kLineText));
    made->anchors[0].time = host.times[5];
    made->anchors[0].price = 150;
    StoredLineFields stored;
    StoreLineFields(*made, stored);
    std::memset(stored.text, 0, sizeof stored.text);
    std::memcpy(stored.text, text.data(), std::min(text.size(), sizeof stored.text));
    stored.fontHeight = fontHeight;
    std::unique_ptr<TLine> line(RestoreDrawObject(stored, host.context));
    ASSERT_NE(line, nullptr);
    plot_testing::ChartCanvas canvas(kChart.right + 10, kChart.bottom + 10, RGB(0, 0, 0));
    line->CalcPoints(canvas.dc(), false);
    line->Redraw(canvas.dc(), false);
    for (int x = kChart.left; x < kChart.right; x += 40) line->HitTest(POINT{x, 120});
  };
  work(15, "Breakout");  // fonts, caches and the canvas as any line needs them
  const long before = peakKb();
  work(15, std::string(255, 'W'));
  const long ordinary = peakKb() - before;
  work(-473177667, std::string(255, 'W'));
  const long damaged = peakKb() - before - ordinary;
  RecordProperty("ordinary_kb", static_cast<int>(ordinary));
  RecordProperty("damaged_kb", static_cast<int>(damaged));
  EXPECT_LT(damaged, ordinary + 48 * 1024) << "ordinary " << ordinary << " KB, damaged " << damaged << " KB";
}

// One picture per type over the fixture bars.
TEST(LinePictureTest, EveryTypeAsApproved) {
  SetColours();
  LineHost host;
  struct Case {
    const char* name;
    int type;
    int bar0;
    float price0;
    int bar1;
    float price1;
  } cases[] = {
      {"straight", kLineStraight, 5, 140, 20, 160},
      {"segment", kLineSegment, 5, 140, 20, 160},
      {"parallel", kLineParallel, 5, 140, 15, 165},
      {"sine", kLineSine, 8, 150, 12, 170},
      {"golden", kLineGolden, 10, 130, 25, 170},
      {"percent", kLinePercent, 10, 130, 25, 170},
      {"arc_down_right", kLineArc, 10, 170, 18, 140},
      {"arc_up_right", kLineArc, 10, 140, 18, 170},
      {"arc_down_left", kLineArc, 28, 170, 20, 140},
      {"arc_up_left", kLineArc, 28, 140, 20, 170},
      {"rectangle", kLineRectangle, 8, 170, 22, 135},
      {"gann_fan", kLineGannFan, 4, 130, 14, 160},
      {"fibonacci_cycles", kLineFibCycle, 3, 150, 0, 0},
      {"cycles", kLineCycle, 4, 150, 9, 150},
      {"speed", kLineSpeed, 4, 130, 16, 165},
      {"regression_band", kLineRegressionBand, 4, 0, 30, 0},
      {"regression_channel", kLineRegressionChannel, 4, 0, 24, 0},
      {"text", kLineText, 6, 175, 0, 0},
      {"up_mark", kLineUpMark, 6, 150, 0, 0},
      {"down_mark", kLineDownMark, 6, 150, 0, 0},
      {"up_left", kLineUpLeftArrow, 6, 150, 0, 0},
      {"up_right", kLineUpRightArrow, 6, 150, 0, 0},
      {"down_left", kLineDownLeftArrow, 6, 150, 0, 0},
      {"down_right", kLineDownRightArrow, 6, 150, 0, 0},
      {"horizontal", kLineHorizontal, 6, 150, 0, 0},
      {"vertical", kLineVertical, 6, 150, 0, 0},
      {"bisector_up", kLineBisectorUp, 6, 150, 0, 0},
      {"bisector_down", kLineBisectorDown, 6, 150, 0, 0},
      {"complex_percent", kLineComplexPercent, 10, 125, 25, 185},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plot_testing::ChartCanvas canvas(kChart.right + 10, kChart.bottom + 10, RGB(0, 0, 0));
    PaintBars(canvas.dc(), host);
    std::unique_ptr<TLine> line(host.Make(c.type));
    line->state = 1;
    line->anchors[0].time = host.times[c.bar0];
    line->anchors[0].price = c.price0;
    if (line->anchorCount > 1) {
      line->anchors[1].time = host.times[c.bar1];
      line->anchors[1].price = c.price1;
    }
    if (c.type == kLineText) {
      std::strcpy(line->text, "Breakout");
      line->fontStyle = 2;  // italic
    }
    line->CalcPoints(canvas.dc(), c.type != kLineText);
    plot_testing::ExpectApproved(canvas, std::string("approved/line_") + c.name);
  }
}

}  // namespace
