/*
 * Screens the options of the ticked underlyings by expiry, side, activity and value, and stores
 * those that pass in a user block. The start button checks the input, resets the run's state,
 * posts a first message to the dialog's own window and blocks in the modal progress box. From
 * there WndProc feeds Step, a chain of phases in which each message applies the previous reply and
 * asks for the next batch. Received figures gather in Replied and take precedence over the pushed
 * records. QuoteRequestId ties a message to the current request, and Timer1's Tag carries the
 * run's outcome back to the button handler.
 */
#include "client/options/option_filter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/board/block_editor.h"
#include "client/board/report.h"
#include "client/controls/control_pack.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_check_list_box.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_radio_button.h"
#include "client/controls/xp_up_down.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/modal_flags.h"
#include "client/board/board_hooks.h"
#include "client/pages/pane_hooks.h"
#include "client/market/blocks.h"
#include "client/market/bonds.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/net/normal_clnt.h"
#include "client/net/user_rights.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/path.h"
#include "platform/win32/time.h"

using xpc::MakeLabel;
using xpc::Place;

namespace {

// Instruments per request: a list of 1200 goes out as 500, 500 and 200.
constexpr int kBatch = 500;
// Counted in ticks of Timer1, whose interval is 10 ms, so a batch waits nominally 10 seconds for
// its reply.
constexpr unsigned kReplyTicks = 1000;

// Null when there is no calculation centre or when its calculator 1 is of another type; callers
// test for that before use.
const OptionsCalculator* Calc() {
  CalcCenter* center = CalcCenter::GetInstance();
  return center ? dynamic_cast<const OptionsCalculator*>(center->GetCalculator(1)) : nullptr;
}

void Box(HWND owner, const char* text) { MessageBoxA(owner, text, "提示", MB_OK); }

// ReadCriteria marks a criterion that is switched off with -2, while valid input is 0 or more, so
// a limit of -1 separates the two.
bool On(double criterion) { return criterion >= -1; }

PackedTime LocalNow() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return MakePackedTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
}

// Null for an unknown market, a market without real-time data, or a code beyond the market's
// instruments; the record itself belongs to the market table.
REALDATA* RealOf(const STKPTR& stk) {
  if (stk.market >= MarketCount) return nullptr;
  TMarketData* market = MarketTable[stk.market];
  if (!market || !market->RealData || stk.code >= market->InstrumentCount) return nullptr;
  return &market->RealData[stk.code];
}

// The reply's prices in the real-time records only while a calculator reads them: the pushed
// figures are back as they were when the scope ends.
class ReplyPrices {
 public:
  ReplyPrices(const TOptionFilterForm::Figures* figures, const STKPTR& stk) {
    // Bits 1 and 2 of has stand for last price and previous settlement. With neither received,
    // real_ stays null and the destructor has nothing to restore.
    if (!figures || !(figures->has & 3)) return;
    real_ = RealOf(stk);
    if (!real_) return;
    // Both prices are saved even if only one is replaced, so the destructor can write both back
    // without knowing which one changed.
    last_ = real_->last;
    prevSettle_ = real_->prevSettle;
    if (figures->has & 1) real_->last = figures->last;
    if (figures->has & 2) real_->prevSettle = figures->prevSettle;
  }
  ~ReplyPrices() {
    if (!real_) return;
    real_->last = last_;
    real_->prevSettle = prevSettle_;
  }
  // A copy would restore the saved prices a second time, possibly over newer ones.
  ReplyPrices(const ReplyPrices&) = delete;
  ReplyPrices& operator=(const ReplyPrices&) = delete;

 private:
  REALDATA* real_ = nullptr;
  int32_t last_ = 0, prevSettle_ = 0;
};

TOptionFilterForm* TheForm = nullptr;

}  // namespace

// ---- Progress box -------------------------------------------------------------------------------

