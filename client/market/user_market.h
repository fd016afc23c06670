// The user market tree of ..\cfg\usrmkt.dat: branches, groups (a market's instrument type or the
// whole market) and single instruments. It builds the tree's system blocks and is what the
// market menus and pickers are built from. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "client/market/market_types.h"

constexpr int kUserMarketHeadSize = 40;
constexpr int kUserMarketRecordSize = 93;
constexpr int kMaxBranchChildren = 32;

enum : uint8_t { kNodeBranch = 0, kNodeGroup = 1, kNodeStock = 2 };

#pragma pack(push, 1)
// One node as stored. A branch keeps its child count in marketId and its child ids from
// payload[1] on (payload[0] is its expand flag).
struct USERMKTNODE {
  int16_t nodeId;
  int16_t parentId;  // -1 at the top level
  char name[21];
  uint8_t kind;
  int16_t marketId;
  char payload[65];  // group: type name or "ALLGRP"; instrument: code
};
static_assert(sizeof(USERMKTNODE) == kUserMarketRecordSize);
#pragma pack(pop)

class CUserMarketBaseNode {
 public:
  // The name is cut to its field so that it always ends.
  explicit CUserMarketBaseNode(const USERMKTNODE& record) : Record(record) {
    Record.name[sizeof Record.name - 1] = 0;
  }
  virtual ~CUserMarketBaseNode() = default;
  virtual int GetShownChildCount() { return 0; }
  virtual int GetChildCount() { return 0; }
  virtual int16_t GetChildId(int /*index*/) { return -1; }
  virtual void BuildBlock() {}
  // Writes the node's instruments into stks (when not null); their number.
  virtual int CollectStkptrs(STKPTR* stks) = 0;
  virtual void LoadChildren() {}

  // The text when shorter than 16 bytes, else its last 12 bytes.
  static const char* ShortName(const char* text);

  int16_t NodeId() const { return Record.nodeId; }
  int16_t ParentId() const { return Record.parentId; }
  const char* Name() const { return Record.name; }
  uint8_t Kind() const { return Record.kind; }
  const char* TypeName() const { return Record.payload; }

  USERMKTNODE Record;
  // Branches and groups: the id of the block built (-1 none); instruments: the packed handle
  // (-1 when not found).
  int32_t Value = -1;
  void* MenuItem = nullptr;  // set by menu builders, not owned
};

class CUserMarketBranchNode : public CUserMarketBaseNode {
 public:
  using CUserMarketBaseNode::CUserMarketBaseNode;
  int GetShownChildCount() override;
  int GetChildCount() override;
  int16_t GetChildId(int index) override;
  void BuildBlock() override;
  int CollectStkptrs(STKPTR* stks) override;
  void LoadChildren() override;
  bool IsExpandable() const { return Record.payload[0] != 0; }
};

class CUserMarketGroupNode : public CUserMarketBaseNode {
 public:
  explicit CUserMarketGroupNode(const USERMKTNODE& record);
  void BuildBlock() override;
  int CollectStkptrs(STKPTR* stks) override;
  bool IsAllGroup() const;
  uint8_t MarketIndex;  // 255 when the id is unknown
};

class CUserMarketStockNode : public CUserMarketBaseNode {
 public:
  explicit CUserMarketStockNode(const USERMKTNODE& record);
  int CollectStkptrs(STKPTR* stks) override;
  STKPTR GetStkptr() const { return STKPTR::FromInt(Value); }
  uint8_t MarketIndex;
};

class CUserMarketMgr {
 public:
  static CUserMarketMgr* Instance();
  static void DestroyInstance();
  ~CUserMarketMgr();

  // Loads the tree: 1 (a missing file is an empty tree) or 0 for a cut head or records, the
  // tree then empty.
  int Load(const char* path);
  int LoadDefault() { return Load("..\\cfg\\usrmkt.dat"); }
  void Clear();
  // Every top-level node in tree order builds its blocks.
  void BuildBlocks();

  // Top-level nodes in tree order.
  std::vector<CUserMarketBaseNode*> GetRoots() const;
  // Nodes whose parent is the id, in tree order (never the node itself or a top-level node).
  std::vector<CUserMarketBaseNode*> GetChildren(int16_t nodeId) const;
  CUserMarketBaseNode* FindNode(int16_t nodeId) const;
  int IndexOf(int16_t nodeId) const;

  const std::vector<CUserMarketBaseNode*>& Nodes() const { return nodes_; }
  uint8_t Head[kUserMarketHeadSize] = {};

 private:
  CUserMarketMgr() = default;
  std::vector<CUserMarketBaseNode*> nodes_;
};
