// Window and screen DCs: BeginPaint/EndPaint, GetDC/ReleaseDC over the windows' backing images.
#include <QGuiApplication>

#include "platform/win32/error.h"
#include "platform/win32/gdi_internal_qt.h"
#include "platform/win32/gdi_window.h"
#include "platform/win32/window_internal_qt.h"

namespace kwin::gdi {

namespace {

// A DC of GetWindowDC names its window with this bit set: it draws on the whole window.
constexpr uintptr_t kWholeWindow = uintptr_t{1} << 62;

bool IsWholeWindow(HWND tagged) { return (reinterpret_cast<uintptr_t>(tagged) & kWholeWindow) != 0; }

HWND Untagged(HWND tagged) {
  return reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(tagged) & ~kWholeWindow);
}

}  // namespace

QImage* WindowImage(const Dc& dc) {
  // Taken again only when some window's picture changed since: a lookup per drawing call is
  // a good part of a small drawing's cost.
  const uint64_t now = WindowPicturesGeneration();
  if (dc.pictureAt != now) {
    const WindowPicture p = PictureOfWindow(Untagged(dc.hwnd), IsWholeWindow(dc.hwnd));
    dc.picture = p.image;
    dc.drawCount = p.drawCount;
    dc.pictureAt = now;
  }
  return dc.picture;
}

namespace {

HDC NewWindowDc(HWND hwnd, bool whole = false) {
  auto dc = std::make_shared<Dc>();
  dc->type = DcType::Window;
  dc->hwnd = whole ? reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(hwnd) | kWholeWindow) : hwnd;
  dc->st = DefaultState();
  return static_cast<HDC>(Register(dc));
}

// A platform that only draws into memory has no screen to read or measure against.
bool HasScreen() {
  if (!qGuiApp || !QGuiApplication::primaryScreen()) return false;
  QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Shows what a window DC drew and forgets it.
void Present(Dc& dc) {
  if (dc.type != DcType::Window || dc.dirty.isEmpty()) return;
  if (IsWholeWindow(dc.hwnd)) {
    PresentWindowImage(Untagged(dc.hwnd), dc.dirty);
  } else {
    PresentBackingImage(dc.hwnd, dc.dirty);
  }
  dc.dirty = QRect();
}

}  // namespace

bool WindowBitmapLive(const Bitmap& b) {
  if (!b.window) return true;
  const uint64_t now = WindowPicturesGeneration();
  if (b.liveAt == now) return true;
  const QImage* image = BackingImage(b.window);
  const bool live = image && image->constBits() == b.windowBits &&
                    image->bytesPerLine() == b.image.bytesPerLine() &&
                    image->width() >= b.image.width() && image->height() >= b.image.height() &&
                    image->format() == QImage::Format_RGB32;
  // Only a live answer is kept: a picture that moved never comes back to the same bytes.
  if (live) b.liveAt = now;
  return live;
}

HDC GetClippedDC(HWND hwnd, const QRegion& clip) {
  if (!IsWindow(hwnd)) return nullptr;
  HDC hdc = NewWindowDc(hwnd);
  if (auto dc = LookupDc(hdc)) {
    dc->paintClip = clip;
    UpdateClip(*dc);
  }
  return hdc;
}

}  // namespace kwin::gdi

using namespace kwin::gdi;

HDC GetDC(HWND hwnd) {
  if (!hwnd) {
    if (!HasScreen()) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return nullptr;
    }
    auto dc = std::make_shared<Dc>();
    dc->type = DcType::Screen;
    dc->st = DefaultState();
    return static_cast<HDC>(Register(dc));
  }
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return NewWindowDc(hwnd);
}

HDC GetWindowDC(HWND hwnd) {
  if (!hwnd) return GetDC(nullptr);
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return NewWindowDc(hwnd, true);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  auto dc = LookupDc(hdc);
  if (!dc || dc->type == DcType::Memory || dc->painting) return 0;
  Present(*dc);
  dc.reset();
  return Release(hdc) ? 1 : 0;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (!ps || !IsWindow(hwnd)) {
    SetLastError(ps ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool erase = false;
  QRegion region = kwin::TakeUpdateRegion(hwnd, &erase);
  HDC hdc = NewWindowDc(hwnd);
  auto dc = LookupDc(hdc);
  if (!dc) return nullptr;
  dc->painting = true;
  dc->paintClip = region;
  UpdateClip(*dc);
  QRect box = region.boundingRect();
  *ps = PAINTSTRUCT{};
  ps->hdc = hdc;
  ps->fErase = erase ? TRUE : FALSE;
  if (!box.isEmpty())
    ps->rcPaint = RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
  return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  auto dc = LookupDc(ps->hdc);
  if (!dc || !dc->painting) return FALSE;
  Present(*dc);
  dc.reset();
  return Release(ps->hdc) ? TRUE : FALSE;
}

HBITMAP CreateWindowBitmap(HWND hwnd, int width, int height, void** bits, int* stride) {
  if (bits) *bits = nullptr;
  if (stride) *stride = 0;
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  QImage* image = kwin::BackingImage(hwnd);
  if (!image || image->isNull() || image->format() != QImage::Format_RGB32 || width < 1 ||
      height < 1 || width > image->width() || height > image->height()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Never image->bits(): that could detach the window's picture from what it shows.
  uchar* first = const_cast<uchar*>(image->constBits());
  auto b = std::make_shared<Bitmap>();
  b->dib = true;  // drawing writes through the image's bytes, never a copy of them
  b->bitsPixel = 32;
  b->window = hwnd;
  b->windowBits = first;
  b->image = QImage(first, width, height, image->bytesPerLine(), QImage::Format_RGB32);
  HBITMAP handle = static_cast<HBITMAP>(Register(b));
  if (handle && bits) *bits = first;
  if (handle && stride) *stride = static_cast<int>(image->bytesPerLine());
  return handle;
}

BOOL WindowBitmapCurrent(HBITMAP bitmap) {
  auto b = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
  return b && b->window && WindowBitmapLive(*b) ? TRUE : FALSE;
}

UINT WindowDrawCount(HWND hwnd) { return kwin::WindowDrawings(hwnd); }
