// GDI drawing: device contexts, pens, brushes, fonts and bitmaps with GDI geometry, drawn into
// Qt images. Handles come from a table of their own (kind, slot and generation), so a deleted
// or wrong-kind handle fails the call instead of being dereferenced. Pixels follow GDI, not Qt:
// no anti-aliasing, rectangles exclude their right and bottom edges, lines of 1-pixel pens
// are rasterised here and skip their end point, raster operations combine bits exactly.
// A DC and the objects it uses belong to one thread at a time; the handle table is shared.
#pragma once

#include "platform/win32/types.h"

KWIN_DECLARE_HANDLE(HPEN);
KWIN_DECLARE_HANDLE(HBRUSH);
KWIN_DECLARE_HANDLE(HFONT);
KWIN_DECLARE_HANDLE(HBITMAP);
KWIN_DECLARE_HANDLE(HRGN);

#define CLR_INVALID 0xFFFFFFFFu

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17

// Pen styles.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5

// Brush styles (LOGBRUSH).
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// Text alignment.
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define GDI_ERROR 0xFFFFFFFFu

// DrawTextA formats.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_EDITCONTROL 0x00002000
#define DT_END_ELLIPSIS 0x00008000

// Binary raster operations (SetROP2).
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Ternary raster operations (BitBlt).
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// Font weights, character sets, qualities, pitch and family.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define GB2312_CHARSET 134
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define LF_FACESIZE 32

// DIB sections.
#define BI_RGB 0
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0

#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
} BITMAPFILEHEADER;
#pragma pack(pop)

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *LPBITMAP;

typedef struct tagLOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
} LOGPEN;

typedef struct tagLOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
} LOGBRUSH;

typedef struct tagLOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *LPLOGFONTA;

typedef struct tagTEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICA, *LPTEXTMETRICA;

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(BITMAPFILEHEADER) == 14);
static_assert(sizeof(LOGFONTA) == 60);

// ---- Device contexts ----

// A DC on the window's backing image, clipped to its update region, which is validated;
// ps->rcPaint is the region's bounding box and ps->fErase whether an erase was asked for.
// A window without a backing image (message-only, not shown) gives NULL.
KWIN_API HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
// Ends BeginPaint: releases the DC and shows what was drawn.
KWIN_API BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// A DC on the window's backing image (client area), unclipped, usable at any time. NULL hwnd
// is the screen: a DC that measures text and serves as a BitBlt source of the screen where the
// platform has one; NULL (ERROR_NOT_SUPPORTED) on a platform without a screen.
KWIN_API HDC GetDC(HWND hwnd);
// A DC on the whole window, its non-client margin included (the client DC when it has none).
KWIN_API HDC GetWindowDC(HWND hwnd);
// Releases a DC of GetDC and shows what was drawn into the window, without a WM_PAINT. 1 on
// success, 0 for a DC that is not a window DC.
KWIN_API int ReleaseDC(HWND hwnd, HDC hdc);
// A memory DC with a 1-by-1 bitmap selected; hdc may be NULL or any DC.
KWIN_API HDC CreateCompatibleDC(HDC hdc);
// Deletes a memory DC and deselects what it holds (its bitmap can be selected elsewhere).
KWIN_API BOOL DeleteDC(HDC hdc);
// Saves the DC's drawing state (objects, colours, modes, position, origin); the save level
// (1 for the first) or 0.
KWIN_API int SaveDC(HDC hdc);
// Restores a saved state: a positive level, or a negative one counted back from the latest.
KWIN_API BOOL RestoreDC(HDC hdc, int savedDc);

// ---- Clipping ----
// A DC draws only inside its clip: the update region of BeginPaint met with the program's own
// clip below. SaveDC and RestoreDC keep the program's clip with the rest of the state.

// Region kinds, the results of the clip calls.
#define RGN_ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3

