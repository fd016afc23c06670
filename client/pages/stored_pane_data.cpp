/*
 * Converts stored pane records to the current MVCDATA_16 and writes that record out again. Older
 * layouts climb a chain of copies, 5 to 7 to 10 to 11 to 12 to 15 to 16, each version entering at
 * its own rung: 8 and 9 at the step to 10, 11 to 14 as a MVCDATA_12. Along the way instrument
 * kinds are derived afresh, and names are either looked up or written, depending on whether the
 * version stored them. Both directions consult the block and market tables, so these have to be
 * loaded first.
 */
#include "client/pages/stored_pane_data.h"

#include <cstring>

#include "client/foundation/configure_mgr.h"
#include "client/market/blocks.h"

namespace {

constexpr ConfigFileKind kDefUi = 6;
constexpr int kOverlays = 8;
constexpr int kTextSize = 32;
constexpr StoredStk kInvalidStk{0xFF, 0xFF, 0xFFFF};

// Copies the bytes out because the span may start at any alignment. It checks no length, so the
// caller must have compared the span with the record size.
template <class T>
T Raw(std::span<const uint8_t> span) {
  T record;
  std::memcpy(static_cast<void*>(&record), span.data(), sizeof record);
  return record;
}

bool IsInvalid(const StoredStk& s) { return s.market == 0xFF || s.kind == 0xFF || s.code == 0xFFFF; }

// Drops the stored kind and takes the one STKPTR works out from market and code, as the name table
// may have changed since the file was written. A cu2405 stored with kind 7 comes back with kind 0
// if the table now says 0.
StoredStk Rederived(const StoredStk& s) {
  const STKPTR p(s.market, 0, s.code);
  return StoredStk{p.market, p.kind, p.code};
}

// Works on unpacked copies of the two arrays, so that every record layout shares it.
void SyncTexts(StoredStk (&stks)[kOverlays], char (&texts)[kOverlays][kTextSize], bool toTexts) {
  if (toTexts) {
    std::memset(texts, 0, sizeof texts);
    // The stop matters because an all-zero handle is not invalid: it means market 0, code 0.
    // Without it, zeroed slots behind the end marker would receive the text of that instrument.
    for (int i = 0; i < kOverlays && !IsInvalid(stks[i]); ++i) {
      STKPTR p;
      p.market = stks[i].market;
      p.kind = stks[i].kind;
      p.code = stks[i].code;
      WriteStkText(p, texts[i]);  // an instrument gone leaves its text empty
    }
    return;
  }
  for (int i = 0; i < kOverlays; ++i) {
    const STKINFO* s = FindStkByText(texts[i]);
    if (!s) {
      stks[i] = kInvalidStk;  // ends the list; what follows is left as it is
      return;
    }
    stks[i] = StoredStk{s->market, s->typeIndex, s->codeIndex};
  }
}

// Works on local arrays since the records are packed and declare overlayStks with different
// element types; only its total size has to agree, which the assertion checks. Both arrays are
// copied back, though a call changes just one of them.
template <class Record>
void SyncRecordTexts(Record& stksOwner, char (&names)[kOverlays][kTextSize], bool toTexts) {
  static_assert(sizeof stksOwner.overlayStks == sizeof(StoredStk[kOverlays]));
  StoredStk stks[kOverlays];
  std::memcpy(stks, stksOwner.overlayStks, sizeof stks);
  char texts[kOverlays][kTextSize];
  std::memcpy(texts, names, sizeof texts);
  SyncTexts(stks, texts, toTexts);
  std::memcpy(stksOwner.overlayStks, stks, sizeof stks);
  std::memcpy(names, texts, sizeof texts);
}

void ChainFrom15(const MVCDATA_15& v15, MVCDATA_16* to) { AssignFrom15(to, v15); }
void ChainFrom12(const MVCDATA_12& v12, MVCDATA_16* to) {
  MVCDATA_15 v15;
  v15.AssignFrom12(v12);
  ChainFrom15(v15, to);
}
void ChainFrom10(const MVCDATA_10& v10, MVCDATA_16* to) { ChainFrom12(MVCDATA_12(MVCDATA_11(v10)), to); }

}  // namespace

MVCDATA_5::MVCDATA_5() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  std::memcpy(&overlayStks[0], &kInvalidStk, sizeof kInvalidStk);
  for (auto& lines : refLines) std::memset(&lines[0].value, 0xFF, sizeof lines[0].value);
  for (auto& set : indicatorParams) std::memset(&set[0], 0xFF, sizeof set[0]);
  for (auto& set : overlayParams) std::memset(&set[0], 0xFF, sizeof set[0]);
}

