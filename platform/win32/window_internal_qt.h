// What the drawing half of the layer needs of windows: the backing image, the update region
// and a way to show what was drawn. Qt types appear here, so only *_qt.cpp sources include it.
// Everything here is called on the window's own thread.
#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include "platform/win32/window.h"

namespace kwin {

// The window's backing image: client size, QImage::Format_RGB32, device pixel ratio 1,
// allocated on first use (so a DC works on a window that is not shown) and reallocated by a
// resize. A window of zero width or height has a null image. Null for a stale handle. The
// pointer stays valid until the window is resized or destroyed.
KWIN_API QImage* BackingImage(HWND hwnd);

// The update region in client coordinates, clipped to the client area (empty for a stale
// handle); *erase, when given, receives whether the background still needs erasing.
KWIN_API QRegion UpdateRegion(HWND hwnd, bool* erase = nullptr);

// Returns the update region and validates the window (region emptied, erase request
// cleared): BeginPaint's part. *erase as for UpdateRegion.
KWIN_API QRegion TakeUpdateRegion(HWND hwnd, bool* erase = nullptr);

// Shows the part of the backing image (client coordinates) on screen without a WM_PAINT, as
// ReleaseDC does after drawing outside WM_PAINT. Nothing for a window that is not shown.
KWIN_API void PresentBackingImage(HWND hwnd, const QRect& rect);

// The image of the whole window, margin included (the backing image when there is no margin),
// as GetWindowDC draws on it; same lifetime rules as BackingImage.
KWIN_API QImage* WindowFrameImage(HWND hwnd);
// What a window DC draws on: the backing image (whole: the whole-window image) and the window's
// count of drawings that changed its pixels; a null image for a stale handle. Both stay valid
// while WindowPicturesGeneration() keeps the value it had when they were taken.
struct WindowPicture {
  QImage* image = nullptr;
  UINT* drawCount = nullptr;
};
KWIN_API WindowPicture PictureOfWindow(HWND hwnd, bool whole);
// Moves on whenever any window's picture is made again, moved or dropped (a resize, a new
// margin, a destroyed window), so a picture taken before can be checked with one compare.
KWIN_API uint64_t WindowPicturesGeneration();
// A drawing moved a picture's bytes (an image shared with a copy of it detached).
KWIN_API void NoteWindowPictureMoved();
// The window's count of drawings (0 for a stale handle).
KWIN_API UINT WindowDrawings(HWND hwnd);
// Shows a part of the whole-window image (window coordinates), as ReleaseDC of GetWindowDC.
KWIN_API void PresentWindowImage(HWND hwnd, const QRect& rect);
// A copy of the window as it looks: pending painting delivered first (WM_NCPAINT, WM_ERASEBKGND,
// WM_PAINT), margin included, the visible child windows drawn over it in z-order.
KWIN_API QImage GrabWindow(HWND hwnd);

// The widget of a window that has one (shown at least once on the GUI thread), else null.
KWIN_API QWidget* WindowWidget(HWND hwnd);
// The window whose widget this is, NULL for any other widget.
KWIN_API HWND WindowFromWidget(const QWidget* widget);

// True on the thread of the Qt application object (false while there is none).
KWIN_API bool IsGuiThread();

// X servers that repeat a held key with release and press pairs of one time stamp, without
// Qt's repeat mark on them: a press of the key just released at the same (non-zero) time is a
// repeat.
class KeyRepeatGuess {
 public:
  bool Press(int key, quint64 time) {
    const bool repeat = time != 0 && key != 0 && key == key_ && time == time_;
    key_ = 0;
    return repeat;
  }
  void Release(int key, quint64 time) {
    key_ = key;
    time_ = time;
  }

 private:
  int key_ = 0;
  quint64 time_ = 0;
};

// The box MessageBoxA shows while a widget application runs (a test's recorder stands in front
// of it): top-most and modal, answered only by a new key press or a click.
KWIN_API int GuiMessageBox(HWND owner, const char* text, const char* caption, UINT type);

// The virtual-key code of a Qt key (one table for the whole layer); keypad keys (the keypad
// modifier set) give the VK_NUMPAD codes. 0 for a key without one.
KWIN_API int VirtualKeyFromQtKey(int qtKey, Qt::KeyboardModifiers modifiers);

}  // namespace kwin
