// The board's side of the view protocol: what the page framework and the main form ask of every
// content view (subscription, printing, hotkey captions, the instrument broadcast), the board's
// close, and its reactions to deleted blocks and changed view properties.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "client/board/report.h"
#include "client/board/quote_fields.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/hotkey_table.h"
#include "client/foundation/modal_flags.h"
#include "client/board/board_hooks.h"
#include "client/pages/pane_hooks.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/net/user_rights.h"
#include "client/market/data_center.h"
#include "client/market/options_data_center.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/mv_cmd_box.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/window.h"

namespace {

COLORREF BoardColor(int key) { return ColorTable[key - 1]; }

// The entry of a hotkey command; null when the table holds none.
const HotKeyEntry* HotkeyOfCommand(int command) {
  for (const HotKeyEntry& e : HotKeyTable)
    if (e.command == command) return &e;
  return nullptr;
}

// Removes entry i of a tab list of count entries, the later ones moving down.
template <class T>
void RemoveTab(T* ids, int count, int i) {
  if (i < 0 || i >= count) return;
  std::memmove(ids + i, ids + i + 1, sizeof(T) * static_cast<size_t>(count - i - 1));
}

// Adds the instrument unless the set holds it already; recent additions are the likely
// duplicates, so the search runs from the end.
void AddOnce(EArray<STKMS>* set, const STKMS& stk) {
  for (int i = set->GetCount() - 1; i >= 0; --i)
    if (set->GetAt(i) == stk) return;
  set->Add(stk);  // -1 when memory runs out: the instrument stays out
}

}  // namespace

// ---- Subscription ------------------------------------------------------------------------------

void TReport::CollectSubscription(EArray<STKMS>* subscription) {
  if (!subscription) return;
  if (TMultiViewChild* zoomed = Container() ? Container()->ZoomedPane() : nullptr; zoomed && zoomed != this)
    return;
  // A screenful, the partly visible last row included, so that a board of thousands of
  // instruments never floods the subscription.
  const int top = DrawGrid1->TopRow(), last = top + DrawGrid1->VisibleRowCount();
  for (int r = top; r <= last && r <= RowCount && subscription->GetCount() < 256; ++r) {
    if (r < 1) continue;
    const BoardRow& row = Rows[r - 1];
    if (HasMarketRight(row.market, row.type)) AddOnce(subscription, STKMS(row.market, row.code));
  }
  // Option rows show figures of their underlyings, wherever the rows stand.
  OptionsDataCenter* options = nullptr;
  bool looked = false;
  std::set<STKPTR, StkptrLess> underlyings;
  for (int i = 0; i < RowCount; ++i) {
    const BoardRow& row = Rows[i];
    const TMarketData* market = row.market < MarketCount ? GetMarketData(row.market) : nullptr;
    const STKINFO* info = market ? GetStkInfo(RowInstrument(row)) : nullptr;
    if (!info || !market->IsOptionType(info->typeIndex)) continue;
    if (!looked) {
      DataCenter* centers = DataCenter::GetInstance();
      options = centers ? dynamic_cast<OptionsDataCenter*>(centers->GetCenter(1)) : nullptr;
      looked = true;
    }
    if (!options) break;
    if (const STKINFO* u = options->GetUnderlying(RowInstrument(row))) {
      STKPTR stk;
      stk.FromRecord(u);
      underlyings.insert(stk);
    }
  }
  for (const STKPTR& u : underlyings) {
    const STKINFO* info = GetStkInfo(u);
    if (info && HasMarketRight(u.market, info->typeIndex)) AddOnce(subscription, STKMS(u.market, u.code));
  }
}

// ---- Hotkey texts ------------------------------------------------------------------------------

