/*
 * Holds the life of a view's attributes in memory: clearing, defaults for a view type, and the
 * flat image that page files keep. StoreViewAttr and LoadViewAttr walk the same offset table, so a
 * field changed in one has to change in the other. InitDefaultViewAttr clears the record, takes an
 * instrument from the configured blocks and then fills what the view type needs. Settings come
 * through ConfigureMgr, and blocks and indicators from their global tables, which must be loaded
 * before defaults are made. Paging lists are separate heap blocks shared through a holder count.
 */
#include "client/pages/view_attr.h"

#include <cstring>
#include <new>
#include <string>

#include "client/formula/formula_types.h"
#include "client/formula/index_store.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/string_trim.h"
#include "client/market/blocks.h"

namespace {

constexpr ConfigFileKind kSettingIni = 4;
constexpr ConfigFileKind kDefUi = 6;
constexpr const char* kDefaultSysBlocks =
    "上海期货交易所 大连商品期交所 郑州商品期交所 中国金融期交所";
// columnCount is taken from the size of this array, so an added id is counted without a further
// change.
constexpr uint8_t kDefaultBoardColumns[16] = {0, 1, 6, 24, 25, 26, 28, 29, 7, 10, 59, 30, 3, 4, 5, 11};

// Byte offsets of the stored image.
constexpr int kOffStk = 2, kOffColumnCount = 8, kOffFixed = 12, kOffSort = 16, kOffColumns = 20;
// The paging position lies inside the tab area: tabs run from 156 to 284, so offset 276 is where
// tab 60 starts, and the last four tabs share their bytes with it.
constexpr int kOffTabCount = 148, kOffBlockId = 152, kOffTabs = 156, kOffPagingPos = 276;
constexpr int kOffIndicatorCount = 284, kOffIndicators = 288, kOffCycle = 384, kOffMode = 388;
constexpr int kOffFontStep = 392, kOffCycleCount = 396, kOffDetail = 400, kOffProperty = 528;
constexpr int kOffUrl = 532;
// These checks tie the offsets to the array limits. A changed limit stops the build instead of
// silently shifting the fields of saved pages.
static_assert(kOffUrl + kViewUrlSize == kViewAttrImageSize);
static_assert(kOffTabs + 2 * kViewMaxTabs == kOffIndicatorCount);
static_assert(kOffPagingPos + 8 == kOffIndicatorCount);
static_assert(kOffIndicators + kViewMaxIndicators * kViewNameSize == kOffCycle);
static_assert(sizeof(STKPTR) == 4);

// The type of value decides how many bytes are written, so it must have the width of the field in
// the image. memcpy also spares the image any alignment.
template <class T>
void Put(uint8_t* image, int offset, const T& value) {
  std::memcpy(image + offset, &value, sizeof value);
}
template <class T>
void Get(const uint8_t* image, int offset, T& value) {
  std::memcpy(&value, image + offset, sizeof value);
}

std::string SysBlocksSetting() {
  std::string text =
      ConfigureMgr::GetInstance()->GetString(kSettingIni, "Parameter", "SysBlocks", kDefaultSysBlocks);
  if (text.size() > 511) text.resize(511);  // the scan's 512-byte buffer
  return text;
}

// One comma-separated item of an indicator list, cut to 15 bytes and trimmed.
std::string IndicatorItem(const std::string& item) {
  char name[kViewNameSize] = {};
  // The cut comes before the trim, so blanks in front of a name use up part of the 15 bytes.
  std::strncpy(name, item.c_str(), 15);
  TrimSpaces(name);
  return name;
}

std::string Setting256(const char* key, const char* def) {
  std::string text = ConfigureMgr::GetInstance()->GetString(kDefUi, "UI", key, def);
  if (text.size() > 255) text.resize(255);
  return text;
}

// An empty name, as left by a stray comma, and a name the index store does not know both count as
// not placed.
bool HasPlacement(const std::string& name, uint32_t placement) {
  if (name.empty()) return false;
  const CQxIndex* indicator = QxIndexManager.Find(name.c_str());
  return indicator && (indicator->flags & kIndexPlacementMask) == placement;
}

}  // namespace