// A rectangular region [left, right) x [top, bottom); delete it with DeleteObject.
KWIN_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
KWIN_API HRGN CreateRectRgnIndirect(const RECT* rect);
// The program's clip becomes a copy of the region (device coordinates); NULL removes it.
KWIN_API int SelectClipRgn(HDC hdc, HRGN region);
// The clip shrinks to the rectangle (logical coordinates).
KWIN_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
// The rectangle (logical coordinates) is taken out of the clip (out of the whole target when
// there is none).
KWIN_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
// The bounding box of what can be drawn, in logical coordinates.
KWIN_API int GetClipBox(HDC hdc, LPRECT rect);

// ---- Objects ----

// The stock object; stock objects are never deleted (DeleteObject on one succeeds idly).
KWIN_API HGDIOBJ GetStockObject(int object);
// A pen: PS_SOLID/DASH/DOT/DASHDOT/DASHDOTDOT/NULL; width 0 or 1 is a 1-pixel pen; the styled
// patterns apply to 1-pixel pens only, as in GDI.
KWIN_API HPEN CreatePen(int style, int width, COLORREF color);
KWIN_API HPEN CreatePenIndirect(const LOGPEN* logpen);
KWIN_API HBRUSH CreateSolidBrush(COLORREF color);
KWIN_API HBRUSH CreateBrushIndirect(const LOGBRUSH* logbrush);
// A font: a negative height is the character height in pixels, a positive one the cell height
// (ascent + descent), 0 the default size; face names go through the substitution table.
KWIN_API HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight,
                           DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                           DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                           DWORD pitchAndFamily, LPCSTR faceName);
KWIN_API HFONT CreateFontIndirectA(const LOGFONTA* logfont);
// A colour bitmap compatible with the DC, zero-filled (black). Always colour, also for a memory
// DC that still has its initial 1-by-1 bitmap.
KWIN_API HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// A bitmap of 1, 24 or 32 bits per pixel with optional initial bits (top-down rows padded to
// 2 bytes, as Windows takes them).
KWIN_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                              const void* bits);
// A 24- or 32-bit BI_RGB DIB section; *bits receives its pixel bytes in Windows order: rows
// padded to 4 bytes, bottom-up when biHeight > 0, B, G, R (and an unused byte). Drawing on it
// through a DC lands where the bytes say. File mappings (section) are not supported.
KWIN_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits,
                                  HANDLE section, DWORD offset);
// Selects a pen, brush, font or bitmap; returns the previously selected object of that kind,
// NULL on failure. A bitmap can be selected into one memory DC at a time. A region sets the
// clip as SelectClipRgn does and returns the region kind.
KWIN_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
// Deletes a pen, brush, font, bitmap or region: the handle is gone at once; a DC that still has the
// object selected keeps drawing with it until another object replaces it.
KWIN_API BOOL DeleteObject(HGDIOBJ object);
// Fills a BITMAP (bitmaps), LOGFONTA (fonts), LOGPEN or LOGBRUSH; bytes written or 0.
KWIN_API int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);

// ---- Attributes ----

KWIN_API COLORREF SetTextColor(HDC hdc, COLORREF color);
KWIN_API COLORREF GetTextColor(HDC hdc);
KWIN_API COLORREF SetBkColor(HDC hdc, COLORREF color);
KWIN_API COLORREF GetBkColor(HDC hdc);
// TRANSPARENT or OPAQUE (text cells filled with the background colour); previous mode or 0.
KWIN_API int SetBkMode(HDC hdc, int mode);
KWIN_API int GetBkMode(HDC hdc);
// Previous alignment, GDI_ERROR on failure.
KWIN_API UINT SetTextAlign(HDC hdc, UINT align);
KWIN_API UINT GetTextAlign(HDC hdc);
// R2_* mode for pens and the interiors of shapes; previous mode or 0.
KWIN_API int SetROP2(HDC hdc, int mode);
KWIN_API int GetROP2(HDC hdc);
// Logical (0, 0) is drawn at device (x, y).
KWIN_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old);
KWIN_API BOOL GetViewportOrgEx(HDC hdc, LPPOINT org);

// ---- Lines and shapes ----

