#include "client/market/user_market.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "client/foundation/file_access.h"
#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "platform/win32/log.h"

namespace {

CUserMarketMgr* g_instance = nullptr;

// Type name or code of a payload, which the file need not terminate.
std::string PayloadText(const USERMKTNODE& r) {
  return std::string(r.payload, strnlen(r.payload, sizeof r.payload));
}

int MarketIndexOfId(int16_t marketId) {
  int index = GetMarketIndex(marketId);
  return index < MarketCount ? index : 255;
}

// Writes the record's handle at stks[n] (when stks is given).
void PutStk(STKPTR* stks, int n, const STKINFO& record) {
  if (!stks) return;
  STKPTR p;
  p.FromRecord(&record);
  stks[n] = p;
}

uint16_t BranchChildCount(const USERMKTNODE& r) { return static_cast<uint16_t>(r.marketId); }

// One walk of the tree (building blocks, or collecting the handles under a branch) visits each
// node once: a damaged file with repeated ids or a cycle would otherwise make a branch reach the
// same nodes again and again, exponentially often. The outermost call of a walk owns its set.
class TreeWalk {
 public:
  explicit TreeWalk(std::vector<const CUserMarketBaseNode*>*& current) : current_(current) {
    if (!current_) {
      current_ = &visited_;
      owner_ = true;
    }
  }
  ~TreeWalk() {
    if (owner_) current_ = nullptr;
  }
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;
  // False, logged, when the walk has been at node before.
  bool Enter(const CUserMarketBaseNode* node, const char* what) {
    if (std::find(current_->begin(), current_->end(), node) != current_->end()) {
      kwin::Log("user market tree: node %d reached twice while %s (a repeated id or a cycle); "
                "skipped",
                node->NodeId(), what);
      return false;
    }
    current_->push_back(node);
    return true;
  }

 private:
  std::vector<const CUserMarketBaseNode*>*& current_;
  std::vector<const CUserMarketBaseNode*> visited_;
  bool owner_ = false;
};
std::vector<const CUserMarketBaseNode*>* g_buildWalk = nullptr;
std::vector<const CUserMarketBaseNode*>* g_collectWalk = nullptr;

int16_t BranchChild(const USERMKTNODE& r, int i) {
  int16_t id;
  std::memcpy(&id, r.payload + 1 + 2 * i, sizeof id);
  return id;
}

}  // namespace

const char* CUserMarketBaseNode::ShortName(const char* text) {
  size_t n = std::strlen(text);
  return n < 16 ? text : text + (n - 12);
}

// ---- Branch ----------------------------------------------------------------------------------

void CUserMarketBranchNode::LoadChildren() {
  std::vector<CUserMarketBaseNode*> children = CUserMarketMgr::Instance()->GetChildren(NodeId());
  if (children.size() > kMaxBranchChildren) children.resize(kMaxBranchChildren);
  std::vector<int16_t> ids;
  for (const auto* c : children) ids.push_back(c->NodeId());
  // Duplicate ids share one position; a stable sort keeps their file order.
  std::stable_sort(ids.begin(), ids.end(), [](int16_t a, int16_t b) {
    return CUserMarketMgr::Instance()->IndexOf(a) < CUserMarketMgr::Instance()->IndexOf(b);
  });
  std::memset(Record.payload + 1, 0, sizeof Record.payload - 1);
  for (size_t i = 0; i < ids.size(); ++i) std::memcpy(Record.payload + 1 + 2 * i, &ids[i], 2);
  Record.marketId = static_cast<int16_t>(ids.size());
}

int CUserMarketBranchNode::GetShownChildCount() { return IsExpandable() ? GetChildCount() : 0; }

int CUserMarketBranchNode::GetChildCount() {
  return std::min<int>(BranchChildCount(Record), kMaxBranchChildren);
}

int16_t CUserMarketBranchNode::GetChildId(int index) {
  return index >= 0 && index < kMaxBranchChildren ? BranchChild(Record, index) : -1;
}

