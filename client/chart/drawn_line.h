// Drawn lines of the K-line charts: the figure a user places on a pane with one or two anchors
// (a bar time and a price each), its points derived by type, its mapping onto the pane, its hit
// test and the editing state machine the owning view drives with mouse events. A line draws and
// erases only its own figure, by XOR, on a device context the view lends it. GUI thread only.
#pragma once

#include <cstdint>

#include "client/market/market_types.h"
#include "platform/win32/gdi.h"
#include "platform/win32/types.h"

struct KLINEREC;

// An anchor or a derived point.
struct LINEPOINT {
  int32_t x;
  int32_t y;
  uint32_t time;  // PackedTime of the bar (anchors)
  float price;    // anchors; a level's price on the first point of each level
  int32_t state;  // 0 untouched, 1 placed, 2 following the mouse
};

// The line's view of its pane. The arrays belong to the view.
struct CLineContext {
  int32_t paneIndex = 0;
  STKPTR stock;
  const uint32_t* barTimes = nullptr;  // ascending
  int32_t barTimeCount = 0;            // 0: the chart has no data
  const KLINEREC* bars = nullptr;
  int32_t barCount = 0;
  int32_t firstBar = 0;
  int32_t visibleBars = 0;
  RECT chartRect{};
  double priceMin = 0;  // at the bottom edge
  double priceMax = 0;  // at the top edge
  double barWidth = 0;
  double barGap = 0;

  void Set(int32_t pane, const STKPTR& stk, const uint32_t* times, int32_t timeCount,
           const KLINEREC* barRecords, int32_t recordCount, int32_t first, int32_t visible,
           const RECT& rect, double minPrice, double maxPrice, double width, double gap);

  double BarStep() const { return barWidth + barGap; }
  // Pixel x of the centre of the bar with absolute index n.
  int BarCentre(int n) const;
  // Pixels per price unit; 0 for a flat or inverted price range.
  double PixelsPerPrice() const;
  // The instrument's price divisor (1 when unknown) and shown decimals (2 when unknown).
  double PriceDivisor() const;
  int PriceDecimals() const;
};

// Type codes of the catalogue.
enum LineType : uint16_t {
  kLineStraight = 1,
  kLineSegment = 2,
  kLineParallel = 3,
  kLineSine = 4,
  kLineGolden = 5,
  kLinePercent = 6,
  kLineArc = 7,
  kLineRectangle = 8,
  kLineGannFan = 9,
  kLineFibCycle = 10,
  kLineCycle = 11,
  kLineSpeed = 12,
  kLineRegressionBand = 13,
  kLineRegressionChannel = 14,
  kLineText = 15,
  kLineUpMark = 16,
  kLineDownMark = 17,
  kLineUpLeftArrow = 20,
  kLineUpRightArrow = 21,
  kLineDownLeftArrow = 22,
  kLineDownRightArrow = 23,
  kLineHorizontal = 24,
  kLineVertical = 25,
  kLineBisectorUp = 26,
  kLineBisectorDown = 27,
  kLineComplexPercent = 29,
};

// HitTest's answer for the body of a line, and `current` while the whole line is grabbed.
constexpr int kLineBody = 256;

// The palette's auto-snap option; null while the palette does not exist (snapping on).
extern bool (*LineSnapOption)();
// The text dialog of a new text line, run on its text, font, colour and measured size; true
// for OK. Null: no dialog can be shown and the text line is not made.
class TLine;
extern bool (*TextLineDialog)(TLine& line);

bool TimePriceToPixel(LINEPOINT& point, const CLineContext& context);
bool PixelToTimePrice(LINEPOINT& point, const CLineContext& context, bool snap);
bool PixelToTimePriceOnLine(LINEPOINT& point, const CLineContext& context,
                            const LINEPOINT& reference, bool snap);

inline bool ValueNear(int a, int b) { return a - b <= 3 && b - a <= 3; }
inline bool PointNearPoint(const LINEPOINT& p, const LINEPOINT& q) {
  return ValueNear(p.x, q.x) && ValueNear(p.y, q.y);
}

// "%-7.<decimals>f" of a level price into out (at least 32 bytes).
void FormatLevelPrice(char* out, int size, double price, int decimals);

class TLine {
 public:
  TLine();
  virtual ~TLine();
  TLine(const TLine&) = delete;
  TLine& operator=(const TLine&) = delete;

  virtual void DrawHandle(const LINEPOINT& point, HDC dc, const RECT& clip);
  virtual void DrawHandleXY(LINEPOINT point, HDC dc, const RECT& clip);
  virtual void DrawSolidSegment(const LINEPOINT& a, const LINEPOINT& b, HDC dc, bool handles);
  virtual void DrawSolidSegmentXY(LINEPOINT a, LINEPOINT b, HDC dc, bool handles);
  virtual void DrawDottedSegment(const LINEPOINT& a, const LINEPOINT& b, HDC dc, bool handles);
  virtual void DrawDottedSegmentXY(LINEPOINT a, LINEPOINT b, HDC dc, bool handles);
  virtual void Draw(HDC dc, bool handles);
  virtual void CalcPoints(HDC dc, bool handles);
  virtual void Redraw(HDC dc, bool handles);
  virtual int HitTest(POINT point);
  virtual bool SyncPoints();

