/*
 * Fills two fixed global tables, one of groups and one of blocks, from the user market tree, the
 * downloaded block files and two ini files, then answers lookups on them and writes ini groups
 * back. A group refers to its blocks by id, a block's id is its slot in the block table, and each
 * slot in use owns a member buffer of fixed size. Reload empties the tables and then runs the
 * loaders. They create blocks through NewBlockInGroup and resolve market and code text to table
 * indexes, so the market name tables must be filled beforehand. Saving turns the indexes back into
 * text.
 */
#include "client/market/blocks.h"

#include "platform/win32/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "client/foundation/file_access.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/util_data.h"
#include "client/market/file_replace.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/user_market.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/profile.h"

// Entries 0 to BlockGroupCount - 1 are valid, and groupId equals the index.
BLOCKGROUP BlockGroupTable[kMaxBlockGroups];
int BlockGroupCount = 0;
BLOCKINFO BlockTable[kMaxBlocks];
// One past the highest slot handed out, not the number of blocks in use. Slots below it may be
// free, so a loop that wants live blocks must test inUse.
int BlockSlotCount = 0;

namespace {

constexpr char kBlockTypeFile[] = "..\\cfg\\Block\\BlockType.idx";
constexpr char kSystemBlocksFile[] = "..\\cfg\\blocks.ini";
constexpr char kWeightFile[] = "..\\cfg\\hs300w.ini";
// Bytes per record on disk. A type record is 1 id byte and 36 of name. An index record is a 4-byte
// number, 17 of name and 4 bytes that are not read. A member record is a 2-byte market id and 21
// of code.
constexpr int kTypeRecordSize = 37;
constexpr int kIndexRecordSize = 25;
constexpr int kMemberRecordSize = 23;
// Where the finance record keeps the instrument's weight in an index, as a fraction.

// Copies at most size - 1 bytes of src into dst and ends it, never splitting a GBK character.
void CopyCut(char* dst, size_t size, const char* src, size_t srcMax = SIZE_MAX) {
  size_t n = 0;
  while (n < srcMax && src[n]) {
    size_t w = kwin::IsGbkLeadByte(static_cast<unsigned char>(src[n])) && n + 1 < srcMax && src[n + 1] ? 2 : 1;
    if (n + w > size - 1) break;
    n += w;
  }
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// The whole file, or nothing when it cannot be opened.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& out) {
  // A short read leaves just the bytes obtained. A file that opens but yields no bytes still
  // returns true with out empty, so callers check the size before they index into it.
  out.clear();
  int file = FileOpen(path, "rb", 0);
  if (file <= 0) return false;
  unsigned size = FileGetSize(file);
  out.resize(size);
  int got = size ? FileRead(file, out.data(), static_cast<int>(size), 1) : 0;
  FileClose(file);
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return true;
}

// Little-endian and without a bounds check: the caller must know that off + 3 lies inside b. Bytes
// 2C 01 00 00 give 300. Widening each byte before the shift keeps the top byte out of a sign bit.
uint32_t U32At(const std::vector<uint8_t>& b, size_t off) {
  return uint32_t{b[off]} | uint32_t{b[off + 1]} << 8 | uint32_t{b[off + 2]} << 16 |
         uint32_t{b[off + 3]} << 24;
}
uint16_t U16At(const std::vector<uint8_t>& b, size_t off) {
  return static_cast<uint16_t>(b[off] | b[off + 1] << 8);
}
// A fixed-width field: the text ends at the first NUL, or at width when the field is full. The
// caller guarantees that the field lies inside b.
std::string TextAt(const std::vector<uint8_t>& b, size_t off, size_t width) {
  const char* p = reinterpret_cast<const char*>(b.data() + off);
  return std::string(p, strnlen(p, width));
}

// A block name as an ini section header can hold it: line breaks and a closing bracket that
// is no part of a GBK character become '_'.
std::string SectionName(const char* name) {
  std::string out;
  for (size_t i = 0; name[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // The second byte of a GBK character can have the value of ']', so both bytes are copied
    // together and the second is never tested. A plain "A]B" becomes "A_B".
    if (kwin::IsGbkLeadByte(c) && name[i + 1]) {
      out += name[i];
      out += name[++i];
    } else {
      out += (c == '\r' || c == '\n' || c == ']') ? '_' : name[i];
    }
  }
  return out;
}

bool WriteWhole(const std::string& path, const std::string& text) {
  return ReplaceFileContents(path, text.data(), text.size());
}

}  // namespace

bool AppendBlockMember(BLOCKINFO* block, const STKINFO* record) {
  if (!block || !block->members || !record || block->memberCount >= kMaxBlockMembers) return false;
  // The entry is written in place at the old count, so the first member gets order 0. Buffers are
  // not cleared when allocated or reused, which is why the entry is zeroed here first.
  BLOCKITEM& item = block->members[block->memberCount];
  std::memset(&item, 0, sizeof item);
  item.market = record->market;
  item.type = record->typeIndex;
  item.code = record->codeIndex;
  item.order = block->memberCount;
  ++block->memberCount;
  return true;
}

TBlockGroup::TBlockGroup() {
  // The tree has to be loaded before Reload, which asks the same manager instance to build its
  // blocks.
  CUserMarketMgr::Instance()->LoadDefault();
  Reload();
}

TBlockGroup::~TBlockGroup() {
  Clear(true);
  CUserMarketMgr::DestroyInstance();
}

// Ids, block pointers and member pointers taken before this call must not be used after it: the
// slots are handed out afresh from 0 and the old member buffers are freed.
void TBlockGroup::Reload() {
  Clear(true);
  CUserMarketMgr::Instance()->BuildBlocks();
  LoadFileGroups();
}

void TBlockGroup::Clear(bool freeMembers) {
  std::memset(BlockGroupTable, 0, sizeof BlockGroupTable);
  // Walks the whole table rather than BlockSlotCount entries. After Clear(false) the count is 0
  // while slots still own buffers, and a later Clear(true) must reach those too.
  for (BLOCKINFO& b : BlockTable) {
    BLOCKITEM* members = b.members;
    if (freeMembers) {
      HeapFreeGuarded(members);
      members = nullptr;
    }
    std::memset(&b, 0, sizeof b);
    // Put back after the wipe. Without freeing, this keeps the buffer for NewBlock to reuse;
    // otherwise the pointer would be lost and the memory leaked.
    b.members = members;
  }
  BlockGroupCount = 0;
  BlockSlotCount = 0;
}

// The lowest free slot wins, otherwise the table grows by one. With slots 0 to 2 handed out and
// slot 1 free, slot 1 is returned and the count stays 3; with all three in use, slot 3 is returned
// and the count becomes 4.
BLOCKINFO* TBlockGroup::NewBlock() {
  int slot = BlockSlotCount;
  for (int i = 0; i < BlockSlotCount; ++i) {
    if (!BlockTable[i].inUse) {
      slot = i;
      break;
    }
  }
  if (slot >= kMaxBlocks) return nullptr;
  BLOCKINFO& b = BlockTable[slot];
  if (!b.members) {
    // Sized for the maximum at once, 32768 entries of 13 bytes or 425,984 bytes, so appending
    // never reallocates and member pointers stay valid while the block grows.
    b.members = static_cast<BLOCKITEM*>(HeapAllocGuarded(kMaxBlockMembers * sizeof(BLOCKITEM)));
    if (!b.members) return nullptr;
  }
  // Raised only once the buffer exists, so a failed allocation leaves the table as it was.
  if (slot == BlockSlotCount) ++BlockSlotCount;
  BLOCKITEM* members = b.members;
  std::memset(&b, 0, sizeof b);
  b.members = members;
  b.blockId = static_cast<uint16_t>(slot);
  b.inUse = 1;
  b.listed = 1;
  b.kind = kBlockUser;
  std::snprintf(b.name, sizeof b.name, "板块%02d", slot);
  return &b;
}

BLOCKGROUP* TBlockGroup::NewGroup(uint32_t kind, const char* name) {
  if (BlockGroupCount >= kMaxBlockGroups) return nullptr;
  BLOCKGROUP& g = BlockGroupTable[BlockGroupCount];
  std::memset(&g, 0, sizeof g);
  g.groupId = static_cast<int16_t>(BlockGroupCount);
  g.kind = kind;
  CopyCut(g.name, sizeof g.name, name);
  ++BlockGroupCount;
  return &g;
}

BLOCKINFO* TBlockGroup::NewBlockInGroup(BLOCKGROUP* group, uint8_t kind, const char* name) {
  // Tested before NewBlock so that a full group does not use up a slot. A null group is accepted,
  // which lets callers pass on the result of GetSystemGroup or NewGroup unchecked.
  if (!group || group->blockCount >= kMaxGroupBlocks) return nullptr;
  BLOCKINFO* b = NewBlock();
  if (!b) return nullptr;
  b->groupId = group->groupId;
  b->indexInGroup = static_cast<int16_t>(group->blockCount);
  b->kind = kind;
  CopyCut(b->name, sizeof b->name, name);
  group->blockIds[group->blockCount++] = b->blockId;
  return b;
}

BLOCKGROUP* TBlockGroup::GetSystemGroup() {
  for (int i = BlockGroupCount - 1; i >= 0; --i)
    if (BlockGroupTable[i].kind == kGroupTreeBlocks) return &BlockGroupTable[i];
  return NewGroup(kGroupTreeBlocks, "系统板块");
}

BLOCKGROUP* TBlockGroup::GetUserGroup() {
  for (int i = BlockGroupCount - 1; i >= 0; --i)
    if (BlockGroupTable[i].kind == kGroupUser) return &BlockGroupTable[i];
  return nullptr;
}

BLOCKGROUP* TBlockGroup::FindGroupOfType(int typeId) {
  for (int i = 0; i < BlockGroupCount; ++i) {
    BLOCKGROUP& g = BlockGroupTable[i];
    if (g.kind == kGroupDownloaded && g.downloadTypeId == typeId) return &g;
  }
  return nullptr;
}

int TBlockGroup::AddMarketBlock(const char* name, int marketIndex) {
  if (marketIndex < 0 || marketIndex >= MarketCount || !MarketTable[marketIndex]) return -1;
  BLOCKINFO* b = NewBlockInGroup(GetSystemGroup(), kBlockMarket, name);
  if (!b) return -1;
  const TMarketData& m = *MarketTable[marketIndex];
  b->marketIndex = static_cast<int16_t>(marketIndex);
  // A full block refuses further rows, so instruments past the first kMaxBlockMembers are left out
  // without an error.
  for (int row = 0; m.NameTable && row < m.InstrumentCount; ++row) AppendBlockMember(b, &m.NameTable[row]);
  return b->blockId;
}

int TBlockGroup::AddTypeBlock(const char* name, int marketIndex, int typeIndex) {
  if (marketIndex < 0 || marketIndex >= MarketCount || !MarketTable[marketIndex]) return -1;
  const TMarketData& m = *MarketTable[marketIndex];
  // The type must lie within both the market's own count and the fixed size of the type table.
  if (typeIndex < 0 || typeIndex >= m.Info.typeCount || typeIndex >= kMaxTypeEntries) return -1;
  BLOCKINFO* b = NewBlockInGroup(GetSystemGroup(), kBlockType, name);
  if (!b) return -1;
  b->marketIndex = static_cast<int16_t>(marketIndex);
  b->typeIndex = static_cast<uint8_t>(typeIndex);
  // Order counts the matches, not the rows: with row types 0, 1, 1, 0 and typeIndex 1, rows 1 and
  // 2 become members 0 and 1.
  for (int row = 0; m.NameTable && row < m.InstrumentCount; ++row)
    if (m.NameTable[row].typeIndex == typeIndex) AppendBlockMember(b, &m.NameTable[row]);
  return b->blockId;
}

int TBlockGroup::AddListBlock(const char* name, const STKPTR* stks, int count) {
  BLOCKGROUP* group = nullptr;
  for (int i = 0; i < BlockGroupCount && !group; ++i)
    if (BlockGroupTable[i].kind == kGroupTreeLists) group = &BlockGroupTable[i];
  if (!group) group = NewGroup(kGroupTreeLists, "系统板块");
  BLOCKINFO* b = NewBlockInGroup(group, kBlockTreeList, name);
  if (!b) return -1;
  b->kind = kBlockTreeList;
  // The block takes market and type from its first instrument, even when the list mixes several.
  // An empty list leaves both at the 0 that NewBlock set.
  if (stks && count > 0) {
    b->marketIndex = stks[0].market;
    b->typeIndex = stks[0].kind;
  }
  // Members are copied from the pointers as given, without looking the instruments up.
  for (int i = 0; stks && i < count && b->memberCount < kMaxBlockMembers; ++i) {
    BLOCKITEM& item = b->members[b->memberCount];
    std::memset(&item, 0, sizeof item);
    item.market = stks[i].market;
    item.type = stks[i].kind;
    item.code = stks[i].code;
    item.order = b->memberCount++;
  }
  return b->blockId;
}

BLOCKINFO* TBlockGroup::GetBlock(int blockId) {
  if (blockId < 0 || blockId >= BlockSlotCount || !BlockTable[blockId].inUse) return nullptr;
  return &BlockTable[blockId];
}

// Pass the name as stored. Names are cut to 15 bytes when a block is created, so a 20-byte ASCII
// name is kept as its first 15 and a search for all 20 finds nothing.
BLOCKINFO* TBlockGroup::FindBlockByName(const char* name) {
  if (!name || !*name) return nullptr;
  for (int i = 0; i < BlockSlotCount; ++i)
    if (BlockTable[i].inUse && std::strncmp(BlockTable[i].name, name, sizeof BlockTable[i].name) == 0 &&
        std::strlen(name) < sizeof BlockTable[i].name)
      return &BlockTable[i];
  return nullptr;
}

BLOCKINFO* TBlockGroup::FindTypeBlock(int marketIndex, int typeIndex) {
  for (int i = 0; i < BlockSlotCount; ++i) {
    BLOCKINFO& b = BlockTable[i];
    if (b.kind == kBlockType && b.marketIndex == marketIndex && b.typeIndex == typeIndex) return &b;
  }
  return nullptr;
}

BLOCKINFO* TBlockGroup::FindTypeBlockByName(int marketId, const char* typeName) {
  int market = GetMarketIndex(marketId);
  if (market >= MarketCount || !typeName) return nullptr;
  int type = FindTypeIndexByName(market, typeName);
  return type < 0 ? nullptr : FindTypeBlock(market, type);
}

int TBlockGroup::FindTypeBlockId(int marketId, const char* typeName) {
  BLOCKINFO* b = FindTypeBlockByName(marketId, typeName);
  return b ? b->blockId : -1;
}

// Kind decides before slot order: an instrument held by market block 0 and by tree list 5 yields
// 5, because the tree lists are searched in the first pass. Each pass scans members linearly, so
// the cost grows with the total membership.
uint16_t TBlockGroup::FindBlockOfStk(const STKPTR& stk) {
  auto holds = [&](const BLOCKINFO& b) {
    for (int i = 0; i < b.memberCount; ++i) {
      const BLOCKITEM& m = b.members[i];
      if (m.market == stk.market && m.type == stk.kind && m.code == stk.code) return true;
    }
    return false;
  };
  // A removed block keeps its listed flag; it takes no part.
  auto candidate = [](const BLOCKINFO& b) { return b.inUse && b.listed && b.members; };
  for (int pass = 0; pass < 3; ++pass) {
    for (int i = 0; i < BlockSlotCount; ++i) {
      const BLOCKINFO& b = BlockTable[i];
      if (!candidate(b)) continue;
      bool inPass = pass == 0   ? b.kind == kBlockTreeList
                    : pass == 1 ? b.kind == kBlockMarket
                                : b.kind != kBlockTreeList && b.kind != kBlockMarket;
      if (inPass && holds(b)) return b.blockId;
    }
  }
  // No listed block holds the instrument, so the first listed one stands in for it.
  for (int i = 0; i < BlockSlotCount; ++i)
    if (candidate(BlockTable[i])) return BlockTable[i].blockId;
  return 0;
}

// ---- Loading ---------------------------------------------------------------------------------

void TBlockGroup::LoadFileGroups() {
  // These groups follow those of the tree in the table. When the group table is full, NewGroup
  // returns null and that ini file is not loaded.
  LoadDownloadedBlocks();
  if (BLOCKGROUP* g = NewGroup(kGroupSystemIni, "系统板块")) {
    // The path must be set before loading, since LoadIniGroup and SaveIniGroup both take it from
    // the group.
    CopyCut(g->filePath, sizeof g->filePath, kSystemBlocksFile);
    LoadIniGroup(g, kBlockSystemIni);
  }
  if (BLOCKGROUP* g = NewGroup(kGroupUser, "用户板块")) {
    CopyCut(g->filePath, sizeof g->filePath, (std::string(UserPath) + "blocks.ini").c_str());
    LoadIniGroup(g, kBlockUser);
  }
}

// Works through three levels of files: the type list, one index per type naming its blocks, and
// one member file per block. All index records are gathered before any group is made, so a type
// without records gets no group.
void TBlockGroup::LoadDownloadedBlocks() {
  struct TypeRec {
    uint8_t id;
    std::string name;
  };
  struct IndexRec {
    uint8_t typeId;
    uint32_t number;
    std::string name;
  };
  std::vector<uint8_t> bytes;
  ReadWholeFile(kBlockTypeFile, bytes);
  std::vector<TypeRec> types;
  // Records start after a 4-byte header, and a partial one at the end is ignored. A 78-byte file
  // gives records at 4 and 41, since 41 + 37 is exactly 78.
  for (size_t off = 4; off + kTypeRecordSize <= bytes.size(); off += kTypeRecordSize)
    types.push_back({bytes[off], TextAt(bytes, off + 1, 36)});
  if (types.empty()) return;

  std::vector<IndexRec> records;
  for (const TypeRec& t : types) {
    char path[64];
    std::snprintf(path, sizeof path, "..\\cfg\\Block\\Block%u.idx", unsigned{t.id});
    if (!ReadWholeFile(path, bytes) || bytes.size() < 9) continue;
    uint32_t count = U32At(bytes, 5);
    // The count in the header is not relied on alone. A 59-byte file holds (59 - 9) / 25 = 2
    // records, so a header naming 3 is logged and 2 are read.
    size_t held = (bytes.size() - 9) / kIndexRecordSize;
    if (count > held) kwin::Log("%s: %u block records named, %zu held", path, count, held);
    for (size_t n = 0; n < count && n < held; ++n) {
      size_t off = 9 + n * kIndexRecordSize;
      records.push_back({t.id, U32At(bytes, off), TextAt(bytes, off + 4, 17)});
    }
  }

  for (const IndexRec& r : records) {
    BLOCKGROUP* group = FindGroupOfType(r.typeId);
    if (!group) {
      std::string typeName;
      for (const TypeRec& t : types)
        if (t.id == r.typeId) {
          typeName = t.name;
          break;
        }
      char name[80];
      std::snprintf(name, sizeof name, "%s板块", typeName.c_str());
      group = NewGroup(kGroupDownloaded, name);
      // Later records are still tried, because their type may already have a group.
      if (!group) continue;
      group->downloadTypeId = r.typeId;
      // The heading block comes first in the group, has no members, and is named after the group
      // with a leading '^'.
      NewBlockInGroup(group, kBlockSystemIni, ("^" + std::string(group->name)).c_str());
    }
    BLOCKINFO* block = NewBlockInGroup(group, kBlockDownloaded, r.name.c_str());
    if (!block) continue;

    char path[64];
    std::snprintf(path, sizeof path, "..\\cfg\\Block\\%u.dat", r.number);
    if (ReadWholeFile(path, bytes) && bytes.size() >= 7) {
      size_t count = U16At(bytes, 5);
      size_t held = (bytes.size() - 7) / kMemberRecordSize;
      // The smallest of the named count, the records the file holds and the buffer's capacity. A
      // count of 50 in a 927-byte file gives (927 - 7) / 23 = 40 members read and a log line.
      size_t read = std::min({count, held, size_t{kMaxBlockMembers}});
      if (read < count) kwin::Log("%s: %zu members named, %zu held, %zu read", path, count, held, read);
      for (size_t n = 0; n < read; ++n) {
        size_t off = 7 + n * kMemberRecordSize;
        // The id is signed on disk: bytes FF FF read as 65535 and become -1.
        int market = GetMarketIndex(static_cast<int16_t>(U16At(bytes, off)));
        if (market >= MarketCount) continue;
        // A code the market does not know adds no member, so memberCount can end below the number
        // of records read.
        if (const STKINFO* s = FindStkInMarket(TextAt(bytes, off + 2, 21).c_str(), market))
          AppendBlockMember(block, s);
      }
    }

    // Weights are applied for this one block name and only when the weight file is there. They go
    // into the market's finance table rather than the block, so they outlast a later Clear.
    if (std::strcmp(block->name, "沪深300") == 0 && FileAccess(kWeightFile, 0) == 0) {
      for (int i = 0; i < block->memberCount; ++i) {
        const BLOCKITEM& m = block->members[i];
        TMarketData* market = m.market < MarketCount ? MarketTable[m.market] : nullptr;
        // The code index addresses both NameTable and Finance, so it is checked against the
        // instrument count first.
        if (!market || !market->Finance || !market->NameTable || m.code >= market->InstrumentCount)
          continue;
        char value[16];
        // The key is the bare instrument code. A member missing from the file gets "0", which
        // overwrites any earlier weight.
        GetPrivateProfileStringA("WEIGHT", market->NameTable[m.code].code, "0", value, sizeof value,
                                 kWeightFile);
        // The file gives percent and the record holds a fraction: "1.25" becomes 0.0125.
        float weight = static_cast<float>(std::atof(value) * 0.01);
        market->Finance[m.code].indexWeight = weight;
      }
    }
  }
}

void TBlockGroup::LoadIniGroup(BLOCKGROUP* group, uint8_t blockKind) {
  const char* path = group->filePath;
  // A missing version reads as 0 and means the older layout. The group is then loaded that way and
  // saved at once, which writes Version=1, so the next load takes the path below. A file that does
  // not exist goes the same way.
  if (GetPrivateProfileIntA("FileInfo", "Version", 0, path) == 0) {
    LoadOldIniGroup(group, blockKind);
    SaveIniGroup(group);
    return;
  }
  std::vector<char> sections(4096);
  GetPrivateProfileSectionNamesA(sections.data(), static_cast<DWORD>(sections.size()), path);
  // The buffer holds NUL-ended names in a row, closed by an empty one. For "A", "BC" the walk
  // visits offsets 0 and 2 and stops at 5. The vector starts zeroed, so an empty result ends the
  // loop at once.
  for (const char* s = sections.data(); *s; s += std::strlen(s) + 1) {
    if (strcasecmp(s, "FileInfo") == 0) continue;
    BLOCKINFO* block = NewBlockInGroup(group, blockKind, s);
    if (!block) continue;
    // Keys run I1, I2, I3 and so on, and the first missing or empty one ends the block. An entry
    // that is present but malformed or unknown is skipped and the numbering goes on.
    for (int n = 1; block->memberCount < kMaxBlockMembers; ++n) {
      char key[16], value[64], shortName[64], code[64];
      std::snprintf(key, sizeof key, "I%d", n);
      if (GetPrivateProfileStringA(s, key, "", value, sizeof value, path) == 0) break;
      if (std::sscanf(value, "%63s %63s", shortName, code) != 2) continue;
      TMarketData* market = FindMarketByName(shortName);
      if (!market) continue;
      if (const STKINFO* rec = FindStkInMarket(code, market->MarketIndex)) AppendBlockMember(block, rec);
    }
  }
}

// Here each line of a section is a member by itself, without numbered keys. It starts either with
// a market's short name or with a two-digit market index.
void TBlockGroup::LoadOldIniGroup(BLOCKGROUP* group, uint8_t blockKind) {
  const char* path = group->filePath;
  std::vector<char> sections(4096);
  std::vector<char> lines(16384);
  GetPrivateProfileSectionNamesA(sections.data(), static_cast<DWORD>(sections.size()), path);
  for (const char* s = sections.data(); *s && group->blockCount < kMaxGroupBlocks;
       s += std::strlen(s) + 1) {
    if (strcasecmp(s, "FileInfo") == 0) continue;
    BLOCKINFO* block = NewBlockInGroup(group, blockKind, s);
    if (!block) continue;
    // Cleared for each section, so that text of the previous one cannot be read as members of this
    // one.
    lines.assign(lines.size(), 0);
    GetPrivateProfileSectionA(s, lines.data(), static_cast<DWORD>(lines.size()), path);
    for (const char* line = lines.data(); *line && block->memberCount < kMaxBlockMembers;
         line += std::strlen(line) + 1) {
      char first[64], second[64];
      if (std::sscanf(line, "%63s %63s", first, second) < 1) continue;
      const STKINFO* rec = nullptr;
      if (TMarketData* market = FindMarketByName(first)) {
        // The numeric form is the fallback when the first word names no market. "0112600000" gives
        // market index 1 and code "600000" from offset 4; the two characters between are skipped.
        // The length test ensures that offset 4 lies inside the line.
        rec = FindStkInMarket(second, market->MarketIndex);
      } else if (std::strlen(line) > 4 && line[0] >= '0' && line[0] <= '9' && line[1] >= '0' &&
                 line[1] <= '9') {
        int marketIndex = (line[0] - '0') * 10 + (line[1] - '0');
        char code[64];
        if (marketIndex < MarketCount && std::sscanf(line + 4, "%63s", code) == 1)
          rec = FindStkInMarket(code, marketIndex);
      }
      if (rec) AppendBlockMember(block, rec);
    }
  }
}

// ---- Writing ---------------------------------------------------------------------------------

int TBlockGroup::SaveUserBlocks() {
  BLOCKGROUP* g = GetUserGroup();
  return g ? SaveIniGroup(g) : 1;
}

// The whole text is built in memory and handed over in one call. Although the group is const, a
// block in it can be renamed in BlockTable on the way.
int TBlockGroup::SaveIniGroup(const BLOCKGROUP* group) {
  if (!group || !group->filePath[0]) return 0;
  // LoadIniGroup tells the layouts apart by this version, so it has to be written, and it must not
  // be 0.
  std::string text = "[FileInfo]\r\nVersion=1\r\n";
  for (int i = 0; i < group->blockCount; ++i) {
    int id = group->blockIds[i];
    if (id >= BlockSlotCount || !BlockTable[id].inUse) continue;
    BLOCKINFO& b = BlockTable[id];
    // A section without a name, or named as the file's own section, would not come back as a
    // block on reload (and could take the blocks after it along): the block takes its default
    // name instead.
    std::string section = SectionName(b.name);
    // For a name of blanks only, find_first_not_of returns npos and min turns that into the full
    // length, so all of it goes. The trimmed copy serves only the test below.
    section.erase(0, std::min(section.size(), section.find_first_not_of(" \t")));
    section.erase(section.find_last_not_of(" \t") + 1);
    if (section.empty() || strcasecmp(section.c_str(), "FileInfo") == 0) {
      kwin::Log("block %d: the name \"%s\" cannot stand as a section; saved under its default name",
                id, b.name);
      // Changed in the table and not just in the text, so memory and file agree. The header line
      // below is therefore built from b.name again.
      std::snprintf(b.name, sizeof b.name, "板块%02d", id);
    }
    text += "[" + SectionName(b.name) + "]\r\n";
    int n = 0;
    for (int k = 0; k < b.memberCount; ++k) {
      const BLOCKITEM& m = b.members[k];
      if (m.market >= MarketCount || !MarketTable[m.market]) continue;
      const STKINFO* rec = GetStkInfo(STKPTR(static_cast<uint8_t>(m.market), 0, m.code));
      if (!rec) continue;
      char line[128];
      // n advances only for members written, which keeps the keys without gaps: if the second of
      // three is gone, the others become I1 and I2. A gap would end the block there on reload. The
      // longest line is about 40 bytes, well inside the buffer.
      std::snprintf(line, sizeof line, "I%d=%.9s %.21s\r\n", ++n, MarketTable[m.market]->Info.shortName,
                    rec->code);
      text += line;
    }
  }
  if (!WriteWhole(group->filePath, text)) {
    kwin::Log("blocks file %s could not be written; the old file is kept", group->filePath);
    return 0;
  }
  return 1;
}
