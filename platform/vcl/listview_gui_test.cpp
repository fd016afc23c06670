// The report-style list view: ten thousand custom-drawn rows that scroll, select and sort; a
// header whose painting a subclass replaces; cell rectangles for editors placed over them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/gdi.h"

namespace {

COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }
LPARAM Point(int x, int y) { return MAKELPARAM(x, y); }

class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override { Application->Initialize(); }
  void TearDown() override {
    for (TForm* f : forms) delete f;
  }
  TForm* NewForm(int w = 320, int h = 240) {
    auto* f = new TForm(nullptr);
    f->SetBorderStyle(bsNone);
    f->SetBounds(20, 20, w, h);
    f->SetColor(clWhite);
    forms.push_back(f);
    return f;
  }
  // A borderless report view at (10, 10) with the given column widths.
  TListView* NewList(TForm* f, std::vector<int> widths, int w = 300, int h = 200) {
    auto* lv = new TListView(f);
    lv->SetParent(f);
    lv->SetBorderStyle(bsNone);
    lv->SetViewStyle(vsReport);
    lv->SetBounds(10, 10, w, h);
    for (size_t i = 0; i < widths.size(); ++i) {
      TListColumn* c = lv->Columns()->Add();
      c->SetCaption(AnsiString("列") + AnsiString(static_cast<int>(i)));
      c->SetWidth(widths[i]);
    }
    return lv;
  }
  // Pixels of the colour inside the rectangle of the list's client.
  static int CountIn(const ktest::Image& img, const TRect& r, COLORREF c) {
    return img.Count(r.left, r.top, r.right, r.bottom, c);
  }
  std::vector<TForm*> forms;
};

