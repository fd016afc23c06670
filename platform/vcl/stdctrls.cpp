#include "platform/vcl/stdctrls.h"

#include <algorithm>

#include "platform/vcl/forms.h"
#include "platform/win32/gdi.h"
#include "platform/win32/text.h"

namespace {

// A DC to measure text in a font (no window needed).
struct MeasureDc {
  explicit MeasureDc(TFont* font) : dc(CreateCompatibleDC(nullptr)) {
    if (dc) old = SelectObject(dc, font->Handle());
  }
  ~MeasureDc() {
    if (dc) {
      SelectObject(dc, old);
      DeleteDC(dc);
    }
  }
  HDC dc;
  HGDIOBJ old = nullptr;
};

int TextWidthIn(HDC dc, const std::string& s) {
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &size);
  return size.cx;
}

}  // namespace

// ---- TLabel ----

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  width_ = 65;
  height_ = 17;
  parentColor_ = true;
}

void TLabel::SetAlignment(TAlignment a) {
  alignment_ = a;
  Invalidate();
}
void TLabel::SetAutoSize(bool on) {
  autoSize_ = on;
  AdjustBounds();
}
void TLabel::SetTransparent(bool on) {
  transparent_ = on;
  Invalidate();
}
void TLabel::SetWordWrap(bool on) {
  wordWrap_ = on;
  AdjustBounds();
  Invalidate();
}
void TLabel::SetLayout(TTextLayout l) {
  layout_ = l;
  Invalidate();
}
void TLabel::SetShowAccelChar(bool on) {
  showAccelChar_ = on;
  AdjustBounds();
  Invalidate();
}

AnsiString TLabel::Wrapped(HDC dc, int width) {
  const std::string text(text_.c_str(), static_cast<size_t>(text_.Length()));
  std::string out, line;
  size_t i = 0;
  size_t lastBreak = std::string::npos;  // in `line`: after a blank or between wide characters
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      out += line + "\n";
      line.clear();
      lastBreak = std::string::npos;
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    size_t n = (kwin::IsGbkLeadByte(c) && i + 1 < text.size()) ? 2 : 1;
    std::string piece = text.substr(i, n);
    if (!line.empty() && TextWidthIn(dc, line + piece) > width) {
      if (c == ' ') {
        out += line + "\n";
        line.clear();
        lastBreak = std::string::npos;
        i += 1;
        continue;
      }
      if (n == 2 || lastBreak == std::string::npos) {
        out += line + "\n";
        line.clear();
      } else {
        out += line.substr(0, lastBreak) + "\n";
        line = line.substr(lastBreak);
        while (!line.empty() && line[0] == ' ') line.erase(0, 1);
      }
      lastBreak = std::string::npos;
    }
    line += piece;
    if (c == ' ' || n == 2) lastBreak = line.size();
    i += n;
  }
  out += line;
  return AnsiString(out.data(), static_cast<int>(out.size()));
}

void TLabel::AdjustBounds() {
  if (!autoSize_) return;
  MeasureDc m(font_.get());
  if (!m.dc) return;
  UINT format = DT_CALCRECT | (showAccelChar_ ? 0 : DT_NOPREFIX);
  AnsiString text = wordWrap_ ? Wrapped(m.dc, width_) : text_;
  RECT r{0, 0, wordWrap_ ? width_ : 0, 0};
  if (text.IsEmpty()) {
    TEXTMETRICA tm{};
    GetTextMetricsA(m.dc, &tm);
    r.bottom = tm.tmHeight;
  } else {
    DrawTextA(m.dc, text.c_str(), text.Length(), &r, format);
  }
  int w = wordWrap_ ? width_ : r.right;
  int left = left_;
  if (!wordWrap_ && alignment_ == taRightJustify) left = left_ + width_ - w;
  if (!wordWrap_ && alignment_ == taCenter) left = left_ + (width_ - w) / 2;
  SetBounds(left, top_, w, r.bottom);
}

