// TInteSort: the ranking view, the content view of view type 0x2000. Nine small lists in a
// 3 x 3 grid rank one instrument type of the Shanghai or Shenzhen market (rise, fall, bid-ask
// ratio, amplitude, volume ratio, amount) from the server's ranking result files, which arrive
// one after the other along a request chain. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/foundation/earray.h"
#include "client/foundation/ewnd.h"
#include "client/foundation/system_messages.h"
#include "client/pages/child_view.h"
#include "platform/vcl/menus.h"

class TInteSort;

constexpr int kInteSortLists = 9;
constexpr int kInteSortCapacity = 32768;
// The missing-value markers of the rankings: they sort last and show "---".
constexpr double kRankMissingHigh = 1e15;
constexpr double kRankMissingLow = -1e15;

// What the nine lists share: one font, one geometry and one back buffer.
struct InteSortLayout {
  HFONT font;
  int rows;        // rows per list
  int rowHeight;   // pixels
  int nameWidth;   // pixels of the name column
  HBITMAP backBuffer;
  uint32_t backSize;  // width in the low 16 bits, height in the high 16 bits
};

// Colour flags of a list entry.
enum : uint32_t {
  kIsciValueRise = 0x02,
  kIsciValueNeutral = 0x04,
  kIsciValueLevel = 0x08,
  kIsciPriceRise = 0x20,
  kIsciNoPrice = 0x40,
  kIsciPriceLevel = 0x80,
};

// One entry of a list.
struct ISCI {
  char name[21];  // GBK
  double price;   // 0 when none
  double value;
  uint32_t flags;
  STKPTR stk;
};

class InteSortChild : public EWnd {
 public:
  InteSortChild(TInteSort* owner, const char* title, int index, InteSortLayout* layout);
  ~InteSortChild() override;

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // The row under a client y: 0 over the title, the last row below the rows.
  int HitRow(int y) const;
  void Paint(HDC dc);

  InteSortLayout* Layout;
  EArray<ISCI> Items{20};
  std::string Title;
  TInteSort* Owner;
  int Index;
  int SelectedRow = -1;
};

class TInteSort : public TChildView {
 public:
  explicit TInteSort(TMultiViewMain* container = nullptr, const VIEW_ATTR_15* attr = nullptr,
                     MVCDATA_16* paneData = nullptr, ViewHistory* history = nullptr,
                     PaneNode* node = nullptr);
  ~TInteSort() override;

  void WndProc(TMessage& Message) override;
  int OnNotify(int code, STKPTR stk, int param, intptr_t extra) override;
  void AfterCreate() override;
  void ApplySkin() override;

  void FormResize(TObject* Sender);
  void FormPaint(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void PopupMenu1Popup(TObject* Sender);
  void NISS1Click(TObject* Sender);

  // Ranks another block when it exists and has members; otherwise nothing changes.
  void SetBlock(int blockId);
  // Starts the request chain; nothing without the request client or for a block not ranked.
  void RequestRankings();
  // Fills the lists of a result kind (1 to 6) from a result file, then asks for the next kind.
  void LoadRankFile(int kind, const char* path);

  // The view's block: the first block tab, -1 without one.
  int BlockId() const;
  // Whether the block is one of the six type blocks the server ranks.
  static bool IsRankedBlock(int blockId);
  // The list text of a value: "---" for the missing markers.
  static std::string FormatValue(int list, double value);

  InteSortChild* Lists[kInteSortLists] = {};
  STKPTR* Stks = nullptr;
  double* Values = nullptr;
  int StkCount = 0;
  int CurList = 0;
  // Filled and posted by Enter; the main window reads it after the post, so it lives with the view.
  VIEW_ATTR_15 ChartRequest;
  InteSortLayout Layout{};
  uint8_t FirstLayoutDone = 0;
  int FontHeight = 0;
  TPopupMenu* PopupMenu1 = nullptr;
  TMenuItem* NISS1 = nullptr;

 private:
  void LoadMembers();
  void FillList(int list, int kind, int n);
  void MoveSelection(WORD key);
  void OpenChart();
  void Release();
  HWND MainWindow() const;
};

// Installs the ranking view as the page's view of type 0x2000.
void RegisterRankingView();