MVCDATA_7::MVCDATA_7(const MVCDATA_5& from) : head(from) {
  std::memset(paneHeights, 0, sizeof paneHeights);
  std::memset(pad3772, 0, sizeof pad3772);
}

void MVCDATA_10::AssignFrom7(const MVCDATA_7& from) {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  head.head = from;
  SyncOverlayTexts(true);
}

void MVCDATA_10::AssignFrom8(const MVCDATA_8& from) {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  head = from;
  SyncOverlayTexts(true);
}

void MVCDATA_10::SyncOverlayTexts(bool toTexts) {
  SyncRecordTexts(head.head.head, overlayNames, toTexts);
}

MVCDATA_11::MVCDATA_11(const MVCDATA_10& from) {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  const MVCDATA_5& a = from.head.head.head;
  tabCount = a.tabCount;
  blockId = a.blockId;
  // Narrowing keeps the low 16 bits: 0x51234 becomes 0x1234. Ids past tabCount are carried too.
  for (int i = 0; i < 16; ++i) tabs[i] = static_cast<int16_t>(a.tabs[i]);
  columnCount = a.columnCount;
  fixedColumns = a.fixedColumns;
  sortColumn = a.sortColumn;
  std::memcpy(columns, a.columns, sizeof columns);
  trendPaneCount = a.trendPaneCount;
  indicatorCount = a.indicatorCount;
  std::memcpy(indicators, a.indicators, sizeof indicators);
  std::memcpy(overlayIndicators, a.overlayIndicators, sizeof overlayIndicators);
  for (int i = 0; i < kOverlays; ++i) overlayStks[i] = Rederived(a.overlayStks[i]);
  klineSetting = a.klineSetting;
  std::memcpy(refLines, a.refLines, sizeof refLines);
  // The six indicator sets, then the eight overlay sets.
  std::memcpy(params, a.indicatorParams, sizeof a.indicatorParams);
  // The overlay sets start at index 6, right behind the indicator sets, so overlay set 0 becomes
  // params[6] and set 7 becomes params[13].
  std::memcpy(params[6], a.overlayParams, sizeof a.overlayParams);
  std::memcpy(flags, a.flags, sizeof flags);
  std::memcpy(paneHeights, from.head.head.paneHeights, sizeof paneHeights);
  std::memcpy(overlayNames, from.overlayNames, sizeof overlayNames);
}

MVCDATA_12::MVCDATA_12(const MVCDATA_11& from) : head(from) {
  std::memset(dropped, 0, sizeof dropped);
  // Reached only by versions 5 to 10, which store no property. Records of versions 11 to 14 are
  // read straight into a MVCDATA_12 and keep their own value.
  property = static_cast<uint32_t>(ConfigureMgr::GetInstance()->GetInt(kDefUi, "UI", "Property", 0));
  std::memset(pad4124, 0, sizeof pad4124);
}

void MVCDATA_15::AssignFrom12(const MVCDATA_12& from) {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  const MVCDATA_11& a = from.head;
  tabCount = a.tabCount;
  blockId = a.blockId;
  std::memcpy(tabs, a.tabs, sizeof tabs);
  columnCount = a.columnCount;
  fixedColumns = a.fixedColumns;
  sortColumn = a.sortColumn;
  // Sized by the source, 64 bytes, as the destination holds 128; sizeof columns would read on into
  // the fields behind it.
  std::memcpy(columns, a.columns, sizeof a.columns);
  trendPaneCount = a.trendPaneCount;
  indicatorCount = a.indicatorCount;
  std::memcpy(indicators, a.indicators, sizeof indicators);
  std::memcpy(overlayIndicators, a.overlayIndicators, sizeof overlayIndicators);
  for (int i = 0; i < kOverlays; ++i) overlayStks[i] = Rederived(a.overlayStks[i]);
  klineSetting = a.klineSetting;
  std::memcpy(refLines, a.refLines, sizeof refLines);
  std::memcpy(params, a.params, sizeof params);
  std::memcpy(flags, a.flags, sizeof flags);
  std::memcpy(paneHeights, a.paneHeights, sizeof paneHeights);
  std::memcpy(overlayNames, a.overlayNames, sizeof overlayNames);
  property = from.property;
}

void FillBlockNames(MVCDATA_16* d) {
  // Clearing first empties the slots past tabCount, so no name of an earlier, longer tab list
  // survives.
  std::memset(d->tabBlockNames, 0, sizeof d->tabBlockNames);
  const uint32_t tabs = d->tabCount < 64 ? d->tabCount : 64;
  for (uint32_t i = 0; i < tabs; ++i) WriteBlockName(d->tabs[i], d->tabBlockNames[i]);
}

