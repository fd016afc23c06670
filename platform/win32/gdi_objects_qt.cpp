// The GDI handle table, pens, brushes, bitmaps, memory DCs, selection and DC attributes.
#include <cstring>
#include <mutex>

#include "platform/win32/error.h"
#include "platform/win32/gdi_internal_qt.h"
#include "platform/win32/text.h"

namespace kwin::gdi {
namespace {

// A handle is kind (4 bits) | generation (8 bits) | slot + 1 (20 bits): never 0, and a handle
// of a freed slot or of another kind does not match.
constexpr uint32_t kSlotBits = 20;
// Slot numbers are stored plus one in 20 bits, so the mask 0xFFFFF is also the largest number of
// slots the table can address.
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kGenMask = 0xFF;

// A slot outlives the objects put in it: entries are reused but not removed, and the generation
// tells successive occupants apart. It runs from 1 to 255.
struct Slot {
  std::shared_ptr<Object> object;
  uint32_t generation = 1;
};

// The mutex guards both vectors. `free` holds indices of entries whose object is null, and the
// last one freed is handed out first.
struct Table {
  TableLock mutex;
  std::vector<Slot> entries;
  std::vector<uint32_t> free;
};

Table& table() {
  static Table* t = new Table;  // outlives static destructors that still release handles
  return *t;
}

// A pen in slot 0 at generation 1 gives 0x10000000 | 0x00100000 | 1 = 0x10100001; a brush there
// would be 0x20100001. The kind has to stay below 16 to fit the top four bits.
uint32_t Encode(Kind kind, uint32_t gen, uint32_t slot) {
  return (static_cast<uint32_t>(kind) << 28) | ((gen & kGenMask) << kSlotBits) | (slot + 1);
}

}  // namespace

TableLock& TableMutex() { return table().mutex; }

// Puts the object in a freed slot if there is one, else in a new one, and returns its handle. The
// table then shares ownership until Release. Takes the table lock, which is not recursive, so a
// caller must not hold it.
void* Register(std::shared_ptr<Object> object) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  uint32_t slot;
  if (!t.free.empty()) {
    slot = t.free.back();
    t.free.pop_back();
  } else {
    // With at most kSlotMask entries the highest index is 0xFFFFE, so slot + 1 still fits its 20
    // bits and does not spill into the generation.
    if (t.entries.size() >= kSlotMask) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    slot = static_cast<uint32_t>(t.entries.size());
    t.entries.emplace_back();
  }
  Slot& s = t.entries[slot];
  void* h = reinterpret_cast<void*>(static_cast<uintptr_t>(Encode(object->kind, s.generation, slot)));
  // The object keeps its own handle so that SelectObject and GetStockObject can return it without
  // searching the table. It has to be set before the pointer is moved into the slot.
  object->handle = h;
  s.object = std::move(object);
  return h;
}

// Finds the slot a handle names, or null. The caller must hold the table lock and keep it while
// using the result, since Register may grow the vector and move the slots.
static Slot* FindSlot(Table& t, const void* handle) {
  uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  // Handles use 32 bits only. A wider pointer value is refused here, before the masking below
  // could cut it down to a plausible slot.
  if (v == 0 || v > 0xFFFFFFFFu) return nullptr;
  uint32_t slot = static_cast<uint32_t>(v & kSlotMask);
  if (slot == 0 || slot > t.entries.size()) return nullptr;
  Slot& s = t.entries[slot - 1];
  // Encoding the slot's present state again and comparing the whole value checks kind and
  // generation at once, so a handle from an earlier occupant fails.
  if (!s.object || Encode(s.object->kind, s.generation, slot - 1) != v) return nullptr;
  return &s;
}

// The returned pointer shares ownership, so the object stays usable by the caller even if its
// handle is released meanwhile.
std::shared_ptr<Object> Lookup(const void* handle) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  Slot* s = FindSlot(t, handle);
  if (!s) return nullptr;
  return s->object;
}