TQXProgressForm::TQXProgressForm(TComponent* owner) : TForm(owner) {
  SetCaption("当前进度");
  SetBorderIcons(TBorderIcons());
  SetFormStyle(fsStayOnTop);
  TCustomForm::SetPosition(poOwnerFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(320);
  SetClientHeight(76);
  ProgressBar1 = Place<TProgressBar>(this, 12, 12, 296, 18);
  ProgressBar1->SetMin(0);
  ProgressBar1->SetMax(1000);
  XPButton1 = Place<TXPButton>(this, 124, 42, 72, 25);
  XPButton1->SetCaption("取消");
  XPButton1->SetCancel(true);
  XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
}

void TQXProgressForm::Reset() {
  ProgressBar1->SetPosition(0);
  Completed = 0;
}

void TQXProgressForm::SetProgress(int position) {
  ProgressBar1->SetPosition(position);
  // Completed is what tells a finished run from a cancelled one: EndRun and the button handler
  // both read it after the bar has reached its maximum.
  if (position >= ProgressBar1->Max()) Completed = 1;
  // Repaint draws at once; the filtering work occupies the same thread and would delay an ordinary
  // paint message.
  if (ProgressBar1->HandleAllocated()) ProgressBar1->Repaint();
}

// Only ends the modal loop. The button handler then raises QuoteRequestId, which makes an
// outstanding reply stale, and shows no message, as the run is neither failed nor completed.
void TQXProgressForm::XPButton1Click(TObject*) { SetModalResult(mrCancel); }

// ---- The dialog ---------------------------------------------------------------------------------

TOptionFilterForm::TOptionFilterForm(TComponent* owner) : TForm(owner) {
  SetCaption("期权筛选");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons() << biSystemMenu);
  SetFormStyle(fsStayOnTop);
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(470);
  SetClientHeight(430);

  auto* kinds = Place<TGroupBox>(this, 10, 8, 450, 170);
  kinds->SetCaption("关注的品种");
  XPCheckBox1 = Place<TXPCheckBox>(kinds, 12, 20, 60, 18);
  XPCheckBox1->SetCaption("指数");
  XPCheckBox2 = Place<TXPCheckBox>(kinds, 80, 20, 60, 18);
  XPCheckBox2->SetCaption("期货");
  XPRadioButton1 = Place<TXPRadioButton>(kinds, 170, 20, 80, 18);
  XPRadioButton1->SetCaption("所有月份");
  XPRadioButton2 = Place<TXPRadioButton>(kinds, 255, 20, 66, 18);
  XPRadioButton2->SetCaption("近一月");
  XPRadioButton3 = Place<TXPRadioButton>(kinds, 325, 20, 66, 18);
  XPRadioButton3->SetCaption("近三月");
  XPCheckBox3 = Place<TXPCheckBox>(kinds, 12, 44, 60, 18);
  XPCheckBox3->SetCaption("看涨");
  XPCheckBox4 = Place<TXPCheckBox>(kinds, 80, 44, 60, 18);
  XPCheckBox4->SetCaption("看跌");
  MakeLabel(kinds, 12, 68, "标的");
  XPCheckListBox1 = Place<TXPCheckListBox>(kinds, 12, 84, 426, 76);
  XPCheckListBox1->SetColumns(4);
  // Ticked before the click handlers are attached, so this initial setting does not run them; the
  // constructor fills the list itself at its end.
  for (TXPCheckBox* b : {XPCheckBox1, XPCheckBox2, XPCheckBox3, XPCheckBox4}) b->SetChecked(true);
  XPRadioButton1->SetChecked(true);
  XPCheckBox1->OnClick = [this](TObject* s) { XPCheckBox1Click(s); };
  XPCheckBox2->OnClick = [this](TObject* s) { XPCheckBox1Click(s); };

  // Builds an edit field with its spin buttons and hands both back through the reference
  // parameters. The pair starts disabled, matching criteria that start switched off; the click
  // handlers enable it.
  auto spin = [this](TWinControl* parent, int left, int top, int min, int max, TXPEdit*& edit, TXPUpDown*& up) {
    edit = Place<TXPEdit>(parent, left, top, 50, 20);
    edit->SetText("0");
    up = Place<TXPUpDown>(parent, left + 50, top, 16, 20);
    up->SetMin(min);
    up->SetMax(max);
    up->SetAssociate(edit);
    up->SetPosition(0);
    edit->SetEnabled(false);
    up->SetEnabled(false);
  };
  auto* activity = Place<TGroupBox>(this, 10, 184, 450, 96);
  activity->SetCaption("活跃度");
  XPCheckBox5 = Place<TXPCheckBox>(activity, 12, 20, 190, 18);
  XPCheckBox5->SetCaption("成交量大于标的成交量的");
  spin(activity, 206, 19, 0, 30000, XPEdit1, XPUpDown1);
  MakeLabel(activity, 276, 22, "%");
  XPCheckBox6 = Place<TXPCheckBox>(activity, 12, 44, 190, 18);
  XPCheckBox6->SetCaption("持仓量大于标的持仓量的");
  spin(activity, 206, 43, 0, 30000, XPEdit2, XPUpDown2);
  MakeLabel(activity, 276, 46, "%");
  XPCheckBox7 = Place<TXPCheckBox>(activity, 12, 68, 190, 18);
  XPCheckBox7->SetCaption("只选择平值期权上下");
  spin(activity, 206, 67, 0, 1000, XPEdit3, XPUpDown3);
  MakeLabel(activity, 276, 70, "档");
  XPCheckBox5->OnClick = [this](TObject* s) { XPCheckBox5Click(s); };
  XPCheckBox6->OnClick = [this](TObject* s) { XPCheckBox6Click(s); };
  XPCheckBox7->OnClick = [this](TObject* s) { XPCheckBox7Click(s); };

  auto* value = Place<TGroupBox>(this, 10, 286, 450, 72);
  value->SetCaption("价值");
  XPRadioButton4 = Place<TXPRadioButton>(value, 12, 20, 60, 18);
  XPRadioButton4->SetCaption("所有");
  XPRadioButton5 = Place<TXPRadioButton>(value, 80, 20, 130, 18);
  XPRadioButton5->SetCaption("只选择实值期权");
  XPRadioButton6 = Place<TXPRadioButton>(value, 12, 44, 90, 18);
  XPRadioButton6->SetCaption("溢价率小于");
  spin(value, 106, 43, -100, 100, XPEdit4, XPUpDown4);
  MakeLabel(value, 176, 46, "% 的期权");
  XPRadioButton4->SetChecked(true);
  // All three buttons share the handler because leaving the premium choice has to disable its
  // editor just as choosing it enables it.
  for (TXPRadioButton* b : {XPRadioButton4, XPRadioButton5, XPRadioButton6})
    b->OnClick = [this](TObject* s) { XPRadioButton6Click(s); };

  MakeLabel(this, 12, 372, "筛选结果存储到");
  XPComboBox1 = Place<TXPComboBox>(this, 104, 368, 150, 20);
  // This style also accepts typed text, which is how a new block gets its name.
  XPComboBox1->SetStyle(csDropDown);
  MakeLabel(this, 260, 372, "板块");
  XPButton1 = Place<TXPButton>(this, 300, 396, 76, 25);
  XPButton1->SetCaption("执行筛选");
  XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
  XPButton2 = Place<TXPButton>(this, 384, 396, 76, 25);
  XPButton2->SetCaption("放弃");
  XPButton2->SetCancel(true);
  XPButton2->OnClick = [this](TObject* s) { XPButton2Click(s); };

  Timer1 = new TTimer(this);
  Timer1->SetEnabled(false);
  Timer1->SetInterval(10);
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
  OnShow = [this](TObject*) { FormShow(); };

  // The list belongs to this function from the call on, so without a client it has to be freed
  // here before false is returned.
  sendQuoteRequest = [](int id, int column, BYTE* list, int count, HWND reply) {
    TNormalClnt* client = GetNormalClnt();
    if (!client) {
      HeapFreeGuarded(list);
      return false;
    }
    client->RequestSortData(id, column, count, list, reinterpret_cast<intptr_t>(reply), 2);
    return true;
  };
  runProgress = [](TQXProgressForm& box) {
    ModalDialogScope modal;
    box.ShowModal();
  };
  clock = &LocalNow;
  ExpiryLimit = 0;
  FillUnderlyingList();
}

