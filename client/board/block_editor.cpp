#include "client/board/block_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "client/board/board_hooks.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/system_messages.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/user_market.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/text.h"

namespace {

std::string Name16(const char* name) { return std::string(name, strnlen(name, 16)); }

const STKINFO* RecordOf(const BLOCKITEM& m) {
  if (m.market >= MarketCount || !MarketTable[m.market]) return nullptr;
  return GetStkInfo(STKPTR(static_cast<uint8_t>(m.market), 0, m.code));
}

AnsiString StkName(const STKINFO& s) { return AnsiString(s.name, static_cast<int>(strnlen(s.name, sizeof s.name))); }

bool SameStk(const BLOCKITEM& a, const BLOCKITEM& b) { return a.market == b.market && a.code == b.code; }

bool IsPrefixNoCase(const char* t, size_t n, const char* s, size_t sMax) {
  return n > 0 && strnlen(s, sMax) >= n && strncasecmp(t, s, n) == 0;
}

// The user blocks file, the main window's block menu and the panes after a change.
void AfterUserBlocksChanged(int notifyBlock) {
  TBlockGroup::SaveUserBlocks();
  if (notifyBlock >= 0 && MainForm()) MainForm()->NotifyPanesOfBlockChange(STKPTR(0, 0, 0), notifyBlock);
}

int Box(const char* text, const char* title, UINT flags) {
  return MessageBoxA(nullptr, text, title, flags | MB_TOPMOST);
}

}  // namespace

std::function<bool(TModiBk& editor)> RunBlockEditor = [](TModiBk& editor) {
  ModalDialogScope modal;
  return editor.ShowModal() == mrOk && editor.done;
};

std::string CutGbk(const char* text, size_t maxBytes) {
  std::string out;
  if (!text) return out;
  for (size_t i = 0; text[i];) {
    const size_t n = kwin::IsGbkLeadByte(static_cast<unsigned char>(text[i])) && text[i + 1] ? 2 : 1;
    if (out.size() + n > maxBytes) break;
    out.append(text + i, n);
    i += n;
  }
  return out;
}

int CheckBlockName(const char* name, int exceptId) {
  for (size_t i = 0; name[i]; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (kwin::IsGbkLeadByte(c) && name[i + 1]) {
      ++i;  // a trail byte is never a separator
      continue;
    }
    if (c == ']' || c == '=' || c == ';' || c == '\r' || c == '\n') return 1;
  }
  for (int id = 0; id < BlockSlotCount; ++id) {
    const BLOCKINFO& b = BlockTable[id];
    if (b.inUse && id != exceptId && strncasecmp(b.name, name, sizeof b.name) == 0) return 2;
  }
  return 0;
}

void FillBlockTree(TTreeView* tree) {
  TTreeNodes* nodes = tree->Items();
  nodes->BeginUpdate();
  nodes->Clear();
  // The user market tree, a node with a block that is gone left out with all below it.
  CUserMarketMgr* mgr = CUserMarketMgr::Instance();
  std::function<void(TTreeNode*, CUserMarketBaseNode*)> add = [&](TTreeNode* parent, CUserMarketBaseNode* node) {
    BLOCKINFO* block = nullptr;
    if (node->Kind() != 2 && node->Value >= 0) {
      block = TBlockGroup::GetBlock(node->Value);
      if (!block) return;
    }
    TTreeNode* item = nodes->AddChildObject(parent, node->Name(), block);
    for (CUserMarketBaseNode* child : mgr->GetChildren(node->NodeId())) add(item, child);
  };
  for (CUserMarketBaseNode* root : mgr->GetRoots()) add(nullptr, root);
  for (uint32_t kind : {kGroupDownloaded, kGroupSystemIni, kGroupUser}) {
    for (int g = 0; g < BlockGroupCount; ++g) {
      const BLOCKGROUP& group = BlockGroupTable[g];
      if (group.kind != kind) continue;
      TTreeNode* heading = nodes->AddChildObject(nullptr, Name16(group.name).c_str(), nullptr);
      for (int i = 0; i < group.blockCount; ++i) {
        BLOCKINFO* block = TBlockGroup::GetBlock(group.blockIds[i]);
        if (block && block->name[0] != '^') nodes->AddChildObject(heading, Name16(block->name).c_str(), block);
      }
    }
  }
  nodes->EndUpdate();
}

// ---- The block editor ----------------------------------------------------------------------------

