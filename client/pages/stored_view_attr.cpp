/*
 * Turns the attribute bytes of a page file into the current record, and builds the newest stored
 * record for writing. ReadStoredViewAttr checks the length, copies the bytes into the packed
 * record of that version and has names and texts looked up again where the version carries them.
 * Records up to version 14 then climb through the constructors to AssignFrom14, while 15 and 16 go
 * straight through LoadViewAttr. The block and market tables must be filled before a read, since a
 * board loses each tab whose name is not found. The older steps also read the settings for fields
 * their records lack.
 */
#include "client/pages/stored_view_attr.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "client/foundation/configure_mgr.h"
#include "client/market/blocks.h"
#include "client/market/market_lookup.h"

namespace {

constexpr ConfigFileKind kDefUi = 6;

// Copies instead of casting, since the span need not be aligned for T. The caller must have
// checked that the span holds sizeof(T) bytes. For records that contain a VIEW_ATTR_12, declaring
// the local runs a constructor that reads the settings; the copy then overwrites the result.
template <class T>
T Raw(std::span<const uint8_t> span) {
  T record;
  std::memcpy(static_cast<void*>(&record), span.data(), sizeof record);
  return record;
}

// Older records hold the type signed and the current one unsigned; the two overloads let
// TabsFromNames serve both.
bool IsBoard(int16_t viewType) { return static_cast<uint16_t>(viewType) == kViewQuoteBoard; }
bool IsBoard(uint16_t viewType) { return viewType == kViewQuoteBoard; }

// A board's tabs become the blocks its stored names still find, in order; when none is left
// the board shows block 0. Slots past the stored count are never looked at.
template <class Record>
void TabsFromNames(Record& r, const char (*names)[kStoredNameSize], int slots) {
  if (!IsBoard(r.viewType)) return;
  // The count comes from the file, so it is held between 0 and slots before it indexes the names:
  // with 16 slots, 20 becomes 16 and -3 becomes 0.
  const int stored = r.tabCount < 0 ? 0 : r.tabCount > slots ? slots : r.tabCount;
  int found = 0;
  for (int i = 0; i < stored; ++i) {
    if (BLOCKINFO* block = FindBlockBySlot(names[i])) {
      // found never runs ahead of i, so the list closes up in place. Three names of which the
      // second is gone leave two tabs; the third entry keeps its old id but lies past tabCount.
      r.tabs[found++] = static_cast<int16_t>(block->blockId);
    }
  }
  if (found == 0) {
    r.tabs[0] = 0;
    found = 1;
  }
  r.tabCount = found;
}

// The stored text wins over the binary handle only when it names an instrument.
template <class Record>
void StkFromText(Record& r, const char* text) {
  if (const STKINFO* s = FindStkByText(text)) {
    r.stk.market = s->market;
    r.stk.kind = s->typeIndex;
    r.stk.code = s->codeIndex;
  }
}

// The stored kind is ignored: the handle is rebuilt from market and code, and the kind that STKPTR
// then holds is taken.
StoredStk Rederived(const StoredStk& stored) {
  const STKPTR p(stored.market, 0, stored.code);
  return StoredStk{p.market, p.kind, p.code};
}

// Each Chain function makes one step and hands on to the next, so a change to a step reaches the
// older versions too. Building the VIEW_ATTR_14 makes a VIEW_ATTR_13 on the way, which reads the
// web address setting.
void ChainFrom12(const VIEW_ATTR_12& v12, VIEW_ATTR_15* to) { AssignFrom14(to, VIEW_ATTR_14(v12)); }
void ChainFrom11(const VIEW_ATTR_11& v11, VIEW_ATTR_15* to) { ChainFrom12(VIEW_ATTR_12(v11), to); }
void ChainFrom10(const VIEW_ATTR_10& v10, VIEW_ATTR_15* to) { ChainFrom11(VIEW_ATTR_11(v10), to); }

}  // namespace

// ---- helpers ----