TEST_F(ListViewTest, TenThousandCustomDrawnRowsScrollSelectAndSort) {
  TForm* f = NewForm();
  TListView* lv = NewList(f, {80, 80, 80});
  lv->SetMultiSelect(true);
  lv->SetRowSelect(true);
  lv->Items()->BeginUpdate();
  for (int i = 0; i < 10000; ++i) {
    TListItem* it = lv->Items()->Add();
    char buf[16];
    std::snprintf(buf, sizeof buf, "r%05d", 9999 - i);
    it->SetCaption(buf);
    it->SubItems()->Add("买入");
    it->SubItems()->Add(AnsiString(i));
    it->Data = reinterpret_cast<void*>(static_cast<intptr_t>(i));
  }
  lv->Items()->EndUpdate();
  // Odd rows on yellow, every third row in red text; sub-item 2 always on aqua.
  lv->OnCustomDrawItem = [](TCustomListView* s, TListItem* item, TCustomDrawState, bool&) {
    intptr_t i = reinterpret_cast<intptr_t>(item->Data);
    s->Canvas()->Brush()->SetColor(i % 2 ? clYellow : clWhite);
    s->Canvas()->Font()->SetColor(i % 3 == 0 ? clRed : clBlack);
  };
  lv->OnCustomDrawSubItem = [](TCustomListView* s, TListItem*, int sub, TCustomDrawState, bool&) {
    if (sub == 2) s->Canvas()->Brush()->SetColor(clAqua);
  };
  std::vector<std::pair<TListItem*, bool>> selections;
  lv->OnSelectItem = [&](TObject*, TListItem* item, bool on) { selections.push_back({item, on}); };
  f->Show();
  HWND h = lv->Handle();
  ASSERT_EQ(lv->Items()->Count(), 10000);

  auto paintOf = [&](int index) {
    ktest::Image img = ktest::Grab(h);
    TListItem* it = lv->Items()->Item(index);
    TRect r = it->DisplayRect(drBounds);
    struct Look {
      bool yellowCaption, redText, aquaSub2;
    } look{};
    TRect c0(r.left, r.top, r.left + 80, r.bottom), c2(r.left + 160, r.top, r.left + 240, r.bottom);
    look.yellowCaption = CountIn(img, c0, Rgb(255, 255, 0)) > c0.Width() * c0.Height() / 2;
    look.redText = CountIn(img, c0, Rgb(255, 0, 0)) > 0;
    look.aquaSub2 = CountIn(img, c2, Rgb(0, 255, 255)) > c2.Width() * c2.Height() / 2;
    return look;
  };
  struct Row {
    int index;
    bool yellow, red;
  } rows[] = {{0, false, true}, {1, true, false}, {2, false, false}, {3, true, true}};
  for (const Row& r : rows) {
    auto look = paintOf(r.index);
    EXPECT_EQ(look.yellowCaption, r.yellow) << "row " << r.index;
    EXPECT_EQ(look.redText, r.red) << "row " << r.index;
    EXPECT_TRUE(look.aquaSub2) << "row " << r.index;
  }

  // Scrolling: by message, by the keyboard, and the rows painted are the ones scrolled to.
  int page = lv->VisibleRowCount();
  ASSERT_GT(page, 3);
  const int firstTop = lv->Items()->Item(0)->DisplayRect(drBounds).top;
  SendMessageA(h, WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
  EXPECT_EQ(lv->TopItem()->Index(), page);
  SendMessageA(h, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 5003), 0);
  EXPECT_EQ(lv->TopItem()->Index(), 5003);
  {
    auto look = paintOf(5003);  // Data 5003: odd, not a multiple of three
    EXPECT_TRUE(look.yellowCaption);
    EXPECT_FALSE(look.redText);
    EXPECT_EQ(lv->Items()->Item(5003)->DisplayRect(drBounds).top, firstTop);
  }
  lv->SetFocus();
  ktest::PressKey(h, VK_END);
  EXPECT_EQ(lv->ItemFocused(), lv->Items()->Item(9999));
  EXPECT_EQ(lv->TopItem()->Index(), 10000 - page);
  ktest::PressKey(h, VK_HOME);
  EXPECT_EQ(lv->TopItem()->Index(), 0);

  // Selecting: a click selects one row, Ctrl adds, Shift takes the run from the anchor.
  auto rowY = [&](int index) { return lv->Items()->Item(index)->DisplayRect(drBounds).top + 2; };
  selections.clear();
  ktest::Click(h, 100, rowY(2));
  EXPECT_EQ(lv->Selected(), lv->Items()->Item(2));
  ASSERT_EQ(selections.size(), 2u);  // the keys left row 0 selected
  EXPECT_EQ(selections[0].first, lv->Items()->Item(0));
  EXPECT_FALSE(selections[0].second);
  EXPECT_EQ(selections[1].first, lv->Items()->Item(2));
  EXPECT_TRUE(selections[1].second);
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, Point(100, rowY(5)));
  SendMessageA(h, WM_LBUTTONUP, MK_CONTROL, Point(100, rowY(5)));
  EXPECT_EQ(lv->SelCount(), 2);
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, Point(100, rowY(8)));
  SendMessageA(h, WM_LBUTTONUP, MK_SHIFT, Point(100, rowY(8)));
  EXPECT_EQ(lv->SelCount(), 4);  // 5 to 8
  EXPECT_FALSE(lv->Items()->Item(2)->Selected());
  EXPECT_TRUE(lv->Items()->Item(8)->Focused());
  {
    ktest::Image img = ktest::Grab(h);
    TRect r = lv->Items()->Item(6)->DisplayRect(drBounds);
    // The whole selected row is in the highlight colour, custom colours or not.
    EXPECT_GT(CountIn(img, TRect(r.left + 200, r.top, r.left + 230, r.bottom), Rgb(10, 36, 106)), 0);
  }

  // Sorting keeps the items, their data and their selection together.
  TListItem* chosen = lv->Items()->Item(6);
  ASSERT_TRUE(lv->AlphaSort());
  EXPECT_EQ(lv->Items()->Item(0)->Caption(), AnsiString("r00000"));
  EXPECT_EQ(lv->Items()->Item(9999)->Caption(), AnsiString("r09999"));
  EXPECT_EQ(reinterpret_cast<intptr_t>(lv->Items()->Item(0)->Data), 9999);
  EXPECT_TRUE(chosen->Selected());
  EXPECT_EQ(chosen->Index(), 9999 - 6);
  EXPECT_EQ(lv->SelCount(), 4);
  char text[32] = {0};
  LVITEMA it{};
  it.iSubItem = 2;
  it.pszText = text;
  it.cchTextMax = sizeof text;
  SendMessageA(h, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_STREQ(text, "9999");
  ASSERT_TRUE(lv->CustomSort(
      [](LPARAM a, LPARAM b, LPARAM) -> int {
        return static_cast<int>(reinterpret_cast<intptr_t>(reinterpret_cast<TListItem*>(a)->Data) -
                                reinterpret_cast<intptr_t>(reinterpret_cast<TListItem*>(b)->Data));
      },
      0));
  EXPECT_EQ(lv->Items()->Item(0)->Caption(), AnsiString("r09999"));
  EXPECT_EQ(chosen->Index(), 6);
  {
    auto look = paintOf(0);  // Data 0 back on top: red text on white
    EXPECT_TRUE(look.redText);
    EXPECT_FALSE(look.yellowCaption);
  }
}

