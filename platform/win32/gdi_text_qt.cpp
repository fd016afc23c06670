// Fonts and text: LOGFONT to QFont with GDI heights, the face-name substitution table, and the
// text calls, which take GBK, draw Unicode and measure on the font they draw with.
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QString>

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cctype>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/gdi_internal_qt.h"
#include "platform/win32/text.h"

namespace kwin {

const char* SubstituteFaceName(const char* gbkFace) {
  // Latin faces go to metric-compatible ones, so that text fits the widths the forms were laid
  // out for; the Chinese faces, and any face not listed, to the CJK font.
  static const char* const kCjk = "WenQuanYi Micro Hei";
  static const char* const kSans = "Liberation Sans";
  static const char* const kSerif = "Liberation Serif";
  static const char* const kMono = "Liberation Mono";
  struct Entry {
    const char* face;  // UTF-8
    const char* family;
  };
  static const Entry kTable[] = {
      {"宋体", kCjk},
      {"新宋体", "WenQuanYi Micro Hei Mono"},
      {"黑体", kCjk},
      {"楷体", kCjk},
      {"隶书", kCjk},
      {"Arial", kSans},
      {"Tahoma", kSans},
      {"MS Sans Serif", kSans},
      {"System", kSans},
      {"Times New Roman", kSerif},
      {"Courier New", kMono},
      {"Courier", kMono},
      {"Fixedsys", kMono},
  };
  QString face = QString::fromUtf8(GbkToUtf8(gbkFace ? gbkFace : "")).trimmed();
  for (const Entry& e : kTable)
    if (face.compare(QString::fromUtf8(e.face), Qt::CaseInsensitive) == 0) return e.family;
  return kCjk;
}

}  // namespace kwin

namespace kwin::gdi {

namespace {

QString ToQString(const char* gbk, int count) {
  if (!gbk || count <= 0) return QString();
  // GBK's single bytes below 0x80 are ASCII: most of a board's texts need no conversion.
  bool ascii = true;
  for (int i = 0; i < count && ascii; ++i) ascii = static_cast<unsigned char>(gbk[i]) < 0x80;
  if (ascii) return QString::fromLatin1(gbk, count);
  return QString::fromStdString(GbkToUtf8(std::string_view(gbk, static_cast<size_t>(count))));
}

QFont MakeQFont(const LOGFONTA& lf, int pixelSize) {
  QFont q;
  q.setFamilies({QString::fromLatin1(SubstituteFaceName(lf.lfFaceName)),
                 QStringLiteral("WenQuanYi Micro Hei")});
  q.setPixelSize(std::max(pixelSize, 1));
  int weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 100, 900);
  q.setWeight(static_cast<QFont::Weight>(weight));
  q.setItalic(lf.lfItalic != 0);
  q.setUnderline(lf.lfUnderline != 0);
  q.setStrikeOut(lf.lfStrikeOut != 0);
  q.setKerning(false);  // GDI extents add up character by character
  q.setStyleStrategy(QFont::NoAntialias);
  return q;
}

int CellHeight(const LOGFONTA& lf, int pixelSize) {
  QFontMetrics fm(MakeQFont(lf, pixelSize));
  return fm.ascent() + fm.descent();
}

constexpr int kDefaultPixelSize = 12;
// The largest height, in pixels either way, a font is made with.
constexpr int kMaxFontHeight = 4096;

}  // namespace

// Lines by text in one flat array probed from the text's hash: a lookup reads one entry, which
// holds the hash and (for the short texts of figures) the text itself, where a node table
// reads a bucket, a node and its neighbour, each a cache miss on a board that paints a row now
// and then.
class LineTable {
 public:
  struct Entry {
    size_t hash = 0;
    std::string text;
    std::shared_ptr<ShapedLine> line;  // null: a free entry
  };
  // An empty table with the room of `like`, which it fills without growing.
  static LineTable SizedLike(const LineTable& like) {
    LineTable t;
    t.entries_.resize(like.entries_.size());
    return t;
  }
  size_t size() const { return size_; }
  const std::shared_ptr<ShapedLine>* Find(std::string_view text, size_t hash) const {
    if (entries_.empty()) return nullptr;
    const size_t mask = entries_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Entry& e = entries_[i];
      if (!e.line) return nullptr;
      if (e.hash == hash && e.text == text) return &e.line;
    }
  }
  // A text not in the table.
  void Add(std::string_view text, size_t hash, std::shared_ptr<ShapedLine> line) {
    if ((size_ + 1) * 2 > entries_.size()) Grow();
    Put(Entry{hash, std::string(text), std::move(line)});
    ++size_;
  }

 private:
  void Put(Entry&& e) {
    const size_t mask = entries_.size() - 1;
    size_t i = e.hash & mask;
    while (entries_[i].line) i = (i + 1) & mask;
    entries_[i] = std::move(e);
  }
  void Grow() {
    std::vector<Entry> old = std::move(entries_);
    entries_ = std::vector<Entry>(old.empty() ? 64 : old.size() * 2);
    for (Entry& e : old)
      if (e.line) Put(std::move(e));
  }
  std::vector<Entry> entries_;  // a power of two long, at most half full
  size_t size_ = 0;
};