  // Whether the point lies outside the chart area (right limit: the last visible bar's centre);
  // clamps it there when asked.
  bool ClipToChart(LINEPOINT& point, bool clamp) const;
  // Moves the point onto the chart rectangle along the line a-c; false when it cannot.
  bool ClipAlongLine(LINEPOINT& point, const LINEPOINT& a, const LINEPOINT& c) const;

  // Editing: placing, grabbing (the view stores HitTest's answer in `current` first), moving
  // and dropping. False only when a new text line's dialog was cancelled.
  bool MouseDown(int x, int y, HDC dc);
  void MouseMove(int x, int y, HDC dc);
  void DragTo(int x, int y);
  void FinishEdit(HDC dc);

  COLORREF GetDrawColor(bool xorForm) const;

  // Derived points (also called by the view while it moves level lines).
  void CalcExtendedLine(const LINEPOINT& a0, int x1, int y1);
  void CalcParallelLines(const LINEPOINT& a0, int x1, int y1);
  void CalcGoldenLines(const LINEPOINT& a0, int x1, int y1);
  void CalcPercentLines(const LINEPOINT& a0, int x1, int y1);
  void CalcComplexPercentLines(const LINEPOINT& a0, int x1, int y1);
  void CalcRectangle(const LINEPOINT& a0, const LINEPOINT& a1);
  void CalcGannFan(const LINEPOINT& a0, int x1, int y1);
  void CalcSpeedLines(const LINEPOINT& a0, int x1, int y1);
  void CalcRegressionBand();
  void CalcRegressionChannel();

  // Painters of the one-anchor figures.
  void PaintText(HDC dc, const RECT& clip);
  void PaintUpArrow(HDC dc, const RECT& clip);
  void PaintDownArrow(HDC dc, const RECT& clip);
  void PaintTopLeftArrow(HDC dc, const RECT& clip);
  void PaintTopRightArrow(HDC dc, const RECT& clip);
  void PaintBottomLeftArrow(HDC dc, const RECT& clip);
  void PaintBottomRightArrow(HDC dc, const RECT& clip);
  void PaintHorizontalLine(HDC dc);
  void PaintVerticalLine(HDC dc);
  void PaintBisectorUp(HDC dc);
  void PaintBisectorDown(HDC dc);

  char text[256];
  int32_t textWidth = 0;
  int32_t textHeight = 0;
  LINEPOINT* anchors = nullptr;
  LINEPOINT* points = nullptr;
  int32_t lastMouseX = 0;
  int32_t lastMouseY = 0;
  uint16_t type = 0;
  uint16_t anchorCount = 0;
  uint16_t pointCount = 0;
  int16_t state = 0;     // 0 placing, 1 complete, 2 moving
  int16_t dragMode = 0;  // 0 none, 1 one anchor, 2 the whole line
  uint8_t showHandles = 0;
  uint32_t current = 0;  // anchor placed or grabbed; kLineBody for the whole line
  CLineContext context;
  int32_t fontHeight = 15;
  uint32_t fontStyle = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
  COLORREF color;
  char fontName[32];

 protected:
  // The type's points: anchors and derived points (zeroed, guarded heap); false when out of
  // memory.
  bool AllocatePoints(uint16_t lineType, uint16_t anchorTotal, uint16_t pointTotal);

 private:
  static bool HasOnLineAnchor(uint16_t t);
  bool IsMarkOrText() const { return type >= kLineText && type <= kLineDownRightArrow; }
  void MapAnchor(LINEPOINT& anchor, const LINEPOINT* reference, bool snap);
  // Derived points of the type; unclipped copies for the segment.
  void DerivePoints();
  void DrawFigure(HDC dc);
  bool HitBody(POINT p) const;
  bool HitBox(POINT p) const;
  // Per family.
  void DrawStraightFigure(HDC dc);
  void DrawCurveFigure(HDC dc);
  bool HitStraightBody(POINT p) const;
  bool HitCurveBody(POINT p) const;
  void DrawLevels(HDC dc);
  void DrawMark(HDC dc, const RECT& clip, int colourEntry, const POINT* vertices);
  void DrawSine(HDC dc);
  void DrawArc(HDC dc);
  void DrawRays(HDC dc, int rays, int solidRay);
  void DrawCycles(HDC dc, bool fibonacci);
  void RegressionCommon(bool channel);
  void Stroke(HDC dc, int x0, int y0, int x1, int y1, bool dotted);
};