// Header and entries share one allocation, so a single free returns both. The list starts with no
// holder, and the caller has to take the first hold. Null means that the count was too large or
// the heap had no room.
PagingList* NewPagingList(uint32_t count) {
  // Keeps the byte count within a positive int, which is what the allocator is given; the division
  // avoids an overflow in the test itself.
  if (count > (0x7FFFFFFFu - sizeof(PagingList)) / sizeof(STKPTR)) return nullptr;
  void* block = HeapAllocGuarded(static_cast<int>(sizeof(PagingList) + count * sizeof(STKPTR)));
  if (!block) return nullptr;
  auto* list = static_cast<PagingList*>(block);
  list->entries = reinterpret_cast<STKPTR*>(list + 1);
  list->count = count;
  list->holders = 0;
  for (uint32_t i = 0; i < count; ++i) new (&list->entries[i]) STKPTR();
  return list;
}

void HoldPagingList(PagingList* list) {
  if (list) ++list->holders;
}

// A list held twice survives the first release and is freed by the second, so nobody may use the
// pointer after giving up their own hold.
void ReleasePagingList(PagingList* list) {
  if (list && --list->holders < 1) HeapFreeGuarded(list);
}

// Decides for both storing and loading whether the end of the tab area carries a paging position.
bool ViewKeepsPagingList(uint16_t viewType) {
  return viewType == kViewIntraday || viewType == kViewKLine || viewType == kViewText;
}

VIEW_ATTR_15::VIEW_ATTR_15() {
  Clear();
  LoadProperty();
  const std::string url = ConfigureMgr::GetInstance()->GetString(kDefUi, "News", "WebURL1", "");
  // Copies at most kViewUrlSize - 1 bytes; the terminator of a longer address is the zero left by
  // Clear, which therefore has to run first.
  std::strncpy(webUrl, url.c_str(), kViewUrlSize - 1);
}

// pagingList is set to null without a release, so a hold must be given up before this call. That
// covers LoadViewAttr and InitDefaultViewAttr too, as both begin with it.
void VIEW_ATTR_15::Clear() {
  viewType = 0;
  stk.market = 0;
  stk.kind = 0;
  stk.code = 0;
  columnCount = fixedColumns = sortColumn = 0;
  std::memset(columns, 0, sizeof columns);
  tabCount = 0;
  blockId = 0;
  std::memset(tabs, 0, sizeof tabs);
  pagingPos = 0;
  pagingList = nullptr;
  indicatorCount = 0;
  std::memset(indicators, 0, sizeof indicators);
  cycle = 0;
  modeBits = 0;
  fontStep = 0;
  cycleCountOrFirstRow = 0;
  std::memset(detailItems, 0, sizeof detailItems);
  property = 0;
  std::memset(webUrl, 0, sizeof webUrl);
}

void VIEW_ATTR_15::LoadProperty() {
  property = static_cast<uint32_t>(ConfigureMgr::GetInstance()->GetInt(kDefUi, "UI", "Property", 0));
}

void VIEW_ATTR_15::SaveProperty() const {
  // The bits pass through a signed int and come back unchanged in LoadProperty, even when the top
  // bit makes the number negative.
  ConfigureMgr::GetInstance()->SetInt(kDefUi, "UI", "Property", static_cast<int>(property));
}