int CUserMarketBranchNode::CollectStkptrs(STKPTR* stks) {
  TreeWalk walk(g_collectWalk);
  if (!walk.Enter(this, "collecting instruments")) return 0;
  int total = 0;
  for (int i = 0; i < GetChildCount(); ++i) {
    CUserMarketBaseNode* child = CUserMarketMgr::Instance()->FindNode(GetChildId(i));
    if (!child) continue;
    // Leaves too: a repeated leaf id would list its instruments twice.
    if (child->Kind() != kNodeBranch && !walk.Enter(child, "collecting instruments")) continue;
    total += child->CollectStkptrs(stks ? stks + total : nullptr);
  }
  return total;
}

void CUserMarketBranchNode::BuildBlock() {
  TreeWalk walk(g_buildWalk);
  if (!walk.Enter(this, "building blocks")) return;
  Value = -1;
  if (GetChildCount() == 0) return;
  if (IsExpandable()) {
    for (int i = 0; i < GetChildCount(); ++i) {
      CUserMarketBaseNode* child = CUserMarketMgr::Instance()->FindNode(GetChildId(i));
      if (!child) continue;
      if (child->Kind() != kNodeBranch && !walk.Enter(child, "building blocks")) continue;
      child->BuildBlock();
    }
    return;
  }
  int n = CollectStkptrs(nullptr);
  if (n <= 0) return;
  std::vector<STKPTR> stks(static_cast<size_t>(n));
  CollectStkptrs(stks.data());
  const char* name = Name();
  CUserMarketBaseNode* parent = CUserMarketMgr::Instance()->FindNode(ParentId());
  if (std::strcmp(Name(), "所有品种") == 0 && parent) name = parent->Name();
  Value = TBlockGroup::AddListBlock(CUserMarketBaseNode::ShortName(name), stks.data(), n);
  if (BLOCKINFO* b = TBlockGroup::GetBlock(Value)) b->listed = 1;
}

// ---- Group -----------------------------------------------------------------------------------

CUserMarketGroupNode::CUserMarketGroupNode(const USERMKTNODE& record)
    : CUserMarketBaseNode(record),
      MarketIndex(static_cast<uint8_t>(MarketIndexOfId(record.marketId))) {}

bool CUserMarketGroupNode::IsAllGroup() const {
  return CodeEqualsNoCase(Record.payload, sizeof Record.payload, "ALLGRP", 7);
}

void CUserMarketGroupNode::BuildBlock() {
  Value = -1;
  if (MarketIndex >= MarketCount) return;
  if (!IsAllGroup()) {
    int type = FindTypeIndexByName(MarketIndex, PayloadText(Record).c_str());
    if (type >= 0) Value = TBlockGroup::AddTypeBlock(ShortName(Name()), MarketIndex, type);
    return;
  }
  // Without a parent the whole-market block takes the node's own name.
  CUserMarketBaseNode* parent = CUserMarketMgr::Instance()->FindNode(ParentId());
  Value = TBlockGroup::AddMarketBlock(ShortName(parent ? parent->Name() : Name()), MarketIndex);
}

int CUserMarketGroupNode::CollectStkptrs(STKPTR* stks) {
  if (MarketIndex >= MarketCount || !MarketTable[MarketIndex]) return 0;
  const TMarketData& m = *MarketTable[MarketIndex];
  if (!m.NameTable) return 0;
  int type = -1;
  if (!IsAllGroup()) {
    type = FindTypeIndexByName(MarketIndex, PayloadText(Record).c_str());
    if (type < 0) return 0;
  }
  int n = 0;
  for (int row = 0; row < m.InstrumentCount; ++row) {
    if (type >= 0 && m.NameTable[row].typeIndex != type) continue;
    PutStk(stks, n++, m.NameTable[row]);
  }
  return n;
}

// ---- Instrument ------------------------------------------------------------------------------

