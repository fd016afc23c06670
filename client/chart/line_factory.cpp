#include "client/chart/line_factory.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/win32/gdi.h"

DrawDDLINE::DrawDDLINE() { AllocatePoints(1, 2, 3); }
DrawDOT_DOT::DrawDOT_DOT() { AllocatePoints(2, 2, 3); }
DrawPLINE::DrawPLINE() { AllocatePoints(3, 2, 6); }
DrawSINLINE::DrawSINLINE() { AllocatePoints(4, 2, 0); }
DrawGOLDLINE::DrawGOLDLINE() { AllocatePoints(5, 2, 14); }
DrawPERLINE::DrawPERLINE() { AllocatePoints(6, 2, 10); }
DrawARCLINE::DrawARCLINE() { AllocatePoints(7, 2, 0); }
DrawRECTANGLE::DrawRECTANGLE() { AllocatePoints(8, 2, 4); }
DrawGUNSLINE::DrawGUNSLINE() { AllocatePoints(9, 2, 18); }
DrawFABCYCLELINE::DrawFABCYCLELINE() { AllocatePoints(10, 1, 0); }
DrawCYCLELINE::DrawCYCLELINE() { AllocatePoints(11, 2, 0); }
DrawSRLINE::DrawSRLINE() { AllocatePoints(12, 2, 6); }
DrawLRZONE::DrawLRZONE() { AllocatePoints(13, 2, 6); }
DrawLRCHANNEL::DrawLRCHANNEL() { AllocatePoints(14, 2, 9); }
DrawTEXT::DrawTEXT() { AllocatePoints(15, 1, 0); }
DrawUPARROW::DrawUPARROW() { AllocatePoints(16, 1, 0); }
DrawDOWNARROW::DrawDOWNARROW() { AllocatePoints(17, 1, 0); }
DrawTopLeftArrow::DrawTopLeftArrow() { AllocatePoints(20, 1, 0); }
DrawTopRightArrow::DrawTopRightArrow() { AllocatePoints(21, 1, 0); }
DrawBottomLeftArrow::DrawBottomLeftArrow() { AllocatePoints(22, 1, 0); }
DrawBottomRightArrow::DrawBottomRightArrow() { AllocatePoints(23, 1, 0); }
HorizontalLine::HorizontalLine() { AllocatePoints(24, 1, 0); }
VerticalLine::VerticalLine() { AllocatePoints(25, 1, 0); }
AngularBisectorUp::AngularBisectorUp() { AllocatePoints(26, 1, 0); }
AngularBisectorDown::AngularBisectorDown() { AllocatePoints(27, 1, 0); }
DrawCOMPLEXPERLINE::DrawCOMPLEXPERLINE() { AllocatePoints(29, 2, 22); }

TLine* CreateDrawObject(int code) {
  TLine* line = nullptr;
  switch (code) {
    case 1: line = new (std::nothrow) DrawDDLINE; break;
    case 2: line = new (std::nothrow) DrawDOT_DOT; break;
    case 3: line = new (std::nothrow) DrawPLINE; break;
    case 4: line = new (std::nothrow) DrawSINLINE; break;
    case 5: line = new (std::nothrow) DrawGOLDLINE; break;
    case 6: line = new (std::nothrow) DrawPERLINE; break;
    case 7: line = new (std::nothrow) DrawARCLINE; break;
    case 8: line = new (std::nothrow) DrawRECTANGLE; break;
    case 9: line = new (std::nothrow) DrawGUNSLINE; break;
    case 10: line = new (std::nothrow) DrawFABCYCLELINE; break;
    case 11: line = new (std::nothrow) DrawCYCLELINE; break;
    case 12: line = new (std::nothrow) DrawSRLINE; break;
    case 13: line = new (std::nothrow) DrawLRZONE; break;
    case 14: line = new (std::nothrow) DrawLRCHANNEL; break;
    case 15: line = new (std::nothrow) DrawTEXT; break;
    case 16: line = new (std::nothrow) DrawUPARROW; break;
    case 17: line = new (std::nothrow) DrawDOWNARROW; break;
    case 20: line = new (std::nothrow) DrawTopLeftArrow; break;
    case 21: line = new (std::nothrow) DrawTopRightArrow; break;
    case 22: line = new (std::nothrow) DrawBottomLeftArrow; break;
    case 23: line = new (std::nothrow) DrawBottomRightArrow; break;
    case 24: line = new (std::nothrow) HorizontalLine; break;
    case 25: line = new (std::nothrow) VerticalLine; break;
    case 26: line = new (std::nothrow) AngularBisectorUp; break;
    case 27: line = new (std::nothrow) AngularBisectorDown; break;
    case 29: line = new (std::nothrow) DrawCOMPLEXPERLINE; break;
    default: return nullptr;
  }
  if (line && (!line->anchors || (line->pointCount && !line->points))) {
    delete line;
    line = nullptr;
  }
  return line;
}

void StoreLineFields(const TLine& line, StoredLineFields& out) {
  std::memset(&out, 0, sizeof out);
  out.type = line.type;
  for (int i = 0; i < line.anchorCount && i < 2; ++i) {
    out.time[i] = line.anchors[i].time;
    out.price[i] = line.anchors[i].price;
  }
  std::memcpy(out.text, line.text, sizeof out.text);
  out.fontHeight = line.fontHeight;
  out.color = line.color;
  out.fontStyle = line.fontStyle;
  std::memcpy(out.fontName, line.fontName, sizeof out.fontName);
  out.pane = line.context.paneIndex;
}

TLine* RestoreDrawObject(const StoredLineFields& in, const CLineContext& pane) {
  TLine* line = CreateDrawObject(in.type);
  if (!line) return nullptr;
  line->context = pane;
  line->color = in.color;
  line->state = 1;
  if (line->type == kLineText) {
    std::memcpy(line->text, in.text, sizeof line->text);
    line->text[sizeof line->text - 1] = 0;
    // The stored height is the file's: a font beyond what a chart shows is cut to the largest.
    line->fontHeight = std::clamp(in.fontHeight, -kMaxTextLineFontHeight, kMaxTextLineFontHeight);
    line->fontStyle = in.fontStyle;
    std::memcpy(line->fontName, in.fontName, sizeof line->fontName);
    line->fontName[sizeof line->fontName - 1] = 0;
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(line->fontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                             0, FF_SWISS, line->fontName);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, line->text, static_cast<int>(std::strlen(line->text)), &size);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    line->textWidth = size.cx;
    line->textHeight = size.cy;
  }
  if (line->type == kLineStraight || line->type == kLineSegment) {
    line->points[2].x = -1;
    line->points[2].y = -1;
  }
  for (int i = 0; i < line->anchorCount; ++i) {
    line->anchors[i].time = in.time[i];
    line->anchors[i].price = in.price[i];
    line->anchors[i].state = 1;
  }
  return line;
}
