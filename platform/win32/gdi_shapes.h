// Drawing calls of the GDI beyond the basic set: rounded rectangles and gradient fills (the
// latter also reachable as "GradientFill" of the built-in "msimg32.dll").
#pragma once

#include "platform/win32/gdi.h"

typedef USHORT COLOR16;

typedef struct _TRIVERTEX {
  LONG x;
  LONG y;
  COLOR16 Red;  // 8-bit channel in the high byte
  COLOR16 Green;
  COLOR16 Blue;
  COLOR16 Alpha;
} TRIVERTEX, *PTRIVERTEX;

typedef struct _GRADIENT_RECT {
  ULONG UpperLeft;
  ULONG LowerRight;
} GRADIENT_RECT, *PGRADIENT_RECT;

#define GRADIENT_FILL_RECT_H 0x00000000u
#define GRADIENT_FILL_RECT_V 0x00000001u

// A rectangle with corners rounded by an ellipse of width x height, filled with the brush and
// outlined with the pen; as Rectangle, the right and bottom edges are exclusive.
KWIN_API BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);

// Rectangle gradients only (GRADIENT_FILL_RECT_H left to right, _V top to bottom): each
// GRADIENT_RECT names two vertices, the colour runs linearly from the first vertex's colour on
// the first row (column) to the second's on the last. Triangles are refused (FALSE).
KWIN_API BOOL GradientFill(HDC hdc, PTRIVERTEX vertices, ULONG vertexCount, PVOID mesh,
                           ULONG meshCount, ULONG mode);

// AlphaBlend's blend record: AC_SRC_OVER with a constant source alpha (SourceConstantAlpha 255
// copies); AC_SRC_ALPHA (per-pixel alpha) is not supported and fails.
typedef struct _BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
} BLENDFUNCTION, *PBLENDFUNCTION;

#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01

// Each channel becomes dst + (src - dst) x alpha / 255, rounded; the source rectangle is
// stretched to the destination without smoothing. Source pixels outside the source bitmap
// leave the destination as it is. Also reachable through the built-in "msimg32.dll".
KWIN_API BOOL AlphaBlend(HDC hdc, int x, int y, int width, int height, HDC hdcSrc, int xSrc,
                         int ySrc, int widthSrc, int heightSrc, BLENDFUNCTION blend);
// Copies the source rectangle, stretched without smoothing, except the pixels of the
// transparent colour. Also reachable through the built-in "msimg32.dll".
KWIN_API BOOL TransparentBlt(HDC hdc, int x, int y, int width, int height, HDC hdcSrc, int xSrc,
                             int ySrc, int widthSrc, int heightSrc, UINT transparent);