void FormatHotkeyText(const HotKeyEntry* entry, char* text) {
  static const char* const kKeyNames[] = {
      "TAB",  "BACKSPACE", "INSERT", "DELETE", "HOME", "END", "PAGEUP", "PAGEDOWN", "UP",
      "LEFT", "DOWN",      "RIGHT",  "SPACE",  "F1",   "F2",  "F3",     "F4",       "F5",
      "F6",   "F7",        "F8",     "F9",     "F10",  "F11", "F12"};
  text[0] = 0;
  if (!entry) return;
  const uint32_t f = entry->flags;
  auto all = [f](uint32_t bits) { return (f & bits) == bits; };
  std::string s;
  if (all(0xF)) {
    s = "CTRL+ALT+SHIFT";
  } else if (all(0xD)) {
    s = "CTRL+ALT";
  } else if (all(0xB)) {
    s = "CTRL+SHIFT";
  } else if (all(0xE)) {
    s = "ALT+SHIFT";
  } else if (all(0x9)) {
    s = "CTRL";
  } else {
    if (f & HKF_CTRL) s += "CTRL+";
    if (all(HKF_ALT | HKF_ENTER)) {
      s += "ALT";
    } else {
      if (f & HKF_ALT) s += "ALT+";
      if (all(HKF_SHIFT | HKF_ENTER)) {
        s += "SHIFT";
      } else {
        if (f & HKF_SHIFT) s += "SHIFT+";
        // The key bits run TAB to F12 upwards; the lowest one set names the key.
        const char* key = nullptr;
        for (int i = 0; i < 25 && !key; ++i)
          if (f & (HKF_TAB << i)) key = kKeyNames[i];
        if (key) {
          s += key;
        } else if (f & HKF_ESC) {
          s += "ESC";
        } else {
          s.append(entry->key, strnlen(entry->key, sizeof entry->key));
          if ((f & HKF_ENTER) && s.empty()) s = "ENTER";
        }
      }
    }
  }
  const size_t n = std::min<size_t>(s.size(), 31);
  std::memcpy(text, s.data(), n);
  text[n] = 0;
}

void SetHotkeyCaption(TMenuItem* item, const char* format, int command) {
  if (!item) return;
  char key[32];
  FormatHotkeyText(HotkeyOfCommand(command), key);
  char text[96];
  std::snprintf(text, sizeof text, format, key);
  item->SetCaption(text);
}

void SetCommonHotkeyCaptions(TMenuItem* news, TMenuItem* favourite, TMenuItem* alarm) {
  SetHotkeyCaption(news, "新闻资讯      %s", 44);
  SetHotkeyCaption(favourite, "加入自选      %s", 65);
  if (alarm) {
    char key[32];
    FormatHotkeyText(HotkeyOfCommand(81), key);
    if (key[0]) {
      SetHotkeyCaption(alarm, "加入预警      %s", 81);
    } else {
      alarm->SetCaption("加入预警(&A)");
    }
  }
}

void TReport::UpdateHotkeyText() {
  SetCommonHotkeyCaptions(N6, A1, N8);
  SetHotkeyCaption(N1, "添加板块      %s", 63);
  SetHotkeyCaption(N3, "关闭板块      %s", 64);
  TChildView::UpdateHotkeyText();
}

// ---- Activation --------------------------------------------------------------------------------

void TReport::PublishInstrument() { CallHook(PaneHooksOf().setOrderContract, Attr.stk, true); }

void TReport::ResetCycleButtons() { CallHook(BoardHooksOf().showBoardCycle); }

// ---- First show and skin -----------------------------------------------------------------------