CUserMarketStockNode::CUserMarketStockNode(const USERMKTNODE& record)
    : CUserMarketBaseNode(record),
      MarketIndex(static_cast<uint8_t>(MarketIndexOfId(record.marketId))) {
  if (MarketIndex >= MarketCount) return;
  if (const STKINFO* s = FindStkInMarket(PayloadText(Record).c_str(), MarketIndex)) {
    STKPTR p;
    p.FromRecord(s);
    Value = p.AsInt();
  }
}

int CUserMarketStockNode::CollectStkptrs(STKPTR* stks) {
  if (Value == -1) return 0;
  if (stks) stks[0] = GetStkptr();
  return 1;
}

// ---- Manager ---------------------------------------------------------------------------------

CUserMarketMgr* CUserMarketMgr::Instance() {
  if (!g_instance) g_instance = new CUserMarketMgr();
  return g_instance;
}

void CUserMarketMgr::DestroyInstance() {
  delete g_instance;
  g_instance = nullptr;
}

CUserMarketMgr::~CUserMarketMgr() { Clear(); }

void CUserMarketMgr::Clear() {
  std::memset(Head, 0, sizeof Head);
  for (auto* n : nodes_) delete n;
  nodes_.clear();
}

int CUserMarketMgr::Load(const char* path) {
  Clear();
  int file = FileOpen(path, "rb", 0);
  if (file <= 0) return 1;
  struct Closer {
    int file;
    ~Closer() { FileClose(file); }
  } closer{file};
  try {
    if (FileRead(file, Head, kUserMarketHeadSize, 1) != kUserMarketHeadSize) {
      kwin::Log("user market tree %s: head cut short", path);
      Clear();
      return 0;
    }
    unsigned size = FileGetSize(file);
    size_t n = size > kUserMarketHeadSize ? (size - kUserMarketHeadSize) / kUserMarketRecordSize : 0;
    if (n == 0) return 1;
    std::vector<USERMKTNODE> records(n);
    int want = static_cast<int>(n * kUserMarketRecordSize);
    if (FileRead(file, records.data(), want, 1) != want) {
      kwin::Log("user market tree %s: records cut short", path);
      Clear();
      return 0;
    }
    for (const auto& r : records) {
      std::unique_ptr<CUserMarketBaseNode> node;
      switch (r.kind) {
        case kNodeBranch: node = std::make_unique<CUserMarketBranchNode>(r); break;
        case kNodeGroup: node = std::make_unique<CUserMarketGroupNode>(r); break;
        case kNodeStock: node = std::make_unique<CUserMarketStockNode>(r); break;
        default: continue;
      }
      nodes_.push_back(node.release());
    }
    for (auto* node : nodes_) node->LoadChildren();
  } catch (...) {
    Clear();
    throw;
  }
  return 1;
}

void CUserMarketMgr::BuildBlocks() {
  TreeWalk walk(g_buildWalk);
  for (auto* node : GetRoots()) {
    if (node->Kind() != kNodeBranch && !walk.Enter(node, "building blocks")) continue;
    node->BuildBlock();
  }
}

std::vector<CUserMarketBaseNode*> CUserMarketMgr::GetRoots() const {
  std::vector<CUserMarketBaseNode*> out;
  for (auto* n : nodes_)
    if (n->ParentId() == -1) out.push_back(n);
  return out;
}

std::vector<CUserMarketBaseNode*> CUserMarketMgr::GetChildren(int16_t nodeId) const {
  std::vector<CUserMarketBaseNode*> out;
  for (auto* n : nodes_)
    if (n->ParentId() == nodeId && n->ParentId() != -1 && n->NodeId() != nodeId) out.push_back(n);
  return out;
}

CUserMarketBaseNode* CUserMarketMgr::FindNode(int16_t nodeId) const {
  for (auto* n : nodes_)
    if (n->NodeId() == nodeId) return n;
  return nullptr;
}

int CUserMarketMgr::IndexOf(int16_t nodeId) const {
  for (size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i]->NodeId() == nodeId) return static_cast<int>(i);
  return -1;
}
