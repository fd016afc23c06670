// The demo's window procedure, written as the system's own code is: GBK text, Windows calls.
#include "tools/platform_demo/demo.h"

#include <cstring>

#include "platform/win32/gdi.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

namespace {

const int kWidth = 640, kHeight = 400;
const UINT_PTR kPaintedTimer = 1;
// Null means nobody waits for the picture, and no timer is then started after a paint.
DemoPaintedFn g_painted = nullptr;

// TextOutA takes its length in bytes, which strlen gives; a two-byte GBK character counts as 2.
void Text(HDC dc, int x, int y, const char* text) {
  TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
}

// A negative height asks for the character height without internal leading, so -16 gives 16-pixel
// characters. The caller owns the font and must delete it.
HFONT Font(int height, int weight, const char* face) {
  return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, face);
}

void PaintPattern(HDC dc) {
  RECT all{0, 0, kWidth, kHeight};
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  FillRect(dc, &all, white);

  // Colour bars.
  const COLORREF bars[] = {RGB(255, 0, 0), RGB(0, 200, 0), RGB(0, 0, 255), RGB(255, 255, 0),
                           RGB(0, 255, 255), RGB(255, 0, 255), RGB(0, 0, 0), RGB(128, 128, 128)};
  // Bars start 40 pixels apart and are 36 wide, leaving gaps of 4: the first spans 20 to 56, the
  // last 300 to 336.
  for (int i = 0; i < 8; ++i) {
    HBRUSH b = CreateSolidBrush(bars[i]);
    RECT r{20 + i * 40, 20, 20 + i * 40 + 36, 60};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }

  // Shapes: a framed rectangle, an ellipse, a dotted line, a fan of lines.
  HPEN red = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
  HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 231));
  // The first selections return the DC's original pen and brush, which are kept for restoring.
  // Later selections return objects already known here, so their results are dropped.
  HGDIOBJ oldPen = SelectObject(dc, red);
  HGDIOBJ oldBrush = SelectObject(dc, yellow);
  Rectangle(dc, 360, 20, 460, 80);
  Ellipse(dc, 480, 20, 620, 80);
  HPEN dot = CreatePen(PS_DOT, 1, RGB(0, 0, 160));
  SelectObject(dc, dot);
  // In transparent mode the gaps of the dotted line keep what lies beneath instead of being filled
  // with the background colour.
  SetBkMode(dc, TRANSPARENT);
  MoveToEx(dc, 20, 80, nullptr);
  LineTo(dc, 340, 80);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  for (int i = 0; i <= 8; ++i) {
    MoveToEx(dc, 20, 100, nullptr);
    LineTo(dc, 20 + i * 20, 180);
  }
  HPEN thick = CreatePen(PS_SOLID, 3, RGB(0, 120, 0));
  SelectObject(dc, thick);
  const POINT zigzag[] = {{200, 180}, {240, 100}, {280, 180}, {320, 100}};
  Polyline(dc, zigzag, 4);

  // An XOR cross-hair drawn over the shapes.
  SelectObject(dc, GetStockObject(WHITE_PEN));
  // XOR with white inverts each colour channel: white turns black, and the fill (255, 255, 231)
  // turns (0, 0, 24). Where the two lines cross at (550, 50) the pixel is inverted twice and gets
  // its old colour back.
  SetROP2(dc, R2_XORPEN);
  MoveToEx(dc, 360, 50, nullptr);
  LineTo(dc, 620, 50);
  MoveToEx(dc, 550, 10, nullptr);
  LineTo(dc, 550, 180);
  SetROP2(dc, R2_COPYPEN);
  // GDI objects must not be deleted while selected into a DC, so the originals go back before the
  // four deletions.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(red);
  DeleteObject(dot);
  DeleteObject(thick);
  DeleteObject(yellow);

  // A bottom-up 24-bit DIB filled through its bits, copied in.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 200;
  // A positive height makes the bitmap bottom-up: the first row in memory is the lowest on screen.
  bi.bmiHeader.biHeight = 60;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib && bits) {
    // DIB rows are padded to a multiple of 4 bytes. Here 4831 / 32 gives 150, times 4 is 600,
    // exactly 200 pixels of 3 bytes; a width of 201 would need 604, not 603.
    const int stride = ((200 * 24 + 31) / 32) * 4;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 200; ++x) {
        // Flips y for the bottom-up layout: the top line, y = 0, starts at byte 59 * 600 = 35400,
        // and y = 59 starts at byte 0.
        BYTE* p = static_cast<BYTE*>(bits) + (60 - y - 1) * stride + 3 * x;
        p[0] = static_cast<BYTE>(x);           // blue grows to the right
        // The largest value is 59 * 4 = 236, so the green ramp fits a byte without wrapping.
        p[1] = static_cast<BYTE>(y * 4);       // green grows downwards
        p[2] = 64;
      }
    HGDIOBJ oldBm = SelectObject(mem, dib);
    BitBlt(dc, 400, 110, 200, 60, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldBm);
    DeleteObject(dib);
  }
  DeleteDC(mem);

  // GBK text in three faces.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  HFONT song = Font(-16, FW_NORMAL, "宋体");
  HGDIOBJ oldFont = SelectObject(dc, song);
  Text(dc, 20, 200, "行情 交易 期货");
  SIZE size;
  // 14 is the length in bytes: six GBK characters of two bytes each and two spaces. It must change
  // together with the text.
  GetTextExtentPoint32A(dc, "行情 交易 期货", 14, &size);
  HBRUSH frame = CreateSolidBrush(RGB(0, 0, 255));
  // FrameRect leaves out the right and bottom edges, so with the text at (20, 200) the frame runs
  // one pixel outside the measured area on all four sides.
  RECT box{19, 199, 21 + size.cx, 201 + size.cy};
  FrameRect(dc, &box, frame);
  DeleteObject(frame);

  HFONT hei = Font(-28, FW_BOLD, "黑体");
  SelectObject(dc, hei);
  SetTextColor(dc, RGB(200, 0, 0));
  Text(dc, 20, 240, "行情 交易 期货");

  HFONT arial = Font(-14, FW_NORMAL, "Arial");
  SelectObject(dc, arial);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 231));
  SetTextColor(dc, RGB(0, 0, 128));
  RECT cell{20, 300, 620, 330};
  // DT_VCENTER works only together with DT_SINGLELINE; -1 lets the call find the length from the
  // terminating NUL.
  DrawTextA(dc, "IF2406  3521.4  +12.6  成交 18342", -1, &cell,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  DeleteObject(song);
  DeleteObject(hei);
  DeleteObject(arial);
}