std::shared_ptr<Dc> LookupDc(HDC hdc) {
  auto dc = LookupAs<Dc>(hdc, Kind::Dc);
  if (!dc) SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

// Takes the object out of the table and makes its handle stale. The object itself lives on while
// someone else, such as a DC it is selected into, still holds it.
bool Release(const void* handle) {
  std::shared_ptr<Object> dying;  // destroyed outside the lock
  Table& t = table();
  // Declared after `dying`, so it unlocks before that pointer is destroyed. The order matters: ~Dc
  // takes the same lock, and destroying a DC with it held would spin forever.
  std::lock_guard lock(t.mutex);
  Slot* s = FindSlot(t, handle);
  if (!s) return false;
  dying = std::move(s->object);
  // The bump makes old handles fail: once 0x10100001 is released, the next pen in that slot is
  // 0x10200001. After 255 the count wraps to 0, which is skipped.
  s->generation = (s->generation + 1) & kGenMask;
  if (s->generation == 0) s->generation = 1;
  t.free.push_back(static_cast<uint32_t>(s - t.entries.data()));
  return true;
}

namespace {

// Marks the object as stock before registering it, so DeleteObject leaves it alone. The caller's
// static pointer keeps it as well.
template <class T>
std::shared_ptr<T> MakeStock(std::shared_ptr<T> o) {
  o->stock = true;
  Register(o);
  return o;
}

// Widths below 1, negative ones included, become 1. The colour keeps its low 24 bits only.
std::shared_ptr<Pen> NewPen(int style, int width, COLORREF color) {
  auto p = std::make_shared<Pen>();
  p->style = style;
  p->width = width < 1 ? 1 : width;
  p->color = color & 0xFFFFFF;
  return p;
}

std::shared_ptr<Brush> NewBrush(bool hollow, COLORREF color) {
  auto b = std::make_shared<Brush>();
  b->hollow = hollow;
  b->color = color & 0xFFFFFF;
  return b;
}

std::shared_ptr<Font> NewFont(const LOGFONTA& lf) {
  auto f = std::make_shared<Font>();
  f->lf = lf;
  // A caller's LOGFONTA may fill the whole name array without a terminator; cutting it here lets
  // later code read the name as a C string.
  f->lf.lfFaceName[LF_FACESIZE - 1] = '\0';
  return f;
}

LOGFONTA StockLogFont(int which) {
  LOGFONTA lf{};
  // In GDI a negative height asks for a character height of 12 rather than a cell height.
  lf.lfHeight = -12;
  lf.lfWeight = (which == SYSTEM_FONT) ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = GB2312_CHARSET;
  bool fixed = which == OEM_FIXED_FONT || which == ANSI_FIXED_FONT || which == SYSTEM_FIXED_FONT;
  std::string face = Utf8ToGbk(fixed ? "新宋体" : "宋体");
  // The structure starts zeroed and at most LF_FACESIZE - 1 bytes are copied, so the GBK name
  // stays terminated.
  std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  lf.lfPitchAndFamily = fixed ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS);
  return lf;
}

}  // namespace

// The pens are made and registered on the first call, which takes the table lock, so it must not
// be held here. An index outside the pens gives null, and GetStockObject relies on that.
std::shared_ptr<Pen> StockPen(int which) {
  static std::shared_ptr<Pen> pens[3] = {MakeStock(NewPen(PS_SOLID, 1, 0xFFFFFF)),
                                         MakeStock(NewPen(PS_SOLID, 1, 0)),
                                         MakeStock(NewPen(PS_NULL, 1, 0))};
  return (which >= WHITE_PEN && which <= NULL_PEN) ? pens[which - WHITE_PEN] : nullptr;
}

std::shared_ptr<Brush> StockBrush(int which) {
  static std::shared_ptr<Brush> brushes[6] = {
      MakeStock(NewBrush(false, 0xFFFFFF)), MakeStock(NewBrush(false, 0xC0C0C0)),
      MakeStock(NewBrush(false, 0x808080)), MakeStock(NewBrush(false, 0x404040)),
      MakeStock(NewBrush(false, 0)),        MakeStock(NewBrush(true, 0))};
  // WHITE_BRUSH is 0, so the index needs no offset, unlike those of the pens and fonts.
  return (which >= WHITE_BRUSH && which <= NULL_BRUSH) ? brushes[which] : nullptr;
}