void TLabel::Paint() {
  TCanvas* c = canvas_.get();
  TRect r = ClientRect();
  if (!transparent_) {
    c->Brush()->SetColor(color_);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(r);
  }
  HDC dc = c->Handle();
  if (!dc) return;
  SelectObject(dc, font_->Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(enabled_ ? font_->Color() : clGrayText));
  AnsiString text = wordWrap_ ? Wrapped(dc, r.Width()) : text_;
  UINT format = (showAccelChar_ ? 0 : DT_NOPREFIX);
  if (alignment_ == taCenter) format |= DT_CENTER;
  if (alignment_ == taRightJustify) format |= DT_RIGHT;
  RECT box = r;
  if (layout_ != tlTop) {
    RECT m{0, 0, r.Width(), 0};
    DrawTextA(dc, text.c_str(), text.Length(), &m, format | DT_CALCRECT);
    int h = m.bottom - m.top;
    box.top = layout_ == tlCenter ? (r.Height() - h) / 2 : r.Height() - h;
  }
  DrawTextA(dc, text.c_str(), text.Length(), &box, format);
}

void TLabel::WndProc(TMessage& m) {
  TGraphicControl::WndProc(m);
  if (m.Msg == CM_TEXTCHANGED || m.Msg == CM_FONTCHANGED) AdjustBounds();
}

// ---- TStaticText ----

TStaticText::TStaticText(TComponent* AOwner) : TWinControl(AOwner) {
  width_ = 65;
  height_ = 17;
  parentColor_ = true;
}

void TStaticText::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.WinClassName = "STATIC";
  p.Style |= SS_NOTIFY | (alignment_ == taCenter ? SS_CENTER : alignment_ == taRightJustify ? SS_RIGHT : SS_LEFT);
  if (borderStyle_ == sbsSingle) p.Style |= WS_BORDER;
  if (borderStyle_ == sbsSunken) p.ExStyle |= WS_EX_STATICEDGE;
}

void TStaticText::SetAlignment(TAlignment a) {
  alignment_ = a;
  RecreateWnd();
}
void TStaticText::SetBorderStyle(TStaticBorderStyle s) {
  borderStyle_ = s;
  RecreateWnd();
}

void TStaticText::WndProc(TMessage& m) {
  if (m.Msg == CN_COMMAND && HIWORD(m.WParam) == STN_CLICKED) {
    Click();
    return;
  }
  TWinControl::WndProc(m);
}

// ---- TButton ----

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
  width_ = 75;
  height_ = 25;
  tabStop_ = true;
}