LRESULT CALLBACK DemoProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers everything
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) PaintPattern(dc);
      // Runs even when BeginPaint gave no DC, so the two calls stay paired.
      EndPaint(hwnd, &ps);
      // The callback is put off by 200 ms so that it runs outside the paint, as it may destroy the
      // window. A repaint in the meantime sets the same timer again and restarts the wait.
      if (g_painted) SetTimer(hwnd, kPaintedTimer, 200, nullptr);
      return 0;
    }
    case WM_TIMER:
      if (wParam == kPaintedTimer) {
        KillTimer(hwnd, kPaintedTimer);
        DemoPaintedFn painted = g_painted;
        // Cleared before the call, so the callback runs once and later paints start no further
        // timer.
        g_painted = nullptr;
        if (painted) painted(hwnd);
      }
      return 0;
    case WM_DESTROY:
      // Makes GetMessageA return 0, which ends RunDemoLoop with exit code 0.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

HWND CreateDemoWindow(DemoPaintedFn painted) {
  // Stored before the window exists, because UpdateWindow below can paint before this function
  // returns.
  g_painted = painted;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DemoProc;
  wc.lpszClassName = "KorlanPlatformDemo";
  if (!RegisterClassA(&wc)) return nullptr;
  HWND hwnd = CreateWindowExA(0, "KorlanPlatformDemo", "平台演示", WS_OVERLAPPEDWINDOW, 40, 40,
                              kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
  if (!hwnd) return nullptr;
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
  return hwnd;
}

int RunDemoLoop() {
  MSG msg;
  // GetMessageA returns 0 for WM_QUIT and -1 for an error; testing for more than 0 ends the loop
  // on both.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}
