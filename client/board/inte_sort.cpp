#include "client/board/inte_sort.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "client/board/board_sort.h"
#include "client/board/quote_fields.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/system_messages.h"
#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/net/normal_clnt.h"
#include "client/net/user_rights.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/mv_cmd_box.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/files.h"
#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/log.h"
#include "platform/win32/messages.h"
#include "platform/win32/path.h"
#include "platform/win32/window.h"

namespace {

COLORREF Colour(int key) { return ColorTable[key - 1]; }

const char* const kTitles[kInteSortLists] = {
    "今日涨幅排名▲", "5分钟涨幅排名▲", "今日委比排名▲",  "今日跌幅排名▼", "5分钟跌幅排名▼",
    "今日委比排名▼", "今日振幅排名▲",  "今日量比排名▲", "今日总金额排名▲"};

// The six type blocks, in the order the requests try them.
struct TypeBlockName {
  int marketId;
  const char* typeName;
};
const TypeBlockName kRankedTypes[] = {{1000, "SHSE2"}, {1000, "SHSE3"}, {1000, "SHSE8"},
                                      {1001, "SZSE2"}, {1001, "SZSE3"}, {1001, "SZSE10"}};

// Per result kind 1 to 6: record size, the column requested, the next kind of the chain (0 the
// end), the list of the largest first and the list of the smallest first (-1 none).
struct RankKind {
  int recordSize;
  int column;
  int next;
  int topList;
  int bottomList;
};
const RankKind kKinds[7] = {
    {0, 0, 0, -1, -1},   {12, 11, 6, 0, 3}, {20, 20, 3, 2, 5}, {16, 12, 4, 6, -1},
    {20, 13, 5, 7, -1},  {12, 8, 0, 8, -1}, {12, 21, 2, 1, 4},
};

int32_t I32(const BYTE* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
double F64(const BYTE* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}

std::string RankFileFolder() {
  char folder[MAX_PATH];
  const DWORD n = GetTempPathA(sizeof folder, folder);
  return n > 0 && n <= 240 ? std::string(folder, n) : std::string();
}

void FillWith(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH brush = CreateSolidBrush(c);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void Frame(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH brush = CreateSolidBrush(c);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

int TextWidth(HDC dc, const char* text) {
  SIZE size{};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
  return size.cx;
}

void DrawRight(HDC dc, const char* text, int left, int top, int right, int bottom, COLORREF c) {
  RECT r{left, top, right, bottom};
  SetTextColor(dc, c);
  DrawTextA(dc, text, -1, &r, DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

TChildView* MakeRanking(TMultiViewMain* container, const VIEW_ATTR_15* attr, MVCDATA_16* paneData,
                        ViewHistory* history, PaneNode* node, int) {
  return new TInteSort(container, attr, paneData, history, node);
}

}  // namespace

void RegisterRankingView() { RegisterViewFactory(kViewRanking, &MakeRanking); }

// ---- One list ----------------------------------------------------------------------------------

InteSortChild::InteSortChild(TInteSort* owner, const char* title, int index, InteSortLayout* layout)
    : Layout(layout), Title(title), Owner(owner), Index(index) {}

InteSortChild::~InteSortChild() = default;

int InteSortChild::HitRow(int y) const {
  const int h = Layout->rowHeight;
  if (y < h) return 0;
  for (int i = 0; i < Layout->rows; ++i)
    if (y < h * (i + 2)) return i;
  return Layout->rows - 1;
}

LRESULT InteSortChild::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      Paint(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SIZE: {
      const int w = LOWORD(lParam), h = HIWORD(lParam);
      const int oldW = Layout->backSize & 0xFFFF, oldH = Layout->backSize >> 16;
      if (!Layout->backBuffer || w > oldW || h > oldH) {
        // One bitmap for all nine lists, grown to the largest list seen, never shrunk.
        const int bw = Layout->backBuffer && oldW > w ? oldW : w;
        const int bh = Layout->backBuffer && oldH > h ? oldH : h;
        HDC dc = GetDC();
        HBITMAP bitmap = bw > 0 && bh > 0 ? CreateCompatibleBitmap(dc, bw, bh) : nullptr;
        ReleaseDC(dc);
        if (bitmap) {
          if (Layout->backBuffer) DeleteObject(Layout->backBuffer);
          Layout->backBuffer = bitmap;
          Layout->backSize = static_cast<uint32_t>(bw & 0xFFFF) | static_cast<uint32_t>(bh) << 16;
        }
      }
      break;
    }
    case WM_LBUTTONDOWN: {
      Owner->Activate();
      const int row = HitRow(static_cast<int16_t>(HIWORD(lParam)));
      if (Owner->CurList != Index) {
        InteSortChild* old = Owner->Lists[Owner->CurList];
        Owner->CurList = Index;
        if (old) {
          old->SelectedRow = -1;
          old->Redraw();
        }
      }
      SelectedRow = row;
      Redraw();
      break;
    }
    case WM_LBUTTONDBLCLK:
      if (HWND view = Owner->PaneWindow()) PostMessageA(view, WM_KEYDOWN, VK_RETURN, 0);
      break;
    case WM_RBUTTONUP:
      // The lists cover the view: its menu opens from a right click on any of them.
      if (HWND view = Owner->PaneWindow()) {
        POINT p{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
        MapWindowPoints(hwnd, view, &p, 1);
        SendMessageA(view, WM_RBUTTONUP, wParam, MAKELPARAM(p.x, p.y));
      }
      break;
    default:
      break;
  }
  return EWnd::WindowProc(msg, wParam, lParam);
}

void InteSortChild::Paint(HDC target) {
  if (!target) return;
  HDC dc = target;
  HDC mem = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  if (Layout->backBuffer) {
    mem = CreateCompatibleDC(target);
    if (mem) {
      oldBitmap = SelectObject(mem, Layout->backBuffer);
      dc = mem;
    }
  }
  SetBkMode(dc, TRANSPARENT);
  const COLORREF back = Colour(17), ink = back ^ 0xFFFFFF;
  const int h = Layout->rowHeight;
  const RECT all{0, 0, width, height};
  FillWith(dc, all, back);
  Frame(dc, all, ink);
  HPEN pen = CreatePen(PS_SOLID, 1, ink);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  MoveToEx(dc, 0, h, nullptr);
  LineTo(dc, width, h);
  SelectObject(dc, oldPen);
  DeleteObject(pen);

  HGDIOBJ oldFont = Layout->font ? SelectObject(dc, Layout->font) : nullptr;
  RECT title{0, 1, width, h};
  SetTextColor(dc, ink);
  DrawTextA(dc, Title.c_str(), -1, &title, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);

  const int w = width - Layout->nameWidth;
  const int priceRight = Layout->nameWidth + w * 19 / 48;
  const bool threeDecimals = Index == 2 || Index == 5 || Index == 7;
  for (int i = 0; i < Layout->rows && i < Items.GetCount(); ++i) {
    const ISCI item = Items.GetAt(i);
    const int top = h * (i + 1) + 2, bottom = top + h;
    char name[sizeof item.name + 1];
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof item.name), item.name);
    DrawRight(dc, name, 0, top, Layout->nameWidth, bottom, Colour(47));

    char text[64];
    if (item.price == 0) {
      std::snprintf(text, sizeof text, "---");
    } else {
      std::snprintf(text, sizeof text, "%.2f", item.price);
    }
    if (TextWidth(dc, text) > w * 19 / 48) std::snprintf(text, sizeof text, "*");
    const uint32_t f = item.flags;
    const COLORREF priceColour = (f & kIsciPriceLevel)  ? Colour(20)
                                 : (f & kIsciNoPrice)   ? Colour(48)
                                 : (f & kIsciPriceRise) ? Colour(21)
                                                        : Colour(19);
    DrawRight(dc, text, Layout->nameWidth, top, priceRight, bottom, priceColour);

    if (item.value == kRankMissingHigh || item.value == kRankMissingLow) {
      std::snprintf(text, sizeof text, "---");
    } else {
      std::snprintf(text, sizeof text, threeDecimals ? "%.3f" : "%.2f", item.value);
    }
    if (TextWidth(dc, text) > w * 29 / 48) std::snprintf(text, sizeof text, "*");
    const COLORREF valueColour = (f & kIsciValueLevel)     ? Colour(20)
                                 : (f & kIsciValueNeutral) ? Colour(48)
                                 : (f & kIsciValueRise)    ? Colour(21)
                                                           : Colour(19);
    DrawRight(dc, text, priceRight, top, width - 4, bottom, valueColour);
  }
  if (oldFont) SelectObject(dc, oldFont);

  if (SelectedRow >= 0) {
    const RECT frame{2, h * (SelectedRow + 1) + 2, width - 2, h * (SelectedRow + 2) + 1};
    Frame(dc, frame, Colour(26));
  }
  if (mem) {
    BitBlt(target, 0, 0, width, height, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldBitmap);
    DeleteDC(mem);
  }
  // The top right list lies under the pane's command box.
  if (Index == 2 && Owner->CommandBox()) Owner->CommandBox()->Redraw();
}

// ---- The view ----------------------------------------------------------------------------------

TInteSort::TInteSort(TMultiViewMain* container, const VIEW_ATTR_15* attr, MVCDATA_16* paneData,
                     ViewHistory* history, PaneNode* node)
    : TChildView(container, node, history, paneData, attr) {
  if (attr) {
    Attr = *attr;
  } else {
    InitDefaultViewAttr(static_cast<int16_t>(kViewRanking), &Attr);
  }
  Attr.viewType = kViewRanking;
  ChartRequest.Clear();

  Stks = static_cast<STKPTR*>(HeapAllocGuarded(static_cast<int>(sizeof(STKPTR)) * kInteSortCapacity));
  Values = static_cast<double*>(HeapAllocGuarded(static_cast<int>(sizeof(double)) * kInteSortCapacity));
  LoadMembers();

  PopupMenu1 = new TPopupMenu(this);
  PopupMenu1->Name = "PopupMenu1";
  NISS1 = new TMenuItem(PopupMenu1);
  NISS1->Name = "NISS1";
  NISS1->SetCaption("联动(&S)");
  PopupMenu1->Items()->Add(NISS1);
  PopupMenu1->OnPopup = [this](TObject* s) { PopupMenu1Popup(s); };
  NISS1->OnClick = [this](TObject* s) { NISS1Click(s); };
  SetPopupMenu(PopupMenu1);

  OnResize = [this](TObject* s) { FormResize(s); };
  OnPaint = [this](TObject* s) { FormPaint(s); };
  OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

  HWND parent = PaneWindow();
  for (int i = 0; i < kInteSortLists; ++i) {
    Lists[i] = new InteSortChild(this, kTitles[i], i, &Layout);
    if (parent) Lists[i]->Create(0, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent);
  }
  Layout = InteSortLayout{};
  FontHeight = 0;
  CurList = 0;
  FirstLayoutDone = 0;
  Lists[0]->SelectedRow = 0;

  if (TMVCmdBox* box = CommandBox()) {
    // The lists came later; the box stays on top of them.
    if (box->hwnd)
      SetWindowPos(box->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    box->UpdateColors();
    box->Redraw();
  }
}

TInteSort::~TInteSort() { Release(); }

void TInteSort::Release() {
  for (InteSortChild*& list : Lists) {
    delete list;
    list = nullptr;
  }
  HeapFreeGuarded(Stks);
  HeapFreeGuarded(Values);
  Stks = nullptr;
  Values = nullptr;
  StkCount = 0;
  if (Layout.font) DeleteObject(Layout.font);
  if (Layout.backBuffer) DeleteObject(Layout.backBuffer);
  Layout = InteSortLayout{};
}

int TInteSort::BlockId() const {
  return Attr.tabCount > 0 ? static_cast<uint16_t>(Attr.tabs[0]) : -1;
}

bool TInteSort::IsRankedBlock(int blockId) {
  if (blockId < 0) return false;
  for (const TypeBlockName& t : kRankedTypes)
    if (TBlockGroup::FindTypeBlockId(t.marketId, t.typeName) == blockId) return true;
  return false;
}

std::string TInteSort::FormatValue(int list, double value) {
  if (value == kRankMissingHigh || value == kRankMissingLow) return "---";
  char text[64];
  std::snprintf(text, sizeof text, list == 2 || list == 5 || list == 7 ? "%.3f" : "%.2f", value);
  return text;
}

void TInteSort::LoadMembers() {
  StkCount = 0;
  const BLOCKINFO* block = TBlockGroup::GetBlock(BlockId());
  if (!block || !block->members || !Stks) return;
  StkCount = block->memberCount < kInteSortCapacity ? block->memberCount : kInteSortCapacity;
  for (int i = 0; i < StkCount; ++i) {
    const BLOCKITEM& m = block->members[i];
    Stks[i] = STKPTR(static_cast<uint8_t>(m.market), m.type, m.code);
  }
}

HWND TInteSort::MainWindow() const {
  return MainFormWindow();
}

void TInteSort::AfterCreate() { FormResize(this); }

void TInteSort::ApplySkin() {
  for (InteSortChild* list : Lists)
    if (list && list->hwnd) list->Redraw();
  TMultiViewChild::ApplySkin();
}

void TInteSort::FormPaint(TObject*) {
  HDC dc = Canvas()->Handle();
  const RECT client{0, 0, ClientWidth(), ClientHeight()};
  FillWith(dc, client, Colour(1));
}

void TInteSort::FormResize(TObject*) {
  if (!Shown) return;
  const int W = ClientWidth(), H = ClientHeight();
  int height = static_cast<int>(std::trunc((W / 3 - 4) / 13.0));
  if (height < 15) height = 15;
  if (height > 25) height = 25;
  if (height != FontHeight) {
    if (Layout.font) DeleteObject(Layout.font);
    Layout.font = CreateFontA(height, 0, 0, 0, 100, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, 0,
                              DEFAULT_QUALITY, FF_SWISS, "Arial");
    FontHeight = height;
    HWND window = PaneWindow();
    HDC dc = ::GetDC(window);
    HGDIOBJ old = SelectObject(dc, Layout.font);
    SIZE size{};
    static const char kSample[] = "上证指数";
    GetTextExtentPoint32A(dc, kSample, static_cast<int>(sizeof kSample - 1), &size);
    SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    Layout.rowHeight = size.cy + 1;
    Layout.nameWidth = size.cx + 4;
  }
  const int rh = Layout.rowHeight > 0 ? Layout.rowHeight : 1;
  Layout.rows = (H - 3 * rh) / (3 * rh);
  if (Layout.rows < 0) Layout.rows = 0;
  if (!FirstLayoutDone || Layout.rows > 20) {
    FirstLayoutDone = 1;
    RequestRankings();
  }
  InteSortChild* current = Lists[CurList];
  if (current && current->SelectedRow >= Layout.rows) current->SelectedRow = Layout.rows - 1;
  for (int i = 0; i < kInteSortLists; ++i) {
    InteSortChild* list = Lists[i];
    if (!list || !list->hwnd) continue;
    MoveWindow(list->hwnd, W / 3 * (i % 3), H / 3 * (i / 3), W / 3, H / 3, FALSE);
    list->Redraw();
  }
  Invalidate();
}

// ---- Requests and result files -----------------------------------------------------------------

void TInteSort::RequestRankings() {
  TNormalClnt* client = GetNormalClnt();
  if (!client) return;
  const int view = BlockId();
  for (const TypeBlockName& t : kRankedTypes) {
    const int id = TBlockGroup::FindTypeBlockId(t.marketId, t.typeName);
    if (id < 0 || id != view) continue;
    const BLOCKINFO* block = TBlockGroup::GetBlock(id);
    if (!block || !HasMarketRight(block->marketIndex, block->typeIndex)) continue;
    client->RequestSortData(1, kKinds[1].column, id, nullptr, PaneSerial, 0);
    return;
  }
}

void TInteSort::SetBlock(int blockId) {
  const BLOCKINFO* block = TBlockGroup::GetBlock(blockId);
  if (!block || !block->members) return;
  if (Attr.tabCount < 1) Attr.tabCount = 1;
  Attr.tabs[0] = static_cast<int16_t>(blockId);
  LoadMembers();
  RequestRankings();
}

void TInteSort::LoadRankFile(int kind, const char* path) {
  if (kind < 1 || kind > 6 || !Stks || !Values) return;
  const BLOCKINFO* block = TBlockGroup::GetBlock(BlockId());
  if (!block || !block->members) return;
  LoadMembers();
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;

  TMarketData* market = StkCount > 0 && Stks[0].market < MarketCount ? MarketTable[Stks[0].market]
                                                                     : nullptr;
  // The records a member of another row count than the market's would index past its tables.
  auto realOf = [market](const STKPTR& s) -> REALDATA* {
    return market && market->RealData && s.code < market->InstrumentCount ? &market->RealData[s.code]
                                                                           : nullptr;
  };
  double trendIndex = 0, trendPoints = 0;
  if (market && StkCount > 0) {
    const STKINFO* first =
        market->NameTable && Stks[0].code < market->InstrumentCount ? &market->NameTable[Stks[0].code] : nullptr;
    if (first && first->typeIndex < kMaxTypeEntries) {
      trendIndex = market->Info.types[first->typeIndex].trendIndex;
      trendPoints = market->Info.types[first->typeIndex].trendPointCount;
    }
  }

  const int size = kKinds[kind].recordSize;
  // The whole file first: an answer still on its way when the block switched names instruments
  // of a market, none of them this block's. Paired by position it would give the new members
  // the old ones' values (and fill their empty prices), so it is dropped and its chain ends; the
  // switch started the new block's.
  std::vector<BYTE> data;
  for (;;) {
    BYTE chunk[4096];
    DWORD got = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr) || got == 0) break;
    data.insert(data.end(), chunk, chunk + got);
  }
  CloseHandle(file);
  const int records = static_cast<int>(data.size() / static_cast<size_t>(size));
  // Members without a record (a short file) keep the starting value.
  RankingPairs<STKPTR> pairs(Stks, StkCount);
  std::vector<int> target(static_cast<size_t>(records), -1);
  int foreign = 0;
  for (int j = 0; j < records; ++j) {
    bool outside = false;
    target[static_cast<size_t>(j)] = pairs.Take(j, data.data() + static_cast<size_t>(j) * size, &outside);
    foreign += outside;
  }
  if (records > 0 && foreign == records) {
    kwin::Log("ranking view: a result of kind %d for another block dropped", kind);
    return;
  }

  const double start = kind == 1 ? kRankMissingLow : kind == 4 ? 1.0 : 0.0;
  for (int i = 0; i < StkCount; ++i) Values[i] = start;
  for (int j = 0; j < records; ++j) {
    const BYTE* record = data.data() + static_cast<size_t>(j) * size;
    const int i = target[static_cast<size_t>(j)];
    if (i < 0) continue;
    switch (kind) {
      case 1: {
        const int32_t price = I32(record + 4), reference = I32(record + 8);
        if (price != 0 && reference != 0)
          Values[i] = (static_cast<double>(price) - reference) * 100.0 / reference;
        if (REALDATA* r = realOf(Stks[i])) {
          if (r->last == 0) r->last = price;
          if (r->prevSettle == 0) r->prevSettle = reference;
        }
        break;
      }
      case 6: {
        const int32_t price = I32(record + 4), reference = I32(record + 8);
        if (reference != 0) Values[i] = (static_cast<double>(price) - reference) * 100.0 / reference;
        break;
      }
      case 2: {
        const double bid = F64(record + 4), ask = F64(record + 12);
        if (bid + ask != 0) Values[i] = (bid - ask) * 100.0 / (bid + ask);
        break;
      }
      case 3: {
        const int32_t high = I32(record + 4), low = I32(record + 8), reference = I32(record + 12);
        if (reference != 0) Values[i] = (static_cast<double>(high) - low) * 100.0 / reference;
        break;
      }
      case 4: {
        const double volume = F64(record + 4), average = F64(record + 12);
        if (average > 0.01 && average < 1e8)
          Values[i] = trendPoints * volume / average / (trendIndex + 1);
        break;
      }
      case 5:
        Values[i] = F64(record + 4) * 0.0001;
        break;
    }
  }

  const int shown = Layout.rows > 20 ? Layout.rows : 20;
  const int n = StkCount < shown ? StkCount : shown;
  PartialSortByValue(Stks, Values, StkCount, n, true);
  FillList(kKinds[kind].topList, kind, n);
  if (kKinds[kind].bottomList >= 0) {
    if (kind == 1) {
      // The fall list ranks by the real-time records, which the file has just completed.
      for (int i = 0; i < StkCount; ++i) {
        Values[i] = kRankMissingHigh;
        if (const REALDATA* r = realOf(Stks[i]); r && r->last != 0 && r->prevSettle != 0)
          Values[i] = (static_cast<double>(r->last) - r->prevSettle) * 100.0 / r->prevSettle;
      }
    }
    PartialSortByValue(Stks, Values, StkCount, n, false);
    FillList(kKinds[kind].bottomList, kind, n);
  }

  const int next = kKinds[kind].next;
  if (next != 0) {
    if (TNormalClnt* client = GetNormalClnt())
      client->RequestSortData(next, kKinds[next].column, BlockId(), nullptr, PaneSerial, 0);
  }
}

void TInteSort::FillList(int index, int kind, int n) {
  InteSortChild* list = Lists[index];
  if (!list) return;
  list->Items.Clear();
  const TMarketData* market = StkCount > 0 && Stks[0].market < MarketCount ? MarketTable[Stks[0].market]
                                                                           : nullptr;
  for (int i = 0; i < n; ++i) {
    ISCI item{};
    const STKPTR& s = Stks[i];
    const bool inMarket = market && s.code < market->InstrumentCount;
    if (inMarket && market->NameTable)
      std::memcpy(item.name, market->NameTable[s.code].name, sizeof item.name - 1);
    double price = 0;
    const REALDATA* r = inMarket && market->RealData ? &market->RealData[s.code] : nullptr;
    if (inMarket && GetQuoteFieldValue(s, 6, &price)) {
      item.price = price;
      if (r && r->last > r->prevSettle) {
        item.flags |= kIsciPriceRise;
      } else if (r && r->last == r->prevSettle) {
        item.flags |= kIsciPriceLevel;
      }
    } else {
      item.price = 0;
      item.flags |= kIsciNoPrice;
    }
    item.value = Values[i];
    switch (kind) {
      case 1:
        if (item.flags & kIsciPriceRise) item.flags |= kIsciValueRise;
        if (item.flags & kIsciPriceLevel) item.flags |= kIsciValueLevel;
        if (item.flags & kIsciNoPrice) item.flags |= kIsciValueNeutral;
        break;
      case 6:
      case 2: {
        const double milli = std::trunc(item.value * 1000);
        if (milli > 0) {
          item.flags |= kIsciValueRise;
        } else if (milli == 0) {
          item.flags |= kIsciValueLevel;
        }
        break;
      }
      case 3: item.flags |= kIsciValueRise; break;
      default: item.flags |= kIsciValueNeutral; break;
    }
    item.stk = s;
    list->Items.Add(item);
  }
  if (list->hwnd) list->Redraw();
}

// ---- Messages, keys and notifications ----------------------------------------------------------

void TInteSort::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case UM_RANK_FILE_READY: {
      const std::string folder = RankFileFolder();
      Message.Result = 0;
      // Without the folder the name would fall in the current one, where no result is written.
      if (folder.empty()) return;
      char path[MAX_PATH];
      std::snprintf(path, sizeof path, "%s%d.tmp", folder.c_str(), static_cast<int>(Message.WParam & 0xFFFF));
      HANDLE probe = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
      if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        LoadRankFile(static_cast<int>(Message.LParam), path);
      }
      DeleteFileA(path);
      Message.Result = 0;
      return;
    }
    case WM_KEYDOWN:
      MoveSelection(static_cast<WORD>(Message.WParam));
      break;
    default:
      break;
  }
  TMultiViewChild::WndProc(Message);
}

