/*
 * Generates a repeatable price series, evaluates two indicators over it, anchors drawn lines to
 * the results and paints everything into a window. Creation must fill the colour table and the
 * scene before the window exists, because painting reads both through globals. Each WM_PAINT
 * composes the picture in an offscreen bitmap: the panes come first, since they yield the value
 * ranges by which the lines are placed, then the lines and titles. If a callback was given,
 * painting also starts a timer that calls it once from the message loop.
 */
#include "tools/chart_demo/chart_demo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "client/chart/drawn_line.h"
#include "client/chart/kline_view.h"
#include "client/chart/line_factory.h"
#include "client/foundation/dib_bitmap.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/packed_time.h"
#include "client/formula/evaluator.h"
#include "client/formula/indicator_def.h"
#include "platform/win32/gdi.h"
#include "platform/win32/window.h"

namespace {

// At a client width of 960 the plot is 890 pixels wide, which holds 222 bars of 4 pixels, so all
// 220 fit.
constexpr int kWidth = 960, kHeight = 600, kAxisWidth = 70, kBars = 220;
constexpr UINT_PTR kPaintedTimer = 1;

// Doubles as the flag that a notification is still due: null means none was asked for or it has
// been made.
ChartPaintedFn g_painted = nullptr;

struct Scene {
  std::vector<KLINEREC> bars;
  // Repeats the time of each bar at the same index; the painters and lines take the times as an
  // array of their own.
  std::vector<uint32_t> times;
  STKINFO info{};
  CQxIndex main, macd;
  KLineTradeMarks marks{};
  std::vector<std::unique_ptr<TLine>> lines;  // one of every type
};

// Painting uses it without a null check, so it must be set before the window can receive WM_PAINT.
Scene* g_scene = nullptr;

void SetScheme() {
  // Grey first, so that a slot not set below still shows against the black background.
  for (int i = 0; i < kColorTableSize; ++i) ColorTable[i] = RGB(128, 128, 128);
  ColorTable[0] = RGB(0, 0, 0);          // background
  ColorTable[1] = RGB(84, 255, 255);     // fall
  ColorTable[2] = RGB(255, 60, 60);      // rise
  ColorTable[3] = RGB(255, 255, 255);    // line colours from slot 3 on
  ColorTable[4] = RGB(255, 255, 0);
  ColorTable[5] = RGB(255, 0, 255);
  ColorTable[6] = RGB(0, 255, 0);
  ColorTable[11] = RGB(120, 0, 0);       // grid
  ColorTable[12] = RGB(192, 192, 192);   // labels
  ColorTable[28] = RGB(160, 0, 0);       // zero line
  ColorTable[42] = RGB(255, 255, 255);   // price labels
  ColorTable[43] = RGB(0, 160, 255);     // orders
  ColorTable[44] = RGB(255, 128, 0);     // positions
  for (FontEntry& f : FontTable) {
    f = FontEntry{};
    std::strcpy(f.faceName, "Tahoma");
    f.height = 12;
  }
}

void BuildScene(Scene& s) {
  // A fixed seed gives the same chart on every run. The unsigned arithmetic wraps by definition,
  // and the upper bits are taken because the low bits of such a generator repeat quickly. Results
  // run from 0 to 999.
  uint32_t seed = 7;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % 1000);
  };
  int close = 3500;
  for (int i = 0; i < kBars; ++i) {
    KLINEREC b{};
    // Months of 28 days keep every date valid: bar 30 falls on 3 February and the last, 219, on 24
    // August.
    b.time = MakePackedTime(2026, 1 + i / 28 % 12, 1 + i % 28);
    b.open = close;
    // A slow wave of up to 14 either way plus noise from -20 to 20. Each bar opens at the previous
    // close, so the series has no gaps.
    close += static_cast<int>(std::lround(14 * std::sin(i / 23.0))) + next() % 41 - 20;
    b.close = close;
    // High and low reach 0 to 14 beyond the body, so they always enclose open and close.
    b.high = std::max(b.open, b.close) + next() % 15;
    b.low = std::min(b.open, b.close) - next() % 15;
    b.volume = 1000 + next() * 3;
    s.bars.push_back(b);
    s.times.push_back(b.time);
  }
  s.info.priceDivisor = 1;
  s.info.reserved1 = 0;  // price decimals
  // The order of the outputs matters: PaintChart reads MA5 as output 1, after K.
  s.main.Compile(
      "K:C,KSTICK;MA5:MA(C,5);MA10:MA(C,10);MA20:MA(C,20),LINETHICK2;"
      "DRAWTEXT(CROSS(MA5,MA10),L-12,'金叉'),COLORYELLOW;"
      "DRAWLINE(C=LLV(C,40),L,C=HHV(C,40),H,0),COLORMAGENTA;"
      "DRAWTEXT(CROSS(MA10,MA5),H+12,'死叉'),COLORGREEN;",
      true);
  s.main.flags |= 2;
  s.main.AssignLineColors(3);
  // DIF must stay the first output, as BuildLines and PaintChart read it as output 0.
  s.macd.Compile(
      "DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;"
      "STICKLINE(CROSS(DIF,DEA),0,DIF,1,0),COLORYELLOW;",
      true);
  s.macd.AssignLineColors(3);
  // Must run before BuildLines, which anchors lines to the calculated DIF values.
  for (CQxIndex* ind : {&s.main, &s.macd})
    CalculateIndicator(ind, nullptr, "DEMO", 7, 8, &s.info, s.bars.data(), kBars, false, false);
  const int last = s.bars.back().close;
  s.marks.positions[0].side = '0';
  s.marks.positions[0].volume = 2;
  // Mark prices are stored times 1000, unlike lastPrice: with a last close of 3500 the position
  // stands at 3440000 and the order at 3580000.
  s.marks.positions[0].avgOpenPrice = (last - 60) * 1000;
  s.marks.positions[0].contractSize = 10;
  s.marks.orders[0].direction = '1';
  s.marks.orders[0].offsetFlag = '1';
  s.marks.orders[0].volume = 2;
  s.marks.orders[0].price = (last + 80) * 1000;
  s.marks.lastPrice = last;
}

