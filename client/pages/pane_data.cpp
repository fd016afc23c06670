/*
 * Sets up the pane record: the constructor puts it into its empty state and FillNewPaneData
 * overwrites part of that with the configured defaults. Board and K-line defaults pass through one
 * scratch attribute record, filled for one view kind, copied, then filled for the next, so the
 * board copies must stay between the two calls.
 */
#include "client/pages/pane_data.h"

#include <cstring>
#include <string>

#include "client/formula/formula_types.h"
#include "client/formula/index_store.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/string_trim.h"
#include "client/pages/view_attr.h"

namespace {
constexpr ConfigFileKind kDefUi = 6;

// All bits set is a NaN, which compares unequal even to itself, so test for it by its bits.
void SetAllBits(double& d) { std::memset(&d, 0xFF, sizeof d); }
}  // namespace

MVCDATA_16::MVCDATA_16() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  overlayStks[0][0] = 0xFF;
  overlayStks[0][1] = 0xFF;
  overlayStks[0][2] = 0xFF;
  overlayStks[0][3] = 0xFF;
  for (auto& lines : refLines) SetAllBits(lines[0].value);
  for (auto& set : params) SetAllBits(set[0]);
  property = static_cast<uint32_t>(ConfigureMgr::GetInstance()->GetInt(kDefUi, "UI", "Property", 0));
}

void FillNewPaneData(MVCDATA_16* data) {
  VIEW_ATTR_15 scratch;
  InitDefaultViewAttr(kViewQuoteBoard, &scratch);
  data->tabCount = static_cast<uint32_t>(scratch.tabCount);
  std::memcpy(data->tabs, scratch.tabs, sizeof data->tabs);
  data->columnCount = scratch.columnCount;
  std::memcpy(data->columns, scratch.columns, sizeof data->columns);
  data->fixedColumns = scratch.fixedColumns;
  data->blockId = 0;
  data->sortColumn = 0;
  data->trendPaneCount = 2;

  InitDefaultViewAttr(kViewKLine, &scratch);
  data->indicatorCount = scratch.indicatorCount;
  std::memcpy(data->indicators, scratch.indicators, sizeof data->indicators);
  data->property = scratch.property;

  data->follow = 0;
  data->infoVisible = ConfigureMgr::GetInstance()->GetInt(kDefUi, "UI", "InfoVisible", 1) != 0;

  std::string text = ConfigureMgr::GetInstance()->GetString(kDefUi, "UI", "MainGraph", "K,MA");
  if (text.size() > 255) text.resize(255);
  int taken = 0;
  size_t comma = text.find(',');
  // The entry before the first comma is passed over: "K,MA" offers MA as an overlay, and a text
  // without a comma offers none.
  while (comma != std::string::npos && taken < 8) {
    const size_t from = comma + 1;
    comma = text.find(',', from);
    char name[16] = {};
    std::strncpy(name, text.substr(from, comma == std::string::npos ? std::string::npos : comma - from).c_str(), 15);
    TrimSpaces(name);
    if (!name[0]) continue;
    const CQxIndex* indicator = QxIndexManager.Find(name);
    // A rejected name takes no slot, since taken moves on with a stored one.
    if (!indicator || (indicator->flags & kIndexPlacementMask) != 1) continue;
    std::memcpy(data->overlayIndicators[taken++], name, sizeof name);
  }
}