TModiBk::TModiBk() : TForm(nullptr) {
  SetCaption("编辑板块股");
  SetBorderStyle(bsDialog);
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(661);
  SetClientHeight(315);
  auto label = [this](const char* text, int x, int y) {
    auto* l = new TLabel(this);
    l->SetParent(this);
    l->SetBounds(x, y, 120, 14);
    l->SetCaption(text);
  };
  auto button = [this](const char* text, int x, int y) {
    auto* b = new TXPButton(this);
    b->SetParent(this);
    b->SetBounds(x, y, 75, 25);
    b->SetCaption(text);
    return b;
  };
  label("板块名称:", 8, 12);
  Edit1 = new TXPEdit(this);
  Edit1->SetParent(this);
  Edit1->SetBounds(72, 8, 140, 21);
  Edit1->SetMaxLength(15);
  label("商品代码:", 226, 12);
  Edit2 = new TXPEdit(this);
  Edit2->SetParent(this);
  Edit2->SetBounds(290, 8, 100, 21);
  Edit2->SetMaxLength(6);
  Edit2->SetHint("键入代码");
  Edit2->OnChange = [this](TObject* s) { Edit2Change(s); };
  Edit2->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { Edit2KeyDown(s, k, sh); };
  label("选择板块:", 8, 38);
  XPTreeView1 = new TXPTreeView(this);
  XPTreeView1->SetParent(this);
  XPTreeView1->SetBounds(8, 56, 150, 250);
  XPTreeView1->SetRowSelect(true);
  XPTreeView1->OnChange = [this](TObject*, TTreeNode*) { ShowNodeBlock(); };
  label("选择品种(可多选):", 166, 38);
  ListBox2 = new TXPListBox(this);
  ListBox2->SetParent(this);
  ListBox2->SetBounds(166, 56, 210, 250);
  ListBox2->SetColumns(3);
  ListBox2->SetMultiSelect(true);
  ListBox2->SetHint("待选商品");
  ListBox2->OnDblClick = [this](TObject* s) { Button2Click(s); };
  ListBox1 = new TXPListBox(this);
  ListBox1->SetParent(this);
  ListBox1->SetBounds(466, 56, 187, 250);
  ListBox1->SetColumns(2);
  ListBox1->SetMultiSelect(true);
  ListBox1->SetHint("已选商品");
  ListBox1->OnDblClick = [this](TObject* s) { Button3Click(s); };
  Button2 = button("添加 <-", 384, 56);
  Button3 = button("删除 ->", 384, 86);
  Button1 = button("全选 <-", 384, 116);
  Button4 = button("全清 ->", 384, 146);
  Button7 = button("上移", 384, 186);
  Button8 = button("下移", 384, 216);
  Button5 = button("确定", 578, 6);
  Button5->SetDefault(true);
  Button6 = button("取消", 496, 6);
  Button6->SetCancel(true);
  Button6->SetModalResult(mrCancel);
  Button2->OnClick = [this](TObject* s) { Button2Click(s); };
  Button3->OnClick = [this](TObject* s) { Button3Click(s); };
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  Button4->OnClick = [this](TObject* s) { Button4Click(s); };
  Button7->OnClick = [this](TObject* s) { Button7Click(s); };
  Button8->OnClick = [this](TObject* s) { Button8Click(s); };
  Button5->OnClick = [this](TObject* s) { Button5Click(s); };
  OnShow = [this](TObject*) {
    if (Edit2->CanFocus()) Edit2->SetFocus();
  };
  pinyin.Load();
  members.reserve(64);
  BuildTree();
}

void TModiBk::LoadBlock(int n) {
  members.clear();
  ListBox1->Items()->Clear();
  block = BLOCKINFO{};
  const BLOCKINFO* source = n >= 0 ? TBlockGroup::GetBlock(n) : nullptr;
  if (!source) {
    block.blockId = static_cast<uint16_t>(BlockSlotCount);
    std::snprintf(block.name, sizeof block.name, "%s", "新板块");
    block.kind = kBlockUser;
  } else {
    std::memcpy(block.name, source->name, sizeof block.name);
    block.blockId = source->blockId;
    block.kind = source->kind;
    for (int i = 0; i < source->memberCount && source->members; ++i) {
      // A member whose instrument left the name table is dropped: removal and moves go by list
      // position, and it would have no item.
      const STKINFO* s = RecordOf(source->members[i]);
      if (!s) continue;
      members.push_back(source->members[i]);
      ListBox1->Items()->Add(StkName(*s));
    }
  }
  Edit1->SetText(Name16(block.name).c_str());
}

