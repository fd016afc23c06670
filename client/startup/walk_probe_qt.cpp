#include "client/startup/walk_probe.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "client/controls/owner_draw_panel.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/foundation/modal_flags.h"
#include "client/mainframe/mframe.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/quick_deal.h"
#include "client/tradepanel/panel_state.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/win32/menu.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"
#include "platform/win32/window_internal_qt.h"

namespace {

class Json {
 public:
  Json& Raw(const char* s) {
    out_ += s;
    return *this;
  }
  Json& Key(const char* k) {
    Sep();
    out_ += '"';
    out_ += k;
    out_ += "\":";
    fresh_ = true;
    return *this;
  }
  Json& Num(long long v) {
    Sep();
    out_ += std::to_string(v);
    return *this;
  }
  Json& Str(const std::string& utf8) {
    Sep();
    out_ += '"';
    for (unsigned char c : utf8) {
      if (c == '"' || c == '\\') {
        out_ += '\\';
        out_ += static_cast<char>(c);
      } else if (c < 0x20) {
        char b[8];
        std::snprintf(b, sizeof b, "\\u%04x", c);
        out_ += b;
      } else {
        out_ += static_cast<char>(c);
      }
    }
    out_ += '"';
    return *this;
  }
  Json& Gbk(const char* gbk) { return Str(kwin::GbkToUtf8(gbk ? gbk : "")); }
  Json& Rect(const RECT& r) {
    Open('[');
    Num(r.left).Num(r.top).Num(r.right).Num(r.bottom);
    return Close(']');
  }
  Json& Open(char c) {
    Sep();
    out_ += c;
    fresh_ = true;
    return *this;
  }
  Json& Close(char c) {
    out_ += c;
    fresh_ = false;
    return *this;
  }
  std::string Take() { return std::move(out_); }