void TButton::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.WinClassName = "BUTTON";
  p.Style |= default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::SetDefault(bool on) {
  default_ = on;
  if (!HandleAllocated()) return;
  if ((GetWindowLongPtrA(handle_, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW) {
    Invalidate();  // an owner-drawn button draws its default mark itself
    return;
  }
  SendMessageA(handle_, BM_SETSTYLE, on ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Click() {
  if (modalResult_ != mrNone) {
    if (TCustomForm* f = GetParentForm(this)) f->SetModalResult(modalResult_);
  }
  TWinControl::Click();
}

void TButton::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CN_COMMAND:
      if (HIWORD(m.WParam) == BN_CLICKED) Click();
      return;
    case CM_DIALOGKEY: {
      TCustomForm* f = GetParentForm(this);
      TWinControl* focused = f ? f->ActiveControl() : nullptr;
      bool active = focused == this || (default_ && !dynamic_cast<TButton*>(focused));
      if (((m.WParam == VK_RETURN && active) || (m.WParam == VK_ESCAPE && cancel_)) && CanFocus()) {
        Click();
        m.Result = 1;
      }
      return;
    }
    default:
      TWinControl::WndProc(m);
  }
}

// ---- TCustomEdit ----

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  width_ = 121;
  height_ = 21;
  tabStop_ = true;
  color_ = clWindow;
  brush_->SetColor(color_);
}

void TCustomEdit::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.WinClassName = "EDIT";
  p.Style |= ES_AUTOHSCROLL;
  if (readOnly_) p.Style |= ES_READONLY;
  if (passwordChar_) p.Style |= ES_PASSWORD;
  if (numbersOnly_) p.Style |= ES_NUMBER;
  if (borderStyle_ == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomEdit::CreateHandleDone() {
  if (maxLength_) SendMessageA(handle_, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
  if (passwordChar_) SendMessageA(handle_, EM_SETPASSWORDCHAR, static_cast<unsigned char>(passwordChar_), 0);
}

void TCustomEdit::SetMaxLength(int n) {
  maxLength_ = std::max(n, 0);
  if (HandleAllocated()) SendMessageA(handle_, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

void TCustomEdit::SetPasswordChar(char c) {
  passwordChar_ = c;
  if (HandleAllocated()) SendMessageA(handle_, EM_SETPASSWORDCHAR, static_cast<unsigned char>(c), 0);
}

void TCustomEdit::SetReadOnly(bool on) {
  readOnly_ = on;
  if (HandleAllocated()) SendMessageA(handle_, EM_SETREADONLY, on ? TRUE : FALSE, 0);
}

void TCustomEdit::SetNumbersOnly(bool on) {
  numbersOnly_ = on;
  if (on) {
    ApplyStyle(ES_NUMBER, 0);
  } else {
    ApplyStyle(0, ES_NUMBER);
  }
}

void TCustomEdit::SetBorderStyle(TBorderStyle s) {
  borderStyle_ = s;
  if (s == bsSingle) {
    ApplyStyle(WS_EX_CLIENTEDGE, 0, true);
  } else {
    ApplyStyle(0, WS_EX_CLIENTEDGE, true);
  }
}

bool TCustomEdit::Modified() { return HandleAllocated() && SendMessageA(handle_, EM_GETMODIFY, 0, 0) != 0; }
void TCustomEdit::SetModified(bool on) {
  if (HandleAllocated()) SendMessageA(handle_, EM_SETMODIFY, on ? TRUE : FALSE, 0);
}

int TCustomEdit::SelStart() {
  DWORD a = 0, b = 0;
  if (HandleAllocated()) SendMessageA(handle_, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  return static_cast<int>(a);
}

int TCustomEdit::SelLength() {
  DWORD a = 0, b = 0;
  if (HandleAllocated()) SendMessageA(handle_, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  return static_cast<int>(b - a);
}

void TCustomEdit::SetSelStart(int start) {
  if (HandleAllocated()) SendMessageA(handle_, EM_SETSEL, static_cast<WPARAM>(start), start);
}

void TCustomEdit::SetSelLength(int length) {
  int start = SelStart();
  if (HandleAllocated()) SendMessageA(handle_, EM_SETSEL, static_cast<WPARAM>(start), start + length);
}

AnsiString TCustomEdit::SelText() {
  int start = SelStart(), length = SelLength();
  return Text().SubString(start + 1, length);
}

void TCustomEdit::SetSelText(const AnsiString& text) {
  if (HandleAllocated()) SendMessageA(handle_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

void TCustomEdit::SelectAll() {
  if (HandleAllocated()) SendMessageA(handle_, EM_SETSEL, 0, -1);
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::DoEnter() {
  if (autoSelect_ && !(GetKeyState(VK_LBUTTON) < 0)) SelectAll();
  TWinControl::DoEnter();
}

void TCustomEdit::WndProc(TMessage& m) {
  if (m.Msg == CN_COMMAND) {
    if (HIWORD(m.WParam) == EN_CHANGE) Change();
    return;
  }
  TWinControl::WndProc(m);
}

// ---- TMemo ----

namespace {

// The lines of a memo's text, read from and written to the window each time.
class TMemoStrings : public TStrings {
 public:
  explicit TMemoStrings(TMemo* memo) : memo_(memo) {}
  int Count() const override { return static_cast<int>(Split().size()); }
  AnsiString Strings(int index) const override {
    auto lines = Split();
    if (index < 0 || index >= static_cast<int>(lines.size())) throw EStringListError("list index out of bounds");
    return lines[static_cast<size_t>(index)];
  }
  void SetStrings(int index, const AnsiString& s) override {
    auto lines = Split();
    if (index < 0 || index >= static_cast<int>(lines.size())) throw EStringListError("list index out of bounds");
    lines[static_cast<size_t>(index)] = s;
    Join(lines);
  }
  void Insert(int index, const AnsiString& s) override {
    auto lines = Split();
    if (index < 0 || index > static_cast<int>(lines.size())) throw EStringListError("list index out of bounds");
    lines.insert(lines.begin() + index, s);
    Join(lines);
  }
  void Delete(int index) override {
    auto lines = Split();
    if (index < 0 || index >= static_cast<int>(lines.size())) throw EStringListError("list index out of bounds");
    lines.erase(lines.begin() + index);
    Join(lines);
  }
  void Clear() override { memo_->SetText(""); }

 private:
  std::vector<AnsiString> Split() const {
    AnsiString t = memo_->Text();
    std::vector<AnsiString> lines;
    const char* s = t.c_str();
    int n = t.Length(), start = 0;
    for (int i = 0; i < n; ++i) {
      if (s[i] == '\r' || s[i] == '\n') {
        lines.emplace_back(s + start, i - start);
        if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') ++i;
        start = i + 1;
      }
    }
    if (start < n) lines.emplace_back(s + start, n - start);
    return lines;
  }
  void Join(const std::vector<AnsiString>& lines) {
    AnsiString t;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i) t += "\r\n";
      t += lines[i];
    }
    memo_->SetText(t);
  }
  TMemo* memo_;
};

}  // namespace

TMemo::TMemo(TComponent* AOwner) : TCustomEdit(AOwner), lines_(std::make_unique<TMemoStrings>(this)) {
  width_ = 185;
  height_ = 89;
  autoSelect_ = false;
}

TMemo::~TMemo() = default;

void TMemo::CreateParams(TCreateParams& p) {
  TCustomEdit::CreateParams(p);
  p.Style &= ~ES_AUTOHSCROLL;
  p.Style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
  if (!wordWrap_) p.Style |= ES_AUTOHSCROLL;
  if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) p.Style |= WS_VSCROLL;
  if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) p.Style |= WS_HSCROLL;
}

void TMemo::SetScrollBars(TScrollStyle s) {
  scrollBars_ = s;
  if (HandleAllocated()) {
    AnsiString t = Text();
    RecreateWnd();
    SetText(t);
  }
}

void TMemo::SetWordWrap(bool on) {
  wordWrap_ = on;
  if (HandleAllocated()) {
    AnsiString t = Text();
    RecreateWnd();
    SetText(t);
  }
}

void TMemo::WndProc(TMessage& m) {
  if (m.Msg == WM_GETDLGCODE) {
    TCustomEdit::WndProc(m);
    if (!WantReturns) m.Result &= ~DLGC_WANTALLKEYS;
    if (WantTabs) m.Result |= DLGC_WANTTAB;
    return;
  }
  TCustomEdit::WndProc(m);
}

// ---- TCheckBox ----

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
  width_ = 97;
  height_ = 17;
  tabStop_ = true;
  parentColor_ = true;
}

void TCheckBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.WinClassName = "BUTTON";
  p.Style |= BS_3STATE;
}

void TCheckBox::CreateHandleDone() {
  SendMessageA(handle_, BM_SETCHECK, state_ == cbChecked ? BST_CHECKED : state_ == cbGrayed ? BST_INDETERMINATE : BST_UNCHECKED, 0);
}

void TCheckBox::SetState(TCheckBoxState s) {
  if (s == state_) return;
  state_ = s;
  if (HandleAllocated()) CreateHandleDone();
  Click();
}

void TCheckBox::WndProc(TMessage& m) {
  if (m.Msg == CN_COMMAND) {
    if (HIWORD(m.WParam) == BN_CLICKED) {
      // The box toggles itself: unchecked, checked, then grayed when allowed.
      switch (state_) {
        case cbUnchecked: SetState(allowGrayed_ ? cbGrayed : cbChecked); break;
        case cbChecked: SetState(cbUnchecked); break;
        case cbGrayed: SetState(cbChecked); break;
      }
    }
    return;
  }
  TWinControl::WndProc(m);
}

// ---- TRadioButton ----

TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner) {
  width_ = 113;
  height_ = 17;
  parentColor_ = true;
}

void TRadioButton::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.WinClassName = "BUTTON";
  p.Style |= BS_RADIOBUTTON;
}

void TRadioButton::CreateHandleDone() {
  SendMessageA(handle_, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::SetChecked(bool on) {
  if (on == checked_) return;
  checked_ = on;
  SetTabStop(on);
  if (HandleAllocated()) CreateHandleDone();
  if (on) {
    if (parent_) {
      for (int i = 0; i < parent_->ControlCount(); ++i) {
        auto* r = dynamic_cast<TRadioButton*>(parent_->Controls(i));
        if (r && r != this) r->SetChecked(false);
      }
    }
    Click();
  }
}

void TRadioButton::WndProc(TMessage& m) {
  if (m.Msg == CN_COMMAND) {
    if (HIWORD(m.WParam) == BN_CLICKED) SetChecked(true);
    return;
  }
  TWinControl::WndProc(m);
}

// ---- TGroupBox ----

TGroupBox::TGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
  width_ = 185;
  height_ = 105;
  parentColor_ = true;
}

TRect TGroupBox::ClientRect() {
  TRect r = TCustomControl::ClientRect();
  MeasureDc m(font_.get());
  TEXTMETRICA tm{};
  if (m.dc) GetTextMetricsA(m.dc, &tm);
  r.top += std::max<int>(tm.tmHeight, 8);
  r.left += 2;
  r.right -= 2;
  r.bottom -= 2;
  return r;
}

void TGroupBox::Paint() {
  TCanvas* c = canvas_.get();
  TRect r(0, 0, width_, height_);
  c->Brush()->SetColor(color_);
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(r);
  HDC dc = c->Handle();
  SelectObject(dc, font_->Handle());
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  int y = tm.tmHeight / 2;
  // An etched frame: shadow line, then highlight one pixel in.
  c->Brush()->SetColor(clBtnShadow);
  c->FrameRect(TRect(0, y, width_ - 1, height_ - 1));
  c->Brush()->SetColor(clBtnHighlight);
  c->FrameRect(TRect(1, y + 1, width_, height_));
  AnsiString text = text_;
  if (!text.IsEmpty()) {
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, text.c_str(), text.Length(), &size);
    TRect t(8, 0, 8 + size.cx + 2, tm.tmHeight);
    c->Brush()->SetColor(color_);
    c->FillRect(t);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(enabled_ ? font_->Color() : clGrayText));
    RECT box = t;
    box.left += 1;
    DrawTextA(dc, text.c_str(), text.Length(), &box, DT_SINGLELINE);
  }
}

void TGroupBox::WndProc(TMessage& m) {
  TCustomControl::WndProc(m);
  if (m.Msg == CM_TEXTCHANGED || m.Msg == CM_FONTCHANGED) Realign();
}

// ---- TRadioGroup ----

TRadioGroup::TRadioGroup(TComponent* AOwner)
    : TGroupBox(AOwner), items_(std::make_unique<TStringList>()) {
  items_->OnChange = [this](TObject*) { Rebuild(); };
}

TRadioGroup::~TRadioGroup() { items_->OnChange = nullptr; }

TRadioButton* TRadioGroup::Buttons(int i) const {
  if (i < 0 || i >= static_cast<int>(buttons_.size())) return nullptr;
  return buttons_[static_cast<size_t>(i)];
}

void TRadioGroup::Rebuild() {
  updating_ = true;
  while (static_cast<int>(buttons_.size()) > items_->Count()) {
    delete buttons_.back();
    buttons_.pop_back();
  }
  while (static_cast<int>(buttons_.size()) < items_->Count()) {
    auto* b = new TRadioButton(this);
    b->SetParent(this);
    int index = static_cast<int>(buttons_.size());
    b->OnClick = [this, index](TObject*) {
      if (updating_ || !buttons_[static_cast<size_t>(index)]->Checked()) return;
      itemIndex_ = index;
      Click();
    };
    buttons_.push_back(b);
  }
  for (int i = 0; i < items_->Count(); ++i) {
    buttons_[static_cast<size_t>(i)]->SetCaption(items_->Strings(i));
    buttons_[static_cast<size_t>(i)]->SetChecked(i == itemIndex_);
  }
  if (itemIndex_ >= items_->Count()) itemIndex_ = -1;
  updating_ = false;
  ArrangeButtons();
}

void TRadioGroup::ArrangeButtons() {
  if (buttons_.empty()) return;
  TRect r = ClientRect();
  int cols = std::max(columns_, 1);
  int rows = (static_cast<int>(buttons_.size()) + cols - 1) / cols;
  int w = r.Width() / cols, h = std::max(r.Height() / std::max(rows, 1), 1);
  for (size_t i = 0; i < buttons_.size(); ++i) {
    int col = static_cast<int>(i) / rows, row = static_cast<int>(i) % rows;
    buttons_[i]->SetBounds(r.left + 6 + col * w, r.top + row * h, std::max(w - 8, 1), std::min(h, 20));
  }
}

void TRadioGroup::SetItemIndex(int index) {
  if (index < -1 || index >= items_->Count()) index = -1;
  itemIndex_ = index;
  updating_ = true;
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->SetChecked(static_cast<int>(i) == index);
  updating_ = false;
}

void TRadioGroup::SetColumns(int n) {
  columns_ = std::clamp(n, 1, 16);
  ArrangeButtons();
}

void TRadioGroup::BoundsChanged(bool sized) {
  TGroupBox::BoundsChanged(sized);
  if (sized) ArrangeButtons();
}