void TModiBk::BuildTree() { FillBlockTree(XPTreeView1); }

const BLOCKINFO* TModiBk::NodeBlock() {
  TTreeNode* node = XPTreeView1->Selected();
  return node ? static_cast<const BLOCKINFO*>(node->Data) : nullptr;
}

void TModiBk::ShowNodeBlock() {
  ListBox2->Items()->Clear();
  candidates.clear();
  const BLOCKINFO* b = NodeBlock();
  if (!b || !b->members) return;
  for (int i = 0; i < b->memberCount; ++i) {
    const STKINFO* s = RecordOf(b->members[i]);
    if (!s) continue;
    candidates.push_back(Candidate{b->members[i], *s});
    ListBox2->Items()->Add(StkName(*s));
  }
  if (!candidates.empty()) ListBox2->SetItemIndex(0);
}

void TModiBk::SearchCandidates(const char* text) {
  ListBox2->Items()->Clear();
  candidates.clear();
  const BLOCKINFO* b = NodeBlock();
  if (!b || !b->members) return;
  const size_t n = std::strlen(text);
  for (int i = 0; i < b->memberCount; ++i) {
    const BLOCKITEM& m = b->members[i];
    const STKINFO* s = RecordOf(m);
    if (!s) continue;
    const STKINFOEX* x = GetStkInfoEx(STKPTR(static_cast<uint8_t>(m.market), 0, m.code));
    const bool hit = IsPrefixNoCase(text, n, s->code, sizeof s->code) || IsPrefixNoCase(text, n, s->name, sizeof s->name) ||
                     (x && IsPrefixNoCase(text, n, x->exchangeCode, sizeof x->exchangeCode)) ||
                     MatchPinyinInitials(text, s->name, sizeof s->name, pinyin);
    if (!hit) continue;
    candidates.push_back(Candidate{m, *s});
    ListBox2->Items()->Add(StkName(*s));
  }
}

void TModiBk::Edit2Change(TObject*) {
  const AnsiString text = Edit2->Text();
  if (text.Length() == 0) {
    ShowNodeBlock();
    return;
  }
  SearchCandidates(text.c_str());
  if (candidates.empty() && Edit2->CanFocus()) Edit2->SetFocus();
}

void TModiBk::Edit2KeyDown(TObject*, WORD& key, TShiftState) {
  if (key != VK_RETURN || candidates.size() != 1) return;
  key = 0;
  AddMember(candidates[0].item);
  Edit2->Clear();
}

bool TModiBk::AddMember(const BLOCKITEM& item) {
  if (members.size() >= kMaxBlockMembers) return false;
  for (const BLOCKITEM& m : members)
    if (SameStk(m, item)) return false;
  const STKINFO* s = RecordOf(item);
  if (!s) return false;
  members.push_back(item);
  ListBox1->Items()->Add(StkName(*s));
  return true;
}

void TModiBk::Button2Click(TObject*) {
  for (int i = 0; i < static_cast<int>(candidates.size()) && i < ListBox2->Count(); ++i) {
    if (!ListBox2->Selected(i)) continue;
    AddMember(candidates[i].item);
    ListBox2->SetSelected(i, false);
  }
}

void TModiBk::Button1Click(TObject*) {
  for (const Candidate& c : candidates) AddMember(c.item);
}

void TModiBk::Button3Click(TObject*) {
  for (int i = std::min<int>(ListBox1->Count(), static_cast<int>(members.size())) - 1; i >= 0; --i) {
    if (!ListBox1->Selected(i)) continue;
    members.erase(members.begin() + i);
    ListBox1->Items()->Delete(i);
  }
}

void TModiBk::Button4Click(TObject*) {
  ListBox1->Items()->Clear();
  members.clear();
}

void MoveSelectedRows(TXPListBox* list, int n, bool up, const std::function<void(int, int)>& swapData) {
  auto swapAt = [&](int i, int j) {
    swapData(i, j);
    const bool si = list->Selected(i), sj = list->Selected(j);
    list->Items()->Exchange(i, j);
    list->SetSelected(i, sj);
    list->SetSelected(j, si);
  };
  if (up) {
    for (int i = 1; i < n; ++i)
      if (list->Selected(i) && !list->Selected(i - 1)) swapAt(i, i - 1);
  } else {
    for (int i = n - 2; i >= 0; --i)
      if (list->Selected(i) && !list->Selected(i + 1)) swapAt(i, i + 1);
  }
}

