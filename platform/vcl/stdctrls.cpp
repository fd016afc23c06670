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
        // A held key's repeats (bit 30) are taken without a click: each click is a new press.
        if (!(m.LParam & (1 << 30))) Click();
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
  // Owner-drawn boxes repaint on this notice.
  Perform(CM_CHANGED, 0, reinterpret_cast<LPARAM>(this));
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
  Perform(CM_CHANGED, 0, reinterpret_cast<LPARAM>(this));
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

// ---- Owner-draw states ----

TOwnerDrawState OwnerDrawState(UINT itemState) {
  TOwnerDrawState s;
  for (int v = odSelected; v <= odComboBoxEdit; ++v) {
    if (itemState & (1u << v)) s << static_cast<TOwnerDrawStateValue>(v);
  }
  return s;
}

// ---- The items of a list box or combo box ----

// Kept here and mirrored into the control's window: a list's own order (sorted here, so the
// window's order is always this one), the objects as the items' values.
class TControlItems : public TStrings {
 public:
  TControlItems(TWinControl* owner, TCustomListBox* list, bool combo)
      : owner_(owner), list_(list), combo_(combo) {}
  int Count() const override { return static_cast<int>(items_.size()); }
  AnsiString Strings(int index) const override {
    CheckIndex(index, Count());
    return items_[static_cast<size_t>(index)].text;
  }
  void SetStrings(int index, const AnsiString& s) override {
    CheckIndex(index, Count());
    TObject* object = items_[static_cast<size_t>(index)].object;
    HWND h = Window();
    int selected = h ? static_cast<int>(SendMessageA(h, combo_ ? CB_GETCURSEL : LB_GETCURSEL, 0, 0)) : -1;
    items_[static_cast<size_t>(index)].text = s;
    if (!h) return;
    SendMessageA(h, combo_ ? CB_DELETESTRING : LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    SendInsert(h, index);
    if (selected == index) SendMessageA(h, combo_ ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    (void)object;
  }
  TObject* Objects(int index) const override {
    CheckIndex(index, Count());
    return items_[static_cast<size_t>(index)].object;
  }
  void SetObjects(int index, TObject* object) override {
    CheckIndex(index, Count());
    items_[static_cast<size_t>(index)].object = object;
    if (HWND h = Window()) {
      SendMessageA(h, combo_ ? CB_SETITEMDATA : LB_SETITEMDATA, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(object));
    }
  }
  void Insert(int index, const AnsiString& s) override { InsertObject(index, s, nullptr); }
  void InsertObject(int index, const AnsiString& s, TObject* object) override {
    CheckIndex(index, Count() + 1);
    items_.insert(items_.begin() + index, Item{s, object});
    if (HWND h = Window()) SendInsert(h, index);
    if (list_) list_->ItemInserted(index);
  }
  int Add(const AnsiString& s) override { return AddObject(s, nullptr); }
  int AddObject(const AnsiString& s, TObject* object) override {
    int at = Count();
    if (sorted) {
      at = 0;
      while (at < Count() && CompareStrings(items_[static_cast<size_t>(at)].text, s) <= 0) ++at;
    }
    InsertObject(at, s, object);
    return at;
  }
  void Delete(int index) override {
    CheckIndex(index, Count());
    items_.erase(items_.begin() + index);
    if (HWND h = Window()) SendMessageA(h, combo_ ? CB_DELETESTRING : LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    if (list_) list_->ItemDeleted(index);
  }
  void Clear() override {
    items_.clear();
    if (HWND h = Window()) SendMessageA(h, combo_ ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    if (list_) list_->ItemsCleared();
  }
  // Puts every item into a new window.
  void Push() {
    HWND h = Window();
    if (!h) return;
    for (int i = 0; i < Count(); ++i) SendInsert(h, i);
  }
  // Sorts the kept items (the window is filled again by the caller).
  void SortItems() {
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
  }
  bool sorted = false;

 private:
  struct Item {
    AnsiString text;
    TObject* object;
  };
  HWND Window() const { return owner_->HandleAllocated() ? owner_->Handle() : nullptr; }
  void SendInsert(HWND h, int index) {
    const Item& it = items_[static_cast<size_t>(index)];
    SendMessageA(h, combo_ ? CB_INSERTSTRING : LB_INSERTSTRING, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(it.text.c_str()));
    if (it.object) {
      SendMessageA(h, combo_ ? CB_SETITEMDATA : LB_SETITEMDATA, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(it.object));
    }
  }
  TWinControl* owner_;
  TCustomListBox* list_;
  bool combo_;
  std::vector<Item> items_;
};

namespace {

// The owner-draw record of a list or combo item drawn on the control's canvas: the highlight
// colours for a selected item, the background alone for no item.
template <class Draw>
void DrawOwnerItem(TCanvas* canvas, TFont* font, TBrush* brush, const DRAWITEMSTRUCT& dis, int count, Draw draw) {
  TOwnerDrawState state = OwnerDrawState(dis.itemState);
  canvas->SetHandle(dis.hDC);
  canvas->Font()->Assign(font);
  canvas->Brush()->Assign(brush);
  int index = static_cast<int>(dis.itemID);
  if (index >= 0 && state.Contains(odSelected)) {
    canvas->Brush()->SetColor(clHighlight);
    canvas->Font()->SetColor(clHighlightText);
  }
  TRect r = dis.rcItem;
  if (index >= 0 && index < count) {
    draw(index, r, state);
  } else {
    canvas->FillRect(r);
  }
  canvas->SetHandle(nullptr);
}

LRESULT ListColours(HDC dc, TFont* font, TColor color, TBrush* brush) {
  SetTextColor(dc, ColorToRGB(font->Color()));
  SetBkColor(dc, ColorToRGB(color));
  return reinterpret_cast<LRESULT>(brush->Handle());
}

}  // namespace

// ---- TCustomListBox ----

TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TWinControl(AOwner), items_(std::make_unique<TControlItems>(this, this, false)),
      canvas_(std::make_unique<TCanvas>()) {
  width_ = 121;
  height_ = 97;
  tabStop_ = true;
  color_ = clWindow;
  brush_->SetColor(color_);
}

TCustomListBox::~TCustomListBox() = default;

TStrings* TCustomListBox::Items() { return items_.get(); }
void TCustomListBox::SetItems(TStrings* items) { items_->Assign(items); }
int TCustomListBox::Count() { return items_->Count(); }

void TCustomListBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.WinClassName = "LISTBOX";
  p.Style |= WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;
  if (columns_ > 0) p.Style = (p.Style & ~WS_VSCROLL) | WS_HSCROLL | LBS_MULTICOLUMN;
  if (style_ == lbOwnerDrawFixed) p.Style |= LBS_OWNERDRAWFIXED;
  if (style_ == lbOwnerDrawVariable) p.Style |= LBS_OWNERDRAWVARIABLE;
  if (multiSelect_) p.Style |= extendedSelect_ ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
  if (borderStyle_ == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListBox::CreateHandleDone() {
  if (style_ == lbOwnerDrawFixed) SendMessageA(handle_, LB_SETITEMHEIGHT, 0, itemHeight_);
  if (columns_ > 0) SendMessageA(handle_, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(std::max(Width() / columns_, 1)), 0);
  items_->Push();
  if (itemIndex_ >= 0) SetItemIndex(itemIndex_);
}

void TCustomListBox::SetColumns(int n) {
  n = std::max(n, 0);
  if (n == columns_) return;
  const bool style = (n > 0) != (columns_ > 0);
  columns_ = n;
  if (style) Rebuild();
  else if (HandleAllocated()) SendMessageA(handle_, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(std::max(Width() / n, 1)), 0);
}

void TCustomListBox::Rebuild() {
  if (!HandleAllocated()) return;
  itemIndex_ = ItemIndex();
  RecreateWnd();
}

int TCustomListBox::ItemIndex() {
  if (!HandleAllocated()) return itemIndex_;
  return static_cast<int>(SendMessageA(handle_, multiSelect_ ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0));
}

void TCustomListBox::SetItemIndex(int index) {
  if (index < -1 || index >= Count()) index = -1;
  itemIndex_ = index;
  if (!HandleAllocated()) return;
  if (multiSelect_) {
    if (index >= 0) SendMessageA(handle_, LB_SETCARETINDEX, static_cast<WPARAM>(index), FALSE);
  } else {
    SendMessageA(handle_, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

void TCustomListBox::SetStyle(TListBoxStyle s) {
  if (s == style_) return;
  style_ = s;
  Rebuild();
}

int TCustomListBox::ItemHeight() {
  if (HandleAllocated() && style_ != lbOwnerDrawVariable) {
    return static_cast<int>(SendMessageA(handle_, LB_GETITEMHEIGHT, 0, 0));
  }
  return itemHeight_;
}

void TCustomListBox::SetItemHeight(int h) {
  if (h <= 0) return;
  itemHeight_ = h;
  if (HandleAllocated() && style_ == lbOwnerDrawFixed) {
    SendMessageA(handle_, LB_SETITEMHEIGHT, 0, h);
    Invalidate();
  }
}

void TCustomListBox::SetMultiSelect(bool on) {
  if (on == multiSelect_) return;
  multiSelect_ = on;
  Rebuild();
}

void TCustomListBox::SetExtendedSelect(bool on) {
  if (on == extendedSelect_) return;
  extendedSelect_ = on;
  if (multiSelect_) Rebuild();
}

bool TCustomListBox::Selected(int index) {
  items_->Strings(index);  // throws outside the items
  if (!HandleAllocated()) return index == itemIndex_;
  return SendMessageA(handle_, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

void TCustomListBox::SetSelected(int index, bool on) {
  items_->Strings(index);
  if (!multiSelect_) {
    if (on) {
      SetItemIndex(index);
    } else if (ItemIndex() == index) {
      SetItemIndex(-1);
    }
    return;
  }
  if (HandleAllocated()) SendMessageA(handle_, LB_SETSEL, on ? TRUE : FALSE, index);
}

int TCustomListBox::SelCount() {
  if (!multiSelect_) return -1;
  return HandleAllocated() ? static_cast<int>(SendMessageA(handle_, LB_GETSELCOUNT, 0, 0)) : 0;
}

void TCustomListBox::SetSorted(bool on) {
  if (on == sorted_) return;
  sorted_ = on;
  items_->sorted = on;
  if (!on) return;
  items_->SortItems();
  if (HandleAllocated()) {
    SendMessageA(handle_, LB_RESETCONTENT, 0, 0);
    items_->Push();
  }
}

int TCustomListBox::TopIndex() {
  return HandleAllocated() ? static_cast<int>(SendMessageA(handle_, LB_GETTOPINDEX, 0, 0)) : 0;
}

void TCustomListBox::SetTopIndex(int index) {
  if (HandleAllocated()) SendMessageA(handle_, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
}

int TCustomListBox::ItemAtPos(const TPoint& p, bool existing) {
  if (!HandleAllocated()) return existing ? -1 : Count();
  LRESULT r = SendMessageA(Handle(), LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
  if (HIWORD(r) == 0 && Count() > 0) return LOWORD(r);
  return existing ? -1 : Count();
}

TRect TCustomListBox::ItemRect(int index) {
  RECT r{0, 0, 0, 0};
  if (HandleAllocated()) SendMessageA(handle_, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  return r;
}

void TCustomListBox::Clear() { items_->Clear(); }

void TCustomListBox::SetBorderStyle(TBorderStyle s) {
  borderStyle_ = s;
  if (s == bsSingle) {
    ApplyStyle(WS_EX_CLIENTEDGE, 0, true);
  } else {
    ApplyStyle(0, WS_EX_CLIENTEDGE, true);
  }
}

void TCustomListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  canvas_->FillRect(rect);
  canvas_->TextOut(rect.left + 2, rect.top, items_->Strings(index));
}

void TCustomListBox::MeasureItem(int index, int& height) {
  if (OnMeasureItem) OnMeasureItem(this, index, height);
}

void TCustomListBox::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CN_COMMAND:
      if (HIWORD(m.WParam) == LBN_SELCHANGE) Click();
      return;
    case CN_DRAWITEM: {
      const auto& dis = *reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
      DrawOwnerItem(canvas_.get(), font_.get(), brush_.get(), dis, Count(),
                    [this](int i, TRect r, TOwnerDrawState s) { DrawItem(i, r, s); });
      m.Result = TRUE;
      return;
    }
    case CN_MEASUREITEM: {
      auto& mis = *reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
      int h = itemHeight_;
      if (style_ == lbOwnerDrawVariable) MeasureItem(static_cast<int>(mis.itemID), h);
      mis.itemHeight = static_cast<UINT>(std::max(h, 1));
      m.Result = TRUE;
      return;
    }
    case CN_CTLCOLORLISTBOX:
      m.Result = ListColours(reinterpret_cast<HDC>(m.WParam), font_.get(), color_, brush_.get());
      return;
    case WM_SIZE:
      TWinControl::WndProc(m);
      if (columns_ > 0) SendMessageA(handle_, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(std::max(Width() / columns_, 1)), 0);
      return;
    default:
      TWinControl::WndProc(m);
  }
}

// ---- TCustomComboBox ----

TCustomComboBox::TCustomComboBox(TComponent* AOwner)
    : TWinControl(AOwner), items_(std::make_unique<TControlItems>(this, nullptr, true)),
      canvas_(std::make_unique<TCanvas>()) {
  width_ = 145;
  height_ = 21;
  tabStop_ = true;
  color_ = clWindow;
  brush_->SetColor(color_);
}

TCustomComboBox::~TCustomComboBox() = default;

TStrings* TCustomComboBox::Items() { return items_.get(); }
void TCustomComboBox::SetItems(TStrings* items) { items_->Assign(items); }

void TCustomComboBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.WinClassName = "COMBOBOX";
  p.Style |= WS_VSCROLL | CBS_HASSTRINGS | CBS_AUTOHSCROLL;
  switch (style_) {
    case csDropDown: p.Style |= CBS_DROPDOWN; break;
    case csSimple: p.Style |= CBS_SIMPLE; break;
    case csDropDownList: p.Style |= CBS_DROPDOWNLIST; break;
    case csOwnerDrawFixed: p.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED; break;
    case csOwnerDrawVariable: p.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE; break;
  }
}

void TCustomComboBox::CreateHandleDone() {
  if (style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable) {
    SendMessageA(handle_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), itemHeight_);
    if (style_ == csOwnerDrawFixed) SendMessageA(handle_, CB_SETITEMHEIGHT, 0, itemHeight_);
  }
  if (maxLength_) SendMessageA(handle_, CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
  items_->Push();
  if (itemIndex_ >= 0) SetItemIndex(itemIndex_);
  UpdateBoundsFromWindow();
}

void TCustomComboBox::Rebuild() {
  if (!HandleAllocated()) return;
  itemIndex_ = ItemIndex();
  AnsiString text = Text();
  RecreateWnd();
  if (style_ == csDropDown || style_ == csSimple) SetText(text);
}

int TCustomComboBox::ItemIndex() {
  if (!HandleAllocated()) return itemIndex_;
  return static_cast<int>(SendMessageA(handle_, CB_GETCURSEL, 0, 0));
}

void TCustomComboBox::SetItemIndex(int index) {
  if (index < -1 || index >= items_->Count()) index = -1;
  itemIndex_ = index;
  if (HandleAllocated()) {
    SendMessageA(handle_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    text_ = kvcl::WindowText(handle_);
  } else {
    text_ = index >= 0 ? items_->Strings(index) : AnsiString();
  }
}

void TCustomComboBox::SetStyle(TComboBoxStyle s) {
  if (s == style_) return;
  style_ = s;
  Rebuild();
}

int TCustomComboBox::ItemHeight() {
  if (HandleAllocated() && style_ != csOwnerDrawVariable) {
    return static_cast<int>(SendMessageA(handle_, CB_GETITEMHEIGHT, 0, 0));
  }
  return itemHeight_;
}

void TCustomComboBox::SetItemHeight(int h) {
  if (h <= 0) return;
  itemHeight_ = h;
  if (HandleAllocated() && (style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable)) {
    SendMessageA(handle_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), h);
    if (style_ == csOwnerDrawFixed) SendMessageA(handle_, CB_SETITEMHEIGHT, 0, h);
    UpdateBoundsFromWindow();
    Invalidate();
  }
}

void TCustomComboBox::SetSorted(bool on) {
  if (on == sorted_) return;
  sorted_ = on;
  items_->sorted = on;
  if (!on) return;
  items_->SortItems();
  if (HandleAllocated()) {
    SendMessageA(handle_, CB_RESETCONTENT, 0, 0);
    items_->Push();
  }
}

void TCustomComboBox::SetMaxLength(int n) {
  maxLength_ = std::max(n, 0);
  if (HandleAllocated()) SendMessageA(handle_, CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

bool TCustomComboBox::DroppedDown() {
  return HandleAllocated() && SendMessageA(handle_, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TCustomComboBox::SetDroppedDown(bool on) {
  SendMessageA(Handle(), CB_SHOWDROPDOWN, on ? TRUE : FALSE, 0);
}

HWND TCustomComboBox::ListHandle() {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  return GetComboBoxInfo(Handle(), &info) ? info.hwndList : nullptr;
}

void TCustomComboBox::Clear() {
  items_->Clear();
  SetText("");
}

void TCustomComboBox::SelectAll() {
  if (HandleAllocated()) SendMessageA(handle_, CB_SETEDITSEL, 0, MAKELPARAM(0, 0xFFFF));
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TCustomComboBox::Select() {
  if (OnSelect) {
    OnSelect(this);
  } else {
    Change();
  }
}

void TCustomComboBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  canvas_->FillRect(rect);
  canvas_->TextOut(rect.left + 2, rect.top, items_->Strings(index));
}

void TCustomComboBox::MeasureItem(int index, int& height) {
  if (OnMeasureItem) OnMeasureItem(this, index, height);
}

void TCustomComboBox::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CN_COMMAND:
      switch (HIWORD(m.WParam)) {
        case CBN_SELCHANGE:
          text_ = kvcl::WindowText(handle_);
          Click();
          Select();
          break;
        case CBN_EDITCHANGE:
          text_ = kvcl::WindowText(handle_);
          Change();
          break;
        case CBN_DROPDOWN:
          if (OnDropDown) OnDropDown(this);
          break;
        case CBN_CLOSEUP:
          if (OnCloseUp) OnCloseUp(this);
          break;
        default: break;
      }
      return;
    case CN_DRAWITEM: {
      const auto& dis = *reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
      DrawOwnerItem(canvas_.get(), font_.get(), brush_.get(), dis, items_->Count(),
                    [this](int i, TRect r, TOwnerDrawState s) { DrawItem(i, r, s); });
      m.Result = TRUE;
      return;
    }
    case CN_MEASUREITEM: {
      auto& mis = *reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
      int h = itemHeight_;
      if (style_ == csOwnerDrawVariable && static_cast<int>(mis.itemID) >= 0) MeasureItem(static_cast<int>(mis.itemID), h);
      mis.itemHeight = static_cast<UINT>(std::max(h, 1));
      m.Result = TRUE;
      return;
    }
    case CN_CTLCOLORLISTBOX:
      m.Result = ListColours(reinterpret_cast<HDC>(m.WParam), font_.get(), color_, brush_.get());
      return;
    default:
      TWinControl::WndProc(m);
  }
}

// ---- TScrollBar ----

TScrollBar::TScrollBar(TComponent* AOwner) : TWinControl(AOwner) {
  width_ = 121;
  height_ = 17;
  tabStop_ = true;
}

void TScrollBar::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.WinClassName = "SCROLLBAR";
  p.Style |= kind_ == sbVertical ? SBS_VERT : SBS_HORZ;
}

void TScrollBar::CreateHandleDone() { SendInfo(); }

void TScrollBar::SendInfo() {
  if (!HandleAllocated()) return;
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, min_, max_, static_cast<UINT>(pageSize_), position_, 0};
  SetScrollInfo(handle_, SB_CTL, &si, TRUE);
}

void TScrollBar::SetKind(TScrollBarKind k) {
  if (k == kind_) return;
  kind_ = k;
  SetBounds(left_, top_, height_, width_);
  RecreateWnd();
}

void TScrollBar::SetParams(int position, int min, int max) {
  max = std::max(max, min);
  position = std::clamp(position, min, max);
  bool moved = position != position_;
  min_ = min;
  max_ = max;
  position_ = position;
  pageSize_ = std::min(pageSize_, max_ - min_ + 1);
  SendInfo();
  if (moved) Change();
}

void TScrollBar::SetPageSize(int v) {
  pageSize_ = std::clamp(v, 0, max_ - min_ + 1);
  SendInfo();
}

void TScrollBar::Change() {
  if (OnChange) OnChange(this);
}

void TScrollBar::Scroll(TScrollCode code, int& pos) {
  if (OnScroll) OnScroll(this, code, pos);
}

void TScrollBar::DoScroll(WORD code) {
  int pos = position_;
  TScrollCode sc = scEndScroll;
  switch (code) {
    case SB_LINEUP: sc = scLineUp; pos -= smallChange_; break;
    case SB_LINEDOWN: sc = scLineDown; pos += smallChange_; break;
    case SB_PAGEUP: sc = scPageUp; pos -= largeChange_; break;
    case SB_PAGEDOWN: sc = scPageDown; pos += largeChange_; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      // The whole 32-bit position, not the message's 16 bits.
      sc = code == SB_THUMBTRACK ? scTrack : scPosition;
      SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      if (GetScrollInfo(handle_, SB_CTL, &si)) pos = si.nTrackPos;
      break;
    }
    case SB_TOP: sc = scTop; pos = min_; break;
    case SB_BOTTOM: sc = scBottom; pos = max_; break;
    case SB_ENDSCROLL: sc = scEndScroll; break;
    default: return;
  }
  pos = std::clamp(pos, min_, max_);
  Scroll(sc, pos);
  SetPosition(pos);
}

void TScrollBar::WndProc(TMessage& m) {
  if (m.Msg == CN_HSCROLL || m.Msg == CN_VSCROLL) {
    DoScroll(LOWORD(m.WParam));
    m.Result = 0;
    return;
  }
  TWinControl::WndProc(m);
}
