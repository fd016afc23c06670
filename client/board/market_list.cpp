#include "client/board/market_list.h"

#include <cstdio>

#include "client/market/market_data.h"
#include "client/market/user_market.h"

const char* MarketKindText(int kind) {
  static const char* const kTexts[] = {"国内股票", "国内期货", "外汇",    "全球指数", "国外期货",
                                       "现货电子交易", "香港股票", "板块指数", "债券"};
  return kind >= 0 && kind < 9 ? kTexts[kind] : "未知";
}

const char* MarketStateText(int state) {
  switch (state) {
    case 0: return "休眠";
    case 1: return "初始化";
    case 2: return "转码";
    default: return "未知";
  }
}

// ---- The market list ---------------------------------------------------------------------------

TMarketSelectDlg::TMarketSelectDlg(TComponent* owner) : TForm(owner) {
  Name = "MarketSelectDlg";
  SetCaption("市场选择");
  SetBorderStyle(bsDialog);
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(300);
  SetClientHeight(300);
  XPListView1 = new TXPListView(this);
  XPListView1->SetParent(this);
  XPListView1->SetBounds(8, 8, 284, 250);
  XPListView1->SetViewStyle(vsReport);
  XPListView1->SetGridLines(true);
  XPListView1->SetRowSelect(true);
  XPListView1->SetReadOnly(true);
  XPListView1->SetShowColumnHeaders(false);
  const struct {
    const char* caption;
    int width;
  } columns[] = {{"序号", 39}, {"名称", 118}, {"类型", 64}, {"状态", 48}};
  for (const auto& c : columns) {
    TListColumn* column = XPListView1->Columns()->Add();
    column->SetCaption(c.caption);
    column->SetWidth(c.width);
  }
  XPButton1 = new TXPButton(this);
  XPButton1->SetParent(this);
  XPButton1->SetBounds(136, 266, 75, 25);
  XPButton1->SetCaption("确定");
  XPButton1->SetDefault(true);
  XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
  XPButton2 = new TXPButton(this);
  XPButton2->SetParent(this);
  XPButton2->SetBounds(217, 266, 75, 25);
  XPButton2->SetCaption("取消");
  XPButton2->SetCancel(true);
  XPButton2->OnClick = [this](TObject* s) { XPButton2Click(s); };
  FormCreate(this);
}

void TMarketSelectDlg::FormCreate(TObject*) {
  XPListView1->Items()->Clear();
  for (int m = 0; m < MarketCount; ++m) {
    TMarketData* market = MarketTable[m];
    if (!market) continue;
    TListItem* item = XPListView1->Items()->Add();
    char number[8];
    std::snprintf(number, sizeof number, "%d", m);
    item->SetCaption(number);
    item->SubItems()->Add(market->Info.name);
    item->SubItems()->Add(MarketKindText(market->Info.marketKind));
    item->SubItems()->Add(MarketStateText(market->MarketState));
    item->Data = market;
  }
}

void TMarketSelectDlg::XPButton1Click(TObject*) {
  TListItem* item = XPListView1->Selected();
  if (!item || !item->Data) return;
  Result = static_cast<TMarketData*>(item->Data)->MarketIndex;
  SetModalResult(mrOk);
}

void TMarketSelectDlg::XPButton2Click(TObject*) { SetModalResult(mrCancel); }

// ---- The block-tree menus ----------------------------------------------------------------------

namespace {

CBlockTreeMgr* g_blockTree = nullptr;

TMenuItem* MakeItem(TMenuItem* parent, const char* caption, CUserMarketBaseNode* node, TMenuItem* templ) {
  auto* item = new TMenuItem(parent);
  item->SetCaption(caption);
  if (node) item->Tag = reinterpret_cast<intptr_t>(node);
  if (node && templ) {
    const TNotifyEvent click = templ->OnClick;
    item->OnClick = click;
  }
  parent->Add(item);
  return item;
}

void Separator(TMenuItem* parent) { MakeItem(parent, "-", nullptr, nullptr); }

}  // namespace

CBlockTreeMgr* CBlockTreeMgr::Instance() {
  if (!g_blockTree) g_blockTree = new CBlockTreeMgr();
  return g_blockTree;
}

void CBlockTreeMgr::Release() {
  delete g_blockTree;
  g_blockTree = nullptr;
}

void CBlockTreeMgr::BuildMenu(TMenuItem* parent, TMenuItem* templ) {
  if (!parent) return;
  for (CUserMarketBaseNode* node : CUserMarketMgr::Instance()->GetRoots()) AddNode(node, parent, templ);
}

void CBlockTreeMgr::AddNode(CUserMarketBaseNode* node, TMenuItem* parent, TMenuItem* templ) {
  if (!node) return;
  switch (node->Kind()) {
    case kNodeBranch: AddBranch(node, parent, templ); break;
    case kNodeGroup: AddGroup(node, parent, templ); break;
    case kNodeStock: AddInstrument(node, parent, templ); break;
    default: break;
  }
}

void CBlockTreeMgr::AddBranch(CUserMarketBaseNode* node, TMenuItem* parent, TMenuItem* templ) {
  auto* branch = static_cast<CUserMarketBranchNode*>(node);
  TMenuItem* item = MakeItem(parent, node->Name(), node, templ);
  node->MenuItem = item;
  CUserMarketMgr* tree = CUserMarketMgr::Instance();
  const int children = branch->GetChildCount();
  if (branch->IsExpandable()) {
    for (int i = 0; i < children; ++i)
      if (CUserMarketBaseNode* child = tree->FindNode(branch->GetChildId(i))) AddNode(child, item, templ);
  }
  CUserMarketBaseNode* owner = node->ParentId() >= 0 ? tree->FindNode(node->ParentId()) : nullptr;
  if (owner && !branch->IsExpandable() && owner->GetChildCount() >= 2 && owner->GetChildId(0) == node->NodeId())
    Separator(parent);
}

void CBlockTreeMgr::AddGroup(CUserMarketBaseNode* node, TMenuItem* parent, TMenuItem* templ) {
  auto* group = static_cast<CUserMarketGroupNode*>(node);
  if (!group->IsAllGroup()) {
    node->MenuItem = MakeItem(parent, node->Name(), node, templ);
    return;
  }
  node->MenuItem = MakeItem(parent, "所有品种", node, templ);
  CUserMarketMgr* tree = CUserMarketMgr::Instance();
  CUserMarketBaseNode* owner = node->ParentId() >= 0 ? tree->FindNode(node->ParentId()) : nullptr;
  if (owner && owner->GetChildCount() >= 2) Separator(parent);
}

void CBlockTreeMgr::AddInstrument(CUserMarketBaseNode* node, TMenuItem* parent, TMenuItem* templ) {
  MakeItem(parent, node->Name(), node, templ);
}