TOptionFilterForm::~TOptionFilterForm() {
  // Clears the shared pointer when the form is destroyed by some way other than FreeOptionFilter,
  // so ShowOptionFilter makes a new form instead of using a dead one.
  if (TheForm == this) TheForm = nullptr;
}

// Rebuilds the list from the two market boxes with every name ticked; underlyings the user had
// unticked come back ticked after either box is clicked.
void TOptionFilterForm::FillUnderlyingList() {
  UnderlyingNames.clear();
  if (const OptionsCalculator* calc = Calc()) {
    if (XPCheckBox1->Checked())
      for (const std::string& name : calc->GetOptionsOfMarket('p')) UnderlyingNames.push_back(name);
    if (XPCheckBox2->Checked())
      for (const std::string& name : calc->GetOptionsOfMarket('n')) UnderlyingNames.push_back(name);
  }
  ShowUnderlyings();
}

void TOptionFilterForm::ShowUnderlyings() {
  XPCheckListBox1->Items()->Clear();
  for (size_t i = 0; i < UnderlyingNames.size(); ++i) {
    XPCheckListBox1->Items()->Add(UnderlyingNames[i].c_str());
    XPCheckListBox1->SetChecked(static_cast<int>(i), true);
  }
}

void TOptionFilterForm::FormShow() {
  XPComboBox1->Items()->Clear();
  // comboBlockIds_ runs parallel to the combo box items: the entry at index i is the id of the
  // block shown there. Both must be cleared and filled together, since saving finds its block by
  // this index.
  comboBlockIds_.clear();
  for (int id = 0; id < BlockSlotCount; ++id) {
    const BLOCKINFO& b = BlockTable[id];
    if (!b.inUse || b.kind != kBlockUser) continue;
    // strnlen bounds the read in case the name fills its array without a terminator.
    XPComboBox1->Items()->Add(std::string(b.name, strnlen(b.name, sizeof b.name)).c_str());
    comboBlockIds_.push_back(id);
  }
  if (!comboBlockIds_.empty()) XPComboBox1->SetItemIndex(0);
}

void TOptionFilterForm::XPCheckBox1Click(TObject*) { FillUnderlyingList(); }

namespace {

// A criterion's value is edited exactly while the criterion is on.
void EnableEditor(TXPEdit* edit, TXPUpDown* spin, bool on) {
  edit->SetEnabled(on);
  spin->SetEnabled(on);
}

}  // namespace

void TOptionFilterForm::XPCheckBox5Click(TObject*) { EnableEditor(XPEdit1, XPUpDown1, XPCheckBox5->Checked()); }

void TOptionFilterForm::XPCheckBox6Click(TObject*) { EnableEditor(XPEdit2, XPUpDown2, XPCheckBox6->Checked()); }

void TOptionFilterForm::XPCheckBox7Click(TObject*) { EnableEditor(XPEdit3, XPUpDown3, XPCheckBox7->Checked()); }

void TOptionFilterForm::XPRadioButton6Click(TObject*) { EnableEditor(XPEdit4, XPUpDown4, XPRadioButton6->Checked()); }

void TOptionFilterForm::XPButton2Click(TObject*) { Close(); }

// ---- Running a screening ------------------------------------------------------------------------