void TInteSort::MoveSelection(WORD key) {
  InteSortChild* c = Lists[CurList];
  if (!c) return;
  const int r = c->SelectedRow, R = Layout.rows;
  const int row = CurList / 3, col = CurList % 3;
  auto moveTo = [&](int list, int selected) {
    c->SelectedRow = -1;
    c->Redraw();
    CurList = list;
    Lists[list]->SelectedRow = selected;
    Lists[list]->Redraw();
  };
  switch (key) {
    case VK_RETURN:
      if (r >= 0 && r < c->Items.GetCount()) OpenChart();
      break;
    case VK_LEFT: moveTo(row * 3 + (col + 2) % 3, r); break;
    case VK_RIGHT: moveTo(row * 3 + (col + 1) % 3, r); break;
    case VK_UP:
      if (r > 0) {
        c->SelectedRow = r - 1;
        c->Redraw();
      } else {
        moveTo((row + 2) % 3 * 3 + col, R - 1);
      }
      break;
    case VK_DOWN:
      if (r < R - 1) {
        c->SelectedRow = r + 1;
        c->Redraw();
      } else {
        moveTo((row + 1) % 3 * 3 + col, 0);
      }
      break;
    default:
      break;
  }
}

void TInteSort::OpenChart() {
  const InteSortChild* c = Lists[CurList];
  const ISCI item = c->Items.GetAt(c->SelectedRow);
  const bool trendFirst = MainForm() && MainForm()->TrendChartFirst();
  InitDefaultViewAttr(static_cast<int16_t>(trendFirst ? kViewIntraday : kViewKLine), &ChartRequest);
  ChartRequest.stk = item.stk;
  // The chart pages through the ranked block.
  ChartRequest.blockId = static_cast<uint32_t>(BlockId());
  if (HWND main = MainWindow())
    PostMessageA(main, UM_DATA_NOTIFY, 0, reinterpret_cast<LPARAM>(&ChartRequest));
}

void TInteSort::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key != VK_ESCAPE) return;
  if (HWND page = ContainerWindow()) PostMessageA(page, UM_PANE_BACK, 0, PaneIdentity());
}

int TInteSort::OnNotify(int code, STKPTR, int param, intptr_t) {
  if (code == kNotifySecondTick && param == 1) {
    RequestRankings();
  } else if (code == kNotifyShowInstrument && param != BlockId() && IsRankedBlock(param)) {
    SetBlock(param);
  }
  return 1;
}

void TInteSort::FormClose(TObject* Sender, TCloseAction& Action) {
  TMultiViewChild::FormClose(Sender, Action);
  Release();
}

void TInteSort::PopupMenu1Popup(TObject*) { NISS1->SetChecked(Follow); }

void TInteSort::NISS1Click(TObject*) {
  Follow = !Follow;
  if (Follow || !MainForm()) return;
  MainForm()->UncheckFollow();
}
