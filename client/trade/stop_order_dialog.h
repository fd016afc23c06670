// The working state of the stop-loss and take-profit dialog: a private copy of one holding's
// stops, its blank rows, the checks of the in-place editors and of saving, and the fills fed in
// while it is open. The form draws these rows and routes its editors here. GUI thread only.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "client/trade/stop_monitor.h"

class StopOrderDialogState {
 public:
  enum class Mode { Auto, OneLot, DefaultVolume };
  enum Column { kSetTime, kVolume, kStop, kTrail, kTake, kValidity, kColumns };

  // Opens on position's holding and sets OpenStopDialog to itself; the destructor clears it and
  // drops the copy unless it was saved.
  explicit StopOrderDialogState(InvestorPosition_Lite* position);
  ~StopOrderDialogState();
  StopOrderDialogState(const StopOrderDialogState&) = delete;
  StopOrderDialogState& operator=(const StopOrderDialogState&) = delete;

  // The holding's first position as the lists hold it now, or null when it went. The dialog
  // never keeps a position pointer: the timer and the quote passes rebuild the lists under it.
  InvestorPosition_Lite* Position() const;

  // The quantity mode buttons: blank rows go and are made again in that mode.
  void SetMode(Mode mode);
  Mode mode() const { return mode_; }
  // Blank rows for the volume no entry covers; fromButton also drops the old blank rows.
  void Refill(bool fromButton);

  int RowCount() const;
  std::array<std::string, kColumns> RowTexts(int row) const;
  // The volume editor's upper limit for a row.
  int VolumeLimit(int row) const;

  // The in-place editors' exits (GBK text as typed; validity 0 permanent, 1 day). A refused
  // price is posted as a warning and leaves 0.
  void EditVolume(int row, const char* text);
  void EditStop(int row, const char* text);
  void EditTrail(int row, const char* text);
  void EditTake(int row, const char* text);
  void EditValidity(int row, int choice);

  // One spin step of a price editor's number (stop and take start from the last price).
  double StepPrice(double value, bool up, bool trailing) const;

  // "全部删除" after its question.
  void DeleteAll();
  // "保存": true when the copy was published and the dialog may close.
  bool Save();

  // A fill changed a position while the dialog is open (see StopDialogBinding).
  bool OnPositionChanged(InvestorPosition_Lite* position, const StopOrder* entry);

  // Posted warnings (codes 1-8) waiting for the message loop, and the posted close request.
  std::vector<int> TakePostedWarnings();
  bool closeRequested() const { return closeRequested_; }
  // Shows the box of a posted warning.
  static void ShowWarning(int code);
  // Set when a fill closed the open editors; the form hides them.
  bool TakeEditorsClosed();

  const StopOrderPointer* editList() const { return editList_; }
  const std::string& caption() const { return caption_; }
  double priceTick() const { return priceTick_; }
  int decimals() const { return decimals_; }

  // Runs after a fill was fed in, so the form can show the change; empty while no form shows it.
  std::function<void()> OnChanged;

 private:
  StopOrder* Entry(int row) const;
  int Held() const;
  double LastPrice() const;
  bool IsLong() const { return binding_.direction == '2'; }
  void Post(int code) { posted_.push_back(code); }

  StopDialogBinding binding_;
  StopOrderPointer* editList_ = nullptr;
  std::string caption_;
  double priceTick_ = 0;
  int defaultVolume_ = 0;
  int decimals_ = 2;
  Mode mode_ = Mode::Auto;
  bool closeRequested_ = false;
  bool editorsClosed_ = false;
  std::vector<int> posted_;
};

// The position list's "止损止盈" on a position: refuses what cannot carry stops, logs the edit
// around runModal (the form, shown modally on the state) and redraws the holding's stop columns
// on the position the lists hold after it closed. True when the dialog ran.
bool EditPositionStops(InvestorPosition_Lite* position,
                       const std::function<void(StopOrderDialogState&)>& runModal);

// The open dialog's state while it exists.
StopOrderDialogState* OpenStopDialogState();