void TReport::AfterCreate() {
  if (!DropTarget && PaneWindow() && DrawGrid1->HandleAllocated()) {
    // Without a target the board simply takes no drops.
    try {
      DropTarget = RegisterBoardDropTarget(DrawGrid1->Handle(), Handle());
    } catch (...) {
      DropTarget = nullptr;
    }
  }
  if (Attr.tabCount > kBoardMaxTabs) Attr.tabCount = kBoardMaxTabs;
  Tabs->Tabs()->Clear();
  TabCount = 0;
  for (int i = 0; i < Attr.tabCount;) {
    const BLOCKINFO* block = TBlockGroup::GetBlock(static_cast<uint16_t>(Attr.tabs[i]));
    if (!block) {
      std::memmove(Attr.tabs + i, Attr.tabs + i + 1, sizeof(Attr.tabs[0]) * (Attr.tabCount - i - 1));
      --Attr.tabCount;
      continue;
    }
    TabBlockIds[TabCount++] = block->blockId;
    Tabs->Tabs()->Add(TabCaption(block));
    ++i;
  }
  DrawGrid1->SetColCount(Attr.columnCount > 0 ? static_cast<int>(Attr.columnCount) : 1);
  DrawGrid1->SetFixedCols(static_cast<int>(Attr.fixedColumns) < DrawGrid1->ColCount()
                              ? static_cast<int>(Attr.fixedColumns)
                              : 0);
  const uint32_t sortColumn = Attr.sortColumn;
  int select = -1;
  for (int i = 0; i < TabCount && select < 0; ++i)
    if (TabBlockIds[i] == Attr.blockId) select = i;
  if (select < 0 && TabCount > 0) select = 0;
  if (select >= 0) {
    if (Tabs->TabIndex() == select) {
      bool allow = true;
      TabsChange(nullptr, select, allow);
    } else {
      Tabs->SetTabIndex(select);
    }
  }
  LayoutColumns();
  if (sortColumn != 0) {
    for (uint32_t i = 0; i < Attr.columnCount; ++i)
      if (Attr.columns[i] == sortColumn) Attr.sortColumn = sortColumn;
  }
  const int s = FindRow(Rows, RowCount, Attr.stk);
  if (s >= 0) {
    const int v = DrawGrid1->VisibleRowCount();
    const int lo = s - v + 1 > 1 ? s - v + 1 : 1;
    int hi = 1;
    if (RowCount > v) {
      hi = s - v / 3 + 1;
      if (hi <= 0) hi = 1;
      if (RowCount < v + hi) hi = RowCount - v + 1;
    }
    const int stored = Attr.cycleCountOrFirstRow;
    DrawGrid1->SetTopRow(stored >= lo && stored <= hi ? stored : hi);
    SetCurrentRow(s + 1);
  } else {
    SetCurrentRow(1);
    DrawGrid1->SetTopRow(1);
  }
  if (RowCount > 0) Attr.stk = RowInstrument(Rows[DrawGrid1->Row() - 1]);
  if (IsActivePane()) CallHook(PaneHooksOf().setOrderContract, Attr.stk, true);
  ++RequestSeq;
  RequestSort(true);
  DrawGrid1->Invalidate();
  PostResubscribe();
}

void TReport::ApplySkin() {
  CreateFonts();
  MeasureRowScale();
  if (CurBlock) LayoutColumns();
  UpdateHScrollBar();
  Panel3->SetColor(static_cast<TColor>(BoardColor(17)));
  DrawGrid1->SetFixedColor(static_cast<TColor>(BoardColor(34)));
  DrawGrid1->SetColor(static_cast<TColor>(BoardColor(17)));
  // The grid lines the painter draws.
  DrawGrid1->Canvas()->Pen()->SetColor(static_cast<TColor>(BoardColor(26)));
  DrawGrid1->Invalidate();
  ScaleCurrentRow();
  TMultiViewChild::ApplySkin();
}

// ---- Printing ----------------------------------------------------------------------------------

