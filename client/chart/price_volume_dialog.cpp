/*
 * Lets the user choose the range of the price and volume statistic, and optionally saves it as the
 * default. RunPriceVolumeSettingDialog drives the sequence: the constructor lays out the controls
 * with session times, Fill shows the current range, OKClick checks the entries while the form is
 * modal, and Taken reads them back. Fill has to come before the form is shown, because the
 * handlers that switch the radio buttons are attached on showing. Times past midnight are stored
 * above 1440 but shown as ordinary clock times, so they are converted in both directions.
 */
#include "client/chart/price_volume_dialog.h"

#include <cstdio>
#include <cstdlib>

#include "client/controls/control_pack.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_radio_button.h"
#include "client/controls/xp_up_down.h"
#include "client/foundation/configure_mgr.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "platform/vcl/datetimepicker.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/messagebox.h"

using xpc::MakeLabel;
using xpc::Place;

namespace {

// Minutes since midnight with the seconds dropped: 09:30:45 gives 570.
int MinuteOf(const TDateTimePicker* picker) {
  unsigned short h = 0, m = 0, s = 0, ms = 0;
  DecodeTime(picker->Time(), h, m, s, ms);
  return h * 60 + m;
}

// Joins the whole day of the date with a clock time. Minutes of the next day wrap once, so 1590
// becomes 02:30, and negative ones become midnight.
TDateTime AtMinute(TDateTime date, int minute) {
  if (minute > 1439) minute -= 1440;
  if (minute < 0) minute = 0;
  return TDateTime(static_cast<double>(static_cast<int>(date.Val)) +
                   EncodeTime(static_cast<unsigned short>(minute / 60), static_cast<unsigned short>(minute % 60), 0, 0).Val);
}

// A fixed date stands in when there is no market or its date cannot be encoded. The result of the
// dialog does not depend on it, since MinuteOf reads just the time of day.
TDateTime MarketDate(const TMarketData* market) {
  if (!market) return EncodeDate(2014, 1, 1);
  DateTimeRec calendar;
  TradeTimeToCalendar(calendar, market->MarketTime, GetFridayExValue(*market));
  TDateTime out;
  if (!TryEncodeDate(static_cast<unsigned short>(calendar.year), static_cast<unsigned short>(calendar.month),
                     static_cast<unsigned short>(calendar.day), out))
    return EncodeDate(2014, 1, 1);
  return out;
}

// Text that does not start with a number, empty text included, counts as 0.
int Number(TXPEdit* edit) { return std::atoi(edit->Text().c_str()); }

void Warn(HWND owner, const char* text) { MessageBoxA(owner, text, "提示", MB_ICONWARNING | MB_TOPMOST); }

}  // namespace