int WriteStkText(const STKPTR& stk, char text[kStoredTextSize]) {
  std::memset(text, 0, kStoredTextSize);
  const STKINFO* s = GetStkInfo(stk);
  const TMarketData* m = s ? GetMarketData(stk.market) : nullptr;
  if (!m) return 0;
  const std::string market(m->Info.shortName, strnlen(m->Info.shortName, sizeof m->Info.shortName));
  const std::string code(s->code, strnlen(s->code, sizeof s->code));
  std::snprintf(text, kStoredTextSize, "%s %s", market.c_str(), code.c_str());
  // snprintf returns the uncut length, so the kept text is measured instead: 40 characters give
  // 31.
  return static_cast<int>(std::strlen(text));
}

STKINFO* FindStkByText(const char* text) {
  const std::string whole(text, strnlen(text, kStoredTextSize));
  const size_t blank = whole.find(' ');
  // An empty text has no blank and ends here, which makes StkFromText keep the stored handle. The
  // first blank splits, so "AB 12 3" means market "AB" and code "12 3".
  if (blank == std::string::npos) return nullptr;
  TMarketData* m = FindMarketByName(whole.substr(0, blank).c_str());
  return m ? FindStkByCode(whole.substr(blank + 1).c_str(), m) : nullptr;
}

void WriteBlockName(int blockId, char slot[kStoredNameSize]) {
  std::memset(slot, 0, kStoredNameSize);
  if (const BLOCKINFO* block = TBlockGroup::GetBlock(blockId)) {
    // The last byte stays zero from the memset, so a longer name is cut to 15 bytes.
    std::memcpy(slot, block->name, kStoredNameSize - 1);
  }
}

BLOCKINFO* FindBlockBySlot(const char slot[kStoredNameSize]) {
  // The extra zero byte ends a slot whose 16 bytes are all in use.
  char name[kStoredNameSize + 1] = {};
  std::memcpy(name, slot, kStoredNameSize);
  return TBlockGroup::FindBlockByName(name);
}

// ---- reading the stored records ----

VIEW_ATTR_5 VIEW_ATTR_5::FromFileVersion7(const VIEW_ATTR_FILE_VERSION_7& stored) {
  VIEW_ATTR_5 r = stored.attr;
  TabsFromNames(r, stored.tabNames, 16);
  return r;
}

VIEW_ATTR_10 VIEW_ATTR_10::FromFileVersion8(const VIEW_ATTR_FILE_VERSION_8& stored) {
  VIEW_ATTR_10 r = stored.attr;
  TabsFromNames(r.head, stored.tabNames, 16);
  return r;
}

VIEW_ATTR_10 VIEW_ATTR_10::FromFileVersion10(const VIEW_ATTR_FILE_VERSION_10& stored) {
  VIEW_ATTR_10 r = FromFileVersion8(stored.v8);
  StkFromText(r.head, stored.stkText);
  return r;
}

VIEW_ATTR_11 VIEW_ATTR_11::FromFileVersion11(const VIEW_ATTR_FILE_VERSION_11& stored) {
  VIEW_ATTR_11 r = stored.attr;
  TabsFromNames(r, stored.tabNames, 64);
  StkFromText(r, stored.stkText);
  return r;
}

VIEW_ATTR_12 VIEW_ATTR_12::FromFileVersion12(const VIEW_ATTR_FILE_VERSION_12& stored) {
  VIEW_ATTR_12 r = stored.attr;
  TabsFromNames(r.head, stored.tabNames, 64);
  StkFromText(r.head, stored.stkText);
  return r;
}

VIEW_ATTR_13 VIEW_ATTR_13::FromFileVersion13(const VIEW_ATTR_FILE_VERSION_13& stored) {
  VIEW_ATTR_13 r = stored.attr;
  TabsFromNames(r.head.head, stored.tabNames, 64);
  StkFromText(r.head.head, stored.stkText);
  return r;
}

void FromFileVersion15(VIEW_ATTR_15* to, const VIEW_ATTR_FILE_VERSION_15& stored) {
  // This must come first: it overwrites the whole record, and the two lookups below then read its
  // type and tab count and replace tabs and handle.
  LoadViewAttr(stored.attr, *to);
  TabsFromNames(*to, stored.tabNames, 64);
  StkFromText(*to, stored.stkText);
}

// ---- the steps of the chain ----