// One drawn line of every type: its pane (0 candles, 1 MACD), its anchors' bars and prices as
// offsets from those bars' closes (candles) or MACD values.
struct DemoLine {
  // The bars index the scene's arrays unchecked and must stay below kBars; the pane also indexes
  // the plot and range arrays in DrawLines.
  int type, pane, bar0;
  double value0;
  int bar1;
  double value1;
  // Zero keeps the colour the object was created with.
  COLORREF colour;
};
constexpr DemoLine kDemoLines[] = {
    {kLineStraight, 0, 4, -40, 40, -40, RGB(255, 255, 255)},
    {kLineSegment, 0, 44, 30, 70, 30, RGB(0, 255, 255)},
    {kLineParallel, 0, 150, -20, 172, -20, RGB(128, 255, 128)},
    {kLineSine, 0, 100, 0, 112, 120, RGB(255, 128, 255)},
    {kLineGolden, 0, 186, 0, 214, 0, RGB(255, 200, 0)},
    {kLineArc, 0, 6, 80, 22, 220, RGB(0, 200, 255)},
    {kLineRectangle, 0, 120, 40, 140, -40, RGB(255, 255, 255)},
    {kLineGannFan, 0, 76, -30, 96, 30, RGB(255, 160, 64)},
    {kLineSpeed, 0, 178, -20, 192, 20, RGB(160, 160, 255)},
    {kLineRegressionBand, 0, 50, 0, 74, 0, RGB(255, 255, 0)},
    {kLineRegressionChannel, 0, 150, 0, 172, 0, RGB(0, 255, 0)},
    {kLineText, 0, 30, 90, 0, 0, RGB(255, 255, 0)},
    {kLineUpMark, 0, 60, -25, 0, 0, 0},
    {kLineDownMark, 0, 66, 25, 0, 0, 0},
    {kLineUpLeftArrow, 0, 86, -25, 0, 0, 0},
    {kLineUpRightArrow, 0, 92, -25, 0, 0, 0},
    {kLineDownLeftArrow, 0, 112, 25, 0, 0, 0},
    {kLineDownRightArrow, 0, 118, 25, 0, 0, 0},
    {kLineBisectorUp, 0, 130, -50, 0, 0, RGB(255, 128, 128)},
    {kLineBisectorDown, 0, 136, 50, 0, 0, RGB(128, 255, 255)},
    {kLineHorizontal, 1, 10, 0, 0, 0, RGB(255, 255, 255)},
    {kLinePercent, 1, 20, 40, 60, -40, RGB(255, 200, 0)},
    {kLineComplexPercent, 1, 150, 30, 190, -40, RGB(0, 200, 255)},
    {kLineVertical, 1, 100, 0, 0, 0, RGB(255, 128, 255)},
    {kLineFibCycle, 1, 110, 0, 0, 0, RGB(128, 255, 128)},
    {kLineCycle, 1, 64, 0, 80, 0, RGB(255, 160, 64)},
};