void StoreViewAttr(const VIEW_ATTR_15& a, uint8_t image[kViewAttrImageSize]) {
  // The layout has gaps, such as bytes 6 and 7 and 385 to 387; clearing keeps leftover memory out
  // of the file.
  std::memset(image, 0, kViewAttrImageSize);
  Put(image, 0, a.viewType);
  image[kOffStk] = a.stk.market;
  image[kOffStk + 1] = a.stk.kind;
  Put(image, kOffStk + 2, a.stk.code);
  Put(image, kOffColumnCount, a.columnCount);
  Put(image, kOffFixed, a.fixedColumns);
  Put(image, kOffSort, a.sortColumn);
  std::memcpy(image + kOffColumns, a.columns, sizeof a.columns);
  Put(image, kOffTabCount, a.tabCount);
  Put(image, kOffBlockId, a.blockId);
  std::memcpy(image + kOffTabs, a.tabs, sizeof a.tabs);
  // Has to follow the copy of the tabs, whose last 8 bytes it replaces. The list itself is not
  // saved: zeros stand in its place, and a loaded record has a null pagingList.
  if (ViewKeepsPagingList(a.viewType)) {
    Put(image, kOffPagingPos, a.pagingPos);
    Put(image, kOffPagingPos + 4, uint32_t{0});
  }
  Put(image, kOffIndicatorCount, a.indicatorCount);
  std::memcpy(image + kOffIndicators, a.indicators, sizeof a.indicators);
  Put(image, kOffCycle, a.cycle);
  Put(image, kOffMode, a.modeBits);
  Put(image, kOffFontStep, a.fontStep);
  Put(image, kOffCycleCount, a.cycleCountOrFirstRow);
  std::memcpy(image + kOffDetail, a.detailItems, sizeof a.detailItems);
  Put(image, kOffProperty, a.property);
  std::memcpy(image + kOffUrl, a.webUrl, sizeof a.webUrl);
  image[kOffUrl + kViewUrlSize - 1] = 0;
}

void LoadViewAttr(const uint8_t image[kViewAttrImageSize], VIEW_ATTR_15& a) {
  a.Clear();
  Get(image, 0, a.viewType);
  a.stk.market = image[kOffStk];
  a.stk.kind = image[kOffStk + 1];
  Get(image, kOffStk + 2, a.stk.code);
  Get(image, kOffColumnCount, a.columnCount);
  Get(image, kOffFixed, a.fixedColumns);
  Get(image, kOffSort, a.sortColumn);
  std::memcpy(a.columns, image + kOffColumns, sizeof a.columns);
  Get(image, kOffTabCount, a.tabCount);
  Get(image, kOffBlockId, a.blockId);
  std::memcpy(a.tabs, image + kOffTabs, sizeof a.tabs);
  // Depends on viewType having been read above. For other views these bytes are plain tabs, and
  // pagingPos stays 0.
  if (ViewKeepsPagingList(a.viewType)) Get(image, kOffPagingPos, a.pagingPos);
  Get(image, kOffIndicatorCount, a.indicatorCount);
  std::memcpy(a.indicators, image + kOffIndicators, sizeof a.indicators);
  for (auto& name : a.indicators) name[kViewNameSize - 1] = 0;
  Get(image, kOffCycle, a.cycle);
  Get(image, kOffMode, a.modeBits);
  Get(image, kOffFontStep, a.fontStep);
  Get(image, kOffCycleCount, a.cycleCountOrFirstRow);
  std::memcpy(a.detailItems, image + kOffDetail, sizeof a.detailItems);
  Get(image, kOffProperty, a.property);
  std::memcpy(a.webUrl, image + kOffUrl, sizeof a.webUrl);
  a.webUrl[kViewUrlSize - 1] = 0;
}

// The run is not terminated, so it is copied into a zeroed buffer. length must lie between 0 and
// 15 to leave room for the final zero.
BLOCKINFO* FindScannedBlock(const char* run, int length) {
  char name[16] = {};
  std::memcpy(name, run, static_cast<size_t>(length));
  return TBlockGroup::FindBlockByName(name);
}

