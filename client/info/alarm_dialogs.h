// The alert windows: the settings list of every item (TAlartfm), the condition editor of one item
// (TModifyAlert) and the list of fired items (TAlarmWin). The two lists are single instances,
// made on first use and hidden on close; the main form frees them before the engine. GUI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_price_edit.h"
#include "client/controls/xp_string_grid.h"
#include "client/info/alarm.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/menu_bar.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/tool_bar.h"

// The caption of an instrument in the editor: the code alone for option types and type 211,
// else "name(code)"; every "&" doubled.
std::string AlarmInstrumentCaption(STKPTR stk);

class TModifyAlert : public TForm {
 public:
  TModifyAlert(TComponent* owner, const AlarmData& item);

  void CheckBoxClick(int i);
  // OK: true when the dialog may close with the copy filled in.
  bool Button1Click();
  void XPButton1Click();  // "浏览..."
  void XPButton2Click();  // plays the sound named
  void PaintPlayGlyph(HDC dc);
  int RunModal();  // the dialog between the main form's modal flags

  AlarmData data;
  TLabel* Label5;
  TXPCheckBox* Check[5];
  TXPPriceEdit* Edit[5];
  TXPEdit* XPEdit1;
  TXPButton *XPButton1, *XPButton2, *Button1, *Button2;
};

class TAlarmWin : public TForm {
 public:
  explicit TAlarmWin(TComponent* owner);
  void RefreshGrid();
  void XPButton1Click();  // "查看走势"
  void FormClose(TObject*, TCloseAction& Action) { Action = caHide; }

  TXPStringGrid* AlarmGrid;
  TLabel* Label1;
  TXPButton *XPButton4, *XPButton1, *XPButton2, *XPButton3;
  std::vector<STKPTR> rows;  // row n + 1 shows rows[n]
};

class TAlartfm : public TForm {
 public:
  explicit TAlartfm(TComponent* owner);
  void RefreshGrid();
  void BAddClick();
  void BModifyClick();
  void BEraiseClick();
  void BRemoveAllClick();
  // Column 7 of a data row: image 1 of ImageList1 while the item waits, image 0 once it fired.
  void BaseGridDrawCell(int col, int row, const TRect& rect);
  void FormClose(TObject*, TCloseAction& Action) { Action = caHide; }

  TMainMenu* MainMenu1;
  TMenuBar* MenuBar1;
  TMenuItem *N1, *N9, *N3, *N4, *N5, *N2;  // 控制
  TMenuItem *N7, *N8;                      // 显示
  TToolBar* ToolBar1;
  TToolButton *BAdd, *BModify, *BEraise, *BRemoveAll, *tbToolBar1;
  TImageList* ImageList1;  // 0 fired, 1 waiting
  TImageList* ToolImages;
  TStringGrid* BaseGrid;
  TPanel* Bottom;
  TXPCheckBox *CBSound, *CBPopWin;

  // How the window asks for an instrument and runs the editor; replaced by tests.
  std::function<bool(STKPTR& picked)> pickInstrument;
  std::function<int(TModifyAlert& editor)> runEditor;
};

extern TAlartfm* AlarmSettingsWin;
extern TAlarmWin* AlarmListWin;

// The triggered-alerts window refilled, made (no owner) when missing, and shown.
void ShowAlarmList();
// The settings window made once (owner the main window), shown and refilled.
void ShowAlarmSettings();
// Both windows freed.
void FreeAlarmWindows();