// Shaped lines by GBK text, in two generations: a full table becomes the older one and a new
// one starts; a line found in the older table moves back. So the texts in use stay, those not
// seen for a while go, and a board whose texts keep changing never grows.
struct TextCache {
  static constexpr size_t kMaxLines = 4096, kMaxBytes = 1024 * 1024;  // per generation
  // shape(line) fills a line not held by either table.
  template <class ShapeFn>
  std::shared_ptr<ShapedLine> Find(std::string_view text, ShapeFn&& shape) {
    // A text is measured and then drawn: the line found last answers again, as the table would
    // (only Find changes the tables, and it leaves that line in the newer one).
    if (last && text == lastText) return last;
    const size_t hash = std::hash<std::string_view>{}(text);
    if (const auto* found = lines.Find(text, hash)) return Remember(text, *found);
    std::shared_ptr<ShapedLine> line;
    if (const auto* old = older.Find(text, hash)) {
      line = *old;
    } else {
      line = std::make_shared<ShapedLine>();
      shape(*line);
    }
    if (lines.size() >= kMaxLines || bytes >= kMaxBytes) {
      // The new generation fills as the old one did: made as large at once.
      LineTable next = LineTable::SizedLike(lines);
      older = std::move(lines);
      lines = std::move(next);
      bytes = 0;
    }
    lines.Add(text, hash, line);
    Count(*line);
    return Remember(text, line);
  }
  const std::shared_ptr<ShapedLine>& Remember(std::string_view text, const std::shared_ptr<ShapedLine>& line) {
    lastText.assign(text);
    last = line;
    return last;
  }
  // What a line adds to the current generation: its runs and, near enough, its table entry.
  void Count(const ShapedLine& line) { bytes += line.runs.size() * sizeof(GlyphRun) + 64; }
  explicit TextCache(const QFont& font) : metrics(font) {}
  // The glyphs of single characters that lines are put together from, made once per font and
  // only when put-together lines prove to be what Qt draws (see CharsUsable): by byte for the
  // single-byte characters, then the double-byte ones of kWide.
  enum class Chars : uint8_t { kUntried, kUsable, kUnusable };
  static constexpr size_t kSlots = 130;
  // Set under the lock once the glyphs are made, read without it by lines laid out whole.
  std::atomic<Chars> chars{Chars::kUntried};
  std::atomic<Chars> wide{Chars::kUntried};  // the double-byte ones, proved apart
  std::array<ShapedLine, kSlots> glyphs;
  std::array<int, kSlots> advance64{};  // the glyphs' exact advances, in 64ths of a pixel
  // The glyphs of any other character, prepared when a text first holds it (AnyGlyphFor), and
  // what is proven of putting them side by side: a pair of glyphs of one face that a font's
  // shaping rules may join or move is put together only once a line holding it came out as Qt
  // draws it (provenPairs), never after one did not (refusedPairs).
  struct AnyGlyph {
    ShapedLine line;
    int advance64 = 0;
    uint16_t face = 0;
  };
  static constexpr uint16_t kNoGlyph = 0, kUnusableGlyph = 0xFFFF;
  static constexpr size_t kMaxAnyGlyphs = 4096;
  // By GBK code, lead byte (0 for single bytes) then the other: the glyph's index + 1.
  std::array<std::unique_ptr<std::array<uint16_t, 256>>, 256> anyIndex;
  std::vector<std::unique_ptr<AnyGlyph>> any;
  std::vector<bool> faceFree;  // by face: no shaping rule of its font acts across glyphs
  std::vector<std::pair<QString, QString>> faces;  // family and style
  std::unordered_set<uint32_t> provenPairs, refusedPairs;  // first glyph's index << 16 | second's
  std::mutex mutex;
  LineTable lines, older;
  std::string lastText;  // the text Find answered last, with its line
  std::shared_ptr<ShapedLine> last;
  size_t bytes = 0;  // of the current generation
  const QFontMetrics metrics;  // made once: a QFontMetrics per measure costs a shaping's worth
};

namespace {

// The caches of the fonts seen, by what decides the glyphs: fonts created and deleted again
// with the same face and size find their lines still there. Bounded like the lines.
std::shared_ptr<TextCache> CacheFor(const LOGFONTA& lf, int pixelSize, const QFont& font) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<TextCache>> caches;
  constexpr size_t kMaxFonts = 32;
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
  std::string key = std::to_string(pixelSize) + ',' + std::to_string(lf.lfWeight) + ',' +
                    std::to_string(lf.lfItalic != 0) + std::to_string(lf.lfUnderline != 0) +
                    std::to_string(lf.lfStrikeOut != 0) + ',' + face;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = caches.find(key);
  if (it != caches.end()) return it->second;
  if (caches.size() >= kMaxFonts) {
    // Fonts still alive keep their caches through their own reference.
    for (auto i = caches.begin(); i != caches.end();)
      i = i->second.use_count() == 1 ? caches.erase(i) : std::next(i);
    if (caches.size() >= kMaxFonts) caches.clear();
  }
  auto cache = std::make_shared<TextCache>(font);
  caches.emplace(std::move(key), cache);
  return cache;
}