// A procedure in front of the list sees the scroll bar's messages as Windows sends them and can
// keep the list from scrolling.
TEST_F(ListViewTest, ScrollBarMessagesPassTheSubclassFirst) {
  TForm* f = NewForm();
  TListView* lv = NewList(f, {120, 120});
  for (int i = 0; i < 100; ++i) lv->Items()->Add()->SetCaption(AnsiString(i));
  f->Show();
  HWND h = lv->Handle();
  static std::vector<std::pair<int, int>> seen;
  static bool swallow;
  static WNDPROC old;
  seen.clear();
  swallow = false;
  old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(
      +[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_VSCROLL) {
          seen.push_back({LOWORD(wp), HIWORD(wp)});
          if (swallow) return 0;
        }
        return CallWindowProcA(old, w, m, wp, lp);
      })));
  RECT client;
  GetClientRect(h, &client);
  int barX = client.right - 8;
  ktest::Click(h, barX, client.bottom - 8);  // the down arrow
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, SB_LINEDOWN);
  EXPECT_EQ(seen[1].first, SB_ENDSCROLL);
  EXPECT_EQ(lv->TopItem()->Index(), 1);
  // Dragging the thumb: SB_THUMBTRACK with the position, then SB_THUMBPOSITION and SB_ENDSCROLL.
  seen.clear();
  int thumbY = 16 + 10;
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, Point(barX, thumbY));
  SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, Point(barX, client.bottom - 17));
  SendMessageA(h, WM_LBUTTONUP, 0, Point(barX, client.bottom - 17));
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, SB_THUMBTRACK);
  int last = 100 - lv->VisibleRowCount();
  EXPECT_EQ(seen[0].second, last);
  EXPECT_EQ(seen[seen.size() - 2].first, SB_THUMBPOSITION);
  EXPECT_EQ(seen.back().first, SB_ENDSCROLL);
  EXPECT_EQ(lv->TopItem()->Index(), last);
  swallow = true;
  ktest::Click(h, barX, 8);  // the up arrow, swallowed
  EXPECT_EQ(lv->TopItem()->Index(), last);
  SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
}

// The flat header of the control pack: white, a blue-grey line along the bottom and a separator
// at each item's right edge; the header's items are still answered through the kept procedure.
LRESULT CALLBACK FlatHeaderProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(h, GWLP_USERDATA));
  const COLORREF line = Rgb(127, 157, 185);
  auto erase = [&](HDC dc) {
    RECT r;
    GetClientRect(h, &r);
    HBRUSH white = CreateSolidBrush(Rgb(255, 255, 255));
    FillRect(dc, &r, white);
    DeleteObject(white);
    HPEN pen = CreatePen(PS_SOLID, 1, line);
    HGDIOBJ o = SelectObject(dc, pen);
    MoveToEx(dc, 0, r.bottom - 1, nullptr);
    LineTo(dc, r.right, r.bottom - 1);
    SelectObject(dc, o);
    DeleteObject(pen);
  };
  if (m == WM_ERASEBKGND) {
    erase(reinterpret_cast<HDC>(wp));
    return 0;
  }
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    erase(dc);
    HPEN pen = CreatePen(PS_SOLID, 1, line);
    HGDIOBJ o = SelectObject(dc, pen);
    for (int i = 0; i < Header_GetItemCount(h); ++i) {
      RECT r;
      Header_GetItemRect(h, i, &r);
      MoveToEx(dc, r.right, r.top - 1, nullptr);
      LineTo(dc, r.right, r.bottom);
    }
    SelectObject(dc, o);
    DeleteObject(pen);
    EndPaint(h, &ps);
    return 0;
  }
  return old ? CallWindowProcA(old, h, m, wp, lp) : 0;
}