void TModiBk::Move(bool up) {
  const int n = std::min<int>(ListBox1->Count(), static_cast<int>(members.size()));
  MoveSelectedRows(ListBox1, n, up, [&](int i, int j) { std::swap(members[i], members[j]); });
}

void TModiBk::Button7Click(TObject*) { Move(true); }
void TModiBk::Button8Click(TObject*) { Move(false); }

void TModiBk::Button5Click(TObject*) {
  if (members.empty()) {
    Box("请先选择商品。  ", "警告", MB_ICONWARNING);
    return;
  }
  const std::string name = CutGbk(Edit1->Text().c_str(), 15);
  switch (CheckBlockName(name.c_str(), block.blockId)) {
    case 1:
      Box("板块名称不能含有“]”、“=”、“;”或换行。  ", "警告", MB_ICONWARNING);
      return;
    case 2: {
      char text[128];
      std::snprintf(text, sizeof text, "板块“%s”已存在，请使用其它的板块名称。  ", name.c_str());
      Box(text, "警告", MB_ICONWARNING);
      return;
    }
    default: break;
  }
  std::memset(block.name, 0, sizeof block.name);
  std::memcpy(block.name, name.data(), name.size());
  block.memberCount = static_cast<uint16_t>(members.size());
  for (size_t i = 0; i < members.size(); ++i) members[i].order = static_cast<uint16_t>(i);
  done = true;
  SetModalResult(mrOk);
}

// ---- The block list ----------------------------------------------------------------------------

TEdtBlk::TEdtBlk(TComponent* owner, int modeArg, int lowest, int highest)
    : TForm(owner), mode(modeArg), lowestKind(lowest), highestKind(highest) {
  if (mode != 0) lowestKind = highestKind = kBlockUser;
  SetCaption(mode == 0 ? "选择板块" : "编辑板块");
  SetBorderStyle(bsDialog);
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(485);
  SetClientHeight(323);
  ListBox1 = new TXPListBox(this);
  ListBox1->SetParent(this);
  ListBox1->SetBounds(8, 8, 469, 270);
  ListBox1->SetColumns(4);
  ListBox1->SetItemHeight(14);
  ListBox1->OnDblClick = [this](TObject* s) { ListBox1DblClick(s); };
  auto button = [this](const char* text, int x) {
    auto* b = new TXPButton(this);
    b->SetParent(this);
    b->SetBounds(x, 290, 75, 25);
    b->SetCaption(text);
    return b;
  };
  Button3 = button("新建", 8);
  Button4 = button("修改", 89);
  Button5 = button("删除", 170);
  Button1 = button("确定", 402);
  Button1->SetDefault(true);
  Button2 = button("取消", 321);
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);
  Button2->SetVisible(false);
  // The hidden cancel button takes no Esc: the form answers it itself.
  SetKeyPreview(true);
  OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    SetModalResult(mrCancel);
  };
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  Button3->OnClick = [this](TObject* s) { Button3Click(s); };
  Button4->OnClick = [this](TObject* s) { Button4Click(s); };
  Button5->OnClick = [this](TObject* s) { Button5Click(s); };
  for (TXPButton* b : {Button3, Button4, Button5}) b->SetVisible(mode != 0);

  for (int id = 0; id < BlockSlotCount; ++id) {
    const BLOCKINFO& b = BlockTable[id];
    if (!b.inUse || !b.listed || b.kind == kBlockDownloaded || b.kind < lowestKind || b.kind > highestKind) continue;
    const std::string name = Name16(b.name);
    ListBox1->Items()->Add(name.c_str() + (name[0] == '^' ? 1 : 0));
    blockIds.push_back(static_cast<uint16_t>(id));
  }
  count = static_cast<int>(blockIds.size());
  if (count > 0) ListBox1->SetItemIndex(0);
}

void TEdtBlk::Button1Click(TObject*) {
  const int i = ListBox1->ItemIndex();
  picked = i >= 0 && i < count;
  pickedId = picked ? blockIds[i] : 0;
  SetModalResult(mrOk);
}

void TEdtBlk::ListBox1DblClick(TObject* s) {
  if (mode == 1) {
    Button4Click(s);
  } else {
    Button1Click(s);
  }
}

const BLOCKINFO* TEdtBlk::CurrentUserBlock() {
  const int i = ListBox1->ItemIndex();
  if (i < 0 || i >= count) return nullptr;
  const BLOCKINFO* b = TBlockGroup::GetBlock(blockIds[i]);
  return b && b->kind >= kBlockUser ? b : nullptr;
}