bool PrintWindowPage(TPrinter* printer, HWND window, int w, int h,
                     const std::function<bool(COLORREF, bool)>& paper) {
  TCanvas* canvas = printer->Canvas();
  canvas->Pen()->SetColor(clBlack);
  const int pw = printer->PageWidth(), ph = printer->PageHeight();
  const int mx = pw / 20, my = ph / 20;
  const int W = pw - 2 * mx, H = ph - 2 * my;
  HDC page = canvas->Handle();

  HFONT font = CreateFontA(48, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, 0,
                           DEFAULT_QUALITY, FF_SWISS, "宋体");
  if (font && page) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char line[96];
    std::snprintf(line, sizeof line, "Korlan 行情交易终端  %d", local.tm_year + 1900);
    HGDIOBJ old = SelectObject(page, font);
    SetBkMode(page, TRANSPARENT);
    SetTextColor(page, RGB(0, 0, 0));
    TextOutA(page, mx, my - 56, line, static_cast<int>(std::strlen(line)));
    SelectObject(page, old);
  }
  if (font) DeleteObject(font);
  if (w <= 0 || h <= 0) return false;

  // A picture wider than high goes on a page higher than wide a quarter turned, and the
  // other way round; a square one never turns.
  const bool rotated = W != H && w != h && ((W > H) != (w > h));
  float scale;
  int iw, ih;
  if (!rotated) {
    scale = std::min(static_cast<float>(W) / w, static_cast<float>(H) / h);
    iw = static_cast<int>(w * scale) - 1;
    ih = static_cast<int>(h * scale) - 1;
  } else {
    scale = std::min(static_cast<float>(H) / w, static_cast<float>(W) / h);
    iw = static_cast<int>(h * scale) - 1;
    ih = static_cast<int>(w * scale) - 1;
  }
  canvas->Rectangle(mx - 1, my - 1, mx + iw + 2, my + ih + 2);

  TBitmap shot;
  if (!page || !window || iw <= 0 || ih <= 0 || !CopyWindowPicture(window, &shot)) return false;
  // Unreadable pixels are paper too.
  std::vector<uint8_t> ink(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = shot.PixelAt(x, y);
      ink[static_cast<size_t>(y) * w + x] = c != CLR_INVALID && !paper(c, rotated);
    }
  // The black-and-white picture (h x w when turned clockwise: its pixel (u, v) is the
  // window's (v, h - 1 - u)), stretched to iw x ih by the nearest pixel.
  const int bw = rotated ? h : w, bh = rotated ? w : h;
  TBitmap image;
  image.SetPixelFormat(pf32bit);
  image.SetSize(iw, ih);
  if (image.Width() != iw || image.Height() != ih) return false;
  for (int Y = 0; Y < ih; ++Y) {
    auto* row = static_cast<uint32_t*>(image.ScanLine(Y));
    const int v = static_cast<int>(static_cast<int64_t>(Y) * bh / ih);
    for (int X = 0; X < iw; ++X) {
      const int u = static_cast<int>(static_cast<int64_t>(X) * bw / iw);
      const int x = rotated ? v : u, y = rotated ? h - 1 - u : v;
      row[X] = ink[static_cast<size_t>(y) * w + x] ? 0x000000u : 0xFFFFFFu;
    }
  }
  HDC source = image.Canvas()->Handle();
  return source && BitBlt(page, mx, my, iw, ih, source, 0, 0, SRCCOPY);
}

// The board and the T-board print alike; a page whose picture failed still comes out, with the
// title and the frame.
void PrintViewPicture(TWinControl* view) {
  const int w = view->Width(), h = view->Height();
  view->Invalidate();
  view->Update();

  bool printed = false;
  TPrinter* printer = Printer();
  try {
    printer->BeginDoc();
    const COLORREF paper[] = {BoardColor(17), BoardColor(34), BoardColor(63), BoardColor(64)};
    printed = PrintWindowPage(printer, view->Handle(), w, h, [&](COLORREF c, bool rotated) {
      return std::find(std::begin(paper), std::end(paper), c) != std::end(paper) ||
             c == (rotated ? GetSysColor(COLOR_BTNFACE) : BoardColor(17));
    });
    printer->EndDoc();
  } catch (...) {
    printed = false;
    // A job left open would hold the printer.
    if (printer->Printing()) printer->Abort();
  }
  if (!printed)
    MessageBoxA(view->HandleAllocated() ? view->Handle() : nullptr, "资源不足，无法打印。  ", "提示",
                MB_TOPMOST | MB_ICONERROR);
}

bool RunPrintDialog(TComponent* owner, TPrintDialog*& dialog) {
  if (!dialog) dialog = new TPrintDialog(owner);
  const bool showing = ModalDialogShowing;
  ModalDialogShowing = true;
  const bool chosen = dialog->Execute();
  ModalDialogShowing = showing;
  return chosen;
}

void TReport::Print() {
  if (!RunPrintDialog(this, PrintDialog1)) return;
  PrintViewPicture(this);
}

// ---- Close ---------------------------------------------------------------------------------------