void BuildLines(Scene& s) {
  // Exists only after BuildScene has compiled the MACD; without it the anchors of that pane are
  // offset from zero.
  const CQxIndexVariable* dif = s.macd.GetOutput(0);
  for (const DemoLine& d : kDemoLines) {
    std::unique_ptr<TLine> line(CreateDrawObject(d.type));
    if (!line) continue;
    line->state = 1;
    if (d.colour) line->color = d.colour;
    line->context.paneIndex = d.pane;
    // The table describes two anchors at most, so a type with a larger anchorCount needs more
    // columns here. With one anchor the second pair is not read.
    const int bars[2] = {d.bar0, d.bar1};
    const double values[2] = {d.value0, d.value1};
    for (int i = 0; i < line->anchorCount; ++i) {
      LINEPOINT& a = line->anchors[i];
      a.time = s.times[bars[i]];
      // For example, the rectangle's first anchor lies 40 above the close of bar 120: a close of
      // 3600 gives 3640.
      const double base = d.pane == 0 ? s.bars[bars[i]].close : (dif ? dif->GetValue(bars[i]) : 0);
      a.price = static_cast<float>(base + values[i]);
      a.state = 1;
    }
    if (d.type == kLineText) {
      std::strcpy(line->text, "突破前高");
      line->fontHeight = 16;
    }
    s.lines.push_back(std::move(line));
  }
}

// The lines over the painted panes, each in the context of its own pane.
void DrawLines(HDC dc, const RECT plots[2], const double minimum[2], const double maximum[2],
               uint32_t first, uint32_t visible, double width, double gap) {
  Scene& s = *g_scene;
  for (auto& line : s.lines) {
    const int pane = line->context.paneIndex;
    // Set anew at every paint, since the visible bars depend on the window's width and the value
    // range on what the pane painter returned.
    line->context.Set(pane, STKPTR(), s.times.data(), kBars, s.bars.data(), kBars,
                      static_cast<int>(first), static_cast<int>(visible), plots[pane],
                      minimum[pane], maximum[pane], width, gap);
    line->CalcPoints(dc, false);
  }
}

void Title(HDC dc, int x, int y, const char* text, COLORREF colour) {
  SetTextColor(dc, colour);
  // The length is in bytes, as TextOutA expects, also for the Chinese titles.
  TextOutA(dc, x, y + 2, text, static_cast<int>(std::strlen(text)));
}

