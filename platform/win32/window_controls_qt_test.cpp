// The colours of the predefined edit: which WM_CTLCOLOR* it asks its parent with, and what it
// shows when read-only or disabled.
#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/gdi.h"
#include "platform/win32/window.h"
#include "platform/win32/window_controls.h"
#include "platform/win32/window_internal_qt.h"

namespace {

std::vector<UINT> g_asked;
HBRUSH g_answer = nullptr;  // the parent's brush, or none (the default handling)

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORSTATIC) {
    g_asked.push_back(message);
    if (g_answer) {
      SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 160));
      return reinterpret_cast<LRESULT>(g_answer);
    }
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// 0x00RRGGBB of the edit's backing image.
unsigned Pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

// The darkest channel sum among the text's pixels, and whether some pixel is near the colour.
struct Ink {
  int darkest = 3 * 255;
  bool near = false;
};
Ink InkOf(const QImage& image, unsigned background, unsigned colour) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      unsigned p = Pixel(image, x, y);
      if (p == background) continue;
      int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      ink.darkest = std::min(ink.darkest, r + g + b);
      int cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
      if (std::abs(r - cr) < 24 && std::abs(g - cg) < 24 && std::abs(b - cb) < 24) ink.near = true;
    }
  return ink;
}

TEST(EditColours, ReadOnlyAndDisabledEditsShowTheButtonFace) {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = "EditColourParent";
    return RegisterClassA(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  const unsigned white = 0xFFFFFF, face = 0xD4D0C8, grey = 0x808080, yellow = 0xFFFF00,
                 black = 0x000000, answered = 0x0000A0;
  struct Case {
    const char* what;
    DWORD style;
    bool answer;         // the parent answers with a yellow brush and dark blue text
    bool disableLater;   // disabled through EnableWindow after it was shown
    UINT asked;
    unsigned background, text;
    char password = 0;  // a password character set through EM_SETPASSWORDCHAR
  };
  const Case cases[] = {
      {"plain edit", 0, false, false, WM_CTLCOLOREDIT, white, black},
      {"plain edit, parent's colours", 0, true, false, WM_CTLCOLOREDIT, yellow, answered},
      {"read-only", ES_READONLY, false, false, WM_CTLCOLORSTATIC, face, black},
      {"read-only, parent's colours", ES_READONLY, true, false, WM_CTLCOLORSTATIC, yellow, answered},
      {"disabled", WS_DISABLED, false, false, WM_CTLCOLORSTATIC, face, grey},
      {"disabled, parent's colours", WS_DISABLED, true, false, WM_CTLCOLORSTATIC, face, grey},
      {"disabled later", 0, true, true, WM_CTLCOLORSTATIC, face, grey},
      {"disabled memo", ES_MULTILINE | WS_DISABLED, false, false, WM_CTLCOLORSTATIC, face, grey},
      {"disabled password", WS_DISABLED, true, false, WM_CTLCOLORSTATIC, face, grey, '*'},
      {"password, parent's colours", 0, true, false, WM_CTLCOLOREDIT, yellow, answered, '#'},
  };
  HBRUSH yellowBrush = CreateSolidBrush(RGB(255, 255, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND parent = CreateWindowExA(0, "EditColourParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 200,
                                  60, nullptr, nullptr, nullptr, nullptr);
    HWND edit = CreateWindowExA(0, "EDIT", "WWWW", WS_CHILD | WS_VISIBLE | c.style, 4, 4, 120, 30,
                                parent, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    if (c.password) SendMessageA(edit, EM_SETPASSWORDCHAR, static_cast<unsigned char>(c.password), 0);
    g_answer = c.answer ? yellowBrush : nullptr;
    UpdateWindow(edit);
    if (c.disableLater) {
      EnableWindow(edit, FALSE);
      UpdateWindow(edit);
    }
    g_asked.clear();
    InvalidateRect(edit, nullptr, TRUE);
    UpdateWindow(edit);
    EXPECT_EQ(g_asked, std::vector<UINT>{c.asked});
    QImage image = kwin::BackingImage(edit)->copy();
    EXPECT_EQ(Pixel(image, 110, 25), c.background);
    Ink ink = InkOf(image, c.background, c.text);
    EXPECT_TRUE(ink.near) << "text in its colour";
    if (c.text == grey) {
      EXPECT_GE(ink.darkest, 3 * 100) << "nothing darker than grey text";
    }
    g_answer = nullptr;
    DestroyWindow(parent);
  }
  DeleteObject(yellowBrush);
  QCoreApplication::processEvents();
}

// Columns [first, last] holding a pixel other than the background; -1, -1 when none.
std::pair<int, int> InkColumns(const QImage& image, unsigned background) {
  int first = -1, last = -1;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (Pixel(image, x, y) != background) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

// The caret stands at the insertion point: right of the last glyph at the end, at the first
// glyph's origin at the start; for single-line edits and memos alike.
TEST(EditCaret, StandsAtTheInsertionPoint) {
  const unsigned white = 0xFFFFFF;
  for (DWORD style : {DWORD{0}, DWORD{ES_MULTILINE}}) {
    SCOPED_TRACE(style);
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 60, nullptr,
                                  nullptr, nullptr, nullptr);
    HWND edit = CreateWindowExA(0, "EDIT", "WWWW", WS_CHILD | WS_VISIBLE | style, 4, 4, 120, 24,
                                parent, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    auto shot = [&] {
      InvalidateRect(edit, nullptr, TRUE);
      UpdateWindow(edit);
      return kwin::BackingImage(edit)->copy();
    };
    SendMessageA(edit, EM_SETSEL, 4, 4);
    const QImage text = shot();
    const auto [firstInk, lastInk] = InkColumns(text, white);
    ASSERT_GE(firstInk, 0);
    SetFocus(edit);
    ASSERT_EQ(GetFocus(), edit);
    struct Case {
      int position;
      int from, to;  // where the caret's column may lie
    } cases[] = {{4, lastInk + 1, lastInk + 2}, {0, 0, firstInk}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.position);
      SendMessageA(edit, EM_SETSEL, c.position, c.position);
      const QImage withCaret = shot();
      int caret = -1, columns = 0;
      for (int x = 0; x < text.width(); ++x)
        for (int y = 0; y < text.height(); ++y)
          if (Pixel(withCaret, x, y) != Pixel(text, x, y)) {
            caret = x;
            ++columns;
            break;
          }
      EXPECT_EQ(columns, 1) << "one caret column, the text untouched";
      EXPECT_GE(caret, c.from);
      EXPECT_LE(caret, c.to);
    }
    DestroyWindow(parent);
    QCoreApplication::processEvents();
  }
}

// Without the focus a single-line edit keeps its selection but shows it only with
// ES_NOHIDESEL.
TEST(EditSelection, HiddenWithoutTheFocus) {
  struct Case {
    const char* what;
    DWORD style;
    bool focused, shown;
  } cases[] = {{"focused", 0, true, true},
               {"unfocused", 0, false, false},
               {"unfocused, ES_NOHIDESEL", ES_NOHIDESEL, false, true}};
  HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 60, nullptr,
                                nullptr, nullptr, nullptr);
  HWND other = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 150, 4, 100, 24, parent,
                               nullptr, nullptr, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND edit = CreateWindowExA(0, "EDIT", "WWWW", WS_CHILD | WS_VISIBLE | c.style, 4, 4, 120,
                                24, parent, nullptr, nullptr, nullptr);
    SetFocus(c.focused ? edit : other);
    auto shot = [&] {
      InvalidateRect(edit, nullptr, TRUE);
      UpdateWindow(edit);
      return kwin::BackingImage(edit)->copy();
    };
    // Selected from the end back to the start, then nothing selected with the caret at the end.
    SendMessageA(edit, EM_SETSEL, 4, 0);
    const QImage selected = shot();
    DWORD from = 9, to = 9;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 4u) << "the selection is kept";
    SendMessageA(edit, EM_SETSEL, 0, 0);
    const QImage plain = shot();
    EXPECT_EQ(selected != plain, c.shown);
    DestroyWindow(edit);
  }
  DestroyWindow(parent);
  QCoreApplication::processEvents();
}

}  // namespace
