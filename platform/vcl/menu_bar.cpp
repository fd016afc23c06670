#include "platform/vcl/menu_bar.h"

#include "platform/vcl/extctrls.h"
#include "platform/win32/gdi.h"
#include "platform/win32/window.h"

namespace {
constexpr int kPad = 7;  // blank on either side of a caption
constexpr int kLeft = 2;

// The caption as shown: keyboard cues stay hidden, as the desktop hides them until Alt.
AnsiString Shown(const AnsiString& caption) {
  std::string out;
  const char* s = caption.c_str();
  for (size_t i = 0; s[i]; ++i) {
    if (s[i] == '&' && s[i + 1]) ++i;
    out += s[i];
  }
  return out.c_str();
}
}  // namespace

TMenuBar::TMenuBar(TComponent* AOwner) : TCustomControl(AOwner) {
  height_ = 20;
  SetAlign(alTop);
}

TMenuBar::~TMenuBar() {
  if (menu_) menu_->RemoveFreeNotification(this);
}

void TMenuBar::SetMenu(TMainMenu* menu) {
  if (menu == menu_) return;
  if (menu_) menu_->RemoveFreeNotification(this);
  menu_ = menu;
  if (menu_) menu_->FreeNotification(this);
  Invalidate();
}

void TMenuBar::Notification(TComponent* c, TOperation op) {
  TCustomControl::Notification(c, op);
  if (op == opRemove && c == menu_) menu_ = nullptr;
}

std::vector<TMenuItem*> TMenuBar::BarItems() const {
  std::vector<TMenuItem*> out;
  if (!menu_) return out;
  TMenuItem* root = menu_->Items();
  for (int i = 0; i < root->Count(); ++i)
    if (root->Items(i)->Visible()) out.push_back(root->Items(i));
  return out;
}

std::vector<int> TMenuBar::Edges() {
  const std::vector<TMenuItem*> items = BarItems();
  std::vector<int> edges{kLeft};
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  for (TMenuItem* item : items) {
    const AnsiString text = Shown(item->Caption());
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), text.Length(), &size);
    edges.push_back(edges.back() + size.cx + 2 * kPad);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return edges;
}

TRect TMenuBar::ItemRect(int index) {
  const std::vector<int> edges = Edges();
  if (index < 0 || index + 1 >= static_cast<int>(edges.size())) return TRect(0, 0, 0, 0);
  return TRect(edges[index], 1, edges[index + 1], Height() - 1);
}

int TMenuBar::ItemAt(int x, int y) {
  if (y < 0 || y >= Height()) return -1;
  const std::vector<int> edges = Edges();
  for (size_t i = 0; i + 1 < edges.size(); ++i)
    if (x >= edges[i] && x < edges[i + 1]) return static_cast<int>(i);
  return -1;
}

void TMenuBar::DropDown(int index) {
  const std::vector<TMenuItem*> items = BarItems();
  if (index < 0 || index >= static_cast<int>(items.size())) return;
  TMenuItem* item = items[index];
  if (!item->Enabled()) return;
  if (item->Count() == 0) {
    item->Click();
    return;
  }
  const TRect r = ItemRect(index);
  const TPoint at = ClientToScreen(TPoint(r.left, r.bottom));
  open_ = index;
  Invalidate();
  const int command = TrackPopupMenu(item->Handle(), TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN,
                                     at.x, at.y, 0, Handle(), nullptr);
  open_ = -1;
  Invalidate();
  // The chosen item may change the menu or free the form: look it up afresh.
  if (command)
    if (TMenuItem* chosen = item->Find(static_cast<WORD>(command))) chosen->Click();
}

void TMenuBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button == mbLeft) DropDown(ItemAt(X, Y));
}

void TMenuBar::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetColor(clBtnFace);
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(ClientRect());
  c->SetFont(Font());
  const std::vector<TMenuItem*> items = BarItems();
  const std::vector<int> edges = Edges();
  c->Brush()->SetStyle(bsClear);
  for (size_t i = 0; i < items.size(); ++i) {
    TRect r(edges[i], 1, edges[i + 1], Height() - 1);
    if (static_cast<int>(i) == open_) {
      TRect frame = r;
      Frame3D(c, frame, clBtnShadow, clBtnHighlight, 1);
    }
    c->Font()->SetColor(items[i]->Enabled() ? clBtnText : clGrayText);
    const AnsiString text = Shown(items[i]->Caption());
    c->TextRect(r, r.left + kPad, r.top + (r.Height() - c->TextHeight(text)) / 2, text);
  }
}