// Compacts in place: found never runs ahead of i. The names themselves stay where they were, so
// names B, GONE, A give tabs B, A with a count of 2 while slot 1 still reads GONE, until
// FillBlockNames runs again.
void ResolveBlockNames(MVCDATA_16* d) {
  const uint32_t stored = d->tabCount < 64 ? d->tabCount : 64;
  uint32_t found = 0;
  for (uint32_t i = 0; i < stored; ++i) {
    if (const BLOCKINFO* block = FindBlockBySlot(d->tabBlockNames[i])) {
      d->tabs[found++] = static_cast<int16_t>(block->blockId);
    }
  }
  if (found == 0) {
    d->tabs[0] = 0;
    found = 1;
  }
  d->tabCount = found;
}

void SyncOverlayTexts(MVCDATA_16* d, bool toTexts) { SyncRecordTexts(*d, d->overlayNames, toTexts); }

// The copy fills the first 4160 bytes and FillBlockNames the remaining 1024, so nothing of the old
// content of the target is left. The names must come last, being looked up from the tabs just
// copied.
void AssignFrom15(MVCDATA_16* to, const MVCDATA_15& from) {
  MVCDATA_15 copy = from;
  for (auto& stk : copy.overlayStks) stk = Rederived(stk);
  std::memcpy(static_cast<void*>(to), &copy, sizeof copy);
  FillBlockNames(to);
}

int StoredPaneDataSize(int version) {
  switch (version) {
    case 5: return sizeof(MVCDATA_5);
    case 7: return sizeof(MVCDATA_7);
    case 8:
    case 9: return sizeof(MVCDATA_8);
    case 10: return sizeof(MVCDATA_10);
    case 11:
    case 12:
    case 13:
    case 14: return sizeof(MVCDATA_12);
    case 15: return sizeof(MVCDATA_15);
    case 16: return sizeof(MVCDATA_16);
    default: return 0;
  }
}

bool ReadStoredPaneData(int version, std::span<const uint8_t> span, MVCDATA_16* to) {
  const int size = StoredPaneDataSize(version);
  // Every Raw call and copy below relies on this check. A longer span is fine, as only its front
  // is read.
  if (size == 0 || span.size() < static_cast<size_t>(size)) return false;
  MVCDATA_10 v10;
  switch (version) {
    case 5:
      v10.AssignFrom7(MVCDATA_7(Raw<MVCDATA_5>(span)));
      ChainFrom10(v10, to);
      // Versions 5 to 9 return before the final text lookup. Their texts were just written from
      // the handles, and an instrument no longer listed has an empty text, which would end the
      // list there and lose its handle.
      return true;
    case 7:
      v10.AssignFrom7(Raw<MVCDATA_7>(span));
      ChainFrom10(v10, to);
      return true;
    case 8:
    case 9:
      v10.AssignFrom8(Raw<MVCDATA_8>(span));
      ChainFrom10(v10, to);
      return true;
    case 10:
      v10 = Raw<MVCDATA_10>(span);
      // Version 10 resolves its texts here, before the chain, and so skips the lookup at the end
      // as well.
      v10.SyncOverlayTexts(false);
      ChainFrom10(v10, to);
      return true;
    case 15:
      ChainFrom15(Raw<MVCDATA_15>(span), to);
      break;
    case 16: {
      std::memcpy(static_cast<void*>(to), span.data(), sizeof *to);
      StoredStk stks[kOverlays];
      std::memcpy(stks, to->overlayStks, sizeof stks);
      // These derived kinds last only in slots the text lookup below doesn't reach, those after
      // the first text that finds nothing.
      for (auto& stk : stks) stk = Rederived(stk);
      std::memcpy(to->overlayStks, stks, sizeof stks);
      ResolveBlockNames(to);
      break;
    }
    default:  // 11 to 14
      ChainFrom12(Raw<MVCDATA_12>(span), to);
      break;
  }
  SyncOverlayTexts(to, false);
  return true;
}

// Names and texts have to be refreshed before the copy, or the image would pair current ids with
// old names. The array bound is not enforced on a parameter, so the caller must supply the full
// 5184 bytes.
void StorePaneData(MVCDATA_16* data, uint8_t image[kStoredPaneDataSize16]) {
  FillBlockNames(data);
  SyncOverlayTexts(data, true);
  std::memcpy(image, data, sizeof *data);
}
