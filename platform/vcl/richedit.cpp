#include "platform/vcl/richedit.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/vcl/string_list.h"
#include "platform/win32/input.h"

namespace {

constexpr int kMargin = 1;

bool Lead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// CR LF, a lone CR and a lone LF all become CR LF.
std::string NormalBreaks(const char* s, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') ++i;
      out += "\r\n";
    } else {
      out += s[i];
    }
  }
  return out;
}

// The paragraphs of a text: [start, end) without their breaks.
std::vector<std::pair<int, int>> Paragraphs(const std::string& t) {
  std::vector<std::pair<int, int>> list;
  int start = 0, n = static_cast<int>(t.size());
  for (int i = 0; i + 1 < n; ++i) {
    if (t[i] == '\r' && t[i + 1] == '\n') {
      list.emplace_back(start, i);
      start = i + 2;
      ++i;
    }
  }
  list.emplace_back(start, n);
  return list;
}

// The lines as a TStrings; a final break adds no line. Changes go through the control so the
// formats of the other lines stay.
class TRichEditStrings : public TStrings {
 public:
  using Replace = std::function<void(int pos, int len, const AnsiString& text)>;
  TRichEditStrings(TRichEdit* edit, Replace replace) : edit_(edit), replace_(std::move(replace)) {}
  int Count() const override { return static_cast<int>(Spans().size()); }
  AnsiString Strings(int index) const override {
    auto s = Checked(index, false);
    AnsiString t = edit_->Text();
    return AnsiString(t.c_str() + s.first, s.second - s.first);
  }
  void SetStrings(int index, const AnsiString& s) override {
    auto span = Checked(index, false);
    replace_(span.first, span.second - span.first, s);
  }
  void Insert(int index, const AnsiString& s) override {
    auto spans = Spans();
    if (index < 0 || index > static_cast<int>(spans.size()))
      throw EStringListError("list index out of bounds");
    AnsiString t = edit_->Text();
    if (index < static_cast<int>(spans.size())) {
      replace_(spans[index].first, 0, s + "\r\n");
    } else if (t.IsEmpty() || (t.Length() >= 2 && t.c_str()[t.Length() - 1] == '\n')) {
      replace_(t.Length(), 0, s);
    } else {
      replace_(t.Length(), 0, AnsiString("\r\n") + s);
    }
  }
  void Delete(int index) override {
    auto spans = Spans();
    auto s = Checked(index, false);
    int n = edit_->Text().Length();
    int end = s.second + 2 <= n ? s.second + 2 : s.second;
    int start = s.first;
    if (end == s.second && index > 0) start = spans[index - 1].second;  // the last line
    replace_(start, end - start, "");
  }
  void Clear() override { edit_->SetText(""); }

 private:
  std::vector<std::pair<int, int>> Spans() const {
    AnsiString t = edit_->Text();
    if (t.IsEmpty()) return {};
    auto p = Paragraphs(std::string(t.c_str(), t.Length()));
    if (p.back().first == p.back().second) p.pop_back();  // after a final break
    return p;
  }
  std::pair<int, int> Checked(int index, bool) const {
    auto spans = Spans();
    if (index < 0 || index >= static_cast<int>(spans.size()))
      throw EStringListError("list index out of bounds");
    return spans[index];
  }
  TRichEdit* edit_;
  Replace replace_;
};

}  // namespace

// ---- attributes ----

TColor TTextAttributes::Color() const {
  return selection_ ? owner_->formats_[owner_->insertFormat_].color
                    : owner_->formats_[owner_->defaultFormat_].color;
}
TFontStyles TTextAttributes::Style() const {
  return (selection_ ? owner_->formats_[owner_->insertFormat_]
                     : owner_->formats_[owner_->defaultFormat_]).style;
}
int TTextAttributes::Size() const {
  return (selection_ ? owner_->formats_[owner_->insertFormat_]
                     : owner_->formats_[owner_->defaultFormat_]).size;
}
AnsiString TTextAttributes::Name() const {
  return (selection_ ? owner_->formats_[owner_->insertFormat_]
                     : owner_->formats_[owner_->defaultFormat_]).name;
}

