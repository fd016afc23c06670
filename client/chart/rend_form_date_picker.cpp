#include "client/chart/rend_form_date_picker.h"

#include "client/controls/control_pack.h"
#include "client/controls/xp_button.h"
#include "client/foundation/modal_flags.h"
#include "platform/vcl/monthcal.h"

using xpc::Place;

TDatePickerDlg::TDatePickerDlg(TComponent* owner, const DateTimeRec& today)
    : TForm(owner), today_(today) {
  SetCaption("选择日期");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons() << biSystemMenu);
  TCustomForm::SetPosition(poMainFormCenter);
  MonthCalendar1 = Place<TMonthCalendar>(this, 2, 2, TMonthCalendar::kWidth, TMonthCalendar::kHeight);
  Button1 = Place<TXPButton>(this, 0, 0, 70, 25);
  Button1->SetCaption("确定");
  Button1->SetDefault(true);
  Button1->SetModalResult(mrOk);
  Button2 = Place<TXPButton>(this, 0, 0, 70, 25);
  Button2->SetCaption("取消");
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);
  OnShow = [this](TObject* s) { FormShow(s); };
}

void TDatePickerDlg::FormShow(TObject*) {
  const int border = (Width() - ClientWidth()) / 2;
  const int caption = Height() - ClientHeight() - border;
  // The form was centred at its first size: it keeps that centre at the calendar's size.
  const int width = MonthCalendar1->Width() + 2 * border + 4;
  const int height = MonthCalendar1->Height() + Button1->Height() + border + caption + 18;
  SetBounds(Left() + (Width() - width) / 2, Top() + (Height() - height) / 2, width, height);
  const int y = MonthCalendar1->Top() + MonthCalendar1->Height() + 7;
  Button2->SetBounds(ClientWidth() - 12 - Button2->Width(), y, Button2->Width(), Button2->Height());
  Button1->SetBounds(Button2->Left() - 5 - Button1->Width(), y, Button1->Width(), Button1->Height());
  TDateTime date;
  if (TryEncodeDate(static_cast<unsigned short>(today_.year), static_cast<unsigned short>(today_.month),
                    static_cast<unsigned short>(today_.day), date))
    MonthCalendar1->SetDate(date);
}

DateTimeRec TDatePickerDlg::Chosen() const {
  unsigned short y = 0, m = 0, d = 0;
  DecodeDate(MonthCalendar1->Date(), y, m, d);
  return DateTimeRec(y, m, d);
}

bool PickRecallDate(TComponent* owner, const DateTimeRec& today, DateTimeRec* chosen) {
  TDatePickerDlg dialog(owner, today);
  ModalDialogScope modal;
  if (dialog.ShowModal() != mrOk) return false;
  *chosen = dialog.Chosen();
  return true;
}