// Returns 1 for a view type it knows and 0 otherwise. Even then the old content is gone, and type,
// instrument and property bits are set.
int InitDefaultViewAttr(int16_t viewType, VIEW_ATTR_15* attr) {
  char keptUrl[kViewUrlSize];
  // Clear wipes the address, so it is saved first. News and exchange info views get it back; the
  // others end with an empty one.
  std::memcpy(keptUrl, attr->webUrl, sizeof keptUrl);
  attr->Clear();
  attr->viewType = static_cast<uint16_t>(viewType);

  const std::string sysBlocks = SysBlocksSetting();
  // Returning false ends the scan, so the first block with members supplies instrument and block
  // id. If none has members, both stay 0.
  ScanBlockNames(sysBlocks.c_str(), [attr](BLOCKINFO* block) {
    if (block->memberCount == 0 || !block->members) return true;  // an empty block is passed over
    const BLOCKITEM& first = block->members[0];
    attr->stk.market = static_cast<uint8_t>(first.market);
    attr->stk.kind = first.type;
    attr->stk.code = first.code;
    attr->blockId = block->blockId;
    return false;
  });
  attr->LoadProperty();

  switch (static_cast<uint16_t>(viewType)) {
    case kViewKLine: {
      std::string text = Setting256("MainGraph", "K");
      // The first item of the list is the one considered. It must be a known indicator with
      // placement 2, otherwise "K" takes its place.
      std::string main = IndicatorItem(text.substr(0, text.find(',')));
      // A new string, not main = "K": GCC 12 takes that assignment for an overlapping copy.
      if (main.empty() || !HasPlacement(main, 2)) main = std::string(1, 'K');
      std::strncpy(attr->indicators[0], main.c_str(), kViewNameSize - 1);

      text = Setting256("SubGraph", "VOL,MACD");
      // Slot 0 belongs to the main indicator, so the count starts at 1 and at most five others
      // fit.
      uint32_t count = 1;
      size_t from = 0;
      // "VOL,MACD" gives items at 0 and 4. The test allows from to equal the size, which happens
      // after a trailing comma; the empty item is then refused by HasPlacement.
      while (from <= text.size()) {
        const size_t comma = text.find(',', from);
        const std::string item =
            IndicatorItem(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (count < kViewMaxIndicators && HasPlacement(item, 0)) {
          std::strncpy(attr->indicators[count], item.c_str(), kViewNameSize - 1);
          ++count;
        }
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
      attr->indicatorCount = count;
      attr->cycle = static_cast<uint8_t>(ConfigureMgr::GetInstance()->GetInt(kDefUi, "UI", "DefCycle", 8));
      attr->cycleCountOrFirstRow = 1;
      return 1;
    }
    case kViewIntraday:
    case kViewText:
      return 1;
    case kViewRanking:
      attr->tabCount = 1;
      attr->tabs[0] = 11;
      return 1;
    case kViewQuoteBoard: {
      attr->fontStep = 1;
      // The same start value that the step from VIEW_ATTR_5 to VIEW_ATTR_10 gives a board.
      attr->cycleCountOrFirstRow = -1;
      int count = 0;
      const std::string again = SysBlocksSetting();
      // Blocks without members become tabs here, unlike in the scan above. The scan stops once the
      // 64th entry is filled, before the next write would leave the array.
      ScanBlockNames(again.c_str(), [attr, &count](BLOCKINFO* block) {
        attr->tabs[count++] = static_cast<int16_t>(block->blockId);
        return count < kViewMaxTabs;
      });
      // A board needs at least one tab; block 0 is the same fallback that TabsFromNames uses for
      // stored pages.
      if (count == 0) {
        count = 1;
        attr->tabs[0] = 0;
      }
      attr->tabCount = count;
      attr->sortColumn = 0;
      attr->fixedColumns = 0;
      attr->columnCount = sizeof kDefaultBoardColumns;
      std::memcpy(attr->columns, kDefaultBoardColumns, sizeof kDefaultBoardColumns);
      return 1;
    }
    case kViewNews:
    case kViewExchangeInfo:
      std::memcpy(attr->webUrl, keptUrl, sizeof keptUrl);
      return 1;
    default:
      return 0;
  }
}