// Whether two descriptions make the same font: every field, the face up to its end.
bool SameDescription(const LOGFONTA& a, const LOGFONTA& b) {
  return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
         a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
         a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
         a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
         a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
         std::strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

// What a description resolved to. Panels that create and free their fonts in every paint would
// otherwise build a QFont and its metrics (and search the size of a cell height) each time; a
// font found here takes copies, so it stays its own object and deleting it spoils no other.
struct Resolved {
  LOGFONTA lf;
  QFont qfont;
  int ascent, descent, leading, pixelSize, aveWidth, maxWidth;
  std::shared_ptr<TextCache> texts;
};

// The descriptions resolved last on this thread, the latest first; the oldest goes when full.
class ResolvedFonts {
 public:
  static constexpr size_t kMax = 16;
  const Resolved* Find(const LOGFONTA& lf) {
    for (size_t i = 0; i < fonts_.size(); ++i) {
      if (!SameDescription(fonts_[i].lf, lf)) continue;
      if (i > 0) std::rotate(fonts_.begin(), fonts_.begin() + static_cast<std::ptrdiff_t>(i),
                             fonts_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return &fonts_.front();
    }
    return nullptr;
  }
  void Add(Resolved r) {
    if (fonts_.size() == kMax) fonts_.pop_back();
    fonts_.insert(fonts_.begin(), std::move(r));
  }

 private:
  std::vector<Resolved> fonts_;
};

thread_local ResolvedFonts t_resolved;

void TakeResolved(Font& f, const Resolved& r) {
  f.pixelSize = r.pixelSize;
  f.ascent = r.ascent;
  f.descent = r.descent;
  f.leading = r.leading;
  f.aveWidth = r.aveWidth;
  f.maxWidth = r.maxWidth;
  f.qfont = r.qfont;
  f.texts = r.texts;
}

}  // namespace

bool ResolveFont(Font& f) {
  if (f.qfont) return true;
  if (!qGuiApp) return false;
  if (const Resolved* r = t_resolved.Find(f.lf)) {
    TakeResolved(f, *r);
    return true;
  }
  int px;
  // Heights come from callers' files too: beyond kMaxFontHeight they are cut to it, so neither
  // the negation nor the square below overflows.
  const int height = std::clamp<LONG>(f.lf.lfHeight, -kMaxFontHeight, kMaxFontHeight);
  if (height < 0) {
    px = -height;
  } else if (height == 0) {
    px = kDefaultPixelSize;
  } else {
    // A cell height: the largest character size whose cell fits, nearest first.
    int h = height;
    int guess = std::max(1, h * h / std::max(1, CellHeight(f.lf, h)));
    px = 1;
    for (int c = std::max(1, guess - 3); c <= guess + 3; ++c)
      if (CellHeight(f.lf, c) <= h) px = c;
  }
  QFont q = MakeQFont(f.lf, px);
  QFontMetrics fm(q);
  Resolved r{f.lf, q, fm.ascent(), fm.descent(), std::max(0, fm.leading()), px,
             fm.averageCharWidth(), fm.maxWidth(), CacheFor(f.lf, px, q)};
  TakeResolved(f, r);
  t_resolved.Add(std::move(r));
  return true;
}

namespace {

struct TextContext {
  std::shared_ptr<Dc> dc;
  Font* font = nullptr;
};

// The DC and its resolved font; false (error set) for a bad DC or without a GUI application.
bool Prepare(HDC hdc, TextContext& t) {
  t.dc = LookupDc(hdc);
  if (!t.dc) return false;
  t.font = t.dc->st.font.get();
  if (!ResolveFont(*t.font)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  return true;
}

int Advance(const Font& f, const QString& s) {
  return s.isEmpty() ? 0 : f.texts->metrics.horizontalAdvance(s);
}

// The glyph pixels of a line turned by an escapement (tenths of a degree, counter-clockwise)
// about its cell's top-left, relative to that point. Not cached: turned text is rare.
void RasterizeTurned(const Font& f, const QString& s, int escapement, ShapedLine& line) {
  line.rasterized = true;
  if (s.isEmpty()) return;
  const int height = f.ascent + f.descent;
  const int reach = line.advance + height + 2;  // the cell's diagonal bounds every turn
  const int side = 2 * reach;
  QImage scratch(side, side, QImage::Format_ARGB32_Premultiplied);
  scratch.fill(0);
  {
    QPainter p(&scratch);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.translate(reach, reach);
    p.rotate(-escapement / 10.0);
    p.setFont(*f.qfont);
    p.setPen(Qt::white);
    p.drawText(QPoint(0, f.ascent), s);
  }
  int left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
  for (int y = 0; y < side; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(scratch.constScanLine(y));
    for (int x = 0; x < side;) {
      if (qAlpha(row[x]) < 128) {
        ++x;
        continue;
      }
      int end = x + 1;
      while (end < side && qAlpha(row[end]) >= 128) ++end;
      line.runs.push_back({y - reach, x - reach, end - reach});
      left = std::min(left, x - reach);
      right = std::max(right, end - 1 - reach);
      top = std::min(top, y - reach);
      bottom = y - reach;
      x = end;
    }
  }
  if (!line.runs.empty()) line.ink = QRect(QPoint(left, top), QPoint(right, bottom));
}

// Set while a post routine of the running application is to end the GUI thread's painter.
std::atomic<bool> g_endRegistered{false};
void EndScratchPainter();

// The image lines are drawn into and its painter, kept from line to line: beginning a painter
// costs as much as drawing a short line. Only the cell of the line at hand is cleared and read,
// so what earlier lines left outside it does not matter and no clip is needed. The GUI thread's
// painter ends before the application goes.
struct Scratch {
  QImage image;
  QPainter painter;
  ~Scratch() { End(); }
  void End() {
    if (painter.isActive()) painter.end();
  }
  // An image of at least width x height with the painter begun on it.
  void Fit(int width, int height) {
    if (image.width() < width || image.height() < height) {
      End();
      image = QImage(std::max(width, image.width()), std::max(height, image.height()),
                     QImage::Format_ARGB32_Premultiplied);
    }
    if (!painter.isActive()) {
      if (!g_endRegistered.exchange(true)) qAddPostRoutine(EndScratchPainter);
      painter.begin(&image);
      painter.setRenderHint(QPainter::Antialiasing, false);
      painter.setRenderHint(QPainter::TextAntialiasing, false);
      painter.setPen(Qt::white);
    }
  }
};
thread_local Scratch t_scratch;

void EndScratchPainter() {
  t_scratch.End();
  g_endRegistered = false;
}

// The glyph pixels of a line with its cell's top-left at (0, 0): what Qt paints (alpha >= 128,
// anti-aliasing off) in the cell widened on both sides for overhangs of italics and wide
// glyphs. Only translated, so the pixels are those of the line drawn at any other cell.
void Rasterize(const Font& f, const QString& s, ShapedLine& line) {
  line.rasterized = true;
  if (s.isEmpty()) return;
  const int height = f.ascent + f.descent, pad = height, width = line.advance + 2 * pad;
  if (width <= 0 || height <= 0) return;
  Scratch& scratch = t_scratch;
  scratch.Fit(width, height);
  QImage& image = scratch.image;
  for (int y = 0; y < height; ++y)
    std::memset(image.scanLine(y), 0, static_cast<size_t>(width) * 4);
  scratch.painter.setFont(*f.qfont);
  scratch.painter.drawText(QPoint(pad, f.ascent), s);
  const QImage& scratchImage = image;
  int left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(scratchImage.constScanLine(y));
    for (int x = 0; x < width;) {
      // Most of the cell is left as cleared, all zero: skip it four pixels a step.
      if (x + 4 <= width) {
        uint64_t quad[2];
        std::memcpy(quad, row + x, sizeof quad);
        if ((quad[0] | quad[1]) == 0) {
          x += 4;
          continue;
        }
      }
      if (qAlpha(row[x]) < 128) {
        ++x;
        continue;
      }
      int end = x + 1;
      while (end < width && qAlpha(row[end]) >= 128) ++end;
      line.runs.push_back({y, x - pad, end - pad});
      left = std::min(left, x - pad);
      right = std::max(right, end - 1 - pad);
      top = std::min(top, y);
      bottom = y;
      x = end;
    }
  }
  if (!line.runs.empty()) line.ink = QRect(QPoint(left, top), QPoint(right, bottom));
  line.runs.shrink_to_fit();
}

// Characters of prices, times and figures whose lines are put together from single glyphs:
// no letters, whose pairs a font may join into one glyph, and few enough that proving them
// costs a font a few milliseconds once; besides them the units of amounts, 万 and 亿 (GBK),
// proved on their own so that a font without them still puts figures together.
constexpr std::string_view kComposable = " %()+,-./0123456789:";
constexpr std::array<bool, 128> kIsComposable = [] {
  std::array<bool, 128> is{};
  for (char c : kComposable) is[static_cast<unsigned char>(c)] = true;
  return is;
}();
struct WideChar {
  unsigned char lead, trail;
  char16_t unicode;
};
constexpr WideChar kWide[] = {{0xCD, 0xF2, u'\u4E07'}, {0xD2, 0xDA, u'\u4EBF'}};
constexpr size_t kFirstWide = 128;  // the slot of kWide[0]
constexpr size_t kMaxComposed = 64;  // characters; longer lines are shaped whole

// A line's characters as glyph slots: 0 when they are all single-byte, 1 with a double-byte
// one among them, -1 when the line is shaped whole.
struct Slots {
  std::array<uint8_t, kMaxComposed> slot;
  size_t count = 0;
};
int ToSlots(std::string_view text, Slots& out) {
  if (text.empty()) return -1;
  int wide = 0;
  out.count = 0;
  for (size_t i = 0; i < text.size();) {
    if (out.count == kMaxComposed) return -1;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (!kIsComposable[c]) return -1;
      out.slot[out.count++] = c;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return -1;
    const unsigned char t = static_cast<unsigned char>(text[i + 1]);
    size_t k = 0;
    while (k < std::size(kWide) && (kWide[k].lead != c || kWide[k].trail != t)) ++k;
    if (k == std::size(kWide)) return -1;
    out.slot[out.count++] = static_cast<uint8_t>(kFirstWide + k);
    wide = 1;
    i += 2;
  }
  return wide;
}

QChar SlotChar(size_t slot) {
  return slot < kFirstWide ? QChar::fromLatin1(static_cast<char>(slot)) : QChar(kWide[slot - kFirstWide].unicode);
}

QString SlotText(const Slots& s) {
  QString text;
  text.reserve(static_cast<qsizetype>(s.count));
  for (size_t i = 0; i < s.count; ++i) text += SlotChar(s.slot[i]);
  return text;
}

// The line as the characters' glyphs side by side, as Qt lays them out: each at the sum of the
// exact advances before it, cut down to a whole pixel, the line's advance that sum rounded;
// runs in rows top to bottom, as Rasterize gives them.
void Compose(const TextCache& cache, const Slots& text, ShapedLine& line) {
  line.rasterized = true;
  std::array<int, kMaxComposed> at;
  std::array<size_t, kMaxComposed> next{};
  int x64 = 0, top = INT32_MAX, bottom = INT32_MIN;
  size_t runs = 0;
  QRect ink;
  for (size_t i = 0; i < text.count; ++i) {
    const size_t c = text.slot[i];
    const ShapedLine& g = cache.glyphs[c];
    at[i] = x64 >> 6;
    x64 += cache.advance64[c];
    runs += g.runs.size();
    if (g.runs.empty()) continue;
    top = std::min(top, g.ink.top());
    bottom = std::max(bottom, g.ink.bottom());
    ink |= g.ink.translated(at[i], 0);
  }
  line.advance = (x64 + 32) >> 6;
  line.ink = ink;
  line.runs.reserve(runs);
  for (int y = top; y <= bottom; ++y) {
    for (size_t i = 0; i < text.count; ++i) {
      const std::vector<GlyphRun>& g = cache.glyphs[text.slot[i]].runs;
      for (size_t& k = next[i]; k < g.size() && g[k].y == y; ++k) {
        const GlyphRun r{y, at[i] + g[k].x0, at[i] + g[k].x1};
        GlyphRun* last = line.runs.empty() ? nullptr : &line.runs.back();
        if (last && last->y == y && r.x0 >= last->x0 && r.x0 <= last->x1)
          last->x1 = std::max(last->x1, r.x1);
        else
          line.runs.push_back(r);
      }
    }
  }
}

// A glyph of one slot, with its exact advance; false when the advance is no whole 64th.
bool PrepareGlyph(const Font& f, TextCache& cache, size_t slot) {
  const QFontMetricsF exact(*f.qfont);
  const QString s(SlotChar(slot));
  const double advance64 = exact.horizontalAdvance(s) * 64;
  cache.advance64[slot] = static_cast<int>(std::lround(advance64));
  if (cache.advance64[slot] != advance64 || cache.advance64[slot] < 0) return false;
  ShapedLine& g = cache.glyphs[slot];
  g.advance = Advance(f, s);
  Rasterize(f, s, g);
  return true;
}

// Whether the probe put together from its glyphs is what Qt draws of it.
bool ComposesAsDrawn(const Font& f, const TextCache& cache, const Slots& probe) {
  const auto pixels = [](const ShapedLine& l) {
    std::vector<std::pair<int, int>> out;
    for (const GlyphRun& r : l.runs)
      for (int x = r.x0; x < r.x1; ++x) out.emplace_back(r.y, x);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  const QString text = SlotText(probe);
  ShapedLine drawn, put;
  drawn.advance = Advance(f, text);
  Rasterize(f, text, drawn);
  Compose(cache, probe, put);
  return put.advance == drawn.advance && pixels(put) == pixels(drawn);
}

// Whether the font's lines of composable characters may be put together: advances in 64ths of
// a pixel, no decoration drawn across the line, and lines that meet every ordered pair of the
// characters put together exactly as Qt draws them. Decided once per font, under its lock.
bool CharsUsable(const Font& f, TextCache& cache) {
  if (cache.chars != TextCache::Chars::kUntried) return cache.chars == TextCache::Chars::kUsable;
  cache.chars = TextCache::Chars::kUnusable;
  if (f.lf.lfUnderline || f.lf.lfStrikeOut || f.lf.lfEscapement % 3600 != 0) return false;
  for (char c : kComposable)
    if (!PrepareGlyph(f, cache, static_cast<unsigned char>(c))) return false;
  // Every ordered pair once (a de Bruijn sequence of order 2), cut into probes that overlap by a
  // character so that no pair is lost at a cut.
  std::string pairs;
  const size_t k = kComposable.size();
  std::vector<size_t> a(3, 0);
  std::function<void(size_t, size_t)> walk = [&](size_t t, size_t p) {
    if (t > 2) {
      if (2 % p == 0)
        for (size_t j = 1; j <= p; ++j) pairs += kComposable[a[j]];
      return;
    }
    a[t] = a[t - p];
    walk(t + 1, p);
    for (size_t j = a[t - p] + 1; j < k; ++j) {
      a[t] = j;
      walk(t + 1, t);
    }
  };
  walk(1, 1);
  pairs += pairs[0];  // the sequence is cyclic
  for (size_t from = 0; from + 1 < pairs.size(); from += kMaxComposed - 1) {
    Slots probe;
    if (ToSlots(std::string_view(pairs).substr(from, kMaxComposed), probe) != 0) return false;
    if (!ComposesAsDrawn(f, cache, probe)) return false;
  }
  cache.chars = TextCache::Chars::kUsable;
  return true;
}

// The same for the double-byte characters, once the single-byte ones are usable: each of them
// between every composable character and itself, so that every ordered pair with it is met.
bool WideUsable(const Font& f, TextCache& cache) {
  if (cache.wide != TextCache::Chars::kUntried) return cache.wide == TextCache::Chars::kUsable;
  cache.wide = TextCache::Chars::kUnusable;
  for (size_t w = 0; w < std::size(kWide); ++w)
    if (!PrepareGlyph(f, cache, kFirstWide + w)) return false;
  std::vector<uint8_t> others;
  for (char c : kComposable) others.push_back(static_cast<uint8_t>(c));
  for (size_t w = 0; w < std::size(kWide); ++w) others.push_back(static_cast<uint8_t>(kFirstWide + w));
  for (size_t w = 0; w < std::size(kWide); ++w) {
    const auto wide = static_cast<uint8_t>(kFirstWide + w);
    Slots probe;
    probe.slot[probe.count++] = wide;
    for (uint8_t o : others) {
      if (probe.count + 2 > kMaxComposed) {
        if (!ComposesAsDrawn(f, cache, probe)) return false;
        probe.count = 0;
        probe.slot[probe.count++] = wide;
      }
      probe.slot[probe.count++] = o;
      probe.slot[probe.count++] = wide;
    }
    if (!ComposesAsDrawn(f, cache, probe)) return false;
  }
  cache.wide = TextCache::Chars::kUsable;
  return true;
}

// A line of composable characters as the font's glyphs placed side by side, as Compose places
// them. Measuring and drawing one costs less than finding it by its text in the cache, so the
// figures a board keeps changing make no lines there.
struct Layout {
  std::array<PlacedGlyph, kMaxComposed> glyphs;  // those with pixels
  size_t count = 0;
  int advance = 0;
  QRect ink;  // relative to the cell's top-left
};

// The layout of a GBK text in an upright font whose put-together lines are proven; false for
// any other text or font. Without `glyphs` only the advance is found.
bool LayOut(const Font& f, std::string_view gbk, bool glyphs, Layout& out) {
  if (f.lf.lfEscapement % 3600 != 0) return false;  // the cache is shared with upright fonts
  Slots chars;
  const int kind = ToSlots(gbk, chars);
  if (kind < 0) return false;
  TextCache& cache = *f.texts;
  constexpr auto kUsable = TextCache::Chars::kUsable;
  if (cache.chars.load(std::memory_order_acquire) != kUsable ||
      (kind > 0 && cache.wide.load(std::memory_order_acquire) != kUsable)) {
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (!CharsUsable(f, cache) || (kind > 0 && !WideUsable(f, cache))) return false;
  }
  // Once proven, the glyphs and advances are no longer written.
  int x64 = 0;
  if (!glyphs) {
    for (size_t i = 0; i < chars.count; ++i) x64 += cache.advance64[chars.slot[i]];
    out.advance = (x64 + 32) >> 6;
    return true;
  }
  int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  out.count = 0;
  for (size_t i = 0; i < chars.count; ++i) {
    const size_t c = chars.slot[i];
    const ShapedLine& g = cache.glyphs[c];
    const int at = x64 >> 6;
    x64 += cache.advance64[c];
    if (g.runs.empty()) continue;
    out.glyphs[out.count++] = PlacedGlyph{&g, at};
    left = std::min(left, at + g.ink.left());
    right = std::max(right, at + g.ink.right());
    top = std::min(top, g.ink.top());
    bottom = std::max(bottom, g.ink.bottom());
  }
  out.advance = (x64 + 32) >> 6;
  out.ink = out.count ? QRect(QPoint(left, top), QPoint(right, bottom)) : QRect();
  return true;
}

// ---- Lines of any characters from their glyphs ----

// Whether the rules of a face's GSUB or GPOS table are all of those that the shaping of a line
// applies only when asked for by name, or kerning, which the layer's fonts turn off: a face
// with no other draws any line as its glyphs side by side. The table's feature list is read.
bool OnlyOptionalRules(const QByteArray& table) {
  if (table.isEmpty()) return true;
  const auto u16 = [&](qsizetype at) {
    return at >= 0 && at + 2 <= table.size()
               ? static_cast<int>(static_cast<uint8_t>(table[at]) << 8 | static_cast<uint8_t>(table[at + 1]))
               : -1;
  };
  const int list = u16(6), count = u16(list);
  if (list < 0 || count < 0 || list + 2 + 6 * qsizetype{count} > table.size()) return false;
  static const std::unordered_set<std::string> kOptional = {
      "kern", "vert", "vrt2", "vkrn", "vpal", "valt", "vhal", "dlig", "hlig", "salt", "swsh", "cswh",
      "smcp", "c2sc", "pcap", "c2pc", "unic", "titl", "case", "cpsp", "onum", "lnum", "pnum", "tnum",
      "zero", "frac", "afrc", "numr", "dnom", "sinf", "subs", "sups", "ordn", "ornm", "aalt", "hist",
      "nalt", "palt", "halt", "fwid", "hwid", "pwid", "twid", "qwid", "jp78", "jp83", "jp90", "jp04",
      "nlck", "trad", "smpl", "expt", "hojo", "ruby", "ital", "lfbd", "opbd", "rtbd", "size", "mgrk",
      "ssty"};
  for (int i = 0; i < count; ++i) {
    const std::string tag(table.constData() + list + 2 + 6 * i, 4);
    const bool numbered = (tag.compare(0, 2, "ss") == 0 || tag.compare(0, 2, "cv") == 0) &&
                          std::isdigit(static_cast<unsigned char>(tag[2])) &&
                          std::isdigit(static_cast<unsigned char>(tag[3]));
    if (!numbered && !kOptional.count(tag)) return false;
  }
  return true;
}

// The face that draws a character alone in the font, as an index of the cache's faces; false
// when the character does not come out as one glyph.
bool FaceOf(const Font& f, TextCache& cache, const QString& s, uint16_t& face) {
  QTextLayout layout(s, *f.qfont);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.size() != 1 || runs[0].glyphIndexes().size() != 1) return false;
  const QRawFont raw = runs[0].rawFont();
  const std::pair<QString, QString> key{raw.familyName(), raw.styleName()};
  for (size_t i = 0; i < cache.faces.size(); ++i)
    if (cache.faces[i] == key) {
      face = static_cast<uint16_t>(i);
      return true;
    }
  cache.faces.push_back(key);
  cache.faceFree.push_back(OnlyOptionalRules(raw.fontTable("GSUB")) && OnlyOptionalRules(raw.fontTable("GPOS")) &&
                           raw.fontTable("morx").isEmpty() && raw.fontTable("mort").isEmpty() &&
                           raw.fontTable("kerx").isEmpty());
  face = static_cast<uint16_t>(cache.faces.size() - 1);
  return true;
}

// The prepared glyph of a character (lead byte 0 for a single byte), made at its first use;
// null for one that is not put together (its advance no whole 64th, more than one glyph, not
// GBK), and once the font holds kMaxAnyGlyphs. Under the cache's lock.
const TextCache::AnyGlyph* AnyGlyphFor(const Font& f, TextCache& cache, unsigned lead, unsigned byte,
                                       uint16_t& index) {
  std::unique_ptr<std::array<uint16_t, 256>>& page = cache.anyIndex[lead];
  if (!page) {
    page = std::make_unique<std::array<uint16_t, 256>>();
    page->fill(TextCache::kNoGlyph);
  }
  uint16_t& slot = (*page)[byte];
  if (slot == TextCache::kUnusableGlyph) return nullptr;
  if (slot != TextCache::kNoGlyph) {
    index = slot;
    return cache.any[slot - 1].get();
  }
  if (cache.any.size() >= TextCache::kMaxAnyGlyphs) return nullptr;
  slot = TextCache::kUnusableGlyph;
  QString s;
  if (lead == 0) {
    s = QChar::fromLatin1(static_cast<char>(byte));
  } else {
    const char two[2] = {static_cast<char>(lead), static_cast<char>(byte)};
    std::string utf8;
    if (!GbkToUtf8Strict(std::string_view(two, 2), utf8)) return nullptr;
    s = QString::fromStdString(utf8);
    if (s.size() != 1) return nullptr;
  }
  auto g = std::make_unique<TextCache::AnyGlyph>();
  const double exact = QFontMetricsF(*f.qfont).horizontalAdvance(s) * 64;
  g->advance64 = static_cast<int>(std::lround(exact));
  if (g->advance64 != exact || g->advance64 < 0) return nullptr;
  // A glyph after one of an advance in part of a pixel lies at the sum cut down, which the
  // font's proven figures show is where Qt draws it.
  if (g->advance64 % 64 != 0 && !CharsUsable(f, cache)) return nullptr;
  g->line.advance = Advance(f, s);
  if (!FaceOf(f, cache, s, g->face)) return nullptr;
  Rasterize(f, s, g->line);
  cache.any.push_back(std::move(g));
  slot = static_cast<uint16_t>(cache.any.size());
  index = slot;
  return cache.any.back().get();
}

// The pixels a laid-out or shaped line covers, relative to its cell, in order.
std::vector<std::pair<int, int>> PixelsOf(const GlyphRun* runs, size_t count, int at,
                                          std::vector<std::pair<int, int>>& out) {
  for (size_t i = 0; i < count; ++i)
    for (int x = runs[i].x0; x < runs[i].x1; ++x) out.emplace_back(runs[i].y, at + x);
  return out;
}
bool SamePixels(const Layout& laid, const ShapedLine& drawn) {
  std::vector<std::pair<int, int>> put, qt;
  for (size_t i = 0; i < laid.count; ++i)
    PixelsOf(laid.glyphs[i].glyph->runs.data(), laid.glyphs[i].glyph->runs.size(), laid.glyphs[i].x, put);
  PixelsOf(drawn.runs.data(), drawn.runs.size(), 0, qt);
  for (auto* v : {&put, &qt}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  return put == qt;
}

// A line of any characters put together from their glyphs, as LayOut puts figures together,
// where every two neighbours are of different faces, of a face whose rules never act across
// glyphs, or a pair proven before. With `learn`, a line with pairs not yet proven is drawn once
// through Qt and compared, which proves or refuses them. False: the line is shaped whole. Under
// the cache's lock.
bool LayOutAnyLocked(const Font& f, TextCache& cache, std::string_view gbk, bool learn, Layout& out) {
  if (f.lf.lfUnderline || f.lf.lfStrikeOut || f.lf.lfEscapement % 3600 != 0 || gbk.empty()) return false;
  std::array<const TextCache::AnyGlyph*, kMaxComposed> g;
  std::array<uint16_t, kMaxComposed> index;
  size_t n = 0;
  for (size_t i = 0; i < gbk.size(); ++n) {
    if (n == kMaxComposed) return false;
    const unsigned char c = static_cast<unsigned char>(gbk[i]);
    unsigned lead = 0, byte = c;
    if (c >= 0x80) {
      if (!IsGbkLeadByte(c) || i + 1 >= gbk.size()) return false;
      lead = c;
      byte = static_cast<unsigned char>(gbk[i + 1]);
      i += 2;
    } else {
      if (c < 0x20 || c == 0x7F) return false;
      ++i;
    }
    g[n] = AnyGlyphFor(f, cache, lead, byte, index[n]);
    if (!g[n]) return false;
  }
  std::array<uint32_t, kMaxComposed> unproven;
  size_t unprovenCount = 0;
  for (size_t i = 1; i < n; ++i) {
    if (g[i - 1]->face != g[i]->face || cache.faceFree[g[i]->face]) continue;
    const uint32_t pair = static_cast<uint32_t>(index[i - 1]) << 16 | index[i];
    if (cache.provenPairs.count(pair)) continue;
    if (!learn || cache.refusedPairs.count(pair)) return false;
    unproven[unprovenCount++] = pair;
  }
  int x64 = 0, left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  out.count = 0;
  for (size_t i = 0; i < n; ++i) {
    const ShapedLine& line = g[i]->line;
    const int at = x64 >> 6;
    x64 += g[i]->advance64;
    if (line.runs.empty()) continue;
    out.glyphs[out.count++] = PlacedGlyph{&line, at};
    left = std::min(left, at + line.ink.left());
    right = std::max(right, at + line.ink.right());
    top = std::min(top, line.ink.top());
    bottom = std::max(bottom, line.ink.bottom());
  }
  out.advance = (x64 + 32) >> 6;
  out.ink = out.count ? QRect(QPoint(left, top), QPoint(right, bottom)) : QRect();
  if (unprovenCount == 0) return true;
  const QString text = ToQString(gbk.data(), static_cast<int>(gbk.size()));
  ShapedLine drawn;
  drawn.advance = Advance(f, text);
  Rasterize(f, text, drawn);
  const bool same = drawn.advance == out.advance && SamePixels(out, drawn);
  for (size_t k = 0; k < unprovenCount; ++k) (same ? cache.provenPairs : cache.refusedPairs).insert(unproven[k]);
  return same;
}

bool LayOutAny(const Font& f, std::string_view gbk, bool glyphs, Layout& out) {
  TextCache& cache = *f.texts;
  std::lock_guard<std::mutex> lock(cache.mutex);
  return LayOutAnyLocked(f, cache, gbk, glyphs, out);
}

// A laid-out line as a shaped one: its glyphs' runs row by row, as Compose gives them.
void LineFromLayout(const Layout& laid, ShapedLine& line) {
  line.rasterized = true;
  line.advance = laid.advance;
  line.ink = laid.ink;
  size_t runs = 0;
  for (size_t i = 0; i < laid.count; ++i) runs += laid.glyphs[i].glyph->runs.size();
  line.runs.reserve(runs);
  std::array<size_t, kMaxComposed> next{};
  if (laid.count == 0) return;
  for (int y = laid.ink.top(); y <= laid.ink.bottom(); ++y) {
    for (size_t i = 0; i < laid.count; ++i) {
      const std::vector<GlyphRun>& g = laid.glyphs[i].glyph->runs;
      for (size_t& k = next[i]; k < g.size() && g[k].y == y; ++k) {
        const GlyphRun r{y, laid.glyphs[i].x + g[k].x0, laid.glyphs[i].x + g[k].x1};
        GlyphRun* last = line.runs.empty() ? nullptr : &line.runs.back();
        if (last && last->y == y && r.x0 >= last->x0 && r.x0 <= last->x1)
          last->x1 = std::max(last->x1, r.x1);
        else
          line.runs.push_back(r);
      }
    }
  }
}

// The line of GBK text shaped for the font, from the font's cache; its glyphs too when asked.
// A new line of composable characters is put together from their glyphs, which costs far less
// than Qt's shaping and drawing of it.
std::shared_ptr<const ShapedLine> Shape(const Font& f, std::string_view gbk, bool glyphs) {
  TextCache& cache = *f.texts;
  std::lock_guard<std::mutex> lock(cache.mutex);
  QString text;  // converted once, only for a text not yet shaped or drawn
  auto unicode = [&]() -> const QString& {
    if (text.isNull()) text = ToQString(gbk.data(), static_cast<int>(gbk.size()));
    return text;
  };
  std::shared_ptr<ShapedLine> line = cache.Find(gbk, [&](ShapedLine& l) {
    Slots chars;
    const int kind = ToSlots(gbk, chars);
    Layout laid;
    if (kind >= 0 && CharsUsable(f, cache) && (kind == 0 || WideUsable(f, cache)))
      Compose(cache, chars, l);
    else if (kind < 0 && LayOutAnyLocked(f, cache, gbk, false, laid))
      LineFromLayout(laid, l);
    else
      l.advance = Advance(f, unicode());
  });
  if (glyphs && !line->rasterized) {
    Rasterize(f, unicode(), *line);
    cache.Count(*line);
  }
  return line;
}

// A line shaped on its own, for texts made in Unicode (an elided line).
std::shared_ptr<const ShapedLine> ShapeUnicode(const Font& f, const QString& s, bool glyphs) {
  auto line = std::make_shared<ShapedLine>();
  line->advance = Advance(f, s);
  if (glyphs) Rasterize(f, s, *line);
  return line;
}

// A line's cell, its top-left at (left, top), filled in OPAQUE mode.
void FillCell(Canvas& c, const Dc& dc, const Font& f, int advance, int left, int top) {
  if (dc.st.bkMode == OPAQUE && advance > 0)
    c.FillRect(QRect(left, top, advance, f.ascent + f.descent), ToRgb(dc.st.bkColor), R2_COPYPEN);
}
// Draws one shaped or laid-out line with its cell's top-left at (left, top): the cell filled
// in OPAQUE mode, then the glyphs in the text colour.
void DrawLine(Canvas& c, const Dc& dc, const Font& f, const ShapedLine& line, int left, int top) {
  FillCell(c, dc, f, line.advance, left, top);
  c.Glyphs(line, left, top, ToRgb(dc.st.textColor));
}
void DrawLine(Canvas& c, const Dc& dc, const Font& f, const Layout& line, int left, int top) {
  FillCell(c, dc, f, line.advance, left, top);
  c.Glyphs(line.glyphs.data(), line.count, line.ink, left, top, ToRgb(dc.st.textColor));
}

// One character of GBK text: a lead byte with its trail byte, or a single byte.
int GbkCharLength(const std::string& s, size_t i) {
  return IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// "&x" becomes x and "&&" one '&'; a trail byte is never taken for a '&'.
std::string StripPrefixes(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    int n = GbkCharLength(s, i);
    if (n == 1 && s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') out += '&';
      i += (i + 1 < s.size() && s[i + 1] == '&') ? 2 : 1;
      continue;
    }
    out.append(s, i, static_cast<size_t>(n));
    i += static_cast<size_t>(n);
  }
  return out;
}

// Lines end at CR LF, a lone CR or a lone LF; a break at the very end adds no empty line.
std::vector<std::string> SplitParagraphs(const std::string& s) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += s[i];
    }
  }
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

// Wraps one paragraph into lines no wider than `width`, as GDI does: breaks go at runs of
// blanks (which vanish at the break) and before or after a double-byte character; a word that
// alone is too wide breaks after the last character that fits, at least one per line.
void WrapParagraph(const Font& f, const std::string& text, int width,
                   std::vector<std::string>& out) {
  struct Unit {
    size_t begin;
    int length;
    bool blank, wide;
  };
  std::vector<Unit> units;
  for (size_t i = 0; i < text.size();) {
    int n = GbkCharLength(text, i);
    units.push_back({i, n, n == 1 && text[i] == ' ', n == 2});
    i += static_cast<size_t>(n);
  }
  auto bytes = [&](size_t from, size_t to) {
    size_t b = from < units.size() ? units[from].begin : text.size();
    size_t e = to < units.size() ? units[to].begin : text.size();
    return text.substr(b, e - b);
  };
  auto fits = [&](size_t from, size_t to) {
    std::string part = bytes(from, to);
    return Advance(f, ToQString(part.data(), static_cast<int>(part.size()))) <= width;
  };
  const size_t n = units.size();
  size_t i = 0;
  do {
    const size_t start = i;
    size_t breakEnd = start, breakNext = start;  // best break found so far
    size_t j = start;
    bool overflow = false;
    while (j < n) {
      if (units[j].blank) {
        size_t k = j;
        while (k < n && units[k].blank) ++k;
        if (j > start) {
          breakEnd = j;
          breakNext = k;
        }
        j = k;
        continue;
      }
      if (j > start && !units[j - 1].blank && (units[j].wide || units[j - 1].wide)) {
        breakEnd = j;
        breakNext = j;
      }
      if (!fits(start, j + 1)) {
        overflow = true;
        break;
      }
      ++j;
    }
    if (!overflow) {
      out.push_back(bytes(start, n));
      break;
    }
    if (breakEnd > start) {
      out.push_back(bytes(start, breakEnd));
      i = breakNext;
    } else {
      size_t cut = std::max(j, start + 1);
      out.push_back(bytes(start, cut));
      i = cut;
    }
  } while (i < n);
}

QString Elide(const Font& f, QString s, int width) {
  if (Advance(f, s) <= width) return s;
  static const QString dots = QStringLiteral("...");
  while (!s.isEmpty() && Advance(f, s + dots) > width) s.chop(1);
  return s + dots;
}

}  // namespace
}  // namespace kwin::gdi