void TOptionFilterForm::XPButton1Click(TObject*) {
  HWND owner = HandleAllocated() ? Handle() : nullptr;
  const std::string name = XPComboBox1->Text().c_str();
  // Text that is not a number reads as 0. The two percentage checks let that through, while the
  // strike step check below refuses 0 as well.
  if (XPCheckBox5->Checked() && std::atof(XPEdit1->Text().c_str()) < 0) return Box(owner, "成交量比较值输入错误！");
  if (XPCheckBox6->Checked() && std::atof(XPEdit2->Text().c_str()) < 0) return Box(owner, "持仓量比较值输入错误！");
  if (XPCheckBox7->Checked() && std::atoi(XPEdit3->Text().c_str()) <= 0)
    return Box(owner, "平直期权上下档位数输入错误！");
  // The limit counts bytes, not characters, so a name in a multi-byte encoding reaches it sooner.
  if (name.empty() || name.size() > 15) return Box(owner, "板块名称过长或为空！");
  // A new block is named as the block editor allows.
  const int known = XPComboBox1->Items()->IndexOf(name.c_str());
  // A name picked from the list passes its own block id as the exception, so that the block is not
  // reported as a duplicate of itself. A new name passes -1.
  const int except = known >= 0 && known < static_cast<int>(comboBlockIds_.size()) ? comboBlockIds_[known] : -1;
  switch (CheckBlockName(name.c_str(), except)) {
    case 1:
      return Box(owner, "板块名称不能含有“]”、“=”、“;”或换行。  ");
    case 2: {
      char text[128];
      std::snprintf(text, sizeof text, "板块“%s”已存在，请使用其它的板块名称。  ", name.c_str());
      return Box(owner, text);
    }
    default:
      break;
  }

  // Everything a previous run left behind is dropped before the first message is posted, because
  // Step starts from Phase and BatchIndex as it finds them.
  ReadCriteria();
  Results.clear();
  Candidates.clear();
  Underlyings.clear();
  Replied.clear();
  Phase = 0;
  BatchIndex = 0;
  StoredCount = 0;
  Timer1->Tag = kIdle;
  Timer1->SetEnabled(true);
  if (!ProgressBox) ProgressBox = new TQXProgressForm(this);
  // The box is kept between runs; a Completed flag left from the last one would make a cancelled
  // run look finished.
  ProgressBox->Reset();
  // Posted rather than called, so the first step runs inside the progress box's modal loop, where
  // EndRun can close the box. With Phase still 0, Step takes this as the start and does not look
  // for a reply file.
  PostMessageA(Handle(), UM_RANK_FILE_READY, static_cast<WPARAM>(QuoteRequestId), QuoteRequestId);
  runProgress(*ProgressBox);
  ++QuoteRequestId;  // a reply still on its way is dropped

  char text[160];
  if (Timer1->Tag == kFailed) {
    Box(owner, "行情数据请求失败，筛选失败");
  } else if (ProgressBox->Completed) {
    const int found = static_cast<int>(Results.size());
    // Tested before the store failure, because SaveResultBlock also returns -1 for an empty result
    // and so sets the same tag.
    if (found == 0) {
      Box(owner, "筛选到的期权个数为0！");
    } else if (Timer1->Tag == kStoreFailed) {
      std::snprintf(text, sizeof text, "筛选到%d个期权品种\r\n添加到%s板块失败！", found, name.c_str());
      Box(owner, text);
    } else if (StoredCount < found) {
      // A full block keeps what fits; the trader learns how many.
      std::snprintf(text, sizeof text, "筛选到%d个期权品种\r\n%s板块已满，只存储了其中%d个", found, name.c_str(),
                    StoredCount);
      Box(owner, text);
    } else {
      std::snprintf(text, sizeof text, "筛选到%d个期权品种\r\n并成功存储到%s板块", found, name.c_str());
      Box(owner, text);
      // Only a complete success closes the dialog; after the other outcomes it stays open with its
      // criteria.
      Close();
    }
  }
  Timer1->Tag = kIdle;
  Timer1->SetEnabled(false);
}

void TOptionFilterForm::ReadCriteria() {
  ExpiryMode = XPRadioButton2->Checked() ? 1 : XPRadioButton3->Checked() ? 2 : 0;
  if (ExpiryMode != 0) {
    ExpiryLimit = clock();
    // The limit starts at the current time and is stepped ahead once for the one-month choice and
    // three times for the three-month choice.
    for (int i = ExpiryMode == 1 ? 1 : 3; i > 0; --i) NextPackedMonth(ExpiryLimit);
  }
  const bool calls = XPCheckBox3->Checked(), puts = XPCheckBox4->Checked();
  // With neither box ticked the mode is 3, for which FilterSeries keeps nothing.
  CallPutMode = calls && puts ? 0 : calls ? 1 : puts ? 2 : 3;
  // Percentages become factors: an input of 150 is stored as 1.5.
  VolumeRatio = XPCheckBox5->Checked() ? static_cast<float>(std::atof(XPEdit1->Text().c_str()) * 0.01) : -2;
  OpenInterestRatio = XPCheckBox6->Checked() ? static_cast<float>(std::atof(XPEdit2->Text().c_str()) * 0.01) : -2;
  StrikeSteps = XPCheckBox7->Checked() ? std::atoi(XPEdit3->Text().c_str()) : -2;
  ValueMode = XPRadioButton5->Checked() ? 1 : XPRadioButton6->Checked() ? 2 : 0;
  // Kept as entered, without the 0.01 factor of the two ratios, since FilterByQuotes compares it
  // directly with the calculator's rate.
  PremiumLimit = ValueMode == 2 ? static_cast<float>(std::atof(XPEdit4->Text().c_str())) : 0;
}