 private:
  void Sep() {
    if (!fresh_ && !out_.empty()) out_ += ',';
    fresh_ = false;
  }
  std::string out_;
  bool fresh_ = true;
};

long long Id(HWND h) { return static_cast<long long>(reinterpret_cast<intptr_t>(h)); }

HWND HwndOf(const QWidget* w) {
  while (w) {
    if (HWND h = kwin::WindowFromWidget(w)) return h;
    w = w->parentWidget();
  }
  return nullptr;
}

std::string ClassOf(HWND h) {
  char name[64] = {};
  GetClassNameA(h, name, sizeof name);
  return name;
}

std::string TextOf(HWND h) {
  char text[256] = {};
  GetWindowTextA(h, text, sizeof text);
  return text;
}

// The trading panel's boxes and buttons have no component names: they are told by the names
// of the order entry, the login page and the quick-deal bar.
std::unordered_map<HWND, const char*> PanelNames() {
  std::unordered_map<HWND, const char*> n;
  auto add = [&n](TWinControl* c, const char* name) {
    if (c && c->HandleAllocated()) n[c->Handle()] = name;
  };
  if (TTradeLoginPage* l = GetTradeLoginPage()) {
    add(l->XPComboBox1, "XPComboBox1");
    add(l->XPEdit5, "XPEdit5");
    add(l->XPComboBoxSecurityType, "XPComboBoxSecurityType");
    add(l->XPEditSK1, "XPEditSK1");
    add(l->XPButton5, "XPButton5");
    add(l->XPButton6, "XPButton6");
    add(l->XPCheckBox1, "XPCheckBox1");
  }
  if (TStdOrderPanel* p = GetStdOrderPanel()) {
    add(p->ComboBox1001, "ComboBox1001");
    add(p->ComboBox1002, "ComboBox1002");
    add(p->ComboBox1005, "ComboBox1005");
    add(p->XPEdit1002, "XPEdit1002");
    add(p->XPEdit1001, "XPEdit1001");
    add(p->XPButton1032, "XPButton1032");
    add(p->XPButton1033, "XPButton1033");
  }
  if (TKbdOrderPanel* k = GetKbdOrderPanel()) {
    add(k->ComboBox1, "ComboBox1");
    add(k->ComboBox5, "ComboBox5");
    add(k->XPEdit2, "XPEdit2");
    add(k->XPEdit1, "XPEdit1");
  }
  if (TQuickDealBar* q = GetQuickDealBar()) {
    add(q->XPComboBox8, "XPComboBox8");
    add(q->XPEdit12, "XPEdit12");
    add(q->XPPriceEdit2, "XPPriceEdit2");
  }
  return n;
}

std::unordered_map<HWND, const char*> g_names;

// The menu items of a shown popup menu window, with their screen rectangles.
void MenuItems(Json& j, HWND h) {
  auto menu = reinterpret_cast<HMENU>(SendMessageA(h, MN_GETHMENU, 0, 0));
  j.Key("menu").Open('[');
  const int n = menu ? GetMenuItemCount(menu) : 0;
  for (int i = 0; i < n; ++i) {
    RECT r{};
    if (!GetMenuItemRect(h, menu, static_cast<UINT>(i), &r)) continue;
    char text[128] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    j.Open('[').Gbk(text).Num(r.left).Num(r.top).Num(r.right).Num(r.bottom).Num(state).Close(']');
  }
  j.Close(']');
}

// One window or graphic control of a form: its place on the screen, names and text.
void Control(Json& j, TControl* c, HWND h, HWND parent, HWND focus) {
  RECT r{};
  if (h) {
    GetWindowRect(h, &r);
  } else {
    const TPoint p = c->Parent() ? c->Parent()->ClientToScreen(TPoint(c->Left(), c->Top())) : TPoint(0, 0);
    r = RECT{p.x, p.y, p.x + c->Width(), p.y + c->Height()};
  }
  if (r.right <= r.left || r.bottom <= r.top) return;
  j.Open('{');
  j.Key("h").Num(Id(h)).Key("p").Num(Id(parent));
  j.Key("cls").Str(h ? ClassOf(h) : std::string());
  j.Key("vcl").Gbk(c ? c->ClassName().c_str() : "");
  auto known = h ? g_names.find(h) : g_names.end();
  j.Key("name").Gbk(known != g_names.end() ? known->second : c ? c->Name.c_str() : "");
  j.Key("text").Gbk(h ? TextOf(h).c_str() : (c ? c->Caption().c_str() : ""));
  j.Key("hint").Gbk(c ? c->Hint().c_str() : "");
  j.Key("en").Num(h ? (IsWindowEnabled(h) ? 1 : 0) : (c && c->Enabled() ? 1 : 0));
  j.Key("focus").Num(h && h == focus ? 1 : 0);
  j.Key("r").Rect(r);
  j.Close('}');
}

void Controls(Json& j, QWidget* top, HWND focus) {
  QList<QWidget*> all = top->findChildren<QWidget*>();
  all.prepend(top);
  for (QWidget* w : all) {
    HWND h = kwin::WindowFromWidget(w);
    if (!h || !IsWindowVisible(h)) continue;
    TWinControl* c = TWinControl::FindControl(h);
    Control(j, c, h, GetParent(h), focus);
    if (!c) continue;
    for (int i = 0; i < c->ControlCount(); ++i) {
      TControl* g = c->Controls(i);
      if (!g || dynamic_cast<TWinControl*>(g) || !g->Visible()) continue;
      Control(j, g, nullptr, h, focus);
    }
  }
}

void Window(Json& j, QWidget* w, HWND focus) {
  HWND h = kwin::WindowFromWidget(w);
  auto* form = dynamic_cast<TCustomForm*>(TWinControl::FindControl(h));
  auto* box = qobject_cast<QMessageBox*>(w);
  const QRect g = w->frameGeometry();
  QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
  j.Open('{');
  j.Key("xid").Num(static_cast<long long>(w->winId()));
  j.Key("h").Num(Id(h));
  j.Key("owner").Num(owner ? static_cast<long long>(owner->winId()) : 0);
  j.Key("title").Str(w->windowTitle().toStdString());
  j.Key("cls").Str(h ? ClassOf(h) : std::string(w->metaObject()->className()));
  j.Key("name").Gbk(form ? form->Name.c_str() : "");
  j.Key("modal").Num((form && form->Modal()) || w->isModal() ? 1 : 0);
  j.Key("box").Num(box ? 1 : 0);
  j.Key("topmost").Num(w->windowFlags() & Qt::WindowStaysOnTopHint ? 1 : 0);
  j.Key("en").Num(h ? (IsWindowEnabled(h) ? 1 : 0) : (w->isEnabled() ? 1 : 0));
  j.Key("active").Num(w->isActiveWindow() ? 1 : 0);
  // Where a key that X hands this window goes.
  j.Key("fw").Num(Id(HwndOf(w->focusWidget() ? w->focusWidget() : w)));
  j.Key("r").Open('[').Num(g.left()).Num(g.top()).Num(g.right() + 1).Num(g.bottom() + 1).Close(']');
  if (box) {
    j.Key("text").Str(box->text().toStdString());
    j.Key("buttons").Open('[');
    for (QAbstractButton* b : box->buttons()) {
      if (!b->isVisible()) continue;
      const QPoint p = b->mapToGlobal(QPoint(0, 0));
      j.Open('[').Str(b->text().toStdString()).Num(p.x()).Num(p.y()).Num(p.x() + b->width()).Num(p.y() + b->height());
      j.Num(b == box->defaultButton() ? 1 : 0).Close(']');
    }
    j.Close(']');
  }
  if (h && ClassOf(h) == "#32768") MenuItems(j, h);
  j.Key("controls").Open('[');
  if (h) Controls(j, w, focus);
  j.Close(']');
  j.Close('}');
}

// The window that a key pressed now reaches: the focus widget of the window Qt has the input
// focus in.
HWND KeysWindow() {
  QWindow* fw = QGuiApplication::focusWindow();
  for (QWidget* t : QApplication::topLevelWidgets()) {
    if (t->windowHandle() != fw || !fw) continue;
    return HwndOf(t->focusWidget() ? t->focusWidget() : t);
  }
  return nullptr;
}

void Panes(Json& j) {
  TMultiViewMain* page = GetMainViewContainer();
  TMultiViewChild* active = page ? page->ActivePane() : nullptr;
  j.Key("pane").Num(active ? Id(active->PaneWindow()) : 0);
  j.Key("panes").Open('[');
  if (page) {
    for (int i = 0; i < page->panes.GetCount(); ++i) {
      TMultiViewChild* p = page->panes.GetAt(i);
      HWND h = p ? p->PaneWindow() : nullptr;
      if (!h || !IsWindowVisible(h)) continue;
      RECT r{};
      GetWindowRect(h, &r);
      j.Open('[').Num(Id(h)).Num(p->ViewType).Num(r.left).Num(r.top).Num(r.right).Num(r.bottom);
      j.Num(p == active ? 1 : 0).Close(']');
    }
  }
  j.Close(']');
}

void Panel(Json& j) {
  TMFrame* f = MFrame;
  const TradePanelState& s = GetTradePanelState();
  j.Key("panel").Open('{');
  j.Key("h").Num(f && f->Panel7->HandleAllocated() ? Id(f->Panel7->Handle()) : 0);
  j.Key("deal").Num(f && f->PanelQuickDeal->HandleAllocated() ? Id(f->PanelQuickDeal->Handle()) : 0);
  j.Key("shown").Num(f && f->Panel7->HandleAllocated() && IsWindowVisible(f->Panel7->Handle()) ? 1 : 0);
  j.Key("page").Num(s.page).Key("locked").Num(s.tradingLocked ? 1 : 0).Key("mode").Num(OrderEntryMode);
  j.Key("express").Num(GetOrderEntryOptions().expressOrder ? 1 : 0);
  j.Close('}');
  j.Key("menubar").Open('[');
  if (f && f->MenuBar.hwnd) {
    for (int i = 0; i < f->MenuBar.visibleItems && i < f->MenuBar.itemRects.GetCount(); ++i) {
      RECT r = f->MenuBar.itemRects.GetAt(i);
      POINT a{r.left, r.top}, b{r.right, r.bottom};
      ClientToScreen(f->MenuBar.hwnd, &a);
      ClientToScreen(f->MenuBar.hwnd, &b);
      TMenuItem* item = f->MenuBar.ItemOf(i);
      j.Open('[').Gbk(item ? item->Caption().c_str() : "").Num(a.x).Num(a.y).Num(b.x).Num(b.y).Close(']');
    }
  }
  j.Close(']');
}

int g_listener = -1;

void Serve() {
  for (;;) {
    const int c = accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    // The request is one short line; a client that sends nothing is not waited for long.
    pollfd p{c, POLLIN, 0};
    char buf[64];
    if (poll(&p, 1, 500) > 0) (void)!read(c, buf, sizeof buf);
    const std::string answer = WalkProbeState() + "\n";
    size_t done = 0;
    while (done < answer.size()) {
      const ssize_t n = write(c, answer.data() + done, answer.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(c);
  }
}

}  // namespace

std::string WalkProbeState() {
  Json j;
  g_names = PanelNames();
  const HWND focus = GetFocus();
  j.Open('{');
  j.Key("pid").Num(getpid());
  j.Key("modal").Num(ModalDialogOpen ? 1 : 0);
  j.Key("focus").Num(Id(focus));
  j.Key("keys").Num(Id(KeysWindow()));
  QWindow* fw = QGuiApplication::focusWindow();
  j.Key("xfocus").Num(fw ? static_cast<long long>(fw->winId()) : 0);
  j.Key("main").Num(MFrame && MFrame->HandleAllocated() ? Id(MFrame->Handle()) : 0);
  Panel(j);
  Panes(j);
  j.Key("windows").Open('[');
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) Window(j, w, focus);
  }
  j.Close(']');
  j.Close('}');
  return j.Take();
}

bool StartWalkProbe() {
  const char* path = std::getenv("KORLAN_WALK_PROBE");
  if (!path || !*path) return true;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof a.sun_path) return false;
  std::strcpy(a.sun_path, path);
  unlink(path);
  g_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (g_listener < 0 || bind(g_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(g_listener, 8) != 0)
    return false;
  auto* n = new QSocketNotifier(g_listener, QSocketNotifier::Read, qApp);
  QObject::connect(n, &QSocketNotifier::activated, [] { Serve(); });
  return true;
}
