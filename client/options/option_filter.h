// TOptionFilterForm ("期权筛选"): finds, among the option series of the chosen underlyings, the
// options that pass the expiry, call/put, activity, strike-window and value criteria, asking the
// quote server for fresh figures in batches behind a progress box, and stores them in a user
// block. Not modal; made once and shown again on later uses. GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/foundation/packed_time.h"
#include "client/market/market_types.h"
#include "platform/vcl/forms.h"

class TXPButton;
class TXPCheckBox;
class TXPCheckListBox;
class TXPComboBox;
class TXPEdit;
class TXPRadioButton;
class TXPUpDown;
class TProgressBar;
class TTimer;

// TQXProgressForm ("当前进度"): the bar of a running screening, 0 to 1000, with "取消".
class TQXProgressForm : public TForm {
 public:
  explicit TQXProgressForm(TComponent* owner);
  void Reset();
  // Reaching 1000 marks the run completed.
  void SetProgress(int position);
  void XPButton1Click(TObject* sender);

  TProgressBar* ProgressBar1 = nullptr;
  TXPButton* XPButton1 = nullptr;
  uint8_t Completed = 0;
};

struct STKPTRLess {
  bool operator()(const STKPTR& a, const STKPTR& b) const { return a.AsInt() < b.AsInt(); }
};

class TOptionFilterForm : public TForm {
 public:
  explicit TOptionFilterForm(TComponent* owner);
  ~TOptionFilterForm() override;
  void WndProc(TMessage& Message) override;

  void FillUnderlyingList();
  void ShowUnderlyings();
  void FormShow();
  void XPCheckBox1Click(TObject* sender);
  void XPCheckBox5Click(TObject* sender);
  void XPCheckBox6Click(TObject* sender);
  void XPCheckBox7Click(TObject* sender);
  void XPRadioButton6Click(TObject* sender);
  void XPButton1Click(TObject* sender);
  void XPButton2Click(TObject* sender);
  void Timer1Timer(TObject* sender);

  void ReadCriteria();
  void CollectCandidates();
  void FilterSeries(std::vector<STKPTR> options, const STKPTR& underlying);
  void ApplyQuoteFilters();
  void FilterByQuotes(const STKPTR& underlying, const std::vector<STKPTR>& options);
  // The results into the block named in XPComboBox1: how many the block holds afterwards,
  // -1 when the block could not be made or written.
  int SaveResultBlock();

  // ---- Controls ----
  TXPCheckBox *XPCheckBox1 = nullptr, *XPCheckBox2 = nullptr, *XPCheckBox3 = nullptr, *XPCheckBox4 = nullptr;
  TXPCheckBox *XPCheckBox5 = nullptr, *XPCheckBox6 = nullptr, *XPCheckBox7 = nullptr;
  TXPRadioButton *XPRadioButton1 = nullptr, *XPRadioButton2 = nullptr, *XPRadioButton3 = nullptr;
  TXPRadioButton *XPRadioButton4 = nullptr, *XPRadioButton5 = nullptr, *XPRadioButton6 = nullptr;
  TXPCheckListBox* XPCheckListBox1 = nullptr;
  TXPEdit *XPEdit1 = nullptr, *XPEdit2 = nullptr, *XPEdit3 = nullptr, *XPEdit4 = nullptr;
  TXPUpDown *XPUpDown1 = nullptr, *XPUpDown2 = nullptr, *XPUpDown3 = nullptr, *XPUpDown4 = nullptr;
  TXPComboBox* XPComboBox1 = nullptr;
  TXPButton *XPButton1 = nullptr, *XPButton2 = nullptr;
  TTimer* Timer1 = nullptr;
  TQXProgressForm* ProgressBox = nullptr;

  // ---- Screening state ----
  // Timer1's Tag: idle, waiting for a reply, timed out (or no request could be sent), the block
  // could not be stored.
  enum { kIdle = 0, kWaiting = 1, kFailed = 2, kStoreFailed = 3 };
  int Phase = 0;
  std::vector<std::string> UnderlyingNames;
  int QuoteRequestId = 0;
  unsigned WaitTicks = 0;
  int BatchIndex = 0;
  int InstrumentCount = 0;
  int ExpiryMode = 0;
  PackedTime ExpiryLimit = 0;
  int CallPutMode = 0;
  float VolumeRatio = -2;
  float OpenInterestRatio = -2;
  int StrikeSteps = -2;
  int ValueMode = 0;
  float PremiumLimit = 0;
  std::vector<STKPTR> Results;
  std::map<STKPTR, std::vector<STKPTR>, STKPTRLess> Candidates;
  std::vector<STKPTR> Underlyings;
  // Results the block holds after the last store.
  int StoredCount = 0;

  // Figures of the server's replies, kept apart from the pushed real-time records.
  struct Figures {
    int32_t last = 0, prevSettle = 0, openInterest = 0;
    double volume = 0;
    uint8_t has = 0;  // bits: 1 last, 2 previous settlement, 4 volume, 8 open interest
  };
  std::unordered_map<int32_t, Figures> Replied;

  // ---- Seams ----
  // Sends one batch (STKMS list from the guarded heap, owned by the callee); false when it
  // could not be sent. Default: the request client.
  std::function<bool(int requestId, int column, BYTE* list, int count, HWND reply)> sendQuoteRequest;
  // Runs the progress box until it closes. Default: modal.
  std::function<void(TQXProgressForm&)> runProgress;
  // The local date and time the expiry limits count from.
  std::function<PackedTime()> clock;

 private:
  void Step(bool replied, int fileNumber);
  // Sends the batch BatchIndex of the list; false when the run had to end.
  bool RequestBatch(const std::vector<STKPTR>& list, int column);
  void BuildUnderlyings();
  std::vector<STKPTR> CandidateList() const;
  void ApplyQuoteFile(int fileNumber, int column);
  void EndRun();
  int32_t LastOf(const STKPTR& stk) const;
  int32_t PrevSettleOf(const STKPTR& stk) const;
  double VolumeOf(const STKPTR& stk) const;
  double OpenInterestOf(const STKPTR& stk) const;
  std::vector<int> comboBlockIds_;
  bool noFile_ = false;
};

// The main window's "期权筛选(&O)": the dialog made on first use, shown and brought forward.
void ShowOptionFilter();
// The dialog of ShowOptionFilter, or null before its first use.
TOptionFilterForm* OptionFilterForm();
// Frees the dialog (at exit and in tests).
void FreeOptionFilter();
