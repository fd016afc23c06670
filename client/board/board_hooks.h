// The quote boards' hooks: the boards, blocks, pickers, keyboard wizard, hotkey and display
// dialogs the main form reaches, and what the boards ask of the main form; filled by the
// program's wiring.
#pragma once

#include <cstdint>
#include <functional>

#include "client/foundation/hook_call.h"
#include "client/market/market_types.h"

class TMultiViewChild;
struct KeyboardWizardResult;
struct tagMSG;

struct BoardHooks {
  // A quote board's (and the views'') reactions to a deleted block and to new view properties.
  std::function<void(TMultiViewChild*, int)> blockDeleted;
  std::function<void(TMultiViewChild*)> applyViewAttr;
  // A quote board's grid repainted.
  std::function<void(TMultiViewChild*)> repaintBoardGrid;
  // After a reconnection a quote board asks for its sort again (its ranking-request number
  // raised first, so earlier replies are dropped).
  std::function<void(TMultiViewChild*)> requestBoardSort;
  // A quote board's wheel-scroll flag set (it holds off its re-subscription on each key-up) and
  // cleared by the one-second tick.
  std::function<void(TMultiViewChild*)> setWheelScroll;
  std::function<void(TMultiViewChild*)> clearWheelScroll;
  // The boards' display globals (SelectedRowParam, BSZoom2 and the row factor it gives).
  std::function<void(int selectedRowParam, int zoomSetting, double rowFactor)> setBoardDisplay;
  // A quote board became active: "报价" pressed, the other period buttons raised and the
  // period items unchecked.
  std::function<void()> showBoardCycle;
  // The block menu built again; the block editor, run modally.
  std::function<void()> buildBlockMenu;
  std::function<void()> runBlockEditor;
  // The hotkey texts written into the menus and tool buttons.
  std::function<void()> updateHotkeyCaptions;
  // A quote board's block editor, column editor.
  std::function<void(TMultiViewChild*)> boardBlockEditor;
  std::function<void(TMultiViewChild*)> boardColumnEditor;
  // The block dialog in its pick mode with a caption, run modally: the block chosen, -1 none.
  std::function<int(const char* caption)> pickUserBlock;
  // The block picker with its caption, run modally: true with the picked block's id.
  std::function<bool(const char* caption, int* blockId)> pickQuoteStripBlock;
  // The open instrument picker's tree filled again (block), while a picker is open; an
  // instrument put in and OK pressed.
  std::function<void(int block)> fillPickerTree;
  std::function<void(STKPTR stk)> pickerChoose;
  // The keyboard wizard: made and deleted with the main form; its chosen page and the command
  // that opens it; shown modally for the typed character (the active view's type given) with
  // its choice; visible; closed.
  std::function<void()> createKeyboardWizard;
  std::function<void()> deleteKeyboardWizard;
  std::function<void(int)> setWizardChosenPage;
  std::function<void()> openPageClick;
  std::function<void(const tagMSG& typed, uint16_t viewType, KeyboardWizardResult* result)> runKeyboardWizard;
  std::function<bool()> keyboardWizardVisible;
  std::function<void()> closeKeyboardWizard;
  // The boards' drag-and-drop source made before the forms and released after the message
  // loop; the drag overlay closed, the column tables written back and freed, the block tree
  // released at close.
  std::function<void()> createDropSource;
  std::function<void()> releaseDropSource;
  std::function<void()> closeDragOverlay;
  std::function<void()> saveTableDefs;
  std::function<void()> freeBoardTableBuffer;
  std::function<void()> releaseBlockTree;
  // The display settings dialog, run modally (true when it closed with OK); the same on its
  // status-bar page alone; the market selection dialog (the chosen market index, -1 none).
  std::function<bool()> runOptionsDialog;
  std::function<bool()> runStatusBarSettings;
  std::function<int()> runMarketSelect;
  // The hotkey description window toggled; the hotkey settings dialog run modally (true on OK).
  std::function<void()> toggleHotkeyWindow;
  std::function<bool()> runHotkeySettings;
};

inline BoardHooks& BoardHooksOf() { return HookGroupTable<BoardHooks>::Get(); }