KWIN_API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old);
// A line from the current position to (x, y), the end point not drawn; moves there.
KWIN_API BOOL LineTo(HDC hdc, int x, int y);
// Segments through the points, each without its end point; the current position is unused.
KWIN_API BOOL Polyline(HDC hdc, const POINT* points, int count);
// Outline with the pen, interior with the brush; right and bottom edges excluded.
KWIN_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
KWIN_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
// A filled polygon (alternate fill) outlined with the pen.
KWIN_API BOOL Polygon(HDC hdc, const POINT* points, int count);
// Fills [left, right) x [top, bottom) with the brush (no ROP2).
KWIN_API int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
// A 1-pixel frame in the brush's colour on the rectangle's inside edges.
KWIN_API int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
// The colour set, or CLR_INVALID outside the target or the clip.
KWIN_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
// The colour at (x, y), CLR_INVALID outside the target or the clip.
KWIN_API COLORREF GetPixel(HDC hdc, int x, int y);
// Combines a source rectangle (hdcSrc may be NULL for operations without a source) into the
// destination with a ternary raster operation; exact bit combinations for every operation.
KWIN_API BOOL BitBlt(HDC hdc, int x, int y, int width, int height, HDC hdcSrc, int xSrc,
                     int ySrc, DWORD rop);

// ---- Text (GBK in, drawn as Unicode) ----

// Draws count bytes of GBK text at (x, y) per the text alignment; OPAQUE mode fills the text
// cell (its extent) with the background colour.
KWIN_API BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count);
// Draws text in the rectangle; DT_LEFT/CENTER/RIGHT, DT_TOP/VCENTER/BOTTOM (single line),
// DT_SINGLELINE (else lines break at CR LF, CR or LF), DT_WORDBREAK (wraps at blanks and between
// double-byte characters; a word wider than the line breaks where it must), DT_CALCRECT
// (measures, sets right to the widest line and bottom, draws nothing), DT_NOPREFIX (else "&x"
// draws x and "&&" one '&'), DT_END_ELLIPSIS, DT_NOCLIP, DT_EDITCONTROL (a partially visible
// last line is not drawn).
// count -1 means zero-terminated. The height of the text, 0 on failure.
KWIN_API int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format);
// Width of the text and height of the font's cell, measured as TextOutA draws it.
KWIN_API BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size);
KWIN_API BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA metrics);

// ---- Device capabilities, current objects and pictures ----

#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// Object kinds of GetCurrentObject.
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_FONT 6
#define OBJ_BITMAP 7

// LoadImageA.
#define IMAGE_BITMAP 0
#define LR_DEFAULTCOLOR 0x0000
#define LR_LOADFROMFILE 0x0010
#define LR_CREATEDIBSECTION 0x2000

// Logical pixels per inch are 96 on both axes (one device pixel is one GDI pixel); HORZRES and
// VERTRES are the target's size, BITSPIXEL 32 (24 for a 24-bit DIB), PLANES 1; 0 otherwise.
KWIN_API int GetDeviceCaps(HDC hdc, int index);
// The pen, brush, font or bitmap selected into the DC; NULL for another kind.
KWIN_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
// A bitmap read from a .bmp file (IMAGE_BITMAP with LR_LOADFROMFILE; name is a Windows path):
// 1- to 32-bit pictures, any row order; cx, cy 0 keep its size, others scale it without
// smoothing. NULL with ERROR_FILE_NOT_FOUND for a missing file, ERROR_INVALID_DATA for one that
// is no bitmap, ERROR_INVALID_PARAMETER for other types or resources.
KWIN_API HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy,
                           UINT flags);

namespace kwin {
// The installed family a face name (GBK) is drawn with: the one substitution table.
KWIN_API const char* SubstituteFaceName(const char* gbkFace);
}  // namespace kwin

namespace kwin::testing {
// While on, every drawing call places its pixels one by one through the simple per-pixel path
// (the reference that the row and span drawing is compared with); off by default.
KWIN_API void SetReferenceDrawing(bool on);
}  // namespace kwin::testing