VIEW_ATTR_10::VIEW_ATTR_10(const VIEW_ATTR_5& from) : head(from) {
  fontStep = 1;
  cycleCountOrFirstRow = IsBoard(from.viewType) ? -1 : 1;
}

VIEW_ATTR_11::VIEW_ATTR_11(const VIEW_ATTR_10& from) {
  // The tabs change from 16 wide to 64 narrow entries, which moves the fields behind them, so
  // nothing but a field-wise copy fits. Clearing first leaves zeros in tabs 16 to 63, the padding
  // and dropped220.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  const VIEW_ATTR_5& a = from.head;
  viewType = a.viewType;
  stk = Rederived(a.stk);
  columnCount = a.columnCount;
  fixedColumns = a.fixedColumns;
  sortColumn = a.sortColumn;
  std::memcpy(columns, a.columns, sizeof columns);
  tabCount = a.tabCount;
  blockId = a.blockId;
  for (int i = 0; i < 16; ++i) tabs[i] = static_cast<int16_t>(a.tabs[i]);
  indicatorCount = a.indicatorCount;
  std::memcpy(indicators, a.indicators, sizeof indicators);
  cycle = a.cycle;
  modeBits = a.modeBits;
  fontStep = from.fontStep;
  cycleCountOrFirstRow = from.cycleCountOrFirstRow;
}

VIEW_ATTR_12::VIEW_ATTR_12() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  property = static_cast<uint32_t>(ConfigureMgr::GetInstance()->GetInt(kDefUi, "UI", "Property", 0));
}

VIEW_ATTR_12::VIEW_ATTR_12(const VIEW_ATTR_11& from) : head(from) {
  std::memset(detailItems, 0, sizeof detailItems);
  // Records before version 12 have no property bits, so the setting stands in. Versions 12 to 14
  // enter the chain behind this step and keep their stored bits.
  property = static_cast<uint32_t>(ConfigureMgr::GetInstance()->GetInt(kDefUi, "UI", "Property", 0));
}

VIEW_ATTR_13::VIEW_ATTR_13() : VIEW_ATTR_13(VIEW_ATTR_12()) {}

VIEW_ATTR_13::VIEW_ATTR_13(const VIEW_ATTR_12& from) : head(from) {
  std::memset(webUrl, 0, sizeof webUrl);
  const std::string url = ConfigureMgr::GetInstance()->GetString(kDefUi, "News", "WebURL1", "");
  std::strncpy(webUrl, url.c_str(), sizeof webUrl - 1);
}

VIEW_ATTR_14::VIEW_ATTR_14(const VIEW_ATTR_12& from) : head(from) {
  std::memset(detailItems, 0, sizeof detailItems);
  // The old list fills the first 32 of 64 bytes; the rest stay zero.
  std::memcpy(detailItems, from.detailItems, sizeof from.detailItems);
}

void AssignFrom14(VIEW_ATTR_15* to, const VIEW_ATTR_14& from) {
  *to = VIEW_ATTR_15();
  const VIEW_ATTR_11& a = from.head.head.head;
  to->viewType = static_cast<uint16_t>(a.viewType);
  // The kind is derived from market and code here as well, so a kind set by StkFromText does not
  // last through the chain.
  to->stk = STKPTR(a.stk.market, 0, a.stk.code);
  to->columnCount = a.columnCount;
  to->fixedColumns = a.fixedColumns;
  to->sortColumn = a.sortColumn;
  std::memcpy(to->columns, a.columns, sizeof a.columns);
  to->tabCount = a.tabCount;
  to->blockId = a.blockId;
  std::memcpy(to->tabs, a.tabs, sizeof a.tabs);
  to->indicatorCount = a.indicatorCount;
  std::memcpy(to->indicators, a.indicators, sizeof a.indicators);
  // These are raw file bytes and may lack a terminator; a full 16-byte name loses its last byte.
  for (auto& name : to->indicators) name[kViewNameSize - 1] = 0;
  to->cycle = a.cycle;
  to->modeBits = a.modeBits;
  to->fontStep = a.fontStep;
  to->cycleCountOrFirstRow = a.cycleCountOrFirstRow;
  std::memcpy(to->detailItems, from.detailItems, sizeof from.detailItems);
  to->property = from.head.head.property;
  std::memcpy(to->webUrl, from.head.webUrl, sizeof to->webUrl);
  to->webUrl[kViewUrlSize - 1] = 0;
}