void TOptionFilterForm::WndProc(TMessage& Message) {
  if (Message.Msg == UM_RANK_FILE_READY) {
    // A message with an older id belongs to a batch that was timed out, cancelled or superseded
    // and is ignored. The low 16 bits of WParam are the number of the reply's temp file.
    if (static_cast<int>(Message.LParam) == QuoteRequestId && ProgressBox)
      Step(Phase != 0, static_cast<int>(Message.WParam & 0xFFFF));
    Message.Result = 0;
    return;
  }
  TForm::WndProc(Message);
}

// Each phase block either sends a request and returns, or clears replied and falls into the next
// block. Phase is advanced before the request, so the next message lands in the block that handles
// its reply. With only the volume criterion on, the first message passes phases 0, 1 and 2 in one
// call and then waits in phase 3.
void TOptionFilterForm::Step(bool replied, int fileNumber) {
  const auto progress = [this](int p) { ProgressBox->SetProgress(p); };
  // A batched phase's reply: applied, the progress moved on, and the next batch asked while any
  // is left (true: wait for its reply).
  const auto nextBatch = [&](const std::vector<STKPTR>& list, int column, int scale) {
    ApplyQuoteFile(fileNumber, column);
    ++BatchIndex;
    // For 1200 instruments and a scale of 500 the divisor is 1200 / 500 + 1 = 3, so the bar goes
    // to 166, 333 and 500.
    progress(BatchIndex * scale / (static_cast<int>(list.size()) / kBatch + 1));
    if (BatchIndex * kBatch >= static_cast<int>(list.size())) return false;
    RequestBatch(list, column);
    return true;
  };
  if (Phase == 0) {
    progress(0);
    Phase = 1;
    BatchIndex = 0;
    // Strike steps and the in-the-money test both compare with the underlying's price, so those
    // prices are fetched before any option is chosen.
    if (On(StrikeSteps) || ValueMode == 1) {
      BuildUnderlyings();
      RequestBatch(Underlyings, 10);
      return;
    }
    replied = false;
  }
  if (Phase == 1) {
    if (replied && nextBatch(Underlyings, 10, 250)) return;
    progress(250);
    // Runs once the last batch of underlying prices has been applied, since FilterSeries reads
    // them from Replied.
    CollectCandidates();
    Phase = 2;
    BatchIndex = 0;
    // The result can be ignored: on failure RequestBatch has already ended the run.
    if (ValueMode == 2 && InstrumentCount > 0) return (void)RequestBatch(CandidateList(), 10);
    replied = false;
  }
  if (Phase == 2) {
    if (replied && nextBatch(CandidateList(), 10, 500)) return;
    progress(500);
    Phase = 3;
    BatchIndex = 0;
    if (On(VolumeRatio) && InstrumentCount > 0) return (void)RequestBatch(CandidateList(), 7);
    replied = false;
  }
  if (Phase == 3) {
    progress(600);
    if (replied && nextBatch(CandidateList(), 7, 750)) return;
    progress(750);
    Phase = 4;
    BatchIndex = 0;
    if (On(OpenInterestRatio) && InstrumentCount > 0) return (void)RequestBatch(CandidateList(), 59);
    replied = false;
  }
  if (Phase == 4) {
    if (replied && nextBatch(CandidateList(), 59, 1000)) return;
    ApplyQuoteFilters();
    const int stored = SaveResultBlock();
    // SaveResultBlock's negative value becomes the tag for the final message, and the count shown
    // to the user is held at 0 or above.
    if (stored < 0) Timer1->Tag = kStoreFailed;
    StoredCount = std::max(stored, 0);
    // Must come before EndRun, which picks mrOk or mrCancel from the Completed flag set here.
    progress(1000);
    EndRun();
  }
}

void TOptionFilterForm::EndRun() {
  Timer1->SetEnabled(false);
  if (ProgressBox) ProgressBox->SetModalResult(ProgressBox->Completed ? mrOk : mrCancel);
}

void TOptionFilterForm::BuildUnderlyings() {
  Underlyings.clear();
  const OptionsCalculator* calc = Calc();
  if (!calc) return;
  for (int i = 0; i < XPCheckListBox1->Items()->Count(); ++i) {
    if (!XPCheckListBox1->Checked(i)) continue;
    const std::string name = XPCheckListBox1->Items()->Strings(i).c_str();
    for (const std::string& key : calc->GetExpiryList(name)) {
      const STKINFO* record = calc->FindOption(name, key);
      if (!record) continue;
      const STKPTR u(record->market, 0, record->codeIndex);
      // Neighbouring expiries that share an underlying give it one entry: u, u, v becomes u, v.
      // Kind 0 matches the key under which ApplyQuoteFile stores the figures.
      if (Underlyings.empty() || Underlyings.back().AsInt() != u.AsInt()) Underlyings.push_back(u);
    }
  }
}

// Rebuilt for each batch. Candidates does not change between CollectCandidates and the end of the
// run, so the order is the same each time and BatchIndex keeps its meaning.
std::vector<STKPTR> TOptionFilterForm::CandidateList() const {
  std::vector<STKPTR> list;
  for (const auto& [underlying, options] : Candidates) {
    // The underlying goes in with its options because the activity ratios need the figures of
    // both.
    list.push_back(underlying);
    list.insert(list.end(), options.begin(), options.end());
  }
  return list;
}