std::shared_ptr<Font> StockFont(int which) {
  // The order follows the stock numbers from OEM_FIXED_FONT on. The null entry stands at
  // DEFAULT_PALETTE, which is not a font, and keeps the later ones at their places.
  static std::shared_ptr<Font> fonts[8] = {
      MakeStock(NewFont(StockLogFont(OEM_FIXED_FONT))),
      MakeStock(NewFont(StockLogFont(ANSI_FIXED_FONT))),
      MakeStock(NewFont(StockLogFont(ANSI_VAR_FONT))),
      MakeStock(NewFont(StockLogFont(SYSTEM_FONT))),
      MakeStock(NewFont(StockLogFont(DEVICE_DEFAULT_FONT))),
      nullptr,
      MakeStock(NewFont(StockLogFont(SYSTEM_FIXED_FONT))),
      MakeStock(NewFont(StockLogFont(DEFAULT_GUI_FONT)))};
  if (which < OEM_FIXED_FONT || which > DEFAULT_GUI_FONT) return nullptr;
  return fonts[which - OEM_FIXED_FONT];
}

// One bitmap shared by every new memory DC. Being stock, it is exempt from the rule that a bitmap
// is selected into one DC at a time, and its selectedIn stays null.
std::shared_ptr<Bitmap> DefaultBitmap() {
  static std::shared_ptr<Bitmap> bm = [] {
    auto b = std::make_shared<Bitmap>();
    b->image = QImage(1, 1, QImage::Format_RGB32);
    b->image.fill(0);
    b->bitsPixel = 1;
    return MakeStock(b);
  }();
  return bm;
}

// Takes the table lock itself, so the caller must not hold it. The back pointer is cleared only if
// it names this DC, then the reference is dropped.
void DetachBitmap(Dc& dc) {
  std::lock_guard lock(TableMutex());
  if (dc.bitmap && dc.bitmap->selectedIn == &dc) dc.bitmap->selectedIn = nullptr;
  dc.bitmap.reset();
}

// Clears the bitmap's back pointer so it cannot dangle when the bitmap outlives the DC. Since this
// takes the table lock, the last reference to a DC must not be dropped while holding it.
Dc::~Dc() {
  std::lock_guard lock(TableMutex());
  if (bitmap && bitmap->selectedIn == this) bitmap->selectedIn = nullptr;
}

}  // namespace kwin::gdi

using namespace kwin::gdi;

// ---- Stock objects, pens, brushes ----

HGDIOBJ GetStockObject(int object) {
  // Stock numbers form one range split among the three kinds, and each lookup gives null outside
  // its own. 4 passes the pens and finds the black brush; 15 matches none and ends in the error.
  if (auto p = StockPen(object)) return p->handle;
  if (auto b = StockBrush(object)) return b->handle;
  if (auto f = StockFont(object)) return f->handle;
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_NULL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<HPEN>(Register(NewPen(style, width, color)));
}