void TEdtBlk::Button3Click(TObject*) {
  if (BlockSlotCount >= kMaxBlocks) {
    Box("自定义板块个数达到上限，无法添加。   ", "错误", MB_ICONERROR);
    return;
  }
  BLOCKGROUP* group = TBlockGroup::GetUserGroup();
  if (!group || group->blockCount >= kMaxGroupBlocks) return;
  TModiBk editor;
  editor.LoadBlock(-1);
  if (!RunBlockEditor(editor)) return;
  BLOCKINFO* b = TBlockGroup::NewBlock();
  if (!b) return;
  std::memcpy(b->name, editor.block.name, sizeof b->name);
  b->kind = editor.block.kind;
  b->memberCount = static_cast<uint16_t>(editor.members.size());
  std::copy(editor.members.begin(), editor.members.end(), b->members);
  b->groupId = group->groupId;
  b->indexInGroup = static_cast<int16_t>(group->blockCount);
  group->blockIds[group->blockCount++] = b->blockId;
  AfterUserBlocksChanged(-1);
  ListBox1->Items()->Add(Name16(b->name).c_str());
  blockIds.push_back(b->blockId);
  count = static_cast<int>(blockIds.size());
  ListBox1->SetItemIndex(count - 1);
  CallHook(BoardHooksOf().buildBlockMenu);
}

void TEdtBlk::Button4Click(TObject*) {
  const BLOCKINFO* current = CurrentUserBlock();
  if (!current) return;
  BLOCKINFO* b = TBlockGroup::GetBlock(current->blockId);
  TModiBk editor;
  editor.LoadBlock(b->blockId);
  if (!RunBlockEditor(editor)) return;
  std::memcpy(b->name, editor.block.name, sizeof b->name);
  b->memberCount = static_cast<uint16_t>(editor.members.size());
  std::copy(editor.members.begin(), editor.members.end(), b->members);
  AfterUserBlocksChanged(b->blockId);
  ListBox1->Items()->SetStrings(ListBox1->ItemIndex(), Name16(b->name).c_str());
}

void TEdtBlk::Button5Click(TObject*) {
  const BLOCKINFO* current = CurrentUserBlock();
  if (!current) return;
  if (Box("确实要删除选中的板块吗？  ", "确认", MB_ICONWARNING | MB_YESNO) != IDYES) return;
  const uint16_t id = current->blockId;
  const int i = ListBox1->ItemIndex();
  ListBox1->Items()->Delete(i);
  blockIds.erase(blockIds.begin() + i);
  count = static_cast<int>(blockIds.size());
  if (count > 0) ListBox1->SetItemIndex(0);
  BlockTable[id].inUse = 0;
  if (BLOCKGROUP* group = TBlockGroup::GetUserGroup()) {
    uint16_t* end = std::remove(group->blockIds, group->blockIds + group->blockCount, id);
    group->blockCount = static_cast<uint16_t>(end - group->blockIds);
    for (int k = 0; k < group->blockCount; ++k) BlockTable[group->blockIds[k]].indexInGroup = static_cast<int16_t>(k);
  }
  AfterUserBlocksChanged(-1);
  CallHook(BoardHooksOf().buildBlockMenu);
  if (HWND main = MainFormWindow()) SendMessageA(main, UM_BLOCK_DELETED, id, 0);
}

void AddToBlockDialog(TComponent* owner, STKPTR stk) {
  TEdtBlk dialog(owner, 0, kBlockUser, kBlockUser);
  dialog.SetCaption("选择板块");
  dialog.Button3->SetVisible(false);
  dialog.Button4->SetVisible(false);
  {
    ModalDialogScope modal;
    dialog.ShowModal();
  }
  if (!dialog.picked) return;
  BLOCKINFO* b = TBlockGroup::GetBlock(dialog.pickedId);
  if (!b) return;
  bool member = false;
  for (int i = 0; i < b->memberCount && !member; ++i)
    member = b->members[i].market == stk.market && b->members[i].code == stk.code;
  if (!member && b->members && b->memberCount < kMaxBlockMembers) {
    BLOCKITEM item{};
    item.market = stk.market;
    item.type = stk.kind;
    item.code = stk.code;
    item.order = b->memberCount;
    b->members[b->memberCount++] = item;
    TBlockGroup::SaveUserBlocks();
  }
  if (MainForm()) MainForm()->NotifyPanesOfBlockChange(stk, b->blockId);
}