bool TOptionFilterForm::RequestBatch(const std::vector<STKPTR>& list, int column) {
  // Only what the login grants is asked for; a batch left empty is answered at once.
  std::vector<STKMS> batch;
  const size_t first = static_cast<size_t>(BatchIndex) * kBatch;
  for (size_t i = first; i < list.size() && i < first + kBatch; ++i)
    if (HasMarketRight(list[i].market, list[i].kind)) batch.push_back(STKMS::FromStkptr(list[i]));
  // Raised before sending, so a late reply to the previous batch no longer matches. The tick count
  // restarts too, giving each batch its own full waiting time.
  ++QuoteRequestId;
  Timer1->Tag = kWaiting;
  WaitTicks = 0;
  if (batch.empty()) {
    // The message takes the same way as a real reply, and noFile_ tells ApplyQuoteFile that no
    // file goes with it. It is posted because Step is still running at this point.
    noFile_ = true;
    PostMessageA(Handle(), UM_RANK_FILE_READY, 0, QuoteRequestId);
    return true;
  }
  auto* block = static_cast<BYTE*>(HeapAllocGuarded(static_cast<int>(sizeof(STKMS) * batch.size())));
  // The block is the request's from the send on (its sender frees it): filled before, never after.
  if (block) std::memcpy(block, batch.data(), sizeof(STKMS) * batch.size());
  // Without a request client or memory the run ends at once instead of waiting for a cancel.
  if (!block || !sendQuoteRequest(QuoteRequestId, column, block, static_cast<int>(batch.size()), Handle())) {
    Timer1->Tag = kFailed;
    EndRun();
    return false;
  }
  return true;
}

void TOptionFilterForm::ApplyQuoteFile(int fileNumber, int column) {
  // Stops the timeout from counting while the reply is processed; RequestBatch sets the tag back
  // to waiting if another batch follows.
  Timer1->Tag = kIdle;
  if (noFile_) {
    noFile_ = false;
    return;
  }
  char folder[MAX_PATH];
  const DWORD n = GetTempPathA(sizeof folder, folder);
  // The length limit leaves room for the file number and extension. The folder already ends in a
  // backslash. Leaving early here only loses the batch's figures; the run goes on with the pushed
  // records.
  if (n == 0 || n > 240) return;
  char path[MAX_PATH + 16];
  std::snprintf(path, sizeof path, "%s%d.tmp", folder, fileNumber);
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  // A record is a 2-byte market id, a 2-byte code and the figures: 8 bytes for columns 7 and 10,
  // otherwise 4.
  const size_t size = column == 7 || column == 10 ? 12 : 8;
  const DWORD length = GetFileSize(file, nullptr);
  std::vector<BYTE> bytes(length);
  DWORD got = 0;
  const bool read = length != INVALID_FILE_SIZE && ReadFile(file, bytes.data(), length, &got, nullptr) && got == length;
  CloseHandle(file);
  DeleteFileA(path);
  // A file that does not hold whole records is dropped entirely: 36 bytes at 12 each are 3
  // records, 30 bytes are refused.
  if (!read || length % size != 0) return;
  for (size_t at = 0; at + size <= bytes.size(); at += size) {
    const BYTE* rec = bytes.data() + at;
    uint16_t id, code;
    std::memcpy(&id, rec, 2);
    std::memcpy(&code, rec + 2, 2);
    const int market = GetMarketIndex(static_cast<int16_t>(id));
    // Records for an unknown market or a code out of range are skipped, so Replied gets keys for
    // existing instruments only.
    if (market < 0 || market >= MarketCount || !MarketTable[market] || code >= MarketTable[market]->InstrumentCount)
      continue;
    // The first figure creates the entry; later columns add their own bit and leave the earlier
    // figures in place.
    Figures& f = Replied[STKPTR(static_cast<uint8_t>(market), 0, code).AsInt()];
    int32_t a = 0, b = 0;
    std::memcpy(&a, rec + 4, 4);
    switch (column) {
      case 6:
        f.last = a;
        f.has |= 1;
        break;
      case 59:
        f.openInterest = a;
        f.has |= 8;
        break;
      case 7:
        std::memcpy(&f.volume, rec + 4, 8);
        f.has |= 4;
        break;
      case 10:
        std::memcpy(&b, rec + 8, 4);
        // A zero price counts as not received: its bit stays clear, and FigureOf falls back to the
        // pushed record.
        if (a != 0) f.last = a, f.has |= 1;
        if (b != 0) f.prevSettle = b, f.has |= 2;
        break;
      default:
        break;
    }
  }
}

void TOptionFilterForm::Timer1Timer(TObject*) {
  if (Timer1->Tag != kWaiting) return;
  if (++WaitTicks < kReplyTicks) return;
  // Raising the id makes a reply that arrives after the timeout stale. The tag is set before
  // EndRun because the button handler reads it once the box has closed.
  ++QuoteRequestId;
  Timer1->Tag = kFailed;
  EndRun();
}

// ---- The criteria -------------------------------------------------------------------------------

namespace {

// The server's figure when the run received one, else the pushed record's.
template <class Field, class Real>
double FigureOf(const std::unordered_map<int32_t, TOptionFilterForm::Figures>& replied, const STKPTR& stk,
                uint8_t bit, Field TOptionFilterForm::Figures::*field, Real REALDATA::*real) {
  const auto it = replied.find(stk.AsInt());
  // The bit decides, not the value, so a received volume or open interest of 0 is used as it is.
  // Bits are 1 last, 2 previous settlement, 4 volume and 8 open interest.
  if (it != replied.end() && (it->second.has & bit)) return it->second.*field;
  const REALDATA* record = RealOf(stk);
  if (!record) return 0;
  // The record is packed: its field is copied out, not loaded through a member pointer.
  Real value;
  std::memcpy(&value, reinterpret_cast<const char*>(&(record->*real)), sizeof value);
  return static_cast<double>(value);
}

}  // namespace

