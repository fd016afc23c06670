// Blocks (sectors): named lists of instruments in groups, kept in two fixed global tables and
// filled from the user market tree, the downloaded block files, the system blocks file and the
// user's blocks file. GUI thread only, without locks.
#pragma once

#include <cstdint>

#include "client/market/market_types.h"

constexpr int kMaxBlockGroups = 32;
constexpr int kMaxBlocks = 1024;
constexpr int kMaxGroupBlocks = 1024;
// Every member buffer keeps this many entries: editors append in place up to it.
constexpr int kMaxBlockMembers = 32768;

// Group kinds.
enum : uint32_t {
  kGroupTreeBlocks = 0,   // whole-market and type blocks of the user market tree
  kGroupSystemIni = 1,    // ..\cfg\blocks.ini
  kGroupDownloaded = 2,   // one downloaded block type
  kGroupTreeLists = 3,    // list blocks of the user market tree
  kGroupUser = 4,         // the user's blocks.ini
};

// Block kinds.
enum : uint8_t {
  kBlockMarket = 0,
  kBlockType = 1,
  kBlockDownloaded = 2,
  kBlockSystemIni = 3,  // also the heading block of a downloaded group
  kBlockTreeList = 4,
  kBlockUser = 5,
};

#pragma pack(push, 1)
// One member: the parts of its STKPTR, the position when the block was built, six zero bytes.
struct BLOCKITEM {
  uint16_t market;
  uint8_t type;
  uint16_t code;
  uint16_t order;
  uint8_t zero[6];
};
static_assert(sizeof(BLOCKITEM) == 13);
#pragma pack(pop)

struct BLOCKINFO {
  char name[16];
  int16_t groupId;
  uint16_t blockId;  // the slot index
  int16_t marketIndex;
  uint8_t typeIndex;
  int16_t indexInGroup;
  uint8_t inUse;
  uint8_t listed;  // takes part in FindBlockOfStk
  uint8_t kind;
  uint16_t memberCount;  // up to kMaxBlockMembers
  BLOCKITEM* members;    // kMaxBlockMembers entries from the guarded heap, kept across reuse
};

struct BLOCKGROUP {
  char name[16];
  char filePath[260];  // kinds 1 and 4
  uint32_t kind;
  uint8_t downloadTypeId;  // kind 2
  int16_t groupId;
  uint16_t blockCount;
  uint16_t blockIds[kMaxGroupBlocks];
};

extern BLOCKGROUP BlockGroupTable[kMaxBlockGroups];
extern int BlockGroupCount;
extern BLOCKINFO BlockTable[kMaxBlocks];
extern int BlockSlotCount;

// The store object holds nothing itself; the tables above are the state.
class TBlockGroup {
 public:
  // Loads the user market tree of ..\cfg\usrmkt.dat, then Reload.
  TBlockGroup();
  // Clear with freeing, then destroys the user market tree.
  ~TBlockGroup();
  TBlockGroup(const TBlockGroup&) = delete;
  TBlockGroup& operator=(const TBlockGroup&) = delete;

  // Clear with freeing; the tree's blocks; then the file groups.
  static void Reload();
  // Empties every group and slot (freeing member buffers when asked); both counts to 0.
  static void Clear(bool freeMembers);

  // A free slot (reused, or appended up to kMaxBlocks) with its member buffer, reset as a fresh
  // user block named "板块%02d"; null when none is free or the buffer cannot be had.
  static BLOCKINFO* NewBlock();
  // The last group of kind 0, created as "系统板块" when there is none (null when the table
  // is full).
  static BLOCKGROUP* GetSystemGroup();
  // A kind-0 block of every instrument of the market in name-table order; -1 for a market out
  // of range or no free slot.
  static int AddMarketBlock(const char* name, int marketIndex);
  // A kind-1 block of the market's instruments of that type; -1 out of range or no free slot.
  static int AddTypeBlock(const char* name, int marketIndex, int typeIndex);
  // A kind-4 block of the instruments in the given order, in the first group of kind 3; -1 when
  // no slot or group can be had.
  static int AddListBlock(const char* name, const STKPTR* stks, int count);
  // The last group of kind 4, or null.
  static BLOCKGROUP* GetUserGroup();

  // The block in use with that id, or null.
  static BLOCKINFO* GetBlock(int blockId);
  // The first block in use with exactly that name; null for null, empty or no match.
  static BLOCKINFO* FindBlockByName(const char* name);
  // The kind-1 block of the market and type (in use not tested), or null.
  static BLOCKINFO* FindTypeBlock(int marketIndex, int typeIndex);
  // The kind-1 block of the market with that id and the type named (ignoring case), or null.
  static BLOCKINFO* FindTypeBlockByName(int marketId, const char* typeName);
  static int FindTypeBlockId(int marketId, const char* typeName);
  // The first listed block holding the instrument: tree lists, then whole markets and types,
  // then any other kind; else the first listed block; 0 when none is listed.
  static uint16_t FindBlockOfStk(const STKPTR& stk);
  // The downloaded group of that type id, or null.
  static BLOCKGROUP* FindGroupOfType(int typeId);

  // Writes the user group to its file; nothing without a user group. 1 on success or nothing to
  // do, 0 when the write failed (the old file is kept).
  static int SaveUserBlocks();
  // Writes the group's blocks in the current layout to a temporary file that replaces the
  // group's file in one rename; members whose instrument is gone are dropped. 1 or 0; on 0 the
  // old file is as it was.
  static int SaveIniGroup(const BLOCKGROUP* group);

 private:
  static void LoadFileGroups();
  static void LoadDownloadedBlocks();
  static void LoadIniGroup(BLOCKGROUP* group, uint8_t blockKind);
  static void LoadOldIniGroup(BLOCKGROUP* group, uint8_t blockKind);
  // A new group at the end of the table (cleared, id = index), or null when full.
  static BLOCKGROUP* NewGroup(uint32_t kind, const char* name);
  // NewBlock placed in the group's list with kind and name; null when either is full.
  static BLOCKINFO* NewBlockInGroup(BLOCKGROUP* group, uint8_t kind, const char* name);
};

// Appends a member (market, type and code index of the record) with its position as order;
// false when the block is full.
bool AppendBlockMember(BLOCKINFO* block, const STKINFO* record);