void TTextAttributes::SetColor(TColor c) {
  TRichEdit::Format f;
  f.color = c;
  owner_->ApplyFormat(f, selection_, 1);
}
void TTextAttributes::SetStyle(TFontStyles s) {
  TRichEdit::Format f;
  f.style = s;
  owner_->ApplyFormat(f, selection_, 2);
}
void TTextAttributes::SetSize(int points) {
  TRichEdit::Format f;
  f.size = std::max(1, points);
  owner_->ApplyFormat(f, selection_, 4);
}
void TTextAttributes::SetName(const AnsiString& name) {
  TRichEdit::Format f;
  f.name = name;
  owner_->ApplyFormat(f, selection_, 8);
}

void TTextAttributes::Assign(TPersistent* source) {
  if (auto* font = dynamic_cast<TFont*>(source)) {
    TRichEdit::Format f;
    f.color = font->Color();
    f.style = font->Style();
    f.size = font->Size();
    f.name = font->Name();
    owner_->ApplyFormat(f, selection_, 15);
    return;
  }
  if (auto* a = dynamic_cast<TTextAttributes*>(source)) {
    TRichEdit::Format f;
    f.color = a->Color();
    f.style = a->Style();
    f.size = a->Size();
    f.name = a->Name();
    owner_->ApplyFormat(f, selection_, 15);
    return;
  }
  TPersistent::Assign(source);
}

TAlignment TParaAttributes::Alignment() const { return owner_->alignment_; }

void TParaAttributes::SetAlignment(TAlignment a) {
  owner_->alignment_ = a;
  owner_->Invalidate();
}

int TParaAttributes::RightIndent() const { return owner_->rightIndent_; }

void TParaAttributes::SetRightIndent(int points) {
  if (points < 0) points = 0;
  if (points == owner_->rightIndent_) return;
  owner_->rightIndent_ = points;
  owner_->Relayout();
  owner_->Invalidate();
}

// ---- TRichEdit ----

TRichEdit::TRichEdit(TComponent* AOwner)
    : TCustomControl(AOwner),
      selAttributes_(std::make_unique<TTextAttributes>(this, true)),
      defAttributes_(std::make_unique<TTextAttributes>(this, false)),
      paragraph_(std::make_unique<TParaAttributes>(this)) {
  width_ = 185;
  height_ = 89;
  tabStop_ = true;
  SetColor(clWindow);
  Format f;
  f.color = font_->Color();
  f.size = font_->Size();
  f.name = font_->Name();
  f.style = font_->Style();
  formats_.push_back(f);
  lines_ = std::make_unique<TRichEditStrings>(
      this, [this](int pos, int len, const AnsiString& t) { ReplaceRange(pos, len, t, defaultFormat_); });
}

TRichEdit::~TRichEdit() = default;

