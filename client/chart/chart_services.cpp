// What the chart base does for the instrument a chart shows: the foreign-futures conversion and
// the big-order threshold, quote updates of the option-related instruments, their share of the
// subscription, the quote-board block tabs across a rebuild of the block table, and a dropped
// instrument.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/board/stk_drag.h"
#include "client/chart/chart_view.h"
#include "client/foundation/configure_mgr.h"
#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/net/account_relay.h"
#include "client/net/user_rights.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "platform/win32/profile.h"

namespace {

// Calculator 1 is used if it really is an options calculator. Callers must allow for null, which
// also covers a missing calculation centre.
const OptionsCalculator* OptionCalc() {
  CalcCenter* center = CalcCenter::GetInstance();
  return center ? dynamic_cast<const OptionsCalculator*>(center->GetCalculator(1)) : nullptr;
}

// The kind is left out of the comparison: market and code alone decide.
bool Same(const STKPTR& a, const STKPTR& b) { return a.market == b.market && a.code == b.code; }

// Scans the keys already present, so instruments shared by several views enter the set once.
void AddOnce(EArray<STKMS>* set, const STKMS& key) {
  for (int i = set->GetCount() - 1; i >= 0; --i)
    if (set->GetData()[i] == key) return;
  set->Add(key);
}

// The newest quote-board entry of the pane's history, null when there is none.
VIEW_ATTR_15* NewestBoardEntry(ViewHistory* history) {
  if (!history) return nullptr;
  // Later entries are newer, hence the backward scan. The result points into the history's own
  // array, so callers can write through it but must not keep it across a change of the history.
  for (int i = history->GetCount() - 1; i >= 0; --i)
    if (history->GetData()[i].viewType == kViewQuoteBoard) return &history->GetData()[i];
  return nullptr;
}

}  // namespace

// Fetches the positions first, then rebuilds the unit conversion from neutral values and reads the
// threshold again. Instruments outside market kind 4, or without a line in the file, keep factor 1
// and empty unit texts.
void TDrawView::LoadInstrumentSettings() {
  FetchPositionsAndOrders();
  // Nothing of the previous instrument's units carries over to this one.
  ConvFactor = 1.0;
  ConvDecimals = 0;
  ConvertedUnits = false;
  NativeUnitText[0] = ConvUnitText[0] = '\0';
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  if (market && market->Info.marketKind == 4) {
    // The buffer starts zeroed, so a code that fills its whole field is still terminated as long
    // as that field is shorter than the buffer.
    char code[22] = {};
    std::memcpy(code, info->code, sizeof info->code);
    char text[128] = {};
    GetPrivateProfileStringA("PARAM", code, "", text, sizeof text, "..\\cfg\\forfur.ini");
    if (text[0]) {
      char field[32];
      // The fields are read strictly in order: factor, native unit, converted unit, decimals, and
      // the key of the exchange rate. A factor of 2.5 with a rate of 6.8 ends as 17.0.
      const char* p = SplitField(text, field, sizeof field);
      ConvFactor = std::atof(field);
      p = SplitField(p, NativeUnitText, sizeof NativeUnitText);
      p = SplitField(p, ConvUnitText, sizeof ConvUnitText);
      p = SplitField(p, field, sizeof field);
      ConvDecimals = std::atoi(field);
      SplitField(p, field, sizeof field);
      char rate[64] = {};
      // A currency missing from the file yields "1", which leaves the factor unchanged.
      GetPrivateProfileStringA("FOREX", field, "1", rate, sizeof rate, "..\\cfg\\forex.ini");
      ConvFactor *= std::atof(rate);
    }
  }
  ConfigureMgr* store = ConfigureMgr::GetInstance();
  // Zero means the big-order filter is off; the stored volume is read when the switch is on.
  BigVolThreshold = store->GetInt(6, "UI", "BVEnabled", 0);
  if (BigVolThreshold != 0) BigVolThreshold = store->GetInt(6, "UI", "BigVol", 0);
}

