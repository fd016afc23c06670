// What the quote boards and the option board ask of the main form: its menu checks, its
// panes, the form as the owner of their dialogs, and the alert editor of the room above them.
#include <string>

#include "client/board/board_popup.h"
#include "client/board/report.h"
#include "client/info/alarm.h"
#include "client/info/alarm_dialogs.h"
#include "client/mainframe/mframe.h"

TForm* TMFrame::OwnerForm() { return this; }

bool TMFrame::TrendChartFirst() const { return MenuItem94 && MenuItem94->Checked(); }

bool TMFrame::QuoteGridLines() const { return N51 ? N51->Checked() : BoardGridLinesChecked; }

void TMFrame::UncheckFollow() {
  if (N11) N11->SetChecked(false);
}

void TMFrame::NotifyPanesOfBlockChange(STKPTR stk, int blockId) { NotifyPanesOfUpdate(10, stk, blockId, 0); }

void TMFrame::RefreshChartViews() { RefreshChartPanes(); }

void TMFrame::RefreshBoardViews() { RefreshQuoteBoards(); }

void TMFrame::FillBoardCallbacks() {
  BoardAlertEditor = [](TComponent* owner, STKPTR stk) {
    if (!Alarm) return false;
    TModifyAlert editor(owner, MakeAlarmItem(stk));
    editor.Label5->SetCaption(AlarmInstrumentCaption(stk).c_str());
    if (BoardRunDialog(editor) != mrOk) return false;
    return Alarm->Add(editor.data) >= 0;
  };
}
