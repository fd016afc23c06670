// The K-line view's drawn lines: kept per instrument, period and pane indicator in the user's
// line file, their pane geometry, drawing over the composed chart, and the line popup's
// commands (delete one, delete all, properties). The reference lines of the main chart's
// indicator are kept per instrument beside them.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/chart/drawn_line.h"
#include "client/chart/line_dialogs.h"
#include "client/chart/line_factory.h"
#include "client/chart/tech_form.h"
#include "client/formula/indicator_def.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/packed_time.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "platform/vcl/menus.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messagebox.h"

std::function<bool(TLinePropertyDlg& dialog)> KLineLinePropertyRun = [](TLinePropertyDlg& d) {
  return d.ShowModal() == mrOk;
};
std::function<void(TPopupMenu* menu, int x, int y)> KLineLinePopupShow = [](TPopupMenu* m, int x, int y) {
  m->Popup(x, y);
};

namespace {

// Names of a pane's first indicator are 16 characters, not always terminated.
bool SameName(const char* a, const char* b) { return strncasecmp(a, b, 16) == 0; }

}  // namespace

void TTechForm::MakeLinePopup() {
  DelPopMenu = new TPopupMenu(this);
  const auto item = [this](const char* caption, void (TTechForm::*handler)(TObject*)) {
    auto* i = new TMenuItem(DelPopMenu);
    i->SetCaption(caption);
    i->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
    DelPopMenu->Items()->Add(i);
    return i;
  };
  DelLine = item("删除画线(&E)", &TTechForm::DelLineClick);
  DelLine->Tag = -1;
  A1 = item("全部删除(&A)", &TTechForm::A1Click);
  N35 = item("画线属性(&P)", &TTechForm::N35Click);
}

LineFileKey TTechForm::LineKey() const {
  LineFileKey key;
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = GetMarketData(Attr.stk.market);
  if (info) key.code.assign(info->code, strnlen(info->code, sizeof info->code));
  if (market) key.market.assign(market->Info.shortName, strnlen(market->Info.shortName, sizeof market->Info.shortName));
  key.period = Series.cycle;
  return key;
}

void TTechForm::SetLineContext(TLine* line, int k) {
  if (!line || k < 0 || k >= kKLineMaxPanes) return;
  const BarPitch pitch = BarPitchTable[Layout.zoomLevel];
  const int slots = Series.timeAxis ? Series.timeAxisCount : 0;
  const RECT plot = Layout.PlotRect(k);
  line->context.Set(k, Attr.stk, Series.timeAxis, slots, Series.bars, Series.barCount,
                    static_cast<int32_t>(Layout.GetFirstVisibleBar(slots, Series.firstBar)),
                    static_cast<int32_t>(Layout.GetVisibleBarCount(slots, Series.firstBar)), plot,
                    Layout.paneRanges[k].minimum, Layout.paneRanges[k].maximum, pitch.width, pitch.gap);
}

void TTechForm::UpdateLineContexts() {
  for (uint32_t i = 0; i < LineCount; ++i) SetLineContext(Lines[i], Lines[i]->context.paneIndex);
}

void TTechForm::DrawLines(HDC dc) {
  for (uint32_t i = 0; i < LineCount; ++i) {
    TLine* line = Lines[i];
    // A complete line follows its anchors' times and prices; one being edited is drawn where
    // the mouse put it.
    if (line->state == 1)
      line->CalcPoints(dc, line->showHandles != 0);
    else
      line->Draw(dc, false);
  }
}

int TTechForm::LineAt(int x, int y) {
  for (uint32_t i = 0; i < LineCount; ++i)
    if (Lines[i]->HitTest(POINT{x, y}) != -1) return static_cast<int>(i);
  return -1;
}

void TTechForm::RemoveLine(uint32_t i) {
  if (i >= LineCount) return;
  delete Lines[i];
  for (uint32_t j = i; j + 1 < LineCount; ++j) Lines[j] = Lines[j + 1];
  Lines[--LineCount] = nullptr;
  CurLine = LineCount;
}