// Two kinds of quote repaint the figures box: one for the shown option itself with bit 0x10000,
// and one for its underlying with bit 1. Codes other than a quote return 1 untouched.
int TDrawView::OnNotify(int code, STKPTR stk, int param, intptr_t) {
  if (code != kNotifyQuote) return 1;
  const OptionsCalculator* calc = OptionCalc();
  if (calc) {
    if (calc->IsOption(stk) && Same(stk, Attr.stk)) {
      if (param & 0x10000) PaintBox1Paint(PaintBox1);
    } else if (calc->IsUnderlying(stk)) {
      const STKINFO* underlying = calc->GetUnderlying(Attr.stk);
      if (underlying && underlying->market == stk.market && underlying->codeIndex == stk.code &&
          (param & 1))
        PaintBox1Paint(PaintBox1);
    }
  }
  if (StringGrid2->Visible()) {
    const bool listed = std::any_of(RelatedOptions.begin(), RelatedOptions.end(),
                                    [&](const STKPTR& p) { return Same(p, stk); });
    // 0x801 joins the bits 0x800 and 1, and either one is enough.
    if (listed && (param & 0x801)) StringGrid2->Invalidate();
  }
  return 1;
}

// Adds the related options and, for an option, its underlying, each after a check of the user's
// market rights. A set that already holds 256 keys gets nothing.
void TDrawView::CollectSubscription(EArray<STKMS>* set) {
  if (!set || set->GetCount() >= 256) return;
  for (const STKPTR& p : RelatedOptions)
    if (HasMarketRight(p.market, p.kind)) AddOnce(set, STKMS::FromStkptr(p));
  const OptionsCalculator* calc = OptionCalc();
  if (calc && calc->IsOption(Attr.stk)) {
    if (const STKINFO* u = calc->GetUnderlying(Attr.stk)) {
      const STKPTR up(u->market, 0, u->codeIndex);
      if (HasMarketRight(up.market, up.kind)) AddOnce(set, STKMS::FromStkptr(up));
    }
  }
}

// Names are kept because a rebuilt table may give a block another id. Tabs whose block is unknown
// are left out.
void TDrawView::SaveBoardBlockNames() {
  const VIEW_ATTR_15* board = NewestBoardEntry(History());
  if (!board) return;
  SavedBlockNames.clear();
  SavedCurrentBlock.clear();
  const int count = std::clamp<int>(board->tabCount, 0, kViewMaxTabs);
  for (int i = 0; i < count; ++i) {
    // Tabs hold signed 16-bit values, so an id of 40000 is stored as -25536 and this cast brings
    // it back.
    const uint16_t id = static_cast<uint16_t>(board->tabs[i]);
    const BLOCKINFO* block = TBlockGroup::GetBlock(id);
    if (!block) continue;
    std::string name(block->name, strnlen(block->name, sizeof block->name));
    if (id == board->blockId) SavedCurrentBlock = name;
    SavedBlockNames.push_back(std::move(name));
  }
}

// Writes the new ids to the history entry, to Attr and to the pane data, so that the three agree.
// Blocks that are gone close the gap: with B missing from A, B, C, the tabs become A and C and the
// count 2. If none is found, the old tabs stay.
void TDrawView::RestoreBoardBlocks() {
  VIEW_ATTR_15* board = NewestBoardEntry(History());
  if (!board) return;
  MVCDATA_16* data = PaneData();
  int found = 0;
  for (const std::string& name : SavedBlockNames) {
    if (found >= kViewMaxTabs) break;
    const BLOCKINFO* block = TBlockGroup::FindBlockByName(name.c_str());
    if (!block) continue;
    const int16_t id = static_cast<int16_t>(block->blockId);
    board->tabs[found] = Attr.tabs[found] = id;
    if (data) data->tabs[found] = id;
    if (name == SavedCurrentBlock) {
      board->blockId = Attr.blockId = block->blockId;
      if (data) data->blockId = block->blockId;
    }
    ++found;
  }
  if (found == 0) return;
  board->tabCount = Attr.tabCount = found;
  if (data) data->tabCount = static_cast<uint32_t>(found);
}

// The view is activated before the record is read, so it takes the focus even when the drop turns
// out unreadable and false is returned.
bool TDrawView::TakeDroppedInstrument(WPARAM number) {
  Activate();
  // The drop side's reader: bounded to one short record, and the file goes in every case.
  STKPTR stk;
  if (!ReadDroppedInstrument(number, &stk)) return false;
  OnNotify(kNotifyShowInstrument, stk, stk.market, 0);
  return true;
}