int32_t TOptionFilterForm::LastOf(const STKPTR& stk) const {
  // The way through double loses nothing, as it holds every 32-bit integer exactly.
  return static_cast<int32_t>(FigureOf(Replied, stk, 1, &Figures::last, &REALDATA::last));
}

int32_t TOptionFilterForm::PrevSettleOf(const STKPTR& stk) const {
  return static_cast<int32_t>(FigureOf(Replied, stk, 2, &Figures::prevSettle, &REALDATA::prevSettle));
}

double TOptionFilterForm::VolumeOf(const STKPTR& stk) const {
  return FigureOf(Replied, stk, 4, &Figures::volume, &REALDATA::volume);
}

double TOptionFilterForm::OpenInterestOf(const STKPTR& stk) const {
  return FigureOf(Replied, stk, 8, &Figures::openInterest, &REALDATA::openInterest);
}

void TOptionFilterForm::CollectCandidates() {
  Candidates.clear();
  const OptionsCalculator* calc = Calc();
  if (calc) {
    for (int i = 0; i < XPCheckListBox1->Items()->Count(); ++i) {
      if (!XPCheckListBox1->Checked(i)) continue;
      const std::string name = XPCheckListBox1->Items()->Strings(i).c_str();
      for (const std::string& key : calc->GetExpiryList(name)) {
        const STKINFO* record = calc->FindOption(name, key);
        if (!record) continue;
        FilterSeries(calc->GetSeries(name, key), STKPTR(record->market, 0, record->codeIndex));
      }
    }
  }
  // Equals the length of CandidateList: two underlyings with 10 and 15 options give 27. Step skips
  // its requests when this is 0.
  InstrumentCount = 0;
  for (const auto& [underlying, options] : Candidates) InstrumentCount += 1 + static_cast<int>(options.size());
}

// Takes the options by value because it sorts and cuts them. Options that pass are added to
// Candidates under their underlying.
void TOptionFilterForm::FilterSeries(std::vector<STKPTR> options, const STKPTR& underlying) {
  const OptionsCalculator* calc = Calc();
  if (!calc || CallPutMode == 3) return;
  // The previous settlement stands in while there is no last price. If both are 0, a criterion
  // that needs the price drops the whole series.
  int32_t reference = LastOf(underlying);
  if (reference == 0) reference = PrevSettleOf(underlying);
  if ((On(StrikeSteps) || ValueMode == 1) && reference == 0) return;

  if (On(StrikeSteps)) {
    // Strikes are in the option's price units, the reference in the underlying's: both are
    // compared as display prices.
    const STKINFO* under = GetStkInfo(underlying);
    if (!under || under->priceDivisor == 0) return;
    const double price = static_cast<double>(reference) / under->priceDivisor;
    auto strikeOf = [calc](const STKPTR& o) {
      const STKINFO* own = GetStkInfo(o);
      // A missing record or a zero divisor counts as 1, which avoids a division by zero.
      const double divisor = own && own->priceDivisor ? own->priceDivisor : 1;
      return calc->GetStrikePrice(o) / divisor;
    };
    std::stable_sort(options.begin(), options.end(),
                     [&](const STKPTR& a, const STKPTR& b) { return strikeOf(a) < strikeOf(b); });
    // Up to N distinct strikes on each side of the underlying's price stay.
    size_t end = options.size();
    int distinct = 0;
    double previous = 0;
    for (size_t i = 0; i < options.size(); ++i) {
      const double strike = strikeOf(options[i]);
      if (strike <= price) continue;
      if (distinct == 0 || strike != previous) ++distinct, previous = strike;
      if (distinct == StrikeSteps + 1) {
        end = i;
        break;
      }
    }
    size_t begin = 0;
    distinct = 0;
    // Walks down from end in the same way: 95 is the first strike below, 90 the second, so begin
    // is the index of 95 and 95, 100, 105 remain. A strike equal to the price counts on neither
    // side and stays.
    for (size_t i = end; i-- > 0;) {
      const double strike = strikeOf(options[i]);
      if (strike >= price) continue;
      if (distinct == 0 || strike != previous) ++distinct, previous = strike;
      if (distinct == StrikeSteps + 1) {
        begin = i + 1;
        break;
      }
    }
    options = std::vector<STKPTR>(options.begin() + static_cast<std::ptrdiff_t>(begin),
                                  options.begin() + static_cast<std::ptrdiff_t>(end));
  }

  std::vector<STKPTR> kept;
  for (const STKPTR& o : options) {
    if (ExpiryMode != 0) {
      PackedTime expiry = 0;
      // An option without a known expiry is dropped, one that expires exactly at the limit stays.
      // The unsigned comparison keeps the order right for packed values with the top bit set.
      if (!calc->GetExpiryDate(o, expiry) || static_cast<uint32_t>(expiry) > static_cast<uint32_t>(ExpiryLimit))
        continue;
    }
    const int side = calc->GetCallPut(o);
    // Calls have a negative side and puts a positive one; a side of 0 passes only when both kinds
    // are wanted.
    if ((CallPutMode == 1 && side >= 0) || (CallPutMode == 2 && side <= 0)) continue;
    if (ValueMode == 1) {
      const auto u = Replied.find(underlying.AsInt());
      // The calculator reads the real-time record, so the received price is put there for this one
      // test. The scope also ends on continue, which restores the record before the next option.
      ReplyPrices prices(u != Replied.end() ? &u->second : nullptr, underlying);
      int moneyness = 0;
      if (!calc->GetMoneyness(o, moneyness) || moneyness <= 0) continue;
    }
    kept.push_back(o);
  }
  // Returning before the map is indexed avoids an underlying without options, which would still be
  // counted and requested. Several series can share an underlying, hence the append below.
  if (kept.empty()) return;
  std::vector<STKPTR>& entry = Candidates[underlying];
  entry.insert(entry.end(), kept.begin(), kept.end());
}