void TTechForm::DeleteAllLines() {
  for (uint32_t i = 0; i < LineCount; ++i) delete Lines[i];
  for (TLine*& line : Lines) line = nullptr;
  LineCount = CurLine = 0;
  LineEditState = 0;
  SaveLines();
  Repaint(1);
  CursorIndex = 0;
}

void TTechForm::DeletePaneLines(int pane) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < LineCount; ++i) {
    if (Lines[i]->context.paneIndex == pane)
      delete Lines[i];
    else
      Lines[kept++] = Lines[i];
  }
  for (uint32_t i = kept; i < LineCount; ++i) Lines[i] = nullptr;
  LineCount = CurLine = kept;
  LineEditState = 0;
}

bool TTechForm::DeleteLineAtMouse() {
  const int i = LineAt(MousePoint.x, MousePoint.y);
  if (i < 0) return false;
  RemoveLine(static_cast<uint32_t>(i));
  LineEditState = 0;
  SaveLines();
  return true;
}

// ---- The line file ----------------------------------------------------------------------------

bool TTechForm::DropLineRecords() { return ReplaceLineRecords(LineFilePath(), LineKey(), {}); }

bool TTechForm::SaveLines() {
  const LineFileKey key = LineKey();
  if (key.code.empty()) return false;
  std::vector<LKEEPER> mine;
  mine.reserve(LineCount);
  for (uint32_t i = 0; i < LineCount; ++i) {
    const TLine* line = Lines[i];
    // A line still being placed has no place to keep yet.
    if (line->state == 0) continue;
    StoredLineFields f;
    StoreLineFields(*line, f);
    LKEEPER r;
    std::memset(&r, 0, sizeof r);
    const CQxIndex* pane = f.pane >= 0 && f.pane < kKLineMaxPanes ? PaneIndex[f.pane] : nullptr;
    if (pane) std::memcpy(r.indicator, pane->name, std::min(sizeof r.indicator, sizeof pane->name));
    r.period = key.period;
    std::snprintf(r.market, sizeof r.market, "%s", key.market.c_str());
    std::snprintf(r.code, sizeof r.code, "%s", key.code.c_str());
    r.type = f.type;
    for (int a = 0; a < 2; ++a) {
      r.time[a] = f.time[a];
      r.value[a] = f.price[a];
    }
    std::memcpy(r.text, f.text, sizeof r.text);
    r.text[sizeof r.text - 1] = 0;
    r.fontHeight = f.fontHeight;
    r.color = f.color;
    r.fontStyle = f.fontStyle;
    std::memcpy(r.fontName, f.fontName, sizeof r.fontName);
    r.fontName[sizeof r.fontName - 1] = 0;
    mine.push_back(r);
  }
  return ReplaceLineRecords(LineFilePath(), key, mine);
}

void TTechForm::LoadLines() {
  for (uint32_t i = 0; i < LineCount; ++i) delete Lines[i];
  for (TLine*& line : Lines) line = nullptr;
  LineCount = CurLine = 0;
  LineEditState = 0;
  const LineFileKey key = LineKey();
  if (key.code.empty()) return;
  const int panes = static_cast<int>(Attr.indicatorCount);
  for (const LKEEPER& r : LineRecordsOf(LineFilePath(), key)) {
    int k = -1;
    for (int p = 0; p < panes && p < kKLineMaxPanes && k < 0; ++p)
      if (PaneIndex[p] && SameName(PaneIndex[p]->name, r.indicator)) k = p;
    if (k < 0) continue;
    StoredLineFields f;
    std::memset(&f, 0, sizeof f);
    f.type = r.type;
    for (int a = 0; a < 2; ++a) {
      f.time[a] = r.time[a];
      f.price[a] = r.value[a];
    }
    std::memcpy(f.text, r.text, sizeof f.text);
    f.fontHeight = r.fontHeight;
    f.color = r.color;
    f.fontStyle = r.fontStyle;
    std::memcpy(f.fontName, r.fontName, sizeof f.fontName);
    f.pane = k;
    TLine probe;
    SetLineContext(&probe, k);
    TLine* line = RestoreDrawObject(f, probe.context);
    if (!line) continue;
    Lines[LineCount++] = line;
    if (LineCount >= static_cast<uint32_t>(kMaxChartLines)) break;
  }
  CurLine = LineCount;
}