TEST_F(ListViewTest, ScrollBarArrowsPointTheWayTheyScroll) {
  TForm* f = NewForm();
  TListView* lv = NewList(f, {200, 200});
  for (int i = 0; i < 100; ++i) lv->Items()->Add()->SetCaption(AnsiString(i));
  f->Show();
  RECT c;
  GetClientRect(lv->Handle(), &c);
  const ktest::Image img = ktest::Grab(lv->Handle());
  constexpr int kBar = 16;
  // The arrow's lines across the scrolling axis, from the start of the button: the apex is the
  // one-pixel line, the base the longest.
  struct Button {
    const char* what;
    bool vertical;
    RECT r;
    bool apexAtEnd;
  } buttons[] = {
      {"up", true, {c.right - kBar, 0, c.right, kBar}, false},
      {"down", true, {c.right - kBar, c.bottom - 2 * kBar, c.right, c.bottom - kBar}, true},
      {"left", false, {0, c.bottom - kBar, kBar, c.bottom}, false},
      {"right", false, {c.right - 2 * kBar, c.bottom - kBar, c.right - kBar, c.bottom}, true},
  };
  for (const Button& b : buttons) {
    int apex = -1, base = -1, widest = 0;
    const int from = b.vertical ? b.r.top : b.r.left, to = b.vertical ? b.r.bottom : b.r.right;
    for (int at = from; at < to; ++at) {
      const int n = b.vertical ? img.Count(b.r.left + 2, at, b.r.right - 2, at + 1, Rgb(0, 0, 0))
                               : img.Count(at, b.r.top + 2, at + 1, b.r.bottom - 2, Rgb(0, 0, 0));
      if (n == 1) apex = at;
      if (n > widest) widest = n, base = at;
    }
    ASSERT_GE(apex, 0) << b.what;
    ASSERT_GT(widest, 1) << b.what;
    EXPECT_EQ(apex > base, b.apexAtEnd) << b.what << " arrow: apex " << apex << ", base " << base;
  }
}

TEST_F(ListViewTest, SubclassedHeaderPaintsFlatAndStillSizesColumns) {
  TForm* f = NewForm();
  TListView* lv = NewList(f, {70, 90});
  lv->Items()->Add()->SetCaption("甲");
  TListColumn* clicked = nullptr;
  lv->OnColumnClick = [&](TObject*, TListColumn* c) { clicked = c; };
  f->Show();
  HWND header = ListView_GetHeader(lv->Handle());
  ASSERT_NE(header, nullptr);
  RECT hr;
  GetClientRect(header, &hr);
  ASSERT_GT(hr.bottom, 4);
  ktest::Image plain = ktest::Grab(lv->Handle());
  EXPECT_EQ(plain.At(30, hr.bottom / 2 - 4), Rgb(212, 208, 200)) << "the layer's own header is button face";

  SetWindowLongPtrA(header, GWLP_USERDATA, GetWindowLongPtrA(header, GWLP_WNDPROC));
  SetWindowLongPtrA(header, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FlatHeaderProc));
  InvalidateRect(header, nullptr, TRUE);
  ktest::Image flat = ktest::Grab(lv->Handle());
  struct Case {
    const char* what;
    int x, y;
    COLORREF color;
  } cases[] = {
      {"background", 30, 2, Rgb(255, 255, 255)},
      {"bottom line", 30, hr.bottom - 1, Rgb(127, 157, 185)},
      {"separator after column 0", 70, hr.bottom / 2, Rgb(127, 157, 185)},
      {"separator after column 1", 160, hr.bottom / 2, Rgb(127, 157, 185)},
      {"no separator inside column 1", 100, 2, Rgb(255, 255, 255)},
  };
  for (const Case& c : cases) EXPECT_EQ(flat.At(c.x, c.y), c.color) << c.what;
  EXPECT_EQ(Header_GetItemCount(header), 2);

  // Dragging a divider still sizes the column, and the list follows it.
  SendMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, Point(70, 5));
  SendMessageA(header, WM_MOUSEMOVE, MK_LBUTTON, Point(100, 5));
  SendMessageA(header, WM_LBUTTONUP, 0, Point(100, 5));
  EXPECT_EQ(lv->Columns()->Items(0)->Width(), 100);
  RECT sub;
  ListView_GetSubItemRect(lv->Handle(), 0, 1, LVIR_BOUNDS, &sub);
  EXPECT_EQ(sub.left, 100);
  ktest::Click(header, 150, 5);
  EXPECT_EQ(clicked, lv->Columns()->Items(1));
}

