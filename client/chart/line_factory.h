// The catalogue of drawn-line types: one class per type code, the factory that makes a line from
// its code, and the fields the owning view stores of a line and restores it from.
#pragma once

#include <cstdint>

#include "client/chart/drawn_line.h"

// Codes of the palette that make no line.
constexpr int kToolDeleteOne = 18;
constexpr int kToolDeleteAll = 19;
constexpr int kToolSpiralCalendar = 28;

// Each class only sets up its type and point arrays.
class DrawDDLINE : public TLine {
 public:
  DrawDDLINE();
};
class DrawDOT_DOT : public TLine {
 public:
  DrawDOT_DOT();
};
class DrawPLINE : public TLine {
 public:
  DrawPLINE();
};
class DrawSINLINE : public TLine {
 public:
  DrawSINLINE();
};
class DrawGOLDLINE : public TLine {
 public:
  DrawGOLDLINE();
};
class DrawPERLINE : public TLine {
 public:
  DrawPERLINE();
};
class DrawARCLINE : public TLine {
 public:
  DrawARCLINE();
};
class DrawRECTANGLE : public TLine {
 public:
  DrawRECTANGLE();
};
class DrawGUNSLINE : public TLine {
 public:
  DrawGUNSLINE();
};
class DrawFABCYCLELINE : public TLine {
 public:
  DrawFABCYCLELINE();
};
class DrawCYCLELINE : public TLine {
 public:
  DrawCYCLELINE();
};
class DrawSRLINE : public TLine {
 public:
  DrawSRLINE();
};
class DrawLRZONE : public TLine {
 public:
  DrawLRZONE();
};
class DrawLRCHANNEL : public TLine {
 public:
  DrawLRCHANNEL();
};
class DrawTEXT : public TLine {
 public:
  DrawTEXT();
};
class DrawUPARROW : public TLine {
 public:
  DrawUPARROW();
};
class DrawDOWNARROW : public TLine {
 public:
  DrawDOWNARROW();
};
class DrawTopLeftArrow : public TLine {
 public:
  DrawTopLeftArrow();
};
class DrawTopRightArrow : public TLine {
 public:
  DrawTopRightArrow();
};
class DrawBottomLeftArrow : public TLine {
 public:
  DrawBottomLeftArrow();
};
class DrawBottomRightArrow : public TLine {
 public:
  DrawBottomRightArrow();
};
class HorizontalLine : public TLine {
 public:
  HorizontalLine();
};
class VerticalLine : public TLine {
 public:
  VerticalLine();
};
class AngularBisectorUp : public TLine {
 public:
  AngularBisectorUp();
};
class AngularBisectorDown : public TLine {
 public:
  AngularBisectorDown();
};
class DrawCOMPLEXPERLINE : public TLine {
 public:
  DrawCOMPLEXPERLINE();
};

// A new line of the type code; null for a code without a line class or when memory runs out.
// The caller owns it.
TLine* CreateDrawObject(int code);

// The largest text-line font height (either sign) a restored line keeps: above the largest
// size the text dialog lists (72 points, 96 px) with room to spare. A text is measured and
// drawn whole, so its cost grows with the square of its height: 255 bytes at 1,000 px ask for
// a picture of some 600 MB; at this height some 20 MB.
constexpr int32_t kMaxTextLineFontHeight = 128;

// What the view keeps of a line; pixel values are recomputed after a restore.
struct StoredLineFields {
  uint16_t type;
  uint32_t time[2];
  float price[2];
  char text[256];
  int32_t fontHeight;
  uint32_t color;
  uint32_t fontStyle;
  char fontName[32];
  int32_t pane;  // paneIndex of the line's context
};

void StoreLineFields(const TLine& line, StoredLineFields& out);
// A complete line from stored fields in the pane's context: null for an unknown type. A text
// line's box is measured in a normal-weight font of its height and face.
TLine* RestoreDrawObject(const StoredLineFields& in, const CLineContext& pane);