bool TTechForm::DropRefLineRecord() { return ReplaceRefLineRecord(RefLineFilePath(), LineKey(), nullptr); }

bool TTechForm::SaveRefLines() {
  CQxIndex* main = PaneIndex[0];
  if (!main) return true;
  const LineFileKey key = LineKey();
  if (key.code.empty()) return false;
  if (main->refLineCount == 0) return DropRefLineRecord();
  double values[kMaxRefLines];
  uint8_t flags[kMaxRefLines];
  const int n = static_cast<int>(std::min<uint32_t>(main->refLineCount, kMaxRefLines));
  for (int i = 0; i < n; ++i) {
    values[i] = main->refLines[i].value;
    flags[i] = static_cast<uint8_t>(main->refLines[i].decimals);
  }
  REFLINEREC record;
  BuildRefLineRecord(key, values, flags, n, record);
  return ReplaceRefLineRecord(RefLineFilePath(), key, &record);
}

void TTechForm::LoadRefLines() {
  CQxIndex* main = PaneIndex[0];
  if (!main) return;
  main->refLineCount = 0;
  const LineFileKey key = LineKey();
  REFLINEREC record;
  if (key.code.empty() || !FindRefLineRecord(RefLineFilePath(), key, record)) return;
  const int n = RefLineCount(record);
  for (int i = 0; i < n; ++i) main->AddRefLine(record.value[i], record.flag[i]);
}

// ---- The line popup ---------------------------------------------------------------------------

void TTechForm::DelLineClick(TObject*) {
  const intptr_t i = DelLine->Tag;
  if (i < 0 || i >= static_cast<intptr_t>(LineCount)) return;
  RemoveLine(static_cast<uint32_t>(i));
  LineEditState = 0;
  SaveLines();
  Repaint(1);
  CursorIndex = 0;
}

void TTechForm::A1Click(TObject*) {
  if (MessageBoxA(HandleAllocated() ? Handle() : nullptr, "删除该品种当前周期上的所有自画线吗？  ", "确认",
                  MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
    return;
  DeleteAllLines();
}

void TTechForm::N35Click(TObject*) {
  const intptr_t i = DelLine->Tag;
  if (i < 0 || i >= static_cast<intptr_t>(LineCount) || !Series.timeAxis || Series.timeAxisCount <= 0) return;
  TLine* line = Lines[i];
  const STKINFO* info = GetStkInfo(Attr.stk);
  auto* dialog = new TLinePropertyDlg(this, info ? info->reserved1 : 4, *line);
  bool ok;
  {
    ModalDialogScope modal;
    ok = KLineLinePropertyRun(*dialog);
  }
  if (ok) {
    line->color = dialog->color;
    const bool days = Series.cycle >= 8 && Series.cycle <= 12;
    for (int a = 0; a < line->anchorCount && a < 2; ++a) {
      uint32_t t = dialog->point[a].time;
      if (days) t &= ~0x7FFu;
      // The first slot not earlier than the time, else the last.
      int slot = Series.timeAxisCount - 1;
      for (int s = 0; s < Series.timeAxisCount; ++s)
        if (Series.timeAxis[s] >= t) {
          slot = s;
          break;
        }
      line->anchors[a].time = Series.timeAxis[slot];
      line->anchors[a].price = dialog->point[a].price;
      TimePriceToPixel(line->anchors[a], line->context);
    }
    SaveLines();
    CursorIndex = 0;
  }
  // The pointer went to the dialog: the handles of the hover it left are not drawn on.
  line->showHandles = 0;
  Repaint(1);
  delete dialog;
}