void TRichEdit::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.Style |= WS_TABSTOP;
  if (borderStyle_ == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TRichEdit::CreateHandleDone() {
  TCustomControl::CreateHandleDone();
  Relayout();
}

int TRichEdit::FormatIndex(const Format& f) {
  for (size_t i = 0; i < formats_.size(); ++i) {
    if (formats_[i] == f) return static_cast<int>(i);
  }
  formats_.push_back(f);
  return static_cast<int>(formats_.size() - 1);
}

TFont* TRichEdit::FontOf(int format) {
  auto& slot = fonts_[format];
  if (!slot) {
    slot = std::make_unique<TFont>();
    const Format& f = formats_[format];
    slot->SetName(f.name);
    slot->SetSize(f.size);
    slot->SetStyle(f.style);
    slot->SetColor(f.color);
  }
  return slot.get();
}

void TRichEdit::ApplyFormat(const Format& f, bool selection, int fields) {
  auto merge = [&](Format g) {
    if (fields & 1) g.color = f.color;
    if (fields & 2) g.style = f.style;
    if (fields & 4) g.size = f.size;
    if (fields & 8) g.name = f.name;
    return FormatIndex(g);
  };
  if (!selection) {
    bool empty = text_.empty();
    defaultFormat_ = merge(formats_[defaultFormat_]);
    if (empty) insertFormat_ = defaultFormat_;
    return;
  }
  insertFormat_ = merge(formats_[insertFormat_]);
  for (int i = SelStart(), e = SelStart() + SelLength(); i < e; ++i) {
    formatOf_[i] = static_cast<uint16_t>(merge(formats_[formatOf_[i]]));
  }
  if (SelLength() > 0) {
    Relayout();
    Invalidate();
  }
}

void TRichEdit::SetText(const AnsiString& text) {
  text_ = NormalBreaks(text.c_str(), text.Length());
  formatOf_.assign(text_.size(), static_cast<uint16_t>(defaultFormat_));
  insertFormat_ = defaultFormat_;
  caret_ = anchor_ = 0;
  topLine_ = 0;
  DetectLinks();
  Relayout();
  Changed();
}

void TRichEdit::ReplaceRange(int pos, int len, const AnsiString& text, int format) {
  int n = static_cast<int>(text_.size());
  pos = std::clamp(pos, 0, n);
  len = std::clamp(len, 0, n - pos);
  std::string t = NormalBreaks(text.c_str(), text.Length());
  text_.replace(pos, len, t);
  formatOf_.erase(formatOf_.begin() + pos, formatOf_.begin() + pos + len);
  formatOf_.insert(formatOf_.begin() + pos, t.size(), static_cast<uint16_t>(format));
  int shift = static_cast<int>(t.size()) - len;
  auto move = [&](int p) { return p >= pos + len ? p + shift : std::min(p, pos + static_cast<int>(t.size())); };
  caret_ = move(caret_);
  anchor_ = move(anchor_);
  DetectLinks();
  Relayout();
  Changed();
}

void TRichEdit::Changed() {
  Invalidate();
  if (OnChange) OnChange(this);
}

void TRichEdit::Select(int anchor, int caret) {
  int n = static_cast<int>(text_.size());
  anchor = std::clamp(anchor, 0, n);
  caret = std::clamp(caret, 0, n);
  if (anchor == anchor_ && caret == caret_) return;
  anchor_ = anchor;
  caret_ = caret;
  // The caret takes the format of the text before it, as the system's rich edit does.
  int at = std::min(anchor_, caret_);
  insertFormat_ = SelLength() > 0 ? formatOf_[at] : at > 0 ? formatOf_[at - 1] : defaultFormat_;
  Invalidate();
  if (OnSelectionChange) OnSelectionChange(this);
}

void TRichEdit::SetSelStart(int start) { Select(start, start); }
void TRichEdit::SetSelLength(int length) { Select(SelStart(), SelStart() + std::max(0, length)); }
void TRichEdit::SelectAll() { Select(0, static_cast<int>(text_.size())); }

AnsiString TRichEdit::SelText() const {
  return AnsiString(text_.data() + SelStart(), SelLength());
}

void TRichEdit::SetSelText(const AnsiString& text) {
  int start = SelStart();
  int format = insertFormat_;
  ReplaceRange(start, SelLength(), text, format);
  int end = start + static_cast<int>(NormalBreaks(text.c_str(), text.Length()).size());
  anchor_ = caret_ = end;
  insertFormat_ = format;
}

void TRichEdit::SetWordWrap(bool on) {
  wordWrap_ = on;
  Relayout();
  Invalidate();
}

void TRichEdit::SetScrollBars(TScrollStyle s) {
  scrollBars_ = s;
  UpdateScrollBar();
}

void TRichEdit::SetHideSelection(bool on) {
  hideSelection_ = on;
  Invalidate();
}

void TRichEdit::SetBorderStyle(TBorderStyle s) {
  if (s == borderStyle_) return;
  borderStyle_ = s;
  if (handle_) ApplyStyle(s == bsSingle ? WS_EX_CLIENTEDGE : 0, s == bsSingle ? 0 : WS_EX_CLIENTEDGE, true);
}

void TRichEdit::SetAutoUrlDetect(bool on) {
  autoUrl_ = on;
  DetectLinks();
  Invalidate();
}

void TRichEdit::DetectLinks() {
  links_.clear();
  if (!autoUrl_) return;
  static const char* const kStarts[] = {"http://", "https://", "ftp://", "www.", "mailto:"};
  int n = static_cast<int>(text_.size());
  auto word = [](unsigned char c) { return isalnum(c) || c == '_'; };
  for (int i = 0; i < n;) {
    unsigned char c = static_cast<unsigned char>(text_[i]);
    if (Lead(c) && i + 1 < n) {
      i += 2;
      continue;
    }
    bool found = false;
    if (i == 0 || !word(static_cast<unsigned char>(text_[i - 1]))) {
      for (const char* s : kStarts) {
        size_t len = strlen(s);
        if (static_cast<size_t>(n - i) > len && strncasecmp(text_.c_str() + i, s, len) == 0) {
          int e = i + static_cast<int>(len);
          while (e < n) {
            unsigned char d = static_cast<unsigned char>(text_[e]);
            if (d <= 0x20 || d >= 0x80 || strchr("<>\"'()[]{}", d)) break;
            ++e;
          }
          while (e > i + static_cast<int>(len) && strchr(".,;:!?", text_[e - 1])) --e;
          if (e > i + static_cast<int>(len)) {
            links_.push_back(CHARRANGE{i, e});
            i = e;
            found = true;
          }
          break;
        }
      }
    }
    if (!found) ++i;
  }
}

std::vector<CHARRANGE> TRichEdit::Links() const { return links_; }

int TRichEdit::LinkAt(int pos) const {
  for (size_t i = 0; i < links_.size(); ++i) {
    if (pos >= links_[i].cpMin && pos < links_[i].cpMax) return static_cast<int>(i);
  }
  return -1;
}

// ---- layout ----

void TRichEdit::Relayout() {
  layout_.clear();
  const int indent = rightIndent_ * TFont::PixelsPerInch / 72;
  int width = wordWrap_ && handle_ ? std::max(1, ClientWidth() - 2 * kMargin - indent) : 1 << 30;
  HDC dc = CreateCompatibleDC(nullptr);
  std::unordered_map<uint64_t, int> widths;
  int selected = -1;
  HGDIOBJ old = nullptr;
  auto use = [&](int f) {
    if (f == selected) return;
    HGDIOBJ prev = SelectObject(dc, FontOf(f)->Handle());
    if (!old) old = prev;
    selected = f;
  };
  auto charWidth = [&](int i, int len) {
    int f = formatOf_[i];
    uint64_t key = (static_cast<uint64_t>(f) << 16) | (static_cast<unsigned char>(text_[i]) << 8) |
                   (len > 1 ? static_cast<unsigned char>(text_[i + 1]) : 0);
    auto it = widths.find(key);
    if (it != widths.end()) return it->second;
    use(f);
    SIZE s{0, 0};
    GetTextExtentPoint32A(dc, text_.c_str() + i, len, &s);
    widths[key] = s.cx;
    return static_cast<int>(s.cx);
  };
  auto heightOf = [&](int f) {
    use(f);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    return static_cast<int>(tm.tmHeight);
  };
  std::unordered_map<int, int> heights;
  auto lineHeight = [&](int s, int e, int f0) {
    int h = 0;
    int last = -1;
    for (int i = s; i < e; ++i) {
      int f = formatOf_[i];
      if (f == last) continue;
      last = f;
      auto it = heights.find(f);
      int fh = it != heights.end() ? it->second : (heights[f] = heightOf(f));
      h = std::max(h, fh);
    }
    if (h == 0) h = heights.count(f0) ? heights[f0] : (heights[f0] = heightOf(f0));
    return h;
  };
  int y = 0;
  auto push = [&](int s, int e, int w) {
    int f0 = s > 0 && s - 1 < static_cast<int>(formatOf_.size()) ? formatOf_[s - 1] : defaultFormat_;
    if (s < e) f0 = formatOf_[s];
    Line l{s, e, y, lineHeight(s, e, f0), w};
    y += l.height;
    layout_.push_back(l);
  };
  for (auto [ps, pe] : Paragraphs(text_)) {
    int ls = ps, x = 0, lastBreak = -1, xAtBreak = 0;
    for (int i = ps; i < pe;) {
      int len = Lead(static_cast<unsigned char>(text_[i])) && i + 1 < pe ? 2 : 1;
      int w = charWidth(i, len);
      if (x + w > width && i > ls) {
        int end = lastBreak > ls ? lastBreak : i;
        push(ls, end, lastBreak > ls ? xAtBreak : x);
        x = lastBreak > ls ? x - xAtBreak : 0;
        ls = end;
        lastBreak = -1;
        continue;
      }
      x += w;
      i += len;
      if (text_[i - 1] == ' ') {
        lastBreak = i;
        xAtBreak = x;
      }
    }
    push(ls, pe, x);
  }
  if (dc) {
    if (old) SelectObject(dc, old);
    DeleteDC(dc);
  }
  charWidths_ = std::move(widths);
  topLine_ = std::clamp(topLine_, 0, std::max(0, static_cast<int>(layout_.size()) - 1));
  UpdateScrollBar();
}

int TRichEdit::WidthOf(int i, int len) {
  int f = formatOf_[i];
  uint64_t key = (static_cast<uint64_t>(f) << 16) | (static_cast<unsigned char>(text_[i]) << 8) |
                 (len > 1 ? static_cast<unsigned char>(text_[i + 1]) : 0);
  auto it = charWidths_.find(key);
  return it != charWidths_.end() ? it->second : 0;
}

int TRichEdit::LineX(const Line& l) {
  int w = handle_ ? ClientWidth() : width_;
  switch (alignment_) {
    case taCenter: return std::max(kMargin, (w - l.width) / 2);
    case taRightJustify: return std::max(kMargin, w - kMargin - l.width);
    default: return kMargin;
  }
}

int TRichEdit::LineCount() { return static_cast<int>(layout_.size()); }

int TRichEdit::VisibleLines() {
  if (layout_.empty()) return 1;
  int h = ClientHeight(), n = 0;
  int y0 = layout_[topLine_].y;
  for (size_t i = topLine_; i < layout_.size(); ++i) {
    if (layout_[i].y - y0 + layout_[i].height > h) break;
    ++n;
  }
  return std::max(1, n);
}

void TRichEdit::SetTopLine(int line) {
  int last = 0;
  if (!layout_.empty()) {
    // The last first line that still fills the client area.
    int h = ClientHeight(), used = 0;
    last = static_cast<int>(layout_.size());
    while (last > 0 && used + layout_[last - 1].height <= h) used += layout_[--last].height;
    last = std::min(last, static_cast<int>(layout_.size()) - 1);
  }
  line = std::clamp(line, 0, std::max(0, last));
  if (line == topLine_) return;
  topLine_ = line;
  UpdateScrollBar();
  Invalidate();
}

void TRichEdit::UpdateScrollBar() {
  if (!handle_) return;
  bool allowed = scrollBars_ == ssVertical || scrollBars_ == ssBoth;
  bool shown = bars_.Get(SB_VERT).shown;
  bars_.Set(handle_, SB_VERT, 0, std::max(0, LineCount() - 1), VisibleLines(), topLine_, allowed);
  if (bars_.Get(SB_VERT).shown != shown && wordWrap_) Relayout();  // the width changed
}

int TRichEdit::PositionAt(int X, int Y) {
  if (layout_.empty()) return 0;
  int y = Y + layout_[topLine_].y;
  size_t li = 0;
  while (li + 1 < layout_.size() && y >= layout_[li].y + layout_[li].height) ++li;
  if (Y < 0) li = topLine_ > 0 ? topLine_ - 1 : 0;
  const Line& l = layout_[li];
  int x = LineX(l);
  for (int i = l.start; i < l.end;) {
    int len = Lead(static_cast<unsigned char>(text_[i])) && i + 1 < l.end ? 2 : 1;
    int w = WidthOf(i, len);
    if (X < x + w / 2) return i;
    x += w;
    i += len;
  }
  return l.end;
}

int TRichEdit::CharAt(int X, int Y) {
  if (layout_.empty()) return -1;
  int y = Y + layout_[topLine_].y;
  for (const Line& l : layout_) {
    if (y < l.y || y >= l.y + l.height) continue;
    int x = LineX(l);
    for (int i = l.start; i < l.end;) {
      int len = Lead(static_cast<unsigned char>(text_[i])) && i + 1 < l.end ? 2 : 1;
      int w = WidthOf(i, len);
      if (X >= x && X < x + w) return i;
      x += w;
      i += len;
    }
    return -1;
  }
  return -1;
}

// ---- painting ----

void TRichEdit::Paint() {
  TCanvas* cv = Canvas();
  int w = ClientWidth(), h = ClientHeight();
  cv->Brush()->SetStyle(bsSolid);
  cv->Brush()->SetColor(color_);
  cv->FillRect(TRect(0, 0, w, h));
  if (layout_.empty()) return;
  bool showSel = SelLength() > 0 && (!hideSelection_ || Focused());
  int s0 = SelStart(), s1 = SelStart() + SelLength();
  int y0 = layout_[topLine_].y;
  for (size_t li = topLine_; li < layout_.size(); ++li) {
    const Line& l = layout_[li];
    int top = l.y - y0;
    if (top >= h) break;
    int x = LineX(l);
    for (int i = l.start; i < l.end;) {
      // A run of one format, one selection state and one link state.
      int f = formatOf_[i];
      bool sel = showSel && i >= s0 && i < s1;
      int link = LinkAt(i);
      int e = i, runWidth = 0;
      while (e < l.end && formatOf_[e] == f && (showSel && e >= s0 && e < s1) == sel &&
             LinkAt(e) == link) {
        int len = Lead(static_cast<unsigned char>(text_[e])) && e + 1 < l.end ? 2 : 1;
        runWidth += WidthOf(e, len);
        e += len;
      }
      TFont* font = FontOf(f);
      cv->SetFont(font);
      if (link >= 0) {
        cv->Font()->SetColor(clBlue);
        cv->Font()->SetStyle(font->Style() << fsUnderline);
      }
      if (sel) {
        cv->Font()->SetColor(clHighlightText);
        cv->Brush()->SetStyle(bsSolid);
        cv->Brush()->SetColor(clHighlight);
        cv->FillRect(TRect(x, top, x + runWidth, top + l.height));
      }
      cv->Brush()->SetStyle(bsClear);
      int th = cv->TextHeight("W");
      cv->TextOut(x, top + l.height - th, AnsiString(text_.data() + i, e - i));
      x += runWidth;
      i = e;
    }
  }
  cv->Brush()->SetStyle(bsSolid);
}

// ---- input ----

bool TRichEdit::NotifyLink(UINT msg, WPARAM wParam, LPARAM lParam, int pos) {
  if (!autoUrl_ || !(eventMask_ & ENM_LINK) || pos < 0 || !handle_) return false;
  int li = LinkAt(pos);
  HWND parent = GetParent(handle_);
  if (li < 0 || !parent) return false;
  ENLINK e{};
  e.nmhdr.hwndFrom = handle_;
  e.nmhdr.idFrom = static_cast<UINT_PTR>(GetWindowLongPtrA(handle_, GWLP_ID));
  e.nmhdr.code = EN_LINK;
  e.msg = msg;
  e.wParam = wParam;
  e.lParam = lParam;
  e.chrg = links_[li];
  return SendMessageA(parent, WM_NOTIFY, e.nmhdr.idFrom, reinterpret_cast<LPARAM>(&e)) != 0;
}

bool TRichEdit::DoKeyDown(WORD& key, TShiftState shift) {
  if (TCustomControl::DoKeyDown(key, shift)) return true;
  bool ctrl = shift.Contains(ssCtrl);
  switch (key) {
    case VK_UP: SetTopLine(topLine_ - 1); return true;
    case VK_DOWN: SetTopLine(topLine_ + 1); return true;
    case VK_PRIOR: SetTopLine(topLine_ - VisibleLines()); return true;
    case VK_NEXT: SetTopLine(topLine_ + VisibleLines()); return true;
    case VK_HOME:
      if (ctrl) SetTopLine(0);
      return ctrl;
    case VK_END:
      if (ctrl) SetTopLine(LineCount());
      return ctrl;
    case 'A':
      if (ctrl) SelectAll();
      return ctrl;
    default: return false;
  }
}

void TRichEdit::BoundsChanged(bool sized) {
  TCustomControl::BoundsChanged(sized);
  if (sized && handle_) {
    Relayout();
    Invalidate();
  }
}

void TRichEdit::WndProc(TMessage& m) {
  if (handle_ && bars_.Handle(handle_, m, [&] { TCustomControl::WndProc(m); })) return;
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE: {
      int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
      int hit = CharAt(x, y);
      if (m.Msg == WM_MOUSEMOVE && handle_ && !dragging_) {
        bool overLink = autoUrl_ && hit >= 0 && LinkAt(hit) >= 0;
        kvcl::ApplyCursor(handle_, overLink ? crHandPoint : cursor_);
      }
      // A parent that answers the link notice non-zero takes the message.
      if (!dragging_ && NotifyLink(m.Msg, m.WParam, m.LParam, hit)) {
        m.Result = 0;
        return;
      }
      if (m.Msg == WM_LBUTTONDOWN) {
        if (CanFocus() && !Focused()) SetFocus();
        int pos = PositionAt(x, y);
        Select((m.WParam & MK_SHIFT) ? anchor_ : pos, pos);
        dragging_ = true;
        SetCapture(handle_);
      } else if (m.Msg == WM_MOUSEMOVE && dragging_) {
        Select(anchor_, PositionAt(x, y));
      } else if (m.Msg == WM_LBUTTONUP && dragging_) {
        dragging_ = false;
        if (GetCapture() == handle_) ReleaseCapture();
      }
      break;
    }
    case WM_VSCROLL:
      if (m.LParam == 0) {
        switch (LOWORD(m.WParam)) {
          case SB_LINEUP: SetTopLine(topLine_ - 1); break;
          case SB_LINEDOWN: SetTopLine(topLine_ + 1); break;
          case SB_PAGEUP: SetTopLine(topLine_ - VisibleLines()); break;
          case SB_PAGEDOWN: SetTopLine(topLine_ + VisibleLines()); break;
          case SB_THUMBTRACK:
          case SB_THUMBPOSITION: SetTopLine(HIWORD(m.WParam)); break;
          case SB_TOP: SetTopLine(0); break;
          case SB_BOTTOM: SetTopLine(LineCount()); break;
          default: break;
        }
        m.Result = 0;
        return;
      }
      break;
    case WM_MOUSEWHEEL:
      SetTopLine(topLine_ + (GET_WHEEL_DELTA_WPARAM(m.WParam) < 0 ? 3 : -3));
      m.Result = 0;
      return;
    case WM_GETDLGCODE:
      m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS;
      return;
    case WM_ERASEBKGND: m.Result = 1; return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (hideSelection_) Invalidate();
      break;
    case WM_GETTEXTLENGTH: m.Result = static_cast<LRESULT>(text_.size()); return;
    case WM_GETTEXT: {
      size_t room = m.WParam;
      char* out = reinterpret_cast<char*>(m.LParam);
      if (!out || room == 0) {
        m.Result = 0;
        return;
      }
      size_t n = std::min(room - 1, text_.size());
      memcpy(out, text_.data(), n);
      out[n] = '\0';
      m.Result = static_cast<LRESULT>(n);
      return;
    }
    case WM_SETTEXT:
      SetText(m.LParam ? AnsiString(reinterpret_cast<const char*>(m.LParam)) : AnsiString());
      m.Result = TRUE;
      return;
    case EM_GETSEL: {
      if (m.WParam) *reinterpret_cast<DWORD*>(m.WParam) = static_cast<DWORD>(SelStart());
      if (m.LParam) *reinterpret_cast<DWORD*>(m.LParam) = static_cast<DWORD>(SelStart() + SelLength());
      m.Result = MAKELONG(SelStart(), SelStart() + SelLength());
      return;
    }
    case EM_SETSEL:
    case EM_EXSETSEL: {
      int a, b;
      if (m.Msg == EM_SETSEL) {
        a = static_cast<int>(m.WParam);
        b = static_cast<int>(m.LParam);
      } else {
        auto* r = reinterpret_cast<CHARRANGE*>(m.LParam);
        a = r ? r->cpMin : 0;
        b = r ? r->cpMax : 0;
      }
      int n = static_cast<int>(text_.size());
      if (a < 0) a = b = caret_;  // -1: no selection, the caret stays
      else if (b < 0) b = n;
      if (a == 0 && b == -1) b = n;
      Select(a, b);
      m.Result = SelStart() + SelLength();
      return;
    }
    case EM_EXGETSEL:
      if (auto* r = reinterpret_cast<CHARRANGE*>(m.LParam)) *r = CHARRANGE{SelStart(), SelStart() + SelLength()};
      m.Result = 0;
      return;
    case EM_REPLACESEL:
      SetSelText(m.LParam ? AnsiString(reinterpret_cast<const char*>(m.LParam)) : AnsiString());
      m.Result = 0;
      return;
    case EM_GETTEXTRANGE: {
      auto* r = reinterpret_cast<TEXTRANGEA*>(m.LParam);
      m.Result = 0;
      if (!r || !r->lpstrText) return;
      int n = static_cast<int>(text_.size());
      int a = std::clamp(static_cast<int>(r->chrg.cpMin), 0, n);
      int b = r->chrg.cpMax < 0 ? n : std::clamp(static_cast<int>(r->chrg.cpMax), a, n);
      memcpy(r->lpstrText, text_.data() + a, b - a);
      r->lpstrText[b - a] = '\0';
      m.Result = b - a;
      return;
    }
    case EM_AUTOURLDETECT:
      SetAutoUrlDetect(m.WParam != 0);
      m.Result = 0;
      return;
    case EM_SETEVENTMASK:
      m.Result = static_cast<LRESULT>(eventMask_);
      eventMask_ = static_cast<DWORD>(m.LParam);
      return;
    case EM_GETEVENTMASK: m.Result = static_cast<LRESULT>(eventMask_); return;
    case EM_GETLINECOUNT: m.Result = std::max(1, LineCount()); return;
    case EM_SETREADONLY:
      readOnly_ = m.WParam != 0;
      m.Result = TRUE;
      return;
    default: break;
  }
  TCustomControl::WndProc(m);
}