void TOptionFilterForm::ApplyQuoteFilters() {
  for (const auto& [underlying, options] : Candidates) FilterByQuotes(underlying, options);
}

void TOptionFilterForm::FilterByQuotes(const STKPTR& underlying, const std::vector<STKPTR>& options) {
  const OptionsCalculator* calc = Calc();
  for (const STKPTR& o : options) {
    if (!RealOf(o) || !RealOf(underlying)) continue;
    // The comparison is strict: with a factor of 1.5 and an underlying volume of 1000 an option
    // needs more than 1500. If both volumes are 0 it is dropped.
    if (On(VolumeRatio) && !(VolumeOf(o) > VolumeRatio * VolumeOf(underlying))) continue;
    if (On(OpenInterestRatio) && !(OpenInterestOf(o) > OpenInterestRatio * OpenInterestOf(underlying))) continue;
    if (ValueMode == 2) {
      const auto fo = Replied.find(o.AsInt()), fu = Replied.find(underlying.AsInt());
      // The premium depends on both prices, so both records are replaced for the calculation. They
      // are restored in reverse order, which gives back the original values even if both were the
      // same record.
      ReplyPrices optionPrices(fo != Replied.end() ? &fo->second : nullptr, o);
      ReplyPrices underlyingPrices(fu != Replied.end() ? &fu->second : nullptr, underlying);
      double rate = 0;
      if (!calc || !calc->GetPremiumRate(o, rate) || !(rate < PremiumLimit)) continue;
    }
    Results.push_back(o);
  }
}

// Returns how many results the block holds afterwards, or -1 when there is nothing to store, no
// block to store into, or the save failed.
int TOptionFilterForm::SaveResultBlock() {
  if (Results.empty()) return -1;
  const std::string name = XPComboBox1->Text().c_str();
  const int known = XPComboBox1->Items()->IndexOf(name.c_str());
  BLOCKINFO* block = nullptr;
  if (known >= 0 && known < static_cast<int>(comboBlockIds_.size())) {
    block = TBlockGroup::GetBlock(comboBlockIds_[known]);
  } else {
    BLOCKGROUP* group = TBlockGroup::GetUserGroup();
    if (!group || group->blockCount >= kMaxGroupBlocks) return -1;
    block = TBlockGroup::NewBlock();
    if (!block) return -1;
    std::memset(block->name, 0, sizeof block->name);
    // At most the array size less one is copied over the zeroed name, which leaves a terminator.
    std::memcpy(block->name, name.data(), std::min(name.size(), sizeof block->name - 1));
    block->kind = kBlockUser;
    block->memberCount = 0;
    block->groupId = group->groupId;
    // The position is the count before the increment in the next line; swapping the two would
    // leave it one too high.
    block->indexInGroup = static_cast<int16_t>(group->blockCount);
    group->blockIds[group->blockCount++] = block->blockId;
    // Called here as well because the returns below can leave before the second call, and the new
    // block is already in its group.
    CallHook(BoardHooksOf().buildBlockMenu);
  }
  if (!block || !block->members) return -1;
  // An empty block, new or existing, takes its market and type from the first result.
  if (block->memberCount == 0) {
    block->marketIndex = Results.front().market;
    block->typeIndex = Results.front().kind;
  }
  int held = 0;
  for (const STKPTR& r : Results) {
    // A result already in the block counts as held, so repeating a screening into the same block
    // reports success. With 30 results, 10 of them present and room for 15 more, 25 are held and
    // the user is told so.
    bool present = false;
    for (int m = 0; m < block->memberCount && !present; ++m)
      present = block->members[m].market == r.market && block->members[m].code == r.code;
    if (present || AppendBlockMember(block, GetStkInfo(r))) ++held;
  }
  if (!TBlockGroup::SaveUserBlocks()) return -1;
  CallHook(BoardHooksOf().buildBlockMenu);
  CallHook(PaneHooksOf().notifyPanesOfUpdate, 10, STKPTR(), static_cast<int>(block->blockId), 0);
  return held;
}

// ---- The main window's command ------------------------------------------------------------------

void ShowOptionFilter() {
  // The form is made once and reused, so its criteria survive closing; the block list is refilled
  // each time it is shown.
  if (!TheForm) TheForm = new TOptionFilterForm(nullptr);
  TheForm->Show();
  TheForm->BringToFront();
}

TOptionFilterForm* OptionFilterForm() { return TheForm; }

void FreeOptionFilter() {
  // Deleting null is harmless, so this may be called when the dialog was never opened.
  delete TheForm;
  TheForm = nullptr;
}
