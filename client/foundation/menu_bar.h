// EMenuBar: the main window's menu drawn from the current skin in its top panel: two bitmaps
// joined by a colour gradient, the top-level captions of the main menu, a caption text, the
// window buttons and two buttons drawn in the right bitmap. A caption drops its VCL submenu as
// a popup menu (skinned by CSkinMenu); while one is open, the mouse over another caption or the
// Left and Right keys move to the neighbouring menu. The main window is the parent of the bar's
// parent. GUI thread only.
#pragma once

#include "client/foundation/earray.h"
#include "client/foundation/ewnd.h"
#include "client/foundation/system_messages.h"
#include "platform/vcl/menus.h"

// The current skin, folder skin\<SkinLayout>\<SkinNumber> of the program folder; chosen when
// the bar is constructed.
extern int SkinLayout;
extern int SkinNumber;

class EMenuBar : public EWnd {
 public:
  // An empty bar over the menu; chooses the skin.
  explicit EMenuBar(TMainMenu* mainMenu);
  ~EMenuBar() override;

  // Copies at most 63 characters; repaints at once when the window exists.
  void SetCaption(const char* text);
  // Measures the captions and lays out itemRects.
  void Layout();
  // After a size change: item heights and visibleItems again.
  void Resize(int w, int h);
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // What the main form's skin loading does for the bar: the six bitmaps of the skin folder
  // (".\skin\1\1\"), the colours and fonts of its skin.ini and the popup-menu colours; the
  // cached background is dropped and the bar invalidated.
  void LoadSkin(const char* folder);

  // The caption under a client point, -1 when none.
  int ItemAt(int x, int y) const;
  // The top-level item of rectangle i, null when none.
  TMenuItem* ItemOf(int i) const;

  HBITMAP leftBitmap = nullptr;
  HBITMAP rightBitmap = nullptr;
  HBITMAP minBitmap = nullptr;
  HBITMAP maxBitmap = nullptr;
  HBITMAP restoreBitmap = nullptr;
  HBITMAP closeBitmap = nullptr;
  COLORREF menuTextColour = 0;
  COLORREF highlightTextColour = 0;
  COLORREF hotBackgroundColour = 13041111;
  COLORREF borderColour = 0;
  COLORREF captionTextColour = 255;
  char caption[64] = {};
  char fontName[32] = "宋体";
  int fontSize = 12;
  char captionFontName[32] = "隶书";
  int captionFontSize = 14;
  int captionFontStyle = 0;  // bit 0 bold, bit 1 italic
  int tracking = 0;
  int dragX = -1, dragY = -1;
  int hotItem = -1;
  int visibleItems = 0;
  HBITMAP background = nullptr;
  int backgroundWidth = 0, backgroundHeight = 0;
  int bitmapWidth = 0, bitmapHeight = 0;
  TMainMenu* menu;
  EArray<tagRECT> itemRects{32};

 private:
  void Paint(HDC dc);
  void BuildBackground(HDC dc, int w, int h);
  void Repaint(int item);
  void DropDown(int item);
  void SystemCommand(WPARAM command);
  HWND MainWindow() const;
  static LRESULT CALLBACK FilterHook(int code, WPARAM wParam, LPARAM lParam);

  // While a popup of the bar is open.
  int openItem = -1;
  int nextItem = -1;
  bool selectFirst = false;      // the open menu selects its first item when it waits
  bool nextSelectFirst = false;  // so does the next one, reached by key
  HMENU openMenu = nullptr;
  HMENU selectedMenu = nullptr;
  UINT selectedFlags = 0;
};

// Fills a popup menu with the visible children of parent, numbering them from firstId (the
// children of an item before the item); returns the next free id.
int BuildPopupMenu(HMENU menu, TMenuItem* parent, int firstId);
// Fires the OnClick of the visible child numbered id as BuildPopupMenu numbered it; 0 when
// found, else the next free number.
int ClickMenuItemById(TMenuItem* parent, int id, int firstId);
