// TPriceVolumeSettingDialog ("价量分布图设置"): the range of the price-volume statistic, a
// least volume per tick and all the day, the last minutes or a range of clock times.
#pragma once

#include "client/chart/price_volume.h"
#include "client/market/market_types.h"
#include "platform/vcl/forms.h"

class TLabel;
class TGroupBox;
class TXPEdit;
class TXPUpDown;
class TXPRadioButton;
class TXPCheckBox;
class TXPButton;
class TDateTimePicker;

class TPriceVolumeSettingDialog : public TForm {
 public:
  TPriceVolumeSettingDialog(const STKPTR& stk, TComponent* owner);

  // The view's range into the controls, and back from them after OK.
  void Fill(const PriceVolumeRange& range);
  PriceVolumeRange Taken() const;
  // All checks with their messages; false keeps the dialog open.
  bool OKClick();

  TGroupBox* GroupBox1 = nullptr;
  TXPEdit* VolumeLimit = nullptr;
  TXPUpDown* VolumeUpDown = nullptr;
  TXPRadioButton* All = nullptr;
  TXPRadioButton* Near = nullptr;
  TXPEdit* TimeLimit = nullptr;
  TXPUpDown* TimeUpDown = nullptr;
  TXPRadioButton* Range = nullptr;
  TDateTimePicker* StartTime = nullptr;
  TDateTimePicker* EndTime = nullptr;
  TXPCheckBox* Default = nullptr;
  TXPButton* OK = nullptr;
  TXPButton* CANCEL = nullptr;

 private:
  STKPTR stk_;
};

// Runs the dialog over the range; true on OK with the range taken (and stored as the default
// when asked).
bool RunPriceVolumeSettingDialog(const STKPTR& stk, PriceVolumeRange* range);