TPriceVolumeSettingDialog::TPriceVolumeSettingDialog(const STKPTR& stk, TComponent* owner)
    : TForm(owner), stk_(stk) {
  SetCaption("价量分布图设置");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons() << biSystemMenu);
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(300);
  SetClientHeight(170);
  GroupBox1 = Place<TGroupBox>(this, 8, 6, 284, 118);
  GroupBox1->SetCaption(" 统计范围 ");
  MakeLabel(GroupBox1, 12, 22, "数量:  ≥");
  VolumeLimit = Place<TXPEdit>(GroupBox1, 72, 18, 60, 20);
  VolumeLimit->SetText("0");
  VolumeUpDown = Place<TXPUpDown>(GroupBox1, 132, 18, 15, 20);
  VolumeUpDown->SetMin(0);
  // The same limit is tested again in OKClick, which reads the text of the edit rather than this
  // position.
  VolumeUpDown->SetMax(32767);
  VolumeUpDown->SetThousands(false);
  VolumeUpDown->SetAssociate(VolumeLimit);
  MakeLabel(GroupBox1, 152, 22, "手");
  MakeLabel(GroupBox1, 12, 46, "时间:");
  All = Place<TXPRadioButton>(GroupBox1, 50, 44, 60, 17);
  All->SetCaption("全部");
  All->SetChecked(true);
  Near = Place<TXPRadioButton>(GroupBox1, 50, 68, 50, 17);
  Near->SetCaption("最近");
  TimeLimit = Place<TXPEdit>(GroupBox1, 104, 66, 50, 20);
  TimeUpDown = Place<TXPUpDown>(GroupBox1, 154, 66, 15, 20);
  TimeUpDown->SetMin(0);
  TimeUpDown->SetMax(1440);
  TimeUpDown->SetThousands(false);
  TimeUpDown->SetAssociate(TimeLimit);
  MakeLabel(GroupBox1, 174, 70, "分钟");
  Range = Place<TXPRadioButton>(GroupBox1, 50, 92, 36, 17);
  Range->SetCaption("从");
  StartTime = Place<TDateTimePicker>(GroupBox1, 88, 90, 76, 20);
  StartTime->SetKind(dtkTime);
  MakeLabel(GroupBox1, 170, 94, "到");
  EndTime = Place<TDateTimePicker>(GroupBox1, 190, 90, 76, 20);
  EndTime->SetKind(dtkTime);
  Default = Place<TXPCheckBox>(this, 12, 138, 120, 17);
  Default->SetCaption("保存为默认设置");
  OK = Place<TXPButton>(this, 142, 134, 70, 25);
  OK->SetCaption("确定");
  OK->SetDefault(true);
  OK->OnClick = [this](TObject*) {
    // Resetting the modal result keeps the form open after a refusal, so the user can correct the
    // entry.
    if (!OKClick()) SetModalResult(mrNone);
  };
  OK->SetModalResult(mrOk);
  CANCEL = Place<TXPButton>(this, 220, 134, 70, 25);
  CANCEL->SetCaption("取消");
  CANCEL->SetCancel(true);
  CANCEL->SetModalResult(mrCancel);

  // FormCreate: the pickers on the market's date from the type's first open to its last close.
  const STKINFO* info = GetStkInfo(stk_);
  const TMarketData* market = info ? GetMarketData(stk_.market) : nullptr;
  const MKTTYPE* type = market ? market->GetTypeEntry(info) : nullptr;
  const TDateTime date = MarketDate(market);
  // 09:00 to 15:00, used when the instrument's type or its sessions are not known.
  int open = 540, close = 900;
  if (type && type->sessionCount > 0) {
    open = type->sessionOpen[0];
    // The count is capped at kMaxSessions so that the index stays inside the session table.
    close = type->sessionClose[std::min<int>(type->sessionCount, kMaxSessions) - 1];
  }
  StartTime->SetDateTime(AtMinute(date, open >= 1440 ? open - 1440 : open));
  EndTime->SetDateTime(AtMinute(date, close >= 1440 ? close - 1440 : close));
  // These 30 minutes remain as the proposal unless Fill brings a range of mode 1; the session
  // times in the pickers likewise remain unless it brings mode 2.
  TimeUpDown->SetPosition(30);
  TimeLimit->SetText("30");
  // FormShow: typing a number of minutes or moving a picker chooses that kind of range.
  OnShow = [this](TObject*) {
    // Attached here and not in the constructor, so that the texts and times set while preparing
    // the form do not change the chosen mode.
    TimeLimit->OnChange = [this](TObject*) { Near->SetChecked(true); };
    StartTime->OnChange = EndTime->OnChange = [this](TObject*) { Range->SetChecked(true); };
  };
}

// Both the spin position and the text are set, but the text is what OKClick and Taken read.
void TPriceVolumeSettingDialog::Fill(const PriceVolumeRange& r) {
  char text[16];
  VolumeUpDown->SetPosition(r.volLimit);
  std::snprintf(text, sizeof text, "%d", r.volLimit);
  VolumeLimit->SetText(text);
  if (r.timeLimit == 1) {
    Near->SetChecked(true);
    TimeUpDown->SetPosition(r.param1);
    std::snprintf(text, sizeof text, "%d", r.param1);
    TimeLimit->SetText(text);
  } else if (r.timeLimit == 2) {
    Range->SetChecked(true);
    const TMarketData* market = GetStkInfo(stk_) ? GetMarketData(stk_.market) : nullptr;
    const TDateTime date = MarketDate(market);
    // A stored minute past 1440 is shown as the clock time of the next day; Taken adds the day
    // again through StoreClockRange.
    StartTime->SetDateTime(AtMinute(date, r.param1));
    EndTime->SetDateTime(AtMinute(date, r.param2));
  } else {
    All->SetChecked(true);
  }
}