using namespace kwin::gdi;

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  TextContext t;
  if (!size || count < 0 || (count > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!Prepare(hdc, t)) return FALSE;
  const std::string_view s(text ? text : "", static_cast<size_t>(count));
  Layout laid;
  if (count == 0) size->cx = 0;
  else if (LayOut(*t.font, s, false, laid) || LayOutAny(*t.font, s, false, laid)) size->cx = laid.advance;
  else size->cx = Shape(*t.font, s, false)->advance;
  size->cy = t.font->ascent + t.font->descent;
  return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) {
  TextContext t;
  if (!tm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!Prepare(hdc, t)) return FALSE;
  const Font& f = *t.font;
  *tm = TEXTMETRICA{};
  tm->tmHeight = f.ascent + f.descent;
  tm->tmAscent = f.ascent;
  tm->tmDescent = f.descent;
  tm->tmInternalLeading = std::max(0, tm->tmHeight - f.pixelSize);
  tm->tmExternalLeading = f.leading;
  tm->tmAveCharWidth = f.aveWidth;
  tm->tmMaxCharWidth = f.maxWidth;
  tm->tmWeight = f.lf.lfWeight == FW_DONTCARE ? FW_NORMAL : f.lf.lfWeight;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = '?';
  tm->tmBreakChar = ' ';
  tm->tmItalic = f.lf.lfItalic;
  tm->tmUnderlined = f.lf.lfUnderline;
  tm->tmStruckOut = f.lf.lfStrikeOut;
  // GDI's pitch bit is set for variable-pitch fonts.
  bool fixed = (f.lf.lfPitchAndFamily & 3) == FIXED_PITCH;
  tm->tmPitchAndFamily = static_cast<BYTE>((f.lf.lfPitchAndFamily & 0xF0) | (fixed ? 0 : 1));
  tm->tmCharSet = f.lf.lfCharSet;
  return TRUE;
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
  TextContext t;
  if (count < 0 || (count > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!Prepare(hdc, t)) return FALSE;
  Dc& dc = *t.dc;
  const Font& f = *t.font;
  static const ShapedLine kEmpty{0, true, {}, QRect()};
  const std::string_view s(text ? text : "", static_cast<size_t>(count));
  Layout laid;
  const bool composed = count > 0 && (LayOut(f, s, true, laid) || LayOutAny(f, s, true, laid));
  std::shared_ptr<const ShapedLine> shaped;
  if (count > 0 && !composed) shaped = Shape(f, s, true);
  if (shaped && f.lf.lfEscapement % 3600 != 0) {
    // Turned text: drawn from the reference point as given, its cell not filled.
    auto turned = std::make_shared<ShapedLine>();
    turned->advance = shaped->advance;
    RasterizeTurned(f, ToQString(text, count), f.lf.lfEscapement % 3600, *turned);
    Canvas c(dc);
    if (c.valid()) c.Glyphs(*turned, x, y, ToRgb(dc.st.textColor));
    return TRUE;
  }
  const ShapedLine& line = shaped ? *shaped : kEmpty;
  int width = composed ? laid.advance : line.advance, height = f.ascent + f.descent;
  UINT align = dc.st.align;
  bool updateCp = (align & TA_UPDATECP) != 0;
  if (updateCp) {
    x = dc.st.pos.x();
    y = dc.st.pos.y();
  }
  int left = x;
  if ((align & TA_CENTER) == TA_CENTER) left = x - width / 2;
  else if (align & TA_RIGHT) left = x - width;
  int top = y;
  if ((align & TA_BASELINE) == TA_BASELINE) top = y - f.ascent;
  else if (align & TA_BOTTOM) top = y - height;
  {
    Canvas c(dc);
    if (c.valid() && composed) DrawLine(c, dc, f, laid, left, top);
    else if (c.valid()) DrawLine(c, dc, f, line, left, top);
  }
  if (updateCp) {
    if ((align & TA_CENTER) == TA_CENTER) {
    } else if (align & TA_RIGHT) {
      dc.st.pos.setX(x - width);
    } else {
      dc.st.pos.setX(x + width);
    }
  }
  return TRUE;
}

int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
  TextContext t;
  if (!rect || (!text && count != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!Prepare(hdc, t)) return 0;
  if (count < 0) count = static_cast<int>(std::strlen(text));
  Dc& dc = *t.dc;
  const Font& f = *t.font;
  std::string bytes(text ? text : "", static_cast<size_t>(count));
  if (!(format & DT_NOPREFIX)) bytes = StripPrefixes(bytes);
  if (bytes.empty()) {
    if (format & DT_CALCRECT) {
      rect->right = rect->left;
      rect->bottom = rect->top;
    }
    return 0;
  }
  std::vector<std::string> paragraphs;
  if (format & DT_SINGLELINE) paragraphs.push_back(bytes);
  else paragraphs = SplitParagraphs(bytes);
  std::vector<std::string> wrapped;
  if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
    for (const std::string& p : paragraphs) WrapParagraph(f, p, rect->right - rect->left, wrapped);
  } else {
    wrapped = std::move(paragraphs);
  }
  const int boxWidth = rect->right - rect->left;
  const bool draw = !(format & DT_CALCRECT);
  std::vector<std::shared_ptr<const ShapedLine>> lines;
  for (const std::string& line : wrapped) {
    auto shaped = Shape(f, line, draw);
    if ((format & DT_END_ELLIPSIS) && shaped->advance > boxWidth) {
      const QString whole = ToQString(line.data(), static_cast<int>(line.size()));
      shaped = ShapeUnicode(f, Elide(f, whole, boxWidth), draw);
    }
    lines.push_back(std::move(shaped));
  }
  int lineHeight = f.ascent + f.descent;
  int total = lineHeight * static_cast<int>(lines.size());
  if (!draw) {
    int widest = 0;
    for (const auto& line : lines) widest = std::max(widest, line->advance);
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  int top = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM) top = rect->bottom - lineHeight;
  }
  Canvas c(dc);
  if (!c.valid()) return top - rect->top + total;
  if (!(format & DT_NOCLIP))
    c.LimitTo(QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)));
  int y = top;
  for (const auto& line : lines) {
    if ((format & DT_EDITCONTROL) && y > top && y + lineHeight > rect->bottom) break;
    const int width = line->advance;
    int left = rect->left;
    if (format & DT_CENTER) left = rect->left + (boxWidth - width) / 2;
    else if (format & DT_RIGHT) left = rect->right - width;
    DrawLine(c, dc, f, *line, left, y);
    y += lineHeight;
  }
  return top - rect->top + total;
}
