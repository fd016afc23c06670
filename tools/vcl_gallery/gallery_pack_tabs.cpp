// The gallery's page of the pack's tab set, scroll bar, message grid, owner-draw panels, flat
// tab and page controls and up-downs, each in its states. Hover and press looks are set by the
// messages the mouse would send; those controls keep them because the page never lets the mouse
// leave them.
#include <cstdio>

#include "client/controls/korlan_scroll_bar.h"
#include "client/controls/korlan_tab_set.h"
#include "client/controls/msg_draw_grid.h"
#include "client/controls/owner_draw_panel.h"
#include "client/controls/xp_page_control.h"
#include "client/controls/xp_tab_control.h"
#include "client/controls/xp_up_down.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/gdi.h"

namespace {

// Keeps a hover or press look for the screenshot.
template <class T>
class Held : public T {
 public:
  explicit Held(TComponent* owner) : T(owner) {}
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_MOUSELEAVE) return;
    T::WndProc(m);
  }
};

template <class T>
T* Add(TWinControl* parent, int left, int top, int width, int height) {
  T* c = new T(parent);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  return c;
}

void Label(TWinControl* parent, int left, int top, const char* text) {
  auto* l = new TLabel(parent);
  l->SetParent(parent);
  l->SetLeft(left);
  l->SetTop(top);
  l->SetCaption(text);
}

void Fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// The foot strip as a quote board paints it: dark background, the selected tab lit.
void OwnStrip(TKorlanTabSet* t) {
  t->OnDrawBackGround = [](TObject*, HDC dc, RECT* r) { Fill(dc, *r, RGB(24, 24, 24)); };
  t->OnDrawItem = [](TObject*, HDC dc, RECT* r, const AnsiString& s, bool selected, bool hot) {
    RECT face{r->left + 1, r->top, r->right - 1, r->bottom - 2};
    Fill(dc, face, selected ? RGB(90, 90, 90) : hot ? RGB(60, 60, 90) : RGB(40, 40, 40));
    SetTextColor(dc, selected ? RGB(255, 255, 0) : hot ? RGB(255, 255, 255) : RGB(192, 192, 192));
    DrawTextA(dc, s.c_str(), s.Length(), &face, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  };
  t->OnLButtonDown = [t](TObject*, int item, int) {
    t->SetTabIndex(item);
    return true;
  };
}

class TPackTabsGalleryForm : public TForm {
 public:
  explicit TPackTabsGalleryForm(TComponent* owner) : TForm(owner) {
    SetCaption("页签、滚动条、表格与微调");
    SetBorderStyle(bsSingle);
    SetBounds(40, 40, 660, 470);
    SetPosition(poScreenCenter);
    SetColor(clWhite);
    Font()->SetName("宋体");
    Font()->SetHeight(-12);

    Label(this, 8, 6, "TKorlanTabSet: 主人绘制 / 溢出、右滚动钮悬停 / 基类绘制");
    const char* boards[] = {"沪深A股", "上证指数", "期货", "自选"};
    auto* fits = Add<TKorlanTabSet>(this, 8, 24, 300, 20);
    for (const char* s : boards) fits->Tabs()->Add(s);
    OwnStrip(fits);
    fits->SetTabIndex(1);
    hotStrip_ = Add<Held<TKorlanTabSet>>(this, 316, 24, 200, 20);
    for (const char* s : boards) hotStrip_->Tabs()->Add(s);
    hotStrip_->Tabs()->Add("债券");
    OwnStrip(hotStrip_);
    hotStrip_->SetTabIndex(0);
    auto* plain = Add<TKorlanTabSet>(this, 524, 24, 128, 20);
    for (const char* s : {"分时", "K线"}) plain->Tabs()->Add(s);
    plain->SetTabIndex(0);

    Label(this, 8, 52, "TKorlanScrollBar: 主人绘制 / 无 OnDraw");
    auto* own = Add<TKorlanScrollBar>(this, 8, 70, 200, 17);
    own->OnDraw = [](TObject*, HDC dc, RECT* r) {
      Fill(dc, *r, RGB(32, 32, 32));
      RECT thumb{r->left + 60, r->top + 3, r->left + 110, r->bottom - 3};
      Fill(dc, thumb, RGB(128, 128, 128));
    };
    Add<TKorlanScrollBar>(this, 216, 70, 200, 17);

    Label(this, 8, 96, "TMsgDrawGrid (左键由主人处理)");
    auto* grid = Add<TMsgDrawGrid>(this, 8, 114, 300, 110);
    grid->SetColCount(4);
    grid->SetRowCount(8);
    grid->SetDefaultRowHeight(18);
    grid->SetDefaultColWidth(70);
    grid->OnDrawCell = [grid](TObject*, int col, int row, TRect r, TGridDrawState) {
      char text[32];
      if (row == 0) {
        const char* heads[] = {"代码", "最新", "涨跌", "成交量"};
        std::snprintf(text, sizeof text, "%s", heads[col]);
      } else {
        std::snprintf(text, sizeof text, "%d.%d", 3500 + row * 7 + col, row % 10);
      }
      TCanvas* c = grid->Canvas();
      c->Brush()->SetStyle(bsClear);
      RECT t = r;
      DrawTextA(c->Handle(), text, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    };
    grid->OnLButtonDown = [](TObject*, int, int, bool* handled) { *handled = true; };

    Label(this, 324, 96, "TOwnerDrawPanel: OnDraw / 无 OnDraw");
    auto* drawn = Add<TOwnerDrawPanel>(this, 324, 114, 150, 110);
    drawn->OnDraw = [](TObject*, HDC dc, RECT* r) {
      for (int y = r->top; y < r->bottom; ++y) {
        RECT row{r->left, y, r->right, y + 1};
        int v = 60 + (y - r->top) * 120 / (r->bottom - r->top);
        Fill(dc, row, RGB(v / 2, v / 2, v));
      }
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(255, 255, 255));
      RECT t = *r;
      DrawTextA(dc, "交易面板", -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    };
    auto* flat = Add<TOwnerDrawPanel>(this, 482, 114, 150, 110);
    flat->SetColor(static_cast<TColor>(RGB(214, 228, 242)));
    flat->SetCaption("不画的标题");

    Label(this, 8, 232, "TXPTabControl: 选中 / 禁用 / 无页签");
    auto* tabs = Add<TXPTabControl>(this, 8, 250, 200, 90);
    for (const char* s : {"委托", "成交", "持仓"}) tabs->Tabs()->Add(s);
    tabs->SetTabIndex(1);
    auto* off = Add<TXPTabControl>(this, 216, 250, 200, 90);
    for (const char* s : {"委托", "成交", "持仓"}) off->Tabs()->Add(s);
    off->SetEnabled(false);
    Add<TXPTabControl>(this, 424, 250, 80, 90);

    Label(this, 8, 348, "TXPPageControl");
    auto* pages = Add<TXPPageControl>(this, 8, 366, 200, 90);
    for (const char* s : {"行情", "交易", "资讯"}) {
      auto* sheet = new TTabSheet(this);
      sheet->SetCaption(s);
      sheet->SetPageControl(pages);
    }
    pages->SetActivePageIndex(0);

    Label(this, 216, 348, "TXPUpDown: 常态 / 上悬停 / 上按下 / 下悬停 / 下按下 / 禁用 / 水平");
    for (int i = 0; i < 7; ++i) {
      auto* edit = Add<TEdit>(this, 216 + i * 62, 366, 60, 22);
      auto* spin = Add<Held<TXPUpDown>>(this, 0, 0, 17, 22);
      spin->SetMax(9999);
      spin->SetAssociate(edit);
      spin->SetPosition(100 + i);
      if (i == 5) {
        spin->SetEnabled(false);
        edit->SetEnabled(false);
      }
      if (i == 6) {
        spin->SetOrientation(udHorizontal);
        spin->SetBounds(spin->Left(), spin->Top(), 17, 22);
      }
      spins_[i] = spin;
    }
    // After the first paint, which lays the strips out.
    auto* later = new TTimer(this);
    later->SetInterval(100);
    later->OnTimer = [this, later](TObject*) {
      later->SetEnabled(false);
      MouseStates();
    };

  }

 private:
  void MouseStates() {
    SendMessageA(hotStrip_->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(192, 8));
    struct {
      int spin;
      WPARAM keys;
      int y;
    } looks[] = {{1, 0, 4}, {2, MK_LBUTTON, 4}, {3, 0, 17}, {4, MK_LBUTTON, 17}};
    for (const auto& l : looks) {
      SendMessageA(spins_[l.spin]->Handle(), WM_MOUSEMOVE, l.keys, MAKELPARAM(5, l.y));
    }
  }

  TKorlanTabSet* hotStrip_ = nullptr;
  TXPUpDown* spins_[7] = {};
};

}  // namespace

TForm* CreatePackTabsGallery() {
  TPackTabsGalleryForm* form = nullptr;
  Application->CreateForm(form);
  return form;
}