void TReport::ReleaseBoard() {
  if (DropTarget) {
    HWND grid = DrawGrid1 && DrawGrid1->HandleAllocated() ? DrawGrid1->Handle() : nullptr;
    RevokeDropTarget(grid, DropTarget);
  }
  // The map must not name a window that is gone.
  if (hookedBar_ && BoardSubclassMap) {
    WNDPROC replaced = nullptr;
    if (BoardSubclassMap->Lookup(hookedBar_, replaced) && IsWindow(hookedBar_))
      SetWindowLongPtrA(hookedBar_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replaced));
    BoardSubclassMap->RemoveKey(hookedBar_);
  }
  hookedBar_ = nullptr;
  // Nothing may reach the freed rows between the close and the form's end.
  if (Timer1) Timer1->SetEnabled(false);
  RowCount = 0;
  HeapFreeGuarded(Rows);
  HeapFreeGuarded(SortValues);
  Rows = nullptr;
  SortValues = nullptr;
  DeleteFonts();
  DeletePens();
  ForgetPaintedCells();
}

void TReport::FormClose(TObject* Sender, TCloseAction& Action) {
  ReleaseBoard();
  TMultiViewChild::FormClose(Sender, Action);
  Action = caFree;
}

TReport::~TReport() {
  // A board of a page without windows is never closed; its resources go here instead.
  ReleaseBoard();
}

// ---- Deleted blocks and view properties ------------------------------------------------------

void TReport::N3Click(TObject*) {
  if (TabCount < 2) return;
  int i = 0;
  while (i < TabCount && TabBlockIds[i] != Attr.blockId) ++i;
  if (i == TabCount) return;
  RemoveTab(TabBlockIds, TabCount, i);
  RemoveTab(Attr.tabs, Attr.tabCount, i);
  --TabCount;
  if (Attr.tabCount > 0) --Attr.tabCount;
  Tabs->SetTabIndex(-1);
  if (i == 0) {
    Tabs->SetTabIndex(1);
    Tabs->Tabs()->Delete(0);
    Tabs->SetTabIndex(-1);
    Tabs->SetTabIndex(0);
  } else {
    Tabs->SetTabIndex(i - 1);
    Tabs->Tabs()->Delete(i);
  }
}

void TReport::OnBlockDeleted(int k) {
  if (static_cast<uint32_t>(k) == Attr.blockId) {
    if (TabCount > 1) {
      N3Click(nullptr);
      return;
    }
    std::string names = ConfigureMgr::GetInstance()->GetString(
        4, "Parameter", "SysBlocks", "上海期货交易所 大连商品期交所 郑州商品期交所 中国金融期交所");
    if (names.size() > 511) names.resize(511);
    const std::string first = names.substr(0, names.find(' '));
    const BLOCKINFO* block = TBlockGroup::FindBlockByName(first.c_str());
    const uint16_t id = block ? block->blockId : 0;
    if (!block) block = TBlockGroup::GetBlock(0);
    TabBlockIds[0] = id;
    Attr.tabs[0] = static_cast<int16_t>(id);
    Attr.tabCount = 1;
    // With no block to name it, the tab shows the setting's name.
    const AnsiString caption = block ? TabCaption(block) : AnsiString(first.c_str());
    if (Tabs->Tabs()->Count() > 0) {
      Tabs->Tabs()->SetStrings(0, caption);
    } else {
      Tabs->Tabs()->Add(caption);
    }
    TabCount = 1;
    if (Tabs->TabIndex() != 0) {
      Tabs->SetTabIndex(0);
    } else {
      bool allow = true;
      TabsChange(Tabs, 0, allow);
    }
    return;
  }
  for (int i = 0; i < TabCount; ++i) {
    if (TabBlockIds[i] != static_cast<uint16_t>(k)) continue;
    RemoveTab(TabBlockIds, TabCount, i);
    RemoveTab(Attr.tabs, Attr.tabCount, i);
    --TabCount;
    if (Attr.tabCount > 0) --Attr.tabCount;
    if (i < Tabs->Tabs()->Count()) Tabs->Tabs()->Delete(i);
    return;
  }
}

void TReport::ApplyViewAttr() { Attr.LoadProperty(); }