// True lets the form close, false keeps it open. The checks do not stop at the first failure, so
// one click can bring several warnings.
bool TPriceVolumeSettingDialog::OKClick() {
  const STKINFO* info = GetStkInfo(stk_);
  const TMarketData* market = info ? GetMarketData(stk_.market) : nullptr;
  if (!market) {
    // Without a market nothing can be checked, so the dialog ends as cancelled and the caller's
    // range stays unchanged.
    SetModalResult(mrCancel);
    return true;
  }
  // In the VCL, asking for Handle creates the window if there is none, hence the test first.
  const HWND owner = HandleAllocated() ? Handle() : nullptr;
  bool ok = true;
  if (Range->Checked()) {
    // The minutes are checked as read from the pickers, before StoreClockRange moves any of them
    // past 1440.
    const char* refusal = CheckClockRange(MinuteOf(StartTime), MinuteOf(EndTime), IsRoundTheClock(*market),
                                          market->Info.openMinute, market->Info.closeMinute);
    if (refusal[0]) {
      Warn(owner, refusal);
      ok = false;
    }
  }
  if (Number(VolumeLimit) > 32767) {
    Warn(owner, "数量限制不能超过 32767。  ");
    ok = false;
  }
  const MKTTYPE* type = market->GetTypeEntry(info);
  // Without a type the limit is 0, and a positive number of minutes is refused.
  const int points = type ? type->trendPointCount : 0;
  if (Near->Checked() && Number(TimeLimit) > points) {
    char text[64];
    std::snprintf(text, sizeof text, "分钟数不能超过 %d。  ", points);
    Warn(owner, text);
    ok = false;
  }
  return ok;
}

// With neither Near nor Range checked, the mode and both parameters keep their 0, which means the
// whole day.
PriceVolumeRange TPriceVolumeSettingDialog::Taken() const {
  PriceVolumeRange r;
  r.volLimit = Number(VolumeLimit);
  if (Near->Checked()) {
    r.timeLimit = 1;
    r.param1 = Number(TimeLimit);
  } else if (Range->Checked()) {
    r.timeLimit = 2;
    const TMarketData* market = GetStkInfo(stk_) ? GetMarketData(stk_.market) : nullptr;
    // Without a market the minutes are stored as read, with no shift past midnight.
    StoreClockRange(MinuteOf(StartTime), MinuteOf(EndTime), market && IsRoundTheClock(*market),
                    market ? market->Info.openMinute : 0, &r.param1, &r.param2);
  }
  return r;
}

// The range is both input and result. It is written only after OK, and true tells the caller that
// it was taken over.
bool RunPriceVolumeSettingDialog(const STKPTR& stk, PriceVolumeRange* range) {
  TPriceVolumeSettingDialog dialog(stk, nullptr);
  dialog.Fill(*range);
  if (dialog.ShowModal() != mrOk) return false;
  *range = dialog.Taken();
  // The default is written from the range just taken, so the stored times already include the
  // shift past midnight.
  if (dialog.Default->Checked()) {
    ConfigureMgr* store = ConfigureMgr::GetInstance();
    store->SetInt(6, "PVStatistic", "VolLimit", range->volLimit);
    store->SetInt(6, "PVStatistic", "TimeLimit", range->timeLimit);
    store->SetInt(6, "PVStatistic", "TimeParam1", range->param1);
    store->SetInt(6, "PVStatistic", "TimeParam2", range->param2);
  }
  return true;
}