void PaintChart(HDC target, int width, int height) {
  Scene& s = *g_scene;
  // Everything is drawn offscreen and copied in one step at the end, so no half-painted state
  // shows.
  HDC dc = CreateCompatibleDC(target);
  EDibBitmap bitmap;
  bitmap.Create(target, width, height);
  // The previous bitmap is kept because it must be put back before this one is destroyed.
  HGDIOBJ old = bitmap.SelectInto(dc);
  HBRUSH background = CreateSolidBrush(ColorTable[0]);
  RECT all{0, 0, width, height};
  FillRect(dc, &all, background);
  DeleteObject(background);
  SetBkMode(dc, TRANSPARENT);

  const int plotRight = width - kAxisWidth, split = height * 2 / 3;
  HPEN frame = CreatePen(PS_SOLID, 1, RGB(160, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, frame);
  MoveToEx(dc, plotRight, 0, nullptr);
  LineTo(dc, plotRight, height);
  MoveToEx(dc, 0, split, nullptr);
  LineTo(dc, width, split);
  // A pen must not be deleted while it is selected.
  SelectObject(dc, oldPen);
  DeleteObject(frame);

  KLinePane main;
  main.rect = RECT{0, 0, plotRight, split};
  main.axis = RECT{plotRight, 0, width, split};
  main.mainPane = true;
  main.width = 3;
  main.gap = 1;
  // Copies the bar width and gap too, so a bar stands at the same x in both panes.
  KLinePane sub = main;
  sub.rect = RECT{0, split, plotRight, height};
  sub.axis = RECT{plotRight, split, width, height};
  sub.mainPane = false;
  const uint32_t visible = static_cast<uint32_t>(plotRight / (main.width + main.gap));
  // Shows the newest bars when not all fit: a width of 800 leaves room for 182, so painting starts
  // at bar 38. The comparison comes first because the unsigned difference would wrap.
  const uint32_t first = kBars > visible ? kBars - visible : 0;
  double minimum[2] = {0, 0}, maximum[2] = {0, 0};
  PaintKLinePane(&s.main, bitmap, main, "DEMO", 7, 8, &s.info, first, visible, s.times.data(),
                 kBars, s.bars.data(), kBars, &s.marks, true, &minimum[0], &maximum[0]);
  // No trade marks here, since their prices belong to the candle pane's scale.
  PaintKLinePane(&s.macd, bitmap, sub, "DEMO", 7, 8, &s.info, first, visible, s.times.data(),
                 kBars, s.bars.data(), kBars, nullptr, true, &minimum[1], &maximum[1]);
  // Below each pane's title line, as the panes plot.
  const RECT plots[2] = {{main.rect.left, main.rect.top + 17, main.rect.right, main.rect.bottom},
                         {sub.rect.left, sub.rect.top + 17, sub.rect.right, sub.rect.bottom}};
  // Follows both panes, which would otherwise paint over the lines and have not yet filled the
  // ranges.
  DrawLines(dc, plots, minimum, maximum, first, visible, main.width, main.gap);

  // The view writes the title lines itself.
  char text[96];
  const CQxIndexVariable* ma = s.main.GetOutput(1);
  std::snprintf(text, sizeof text, "演示合约 日线  MA5: %.1f", ma ? ma->GetValue(kBars - 1) : 0.0);
  Title(dc, 4, 0, text, RGB(255, 255, 255));
  const CQxIndexVariable* dif = s.macd.GetOutput(0);
  std::snprintf(text, sizeof text, "MACD(12,26,9)  DIF: %.2f", dif ? dif->GetValue(kBars - 1) : 0.0);
  Title(dc, 4, split, text, RGB(255, 255, 255));

  BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  bitmap.Deselect(old);
  bitmap.Destroy();
  DeleteDC(dc);
}

LRESULT CALLBACK ChartProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint are needed even if nothing is drawn: they clear the update region,
      // without which WM_PAINT would keep coming.
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client{};
      GetClientRect(hwnd, &client);
      if (dc) PaintChart(dc, client.right, client.bottom);
      EndPaint(hwnd, &ps);
      // Another paint within the 200 ms restarts the same timer, so the callback waits until
      // painting has settled.
      if (g_painted) SetTimer(hwnd, kPaintedTimer, 200, nullptr);
      return 0;
    }
    case WM_ERASEBKGND:
      // Claims the background as erased; the copied bitmap covers the whole client area, and
      // erasing first would flicker.
      return 1;
    case WM_TIMER:
      if (wParam == kPaintedTimer) {
        // Timers repeat until they are killed.
        KillTimer(hwnd, kPaintedTimer);
        ChartPaintedFn painted = g_painted;
        // Cleared before the call, so that a paint caused by the callback starts no new timer, and
        // it may destroy the window.
        g_painted = nullptr;
        if (painted) painted(hwnd);
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

HWND CreateChartDemoWindow(ChartPaintedFn painted) {
  // Must be set before UpdateWindow below, which triggers the first paint.
  g_painted = painted;
  SetScheme();
  g_scene = new Scene;  // lives as long as the window
  BuildScene(*g_scene);
  BuildLines(*g_scene);
  WNDCLASSA wc{};
  wc.lpfnWndProc = ChartProc;
  wc.lpszClassName = "KorlanChartDemo";
  if (!RegisterClassA(&wc)) return nullptr;
  HWND hwnd = CreateWindowExA(0, "KorlanChartDemo", "指标图表演示", WS_OVERLAPPEDWINDOW, 40, 40,
                              kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
  if (!hwnd) return nullptr;
  ShowWindow(hwnd, SW_SHOW);
  // Paints at once, before the message loop runs; the callback still waits for the loop, which
  // delivers the timer.
  UpdateWindow(hwnd);
  return hwnd;
}

int RunChartDemoLoop() {
  MSG msg;
  // Zero means WM_QUIT and -1 an error; both end the loop.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // Holds the value given to PostQuitMessage, which is 0 when the window is closed.
  return static_cast<int>(msg.wParam);
}