HPEN CreatePenIndirect(const LOGPEN* logpen) {
  if (!logpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only the x of the width point counts. A style too large for int turns negative in the cast and
  // is refused by CreatePen's range check.
  return CreatePen(static_cast<int>(logpen->lopnStyle), logpen->lopnWidth.x, logpen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  return static_cast<HBRUSH>(Register(NewBrush(false, color)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* logbrush) {
  if (!logbrush || (logbrush->lbStyle != BS_SOLID && logbrush->lbStyle != BS_NULL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<HBRUSH>(Register(NewBrush(logbrush->lbStyle == BS_NULL, logbrush->lbColor)));
}

HFONT CreateFontIndirectA(const LOGFONTA* logfont) {
  if (!logfont) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only the description is stored; ResolveFont finds the real font later, so a font can be
  // created before the GUI application exists.
  return static_cast<HFONT>(Register(NewFont(*logfont)));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight,
                  DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                  DWORD outPrecision, DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily,
                  LPCSTR faceName) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  // Any nonzero flag becomes 1. A plain cast to BYTE would turn a value such as 0x100 into 0.
  lf.lfItalic = italic ? 1 : 0;
  lf.lfUnderline = underline ? 1 : 0;
  lf.lfStrikeOut = strikeOut ? 1 : 0;
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

// ---- Bitmaps ----

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  // A bad DC has already set its error in LookupDc; a negative size replaces it with the parameter
  // error.
  if (!LookupDc(hdc) || width < 0 || height < 0) {
    if (width < 0 || height < 0) SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = std::make_shared<Bitmap>();
  // A zero width or height gives a bitmap one pixel wide or high, as a QImage without pixels would
  // be null.
  b->image = QImage(width < 1 ? 1 : width, height < 1 ? 1 : height, QImage::Format_RGB32);
  if (b->image.isNull()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->image.fill(0);
  return static_cast<HBITMAP>(Register(b));
}

// Pixels are stored as 32-bit whatever the depth asked for. bitsPixel remembers that depth, and
// GetObjectA reports it.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width < 0 || height < 0 || planes != 1 ||
      (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = std::make_shared<Bitmap>();
  b->bitsPixel = static_cast<int>(bitsPerPixel);
  int w = width < 1 ? 1 : width, h = height < 1 ? 1 : height;
  b->image = QImage(w, h, QImage::Format_RGB32);
  if (b->image.isNull()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->image.fill(0);
  if (bits && width > 0 && height > 0) {
    const uint8_t* src = static_cast<const uint8_t*>(bits);
    // Source rows are padded to 16 bits: 3 pixels of 24 bits are 72 bits, (72 + 15) / 16 = 5
    // words, so 10 bytes.
    int stride = ((width * static_cast<int>(bitsPerPixel) + 15) / 16) * 2;
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = src + static_cast<size_t>(y) * stride;
      auto* out = reinterpret_cast<uint32_t*>(b->image.scanLine(y));
      // In one-bit rows the leftmost pixel is the highest bit, and a set bit is white. The deeper
      // formats hold blue, green, red in that order; a fourth byte is ignored and alpha set
      // opaque.
      for (int x = 0; x < width; ++x) {
        if (bitsPerPixel == 1)
          out[x] = (row[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFFFFu : 0xFF000000u;
        else if (bitsPerPixel == 24)
          out[x] = 0xFF000000u | (row[3 * x + 2] << 16) | (row[3 * x + 1] << 8) | row[3 * x];
        else
          out[x] = 0xFF000000u | (row[4 * x + 2] << 16) | (row[4 * x + 1] << 8) | row[4 * x];
      }
    }
  }
  return static_cast<HBITMAP>(Register(b));
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits,
                         HANDLE section, DWORD offset) {
  // Cleared first, so the caller sees null bits on every failure below.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  bool rgb = h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && h.biBitCount == 32);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biPlanes != 1 || (h.biBitCount != 24 && h.biBitCount != 32) || !rgb) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int64_t width = h.biWidth;
  // Widened before negating, because the lowest 32-bit height has no positive counterpart in 32
  // bits.
  int64_t height = h.biHeight > 0 ? int64_t{h.biHeight} : -int64_t{h.biHeight};
  // DIB rows are padded to 32 bits: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3, so 12
  // bytes.
  int64_t stride = ((width * h.biBitCount + 31) / 32) * 4;
  if (stride * height > (int64_t{1} << 31)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto b = std::make_shared<Bitmap>();
  b->dib = true;
  // A positive height means the rows lie bottom first. The memory is left in that order, since the
  // program writes to it directly, and the flag tells drawing to flip.
  b->bottomUp = h.biHeight > 0;
  b->bitsPixel = h.biBitCount;
  b->buffer.assign(static_cast<size_t>(stride * height), 0);
  // The image owns no pixels but looks into `buffer`, as does the pointer given to the program.
  // The buffer must therefore not be resized or replaced while the bitmap lives.
  b->image = QImage(b->buffer.data(), static_cast<int>(width), static_cast<int>(height),
                    static_cast<qsizetype>(stride),
                    h.biBitCount == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
  HBITMAP handle = static_cast<HBITMAP>(Register(b));
  if (handle && bits) *bits = b->buffer.data();
  return handle;
}

// ---- Selection and deletion ----

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  // Both lookups take and release the table lock, so they have to come before the bitmap case
  // locks it again.
  auto dc = LookupDc(hdc);
  auto o = Lookup(object);
  if (!dc || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  DcState& st = dc->st;
  void* previous = nullptr;
  switch (o->kind) {
    case Kind::Pen:
      // Read before the assignment, which may drop the last reference to the old pen if its handle
      // was already deleted. The returned handle may be stale for the same reason.
      previous = st.pen->handle;
      st.pen = std::static_pointer_cast<Pen>(o);
      return previous;
    case Kind::Brush:
      previous = st.brush->handle;
      st.brush = std::static_pointer_cast<Brush>(o);
      return previous;
    case Kind::Font:
      previous = st.font->handle;
      st.font = std::static_pointer_cast<Font>(o);
      return previous;
    case Kind::Bitmap: {
      // Only memory DCs draw into a bitmap chosen by the program; for window and screen DCs this
      // falls to the parameter error at the end.
      if (dc->type != DcType::Memory) break;
      auto bm = std::static_pointer_cast<Bitmap>(o);
      std::lock_guard lock(TableMutex());
      // A bitmap belongs to one DC at a time. Selecting it again into the same DC is allowed, and
      // the stock bitmap may be in many.
      if (bm->selectedIn && bm->selectedIn != dc.get() && !bm->stock) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      previous = dc->bitmap ? dc->bitmap->handle : nullptr;
      // The old bitmap is let go before the new one is marked, so selecting the same bitmap again
      // ends with its back pointer set.
      if (dc->bitmap && dc->bitmap->selectedIn == dc.get()) dc->bitmap->selectedIn = nullptr;
      dc->bitmap = bm;
      if (!bm->stock) bm->selectedIn = dc.get();
      return previous;
    }
    case Kind::Region:
      // As in GDI: selecting a region sets the clip to a copy of it; the result is its kind.
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(hdc, static_cast<HRGN>(object))));
    case Kind::Dc:
      break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

// DCs are refused here, as they go through DeleteDC, which also detaches their bitmap.
BOOL DeleteObject(HGDIOBJ object) {
  auto o = Lookup(object);
  if (!o || o->kind == Kind::Dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Deleting a stock object reports success but does nothing.
  if (o->stock) return TRUE;
  // Only the table's reference goes. A DC that has the object selected keeps drawing with it until
  // another takes its place.
  return Release(object) ? TRUE : FALSE;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
  auto o = Lookup(object);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Without a buffer the result is the size needed; with one that is too small, nothing is copied
  // and the result is 0.
  auto put = [&](const void* data, int n) -> int {
    if (!buffer) return n;
    if (size < n) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(buffer, data, static_cast<size_t>(n));
    return n;
  };
  switch (o->kind) {
    case Kind::Bitmap: {
      auto& b = static_cast<Bitmap&>(*o);
      BITMAP bm{};
      bm.bmWidth = b.image.width();
      bm.bmHeight = b.image.height();
      // A DIB reports its real row length. Other bitmaps report the 16-bit padded length for their
      // nominal depth, not that of the 32-bit image: 20 pixels of one bit give 35 / 16 = 2 words,
      // 4 bytes.
      bm.bmWidthBytes = b.dib ? static_cast<LONG>(b.image.bytesPerLine())
                              : ((bm.bmWidth * b.bitsPixel + 15) / 16) * 2;
      bm.bmPlanes = 1;
      bm.bmBitsPixel = static_cast<WORD>(b.bitsPixel);
      bm.bmBits = b.dib ? b.buffer.data() : nullptr;
      return put(&bm, sizeof bm);
    }
    case Kind::Font:
      return put(&static_cast<Font&>(*o).lf, sizeof(LOGFONTA));
    case Kind::Pen: {
      auto& p = static_cast<Pen&>(*o);
      LOGPEN lp{static_cast<UINT>(p.style), {p.width, 0}, p.color};
      return put(&lp, sizeof lp);
    }
    case Kind::Brush: {
      auto& b = static_cast<Brush&>(*o);
      LOGBRUSH lb{b.hollow ? static_cast<UINT>(BS_NULL) : static_cast<UINT>(BS_SOLID), b.color, 0};
      return put(&lb, sizeof lb);
    }
    case Kind::Region:
    case Kind::Dc:
      break;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

// ---- Memory DCs and saved states ----

namespace kwin::gdi {
DcState DefaultState() {
  DcState st;
  st.pen = StockPen(BLACK_PEN);
  st.brush = StockBrush(WHITE_BRUSH);
  st.font = StockFont(SYSTEM_FONT);
  return st;
}
}  // namespace kwin::gdi

HDC CreateCompatibleDC(HDC hdc) {
  // A null handle is accepted and gives the same memory DC; a non-null one is only checked.
  if (hdc && !LookupDc(hdc)) return nullptr;
  auto dc = std::make_shared<Dc>();
  dc->type = DcType::Memory;
  dc->st = DefaultState();
  dc->bitmap = DefaultBitmap();
  return static_cast<HDC>(Register(dc));
}

BOOL DeleteDC(HDC hdc) {
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  // Done explicitly because another holder may keep the DC object alive past Release. The bitmap
  // can then be selected elsewhere at once.
  DetachBitmap(*dc);
  return Release(hdc) ? TRUE : FALSE;
}

// Returns the new depth, counted from 1, which RestoreDC accepts as a level. The selected bitmap
// and the paint region are not part of DcState, so they are not saved.
int SaveDC(HDC hdc) {
  auto dc = LookupDc(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->st);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedDc) {
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  int n = static_cast<int>(dc->saved.size());
  // A negative value counts back from the newest: with 3 saved states, -1 gives 3 + 1 - 1 = level
  // 3, and -3 gives level 1.
  int level = savedDc < 0 ? n + 1 + savedDc : savedDc;
  if (savedDc == 0 || level < 1 || level > n) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  dc->st = dc->saved[static_cast<size_t>(level - 1)];
  // Drops the restored level and those above it: restoring level 2 of 3 leaves one saved state.
  dc->saved.resize(static_cast<size_t>(level - 1));
  // The program's clip came back with the state, but dc.clip is derived from it and has to be
  // computed again.
  UpdateClip(*dc);
  return TRUE;
}

// ---- Attributes ----

#define KWIN_DC_OR(fail)      \
  auto dc = LookupDc(hdc);    \
  if (!dc) return fail

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  KWIN_DC_OR(CLR_INVALID);
  COLORREF old = dc->st.textColor;
  // Dropping the top byte means a stored colour can't equal CLR_INVALID, so a returned old colour
  // is distinct from failure.
  dc->st.textColor = color & 0xFFFFFF;
  return old;
}
COLORREF GetTextColor(HDC hdc) {
  KWIN_DC_OR(CLR_INVALID);
  return dc->st.textColor;
}
COLORREF SetBkColor(HDC hdc, COLORREF color) {
  KWIN_DC_OR(CLR_INVALID);
  COLORREF old = dc->st.bkColor;
  dc->st.bkColor = color & 0xFFFFFF;
  return old;
}
COLORREF GetBkColor(HDC hdc) {
  KWIN_DC_OR(CLR_INVALID);
  return dc->st.bkColor;
}
int SetBkMode(HDC hdc, int mode) {
  KWIN_DC_OR(0);
  // Both accepted modes are nonzero, which leaves 0 free to mean failure; SetROP2 relies on the
  // same for its modes.
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int old = dc->st.bkMode;
  dc->st.bkMode = mode;
  return old;
}
int GetBkMode(HDC hdc) {
  KWIN_DC_OR(0);
  return dc->st.bkMode;
}
UINT SetTextAlign(HDC hdc, UINT align) {
  KWIN_DC_OR(GDI_ERROR);
  UINT old = dc->st.align;
  dc->st.align = align;
  return old;
}
UINT GetTextAlign(HDC hdc) {
  KWIN_DC_OR(GDI_ERROR);
  return dc->st.align;
}
int SetROP2(HDC hdc, int mode) {
  KWIN_DC_OR(0);
  if (mode < R2_BLACK || mode > R2_WHITE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int old = dc->st.rop2;
  dc->st.rop2 = mode;
  return old;
}
int GetROP2(HDC hdc) {
  KWIN_DC_OR(0);
  return dc->st.rop2;
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  KWIN_DC_OR(FALSE);
  if (old) *old = POINT{dc->st.org.x(), dc->st.org.y()};
  // The clips are kept in device coordinates, so moving the origin needs no UpdateClip.
  dc->st.org = QPoint(x, y);
  return TRUE;
}
BOOL GetViewportOrgEx(HDC hdc, LPPOINT org) {
  KWIN_DC_OR(FALSE);
  if (!org) return FALSE;
  *org = POINT{dc->st.org.x(), dc->st.org.y()};
  return TRUE;
}
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  KWIN_DC_OR(FALSE);
  if (old) *old = POINT{dc->st.pos.x(), dc->st.pos.y()};
  // Stored as given, in logical coordinates, without adding the viewport origin.
  dc->st.pos = QPoint(x, y);
  return TRUE;
}