// ---- writing ----

int VIEW_ATTR_FILE_VERSION_15::FromViewAttr(const VIEW_ATTR_15& a) {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  StoreViewAttr(a, attr);
  if (IsBoard(a.viewType)) {
    const int tabs = a.tabCount < 0 ? 0 : a.tabCount > kViewMaxTabs ? kViewMaxTabs : a.tabCount;
    // Slot i belongs to tab i. A block that is gone leaves its slot empty instead of moving later
    // names up.
    for (int i = 0; i < tabs; ++i) WriteBlockName(a.tabs[i], tabNames[i]);
  }
  return WriteStkText(a.stk, stkText);
}

// ---- the reader's entry ----

int StoredViewAttrSize(int version) {
  switch (version) {
    case 5: return sizeof(VIEW_ATTR_5);
    case 7: return sizeof(VIEW_ATTR_FILE_VERSION_7);
    case 8:
    case 9: return sizeof(VIEW_ATTR_FILE_VERSION_8);
    case 10: return sizeof(VIEW_ATTR_FILE_VERSION_10);
    case 11: return sizeof(VIEW_ATTR_FILE_VERSION_11);
    case 12: return sizeof(VIEW_ATTR_FILE_VERSION_12);
    case 13: return sizeof(VIEW_ATTR_FILE_VERSION_13);
    case 14: return sizeof(VIEW_ATTR_FILE_VERSION_14);
    case 15:
    case 16: return sizeof(VIEW_ATTR_FILE_VERSION_15);
    default: return 0;
  }
}

bool ReadStoredViewAttr(int version, std::span<const uint8_t> span, VIEW_ATTR_15* to) {
  const int size = StoredViewAttrSize(version);
  // Tested before anything is written, so a refusal leaves *to as it was. It also means that the
  // default case below sees versions 15 and 16 alone.
  if (size == 0 || span.size() < static_cast<size_t>(size)) return false;
  switch (version) {
    case 5:
      // Version 5 has neither names nor text, so its tab ids and its market and code are taken as
      // stored.
      ChainFrom10(VIEW_ATTR_10(Raw<VIEW_ATTR_5>(span)), to);
      break;
    case 7:
      ChainFrom10(VIEW_ATTR_10(VIEW_ATTR_5::FromFileVersion7(Raw<VIEW_ATTR_FILE_VERSION_7>(span))), to);
      break;
    case 8:
    case 9: {
      VIEW_ATTR_10 v10 = VIEW_ATTR_10::FromFileVersion8(Raw<VIEW_ATTR_FILE_VERSION_8>(span));
      // Version 8 kept no first visible row for a board.
      if (version == 8 && IsBoard(v10.head.viewType)) v10.cycleCountOrFirstRow = -1;
      ChainFrom10(v10, to);
      break;
    }
    case 10:
      ChainFrom10(VIEW_ATTR_10::FromFileVersion10(Raw<VIEW_ATTR_FILE_VERSION_10>(span)), to);
      break;
    case 11:
      ChainFrom11(VIEW_ATTR_11::FromFileVersion11(Raw<VIEW_ATTR_FILE_VERSION_11>(span)), to);
      break;
    case 12:
      ChainFrom12(VIEW_ATTR_12::FromFileVersion12(Raw<VIEW_ATTR_FILE_VERSION_12>(span)), to);
      break;
    case 13:
      // Taking .head leaves the stored web address behind; the looked-up tabs and instrument lie
      // inside it and go on.
      ChainFrom12(VIEW_ATTR_13::FromFileVersion13(Raw<VIEW_ATTR_FILE_VERSION_13>(span)).head, to);
      break;
    case 14:
      // The leading 568 bytes are skipped, and with them the 64-byte detail list. The detail items
      // come from the 32 bytes in v13.
      ChainFrom12(VIEW_ATTR_13::FromFileVersion13(Raw<VIEW_ATTR_FILE_VERSION_14>(span).v13).head, to);
      break;
    default:
      FromFileVersion15(to, Raw<VIEW_ATTR_FILE_VERSION_15>(span));
      break;
  }
  return true;
}