TEST_F(ListViewTest, InPlaceEditorStandsOverTheSubItem) {
  TForm* f = NewForm();
  TListView* lv = NewList(f, {60, 80, 70}, 160, 120);
  lv->SetRowSelect(true);
  for (int i = 0; i < 20; ++i) {
    TListItem* it = lv->Items()->Add();
    it->SetCaption(AnsiString(i));
    it->SubItems()->Add("100");
    it->SubItems()->Add("当日");
  }
  auto* edit = new TEdit(f);
  edit->SetParent(f);
  edit->SetBorderStyle(bsNone);
  edit->SetColor(clYellow);
  edit->SetVisible(false);
  bool editing = false;
  lv->OnEditing = [&](TObject*, TListItem*, bool& allow) { editing = allow = false; };
  lv->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
    TListItem* item = lv->GetItemAt(x, y);
    if (!item) return;
    RECT r;
    ListView_GetSubItemRect(lv->Handle(), item->Index(), 2, LVIR_BOUNDS, &r);
    edit->SetBounds(lv->Left() + r.left, lv->Top() + r.top, r.right - r.left, r.bottom - r.top);
    edit->SetText(item->SubItems()->Strings(1));
    edit->Show();
  };
  f->Show();
  HWND h = lv->Handle();
  TRect row3 = lv->Items()->Item(3)->DisplayRect(drBounds);
  const int rowH = row3.Height();
  struct Case {
    int item, sub, code, left, right;
  } cases[] = {
      {3, 0, LVIR_BOUNDS, 0, 210}, {3, 0, LVIR_LABEL, 0, 60}, {3, 1, LVIR_BOUNDS, 60, 140},
      {3, 2, LVIR_BOUNDS, 140, 210}, {3, 2, LVIR_LABEL, 140, 210},
  };
  for (const Case& c : cases) {
    RECT r;
    ASSERT_TRUE(ListView_GetSubItemRect(h, c.item, c.sub, c.code, &r));
    EXPECT_EQ(r.left, c.left) << c.sub << "/" << c.code;
    EXPECT_EQ(r.right, c.right) << c.sub << "/" << c.code;
    EXPECT_EQ(r.top, row3.top);
    EXPECT_EQ(r.bottom - r.top, rowH);
  }
  RECT bad;
  EXPECT_FALSE(ListView_GetSubItemRect(h, 3, 3, LVIR_BOUNDS, &bad));
  EXPECT_FALSE(ListView_GetSubItemRect(h, 20, 1, LVIR_BOUNDS, &bad));

  ktest::Click(h, 100, row3.top + 2);
  EXPECT_EQ(lv->Selected(), lv->Items()->Item(3));
  EXPECT_FALSE(editing);
  ASSERT_TRUE(edit->Visible());
  EXPECT_EQ(edit->Left(), 10 + 140);
  EXPECT_EQ(edit->Top(), 10 + row3.top);
  EXPECT_EQ(edit->Text(), AnsiString("当日"));
  ktest::Image img = ktest::Grab(f->Handle());
  EXPECT_EQ(img.At(10 + 140 + 5, 10 + row3.top + rowH - 1), Rgb(255, 255, 0)) << "the editor covers the cell";
  EXPECT_NE(img.At(10 + 140 - 3, 10 + row3.top + 1), Rgb(255, 255, 0)) << "and not the cell before it";

  // Scrolled rows and columns move the rectangles with them.
  lv->Scroll(30, rowH * 2);
  RECT r;
  ListView_GetSubItemRect(h, 3, 2, LVIR_BOUNDS, &r);
  EXPECT_EQ(r.left, 140 - 30);
  EXPECT_EQ(r.top, row3.top - 2 * rowH);
  EXPECT_EQ(lv->Items()->Item(0)->DisplayRect(drBounds).top, row3.top - 5 * rowH);
}

TEST_F(ListViewTest, CheckboxesToggleByClickAndSpace) {
  TForm* f = NewForm();
  TListView* lv = NewList(f, {100});
  lv->SetCheckboxes(true);
  for (int i = 0; i < 3; ++i) lv->Items()->Add()->SetCaption(AnsiString(i));
  lv->Items()->Item(2)->SetChecked(true);  // before the window exists
  f->Show();
  HWND h = lv->Handle();
  EXPECT_TRUE(lv->Items()->Item(2)->Checked());
  TRect r0 = lv->Items()->Item(0)->DisplayRect(drBounds);
  ktest::Click(h, 6, r0.top + r0.Height() / 2);
  EXPECT_TRUE(lv->Items()->Item(0)->Checked());
  EXPECT_EQ(lv->Selected(), nullptr) << "the box is not the label";
  TRect label = lv->Items()->Item(1)->DisplayRect(drLabel);
  EXPECT_EQ(label.left, 17);
  ktest::Click(h, 40, label.top + 2);
  ktest::PressKey(h, VK_SPACE);
  EXPECT_TRUE(lv->Items()->Item(1)->Checked());
  ktest::PressKey(h, VK_SPACE);
  EXPECT_FALSE(lv->Items()->Item(1)->Checked());
}

}  // namespace
