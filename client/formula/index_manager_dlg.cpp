/*
 * Runs the modal dialog in which indicators and their groups are created, edited, deleted,
 * imported and exported. The store's linked lists hold the data, while the tree and the two list
 * boxes keep bare pointers into them, so a handler must change store and controls together and
 * drop rows before it frees what they point to. Handlers work on the store at once and set
 * Modified; the destructor then starts a single save. ShowIndexManager holds the store's lock for
 * the dialog's whole life. The editor, the text prompt and the window told of changes are reached
 * through replaceable function objects.
 */
#include "client/formula/index_manager_dlg.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <strings.h>

#include "client/controls/control_pack.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/main_form_port.h"
#include "client/formula/index_editor_dlg.h"
#include "client/formula/index_export.h"
#include "client/formula/input_text_dlg.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/system_messages.h"
#include "client/net/user_rights.h"
#include "platform/win32/commdlg.h"
#include "platform/win32/menu.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"


bool RunIndexEditor(HWND, const CQxIndex* source, CQxIndex* working) {
  return EditIndicator(source, *working);
}

// text and checked go in as the starting values and come back as the user left them; checked may
// be null when the caller has no use for the tick.
bool AskTextWithDialog(HWND, const IndexTextRequest& request, std::string* text, bool* checked) {
  TInputTextDlg dialog(nullptr);
  dialog.Setup(request.caption, request.prompt, request.checkBox, request.mode, request.maxLength);
  dialog.Edit1->SetText(text->c_str());
  if (checked) dialog.CheckBox1->SetChecked(*checked);
  int answer;
  {
    ModalDialogScope modal;
    answer = dialog.ShowModal();
  }
  // Also after Cancel: the export judges the text left in the box, and the tick carries on to
  // its next prompt.
  *text = dialog.Edit1->Text().c_str();
  if (checked) *checked = dialog.CheckBox1->Checked();
  return answer == mrOk;
}

// These three can be replaced. With an empty IndexEditorRun or IndexAskText the handlers that need
// it stop without a message, and without a window from IndexChangeWindow no change is announced.
std::function<bool(HWND owner, const CQxIndex* source, CQxIndex* working)> IndexEditorRun = RunIndexEditor;
std::function<bool(HWND owner, const IndexTextRequest& request, std::string* text, bool* checked)>
    IndexAskText = AskTextWithDialog;
std::function<HWND()> IndexChangeWindow = MainFormWindow;

namespace {

constexpr const char* kOtherGroup = "其它";
constexpr int kGroupNameMax = 31;
constexpr int kPasswordMax = 31;

using xpc::Place;

// Top-level nodes carry a CQxIndexGroup in Data and the nodes below them a CQxIndex. The level is
// the one thing that tells them apart, so it must be tested before the cast.
CQxIndex* IndexOf(TTreeNode* node) {
  return node && node->Level() > 0 ? static_cast<CQxIndex*>(node->Data) : nullptr;
}

// The object slot of a row holds a CQxIndex pointer in disguise, put there by AsObject. It must be
// cast back before use and not be treated as a TObject.
CQxIndex* ItemIndex(TListBox* list, int i) {
  return reinterpret_cast<CQxIndex*>(list->Items()->Objects(i));
}

TObject* AsObject(CQxIndex* x) { return reinterpret_cast<TObject*>(x); }

// An indicator has no link back to its group, so the store is searched. Pointers are compared, not
// names: a copy of an indicator belongs to no group and gives null.
CQxIndexGroup* GroupOf(const CQxIndexManager& store, const CQxIndex* x) {
  for (CQxIndexGroup* g = store.first; g; g = g->next)
    for (CQxIndex* i = g->first; i; i = i->next)
      if (i == x) return g;
  return nullptr;
}

bool NameIs(const char* name, const char* a) { return strcasecmp(name, a) == 0; }

// A missing row is normal: system indicators, for instance, have none in ListBox2.
void RemoveFromList(TListBox* list, CQxIndex* x) {
  const int i = list->Items()->IndexOfObject(AsObject(x));
  if (i >= 0) list->Items()->Delete(i);
}

std::string ItemText(const CQxIndex& x, bool withDescription) {
  std::string text = x.name;
  if (withDescription) {
    text += ' ';
    text += x.description;
  }
  return text;
}

// The system's file dialog over the export files, leaving the current folder as it is: the
// temporary file's place depends on it.
bool AskExportFile(HWND owner, bool save, std::string* path) {
  char file[513] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  // The filter is a list of strings closed by an empty one; the literal's own terminator supplies
  // the second zero at the end.
  ofn.lpstrFilter = "指标导出文件(*.qio)\0*.qio\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 512;
  ofn.lpstrInitialDir = ".\\";
  ofn.lpstrTitle = save ? "指标导出" : "指标导入";
  ofn.Flags = OFN_NOCHANGEDIR | OFN_HIDEREADONLY |
              (save ? OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN : OFN_FILEMUSTEXIST);
  // Cancel and a failed dialog look the same to the caller: false, with *path untouched.
  if (!(save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn))) return false;
  *path = file;
  return !path->empty();
}

}  // namespace

// Just the value 1 switches this on. Button3Click then creates system indicators, and D1Click lets
// an empty group "其它" be deleted.
bool IndexAdminMode() {
  return ConfigureMgr::GetInstance()->GetInt(4, "Parameter", "IndexAdmin", 0) == 1;
}

// Tests bit 3 of the feature entry. Both editing and exporting a restricted indicator depend on
// it.
bool MayUseRestrictedIndex() { return (CurrentUserRights.features[2] & 0x08) != 0; }

bool IsRestrictedIndex(const char* name) {
  return NameIs(name, "JZBD") || NameIs(name, "JZGZ") || NameIs(name, "JZSP");
}

void ShowIndexManager(TComponent* owner) {
  // Locals are destroyed in reverse order, so the dialog's destructor, which may start the save,
  // still runs under the lock. Declaring the lock after the dialog would end that.
  EAutoLock hold(QxIndexManager.Lock());
  ModalDialogScope modal;
  TIndexManagerDlg dialog(owner);
  dialog.ShowModal();
}

TIndexManagerDlg::TIndexManagerDlg(TComponent* owner, CQxIndexManager& store)
    : TForm(owner), store_(store) {
  SetCaption("指标管理");
  SetBorderStyle(bsDialog);
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(400);
  SetClientHeight(430);

  MainMenu1 = new TMainMenu(this);
  auto item = [this](TMenuItem* parent, const char* caption, std::function<void(TObject*)> click) {
    auto* m = new TMenuItem(this);
    m->SetCaption(caption);
    m->OnClick = std::move(click);
    parent->Add(m);
    return m;
  };
  G1 = item(MainMenu1->Items(), "分组管理(&G)", nullptr);
  C1 = item(G1, "新建分组(&C)", [this](TObject* s) { C1Click(s); });
  D1 = item(G1, "删除分组(&D)", [this](TObject* s) { D1Click(s); });
  P1 = item(MainMenu1->Items(), "导入导出(&P)", nullptr);
  I1 = item(P1, "导入(&I)", [this](TObject* s) { I1Click(s); });
  O1 = item(P1, "导出(&O)", [this](TObject* s) { O1Click(s); });

  // The labels stand in for a menu bar: each copies the caption of a top-level menu item and drops
  // that item's entries below itself when clicked.
  MenuLabel1 = new TLabel(this);
  MenuLabel1->SetParent(this);
  MenuLabel1->SetBounds(8, 4, 84, 16);
  MenuLabel1->SetCaption(G1->Caption());
  MenuLabel1->OnClick = [this](TObject*) { DropMenu(MenuLabel1, G1); };
  MenuLabel2 = new TLabel(this);
  MenuLabel2->SetParent(this);
  MenuLabel2->SetBounds(100, 4, 84, 16);
  MenuLabel2->SetCaption(P1->Caption());
  MenuLabel2->OnClick = [this](TObject*) { DropMenu(MenuLabel2, P1); };
  // The entry counts as 1 when it is absent. Label and menu item are hidden together, because the
  // label is what opens the menu.
  if (GetPrivateProfileIntA("Index", "ShowIndexIO", 1, "..\\cfg\\usersetting.ini") == 0) {
    P1->SetVisible(false);
    MenuLabel2->Hide();
  }

  TabControl1 = Place<TTabControl>(this, 8, 26, 384, 270);
  // The order of the tabs is relied on by VisibleList and TabControl1Change: 0 is the tree, 1 all
  // indicators, 2 those without the system flag.
  TabControl1->Tabs()->Add("分组");
  TabControl1->Tabs()->Add("全部");
  TabControl1->Tabs()->Add("自编");
  TabControl1->OnChange = [this](TObject*) { TabControl1Change(true); };
  const TRect inside = TabControl1->DisplayRect();
  TreeView1 = Place<TTreeView>(TabControl1, inside.left + 2, inside.top + 2, inside.Width() - 4,
                               inside.Height() - 4);
  TreeView1->SetHideSelection(false);
  TreeView1->OnChange = [this](TObject*, TTreeNode*) { UpdateUsage(); };
  TreeView1->OnDblClick = [this](TObject* s) { Button4Click(s); };
  // The lists fill the same rectangle as the tree; TabControl1Change decides which of the three is
  // seen.
  ListBox1 = Place<TListBox>(TabControl1, inside.left + 2, inside.top + 2, inside.Width() - 4,
                             inside.Height() - 4);
  ListBox2 = Place<TListBox>(TabControl1, inside.left + 2, inside.top + 2, inside.Width() - 4,
                             inside.Height() - 4);
  for (TListBox* list : {ListBox1, ListBox2}) {
    // Sorting means a row number says nothing about the place in the store, so rows are matched
    // through their stored pointers.
    list->SetSorted(true);
    list->SetMultiSelect(true);
    list->SetExtendedSelect(true);
    list->OnClick = [this](TObject*) { UpdateUsage(); };
    list->OnDblClick = [this](TObject* s) { Button4Click(s); };
  }

  Memo1 = Place<TMemo>(this, 8, 302, 384, 84);
  Memo1->SetReadOnly(true);
  Memo1->SetWordWrap(true);
  // Read only: Enter has nothing to break, so Esc and Enter go to the dialog's buttons.
  Memo1->WantReturns = false;
  Memo1->SetScrollBars(ssVertical);

  auto button = [this](int left, const char* caption) {
    TButton* b = Place<TButton>(this, left, 396, 68, 25);
    b->SetCaption(caption);
    return b;
  };
  Button3 = button(8, "新建");
  Button3->OnClick = [this](TObject* s) { Button3Click(s); };
  Button4 = button(82, "修改");
  Button4->OnClick = [this](TObject* s) { Button4Click(s); };
  Button5 = button(156, "删除");
  Button5->OnClick = [this](TObject* s) { Button5Click(s); };
  // Both closing buttons just end the dialog. The handlers have already changed the store by then,
  // and the destructor saves those changes whichever button was used.
  Button8 = button(250, "确定");
  Button8->SetModalResult(mrOk);
  Button9 = button(324, "取消");
  Button9->SetModalResult(mrCancel);
  Button9->SetCancel(true);

  // The lists are filled before the tab is chosen, so the usage text has something to show. The
  // tab handler is called by hand, with false because no focus should move while the form is still
  // being built.
  FillLists();
  TabControl1->SetTabIndex(0);
  TabControl1Change(false);
}

TIndexManagerDlg::~TIndexManagerDlg() {
  // One save covers all changes of the session; without a change none is started.
  if (Modified) {
    Modified = false;
    // The caller still holds the lock: the save thread waits until it is left.
    store_.SaveAsync();
  }
}

int TIndexManagerDlg::Box(const char* text, const char* caption, UINT type) {
  return MessageBoxA(Handle(), text, caption, type | MB_TOPMOST);
}

void TIndexManagerDlg::DropMenu(TLabel* label, TMenuItem* item) {
  const TPoint at = label->ClientToScreen(TPoint(0, label->Height()));
  // TPM_RETURNCMD makes the call return the chosen command instead of sending it to the window.
  // Zero means the menu was dismissed; otherwise the item is looked up by its command and clicked
  // from here.
  const int command = TrackPopupMenu(item->Handle(), TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN,
                                     at.x, at.y, 0, Handle(), nullptr);
  if (command)
    if (TMenuItem* chosen = item->Find(static_cast<WORD>(command))) chosen->Click();
}

// Rebuilds all three controls from the store, which also drops the user's selection. It serves the
// first fill and the refresh after an import.
void TIndexManagerDlg::FillLists() {
  TreeView1->Items()->Clear();
  ListBox1->Clear();
  ListBox2->Clear();
  for (CQxIndexGroup* g = store_.first; g; g = g->next) {
    TTreeNode* node = TreeView1->Items()->AddObject(nullptr, g->name, g);
    for (CQxIndex* x = g->first; x; x = x->next) {
      const std::string text = ItemText(*x, true);
      TreeView1->Items()->AddChildObject(node, text.c_str(), x);
      ListBox1->Items()->AddObject(text.c_str(), AsObject(x));
      if (!(x->flags & kIndexSystem)) ListBox2->Items()->AddObject(text.c_str(), AsObject(x));
    }
  }
  for (TListBox* list : {ListBox1, ListBox2}) list->SetItemIndex(list->Count() > 0 ? 0 : -1);
}

// Null means that the tree is showing; callers use it to choose between tree and list handling.
TListBox* TIndexManagerDlg::VisibleList() {
  switch (TabControl1->TabIndex()) {
    case 1: return ListBox1;
    case 2: return ListBox2;
    default: return nullptr;
  }
}

void TIndexManagerDlg::TabControl1Change(bool userChange) {
  const int tab = TabControl1->TabIndex();
  TWinControl* shown[] = {TreeView1, ListBox1, ListBox2};
  for (int i = 0; i < 3; ++i) shown[i]->SetVisible(i == tab);
  // CanFocus comes first because focusing a control that cannot take it raises an error in the
  // VCL. The range test guards the array when no tab is chosen.
  if (userChange && tab >= 0 && tab < 3 && shown[tab]->CanFocus()) shown[tab]->SetFocus();
  UpdateUsage();
}

void TIndexManagerDlg::UpdateUsage() {
  const CQxIndex* x = nullptr;
  if (TListBox* list = VisibleList()) {
    // In a multi-select list ItemIndex is the row with the focus, which may have been deselected,
    // so Selected is asked as well.
    const int i = list->ItemIndex();
    if (i >= 0 && list->Selected(i)) x = ItemIndex(list, i);
  } else {
    x = IndexOf(TreeView1->Selected());
  }
  // A group node, no selection and an indicator without usage all empty the memo, so no text of an
  // earlier pick stays behind.
  Memo1->SetText(x && x->usage ? x->usage : "");
}

// Gives the one indicator to edit: with several rows selected it is the focused one, and null if
// that row is not selected itself or a group node is picked.
CQxIndex* TIndexManagerDlg::SelectedIndex() {
  TListBox* list = VisibleList();
  if (!list) return IndexOf(TreeView1->Selected());
  const int i = list->ItemIndex();
  if (list->Count() == 0 || i < 0 || !list->Selected(i)) return nullptr;
  return ItemIndex(list, i);
}

TTreeNode* TIndexManagerDlg::GroupNode(CQxIndexGroup* group) {
  for (TTreeNode* n = TreeView1->Items()->GetFirstNode(); n; n = n->getNextSibling())
    if (n->Data == group) return n;
  return nullptr;
}

// Finds the catch-all group or creates it in store and tree together, so that *node has a node to
// point to. It leaves Modified alone; its callers set it.
CQxIndexGroup* TIndexManagerDlg::OtherGroup(TTreeNode** node) {
  CQxIndexGroup* other = store_.FindGroup(kOtherGroup);
  if (!other) {
    other = new CQxIndexGroup;
    std::snprintf(other->name, sizeof other->name, "%s", kOtherGroup);
    store_.AddGroup(other);
    TreeView1->Items()->AddObject(nullptr, other->name, other);
  }
  *node = GroupNode(other);
  return other;
}

void TIndexManagerDlg::NotifyChanged(const char* name, bool send) {
  // Having no window to tell is not an error; the change in the store goes ahead all the same.
  const HWND target = IndexChangeWindow ? IndexChangeWindow() : nullptr;
  if (!target) return;
  if (send) {
    // The charts drop the indicator while it still exists.
    char copy[16] = {};
    std::strncpy(copy, name, sizeof copy - 1);
    // SendMessageA returns after the window has handled the message, so a local copy of the name
    // is enough and the caller may free the indicator afterwards.
    SendMessageA(target, UM_INDEX_CHANGED, reinterpret_cast<WPARAM>(copy), 0);
  } else {
    // Posted: the name must outlive this call.
    static char posted[16];
    std::memset(posted, 0, sizeof posted);
    std::strncpy(posted, name, sizeof posted - 1);
    PostMessageA(target, UM_INDEX_CHANGED, reinterpret_cast<WPARAM>(posted), 0);
  }
}

void TIndexManagerDlg::C1Click(TObject*) {
  // The new group will appear in the tree, so that tab is brought up before the name is asked for.
  TabControl1->SetTabIndex(0);
  TabControl1Change(false);
  if (!IndexAskText) return;
  std::string text;
  bool checked = false;
  const IndexTextRequest request{"新建指标分组", "请输入指标分组名称:", nullptr, 0, kGroupNameMax};
  while (true) {
    if (!IndexAskText(Handle(), request, &text, &checked)) return;
    // Cut before the duplicate test, so the name compared is the name that will be stored. After a
    // clash the loop offers the rejected text again for correction.
    if (text.size() > kGroupNameMax) text.resize(kGroupNameMax);
    if (!store_.FindGroup(text.c_str())) break;
    Box("同名的指标分组已经存在。  ", "错误", MB_ICONWARNING);
  }
  auto* group = new CQxIndexGroup;
  std::snprintf(group->name, sizeof group->name, "%s", text.c_str());
  store_.AddGroup(group);
  TTreeNode* node = TreeView1->Items()->AddObject(nullptr, group->name, group);
  TreeView1->SetSelected(node);
  if (TreeView1->CanFocus()) TreeView1->SetFocus();
  Modified = true;
}

void TIndexManagerDlg::D1Click(TObject*) {
  // Groups can be picked in the tree alone. An indicator's node will do as well: the climb to the
  // top level finds its group.
  TTreeNode* node = TabControl1->TabIndex() == 0 ? TreeView1->Selected() : nullptr;
  if (!node) {
    Box("请先选中要删除的指标组。  ", "提示", MB_ICONINFORMATION);
    return;
  }
  while (node->Parent()) node = node->Parent();
  auto* group = static_cast<CQxIndexGroup*>(node->Data);
  const bool isOther = NameIs(group->name, kOtherGroup);
  if (isOther && !IndexAdminMode()) {
    Box("分组“其它”不可删除。  ", "错误", MB_ICONERROR);
    return;
  }
  // Its indicators would have nowhere to go.
  if (isOther && group->first) {
    Box("分组“其它”中还有指标，请先删除或移走这些指标。  ", "错误", MB_ICONERROR);
    return;
  }
  char question[200];
  std::snprintf(question, sizeof question,
                "确定要删除指标组“%s”吗？\r\n\r\n删除后，其中的指标将被移至“其它”组中。", group->name);
  if (Box(question, "确认", MB_ICONQUESTION | MB_YESNO) != IDYES) return;

  if (group->first) {
    TTreeNode* otherNode = nullptr;
    CQxIndexGroup* other = OtherGroup(&otherNode);
    CQxIndex* moved = group->first;
    // The chain is taken off the old group before it is hung on the new one, so deleting the group
    // cannot touch the indicators. A filled "其它" was refused above, so the two groups differ.
    group->SetList(nullptr);
    // Walking the links rather than the indicators covers an empty target group too: the tail is
    // then the group's first pointer itself.
    CQxIndex** tail = &other->first;
    while (*tail) tail = &(*tail)->next;
    *tail = moved;
    // The chains were joined by hand, so the group is handed the whole list again.
    other->SetList(other->first);
    // The list boxes need no change, as their rows point to the same indicators; in the tree the
    // moved ones get new nodes, and the old nodes go with the group's.
    for (CQxIndex* x = moved; x; x = x->next)
      TreeView1->Items()->AddChildObject(otherNode, x->name, x);
  }
  // Following the address of each link lets the first group be unhooked in the same way as a later
  // one.
  for (CQxIndexGroup** link = &store_.first; *link; link = &(*link)->next) {
    if (*link == group) {
      *link = group->next;
      break;
    }
  }
  // Without its link, nothing done on deletion can reach the groups that follow.
  group->next = nullptr;
  delete group;
  Modified = true;
  node->Delete();
  if (TreeView1->CanFocus()) TreeView1->SetFocus();
}

void TIndexManagerDlg::Button3Click(TObject*) {
  if (!IndexEditorRun) return;
  // The editor fills a local object, so a cancelled edit leaves store and controls untouched; the
  // lasting copy is made after it succeeds.
  CQxIndex working;
  bool ok;
  {
    ModalDialogScope modal;
    ok = IndexEditorRun(Handle(), nullptr, &working);
  }
  if (!ok) return;
  auto* x = new CQxIndex;
  x->Assign(working);

  CQxIndexGroup* group = nullptr;
  TTreeNode* groupNode = nullptr;
  // On the group tab the new indicator joins the selected group, or the group of the selected
  // indicator. On the other tabs, or with nothing selected, it goes to "其它".
  if (TabControl1->TabIndex() == 0 && TreeView1->Selected()) {
    groupNode = TreeView1->Selected();
    while (groupNode->Parent()) groupNode = groupNode->Parent();
    group = static_cast<CQxIndexGroup*>(groupNode->Data);
  } else {
    group = OtherGroup(&groupNode);
  }
  group->Add(x);
  // Must come before the list boxes are filled: the system flag set here keeps the indicator out
  // of ListBox2.
  if (IndexAdminMode()) {
    x->flags &= ~kIndexPasswordProtected;
    x->flags |= kIndexSystem;
  }
  TreeView1->Items()->AddChildObject(groupNode, x->name, x);
  ListBox1->Items()->AddObject(x->name, AsObject(x));
  if (!(x->flags & kIndexSystem)) ListBox2->Items()->AddObject(x->name, AsObject(x));
  Modified = true;
}

// The checks run from flat refusals to questions: fixed names, then the right, then the
// confirmation for system indicators, then the password. The editor opens once all have passed.
void TIndexManagerDlg::Button4Click(TObject*) {
  CQxIndex* x = SelectedIndex();
  if (!x) return;
  char text[200];
  if (NameIs(x->name, "K") || NameIs(x->name, "TWR") || NameIs(x->name, "BAR") || NameIs(x->name, "OX")) {
    std::snprintf(text, sizeof text, "指标 %s 不可修改。  ", x->name);
    Box(text, "提示", MB_ICONWARNING);
    return;
  }
  if (IsRestrictedIndex(x->name) && !MayUseRestrictedIndex()) {
    Box("您没有使用此指标的权限。  ", "警告", MB_ICONWARNING);
    return;
  }
  if ((x->flags & kIndexSystem) &&
      Box("确定要修改系统指标吗？指标修改后不可恢复，并且修改的内容有可能在软件更新时被覆盖。  ", "确认",
          MB_ICONQUESTION | MB_YESNO) != IDYES)
    return;
  if (x->flags & kIndexPasswordProtected) {
    if (!IndexAskText) return;
    const IndexTextRequest request{"输入密码", "请输入指标公式的密码:", nullptr, 1, kPasswordMax};
    std::string typed;
    bool checked = false;
    // Asks until the text matches the password, ignoring case, or the user cancels.
    do {
      if (!IndexAskText(Handle(), request, &typed, &checked)) return;
    } while (strcasecmp(typed.c_str(), x->password) != 0);
  }
  if (!IndexEditorRun) return;
  CQxIndex working;
  bool ok;
  {
    ModalDialogScope modal;
    ok = IndexEditorRun(Handle(), x, &working);
  }
  if (!ok) return;

  // A null formula counts as an empty one, so going from null to "" is no change.
  const char* before = x->formula ? x->formula : "";
  const char* after = working.formula ? working.formula : "";
  // Decides whether the charts must hear of the edit. A formula that differs in case alone does
  // not count. The parameter bytes are compared after the counts proved equal, so both arrays hold
  // that many entries.
  bool changed = strcasecmp(before, after) != 0 || x->paramCount != working.paramCount ||
                 std::memcmp(x->params, working.params, sizeof(CQxIndexParam) * x->paramCount) != 0 ||
                 (x->flags & kIndexPlacementMask) != (working.flags & kIndexPlacementMask);
  // The own-axis flag matters just while the placement bits are 1; with another placement a switch
  // of it alone is not announced.
  if (!changed && (x->flags & kIndexPlacementMask) == 1 &&
      (x->flags & kIndexOwnAxis) != (working.flags & kIndexOwnAxis))
    changed = true;
  // The link is saved around Assign, since the indicator stays in its place in the chain; a
  // changed next would cut off or misdirect the rest of the group.
  CQxIndex* next = x->next;
  x->Assign(working);
  x->next = next;
  // Posted, not sent: the indicator lives on, so nothing here has to wait for the charts.
  if (changed) NotifyChanged(x->name, false);
  Modified = true;
}

// Works in a fixed order: rows out of the controls, charts told, link taken out of the group,
// memory freed. Each step needs the object still alive. A refused name gives false and changes
// nothing.
bool TIndexManagerDlg::DeleteIndex(CQxIndex* x) {
  if (NameIs(x->name, "K") || NameIs(x->name, "VOL")) {
    char text[100];
    std::snprintf(text, sizeof text, "指标 %s 不可删除。  ", x->name);
    Box(text, "提示", MB_ICONWARNING);
    return false;
  }
  for (TTreeNode* n = TreeView1->Items()->GetFirstNode(); n; n = n->getNextSibling()) {
    for (TTreeNode* c = n->getFirstChild(); c; c = c->getNextSibling()) {
      if (c->Data == x) {
        // The search in this group must stop here, because the deleted node can no longer be asked
        // for its sibling.
        c->Delete();
        break;
      }
    }
  }
  RemoveFromList(ListBox1, x);
  RemoveFromList(ListBox2, x);
  Modified = true;
  NotifyChanged(x->name, true);
  if (CQxIndexGroup* group = GroupOf(store_, x)) {
    for (CQxIndex** link = &group->first; *link; link = &(*link)->next) {
      if (*link == x) {
        *link = x->next;
        break;
      }
    }
    // Unlinking by hand bypasses the group, so its count is corrected here.
    --group->count;
  }
  x->next = nullptr;
  delete x;
  return true;
}

void TIndexManagerDlg::Button5Click(TObject*) {
  if (TListBox* list = VisibleList()) {
    // The pointers are gathered first because each deletion moves the rows: with rows 1 and 2
    // chosen, removing row 1 turns row 2 into row 1.
    std::vector<CQxIndex*> chosen;
    for (int i = 0; i < list->Count(); ++i)
      if (list->Selected(i)) chosen.push_back(ItemIndex(list, i));
    if (chosen.empty()) {
      Box("请先选中要删除的指标。  ", "提示", MB_ICONINFORMATION);
      return;
    }
    if (Box("确实要删除选中的指标吗？  ", "确认", MB_ICONQUESTION | MB_YESNO) != IDYES) return;
    // One question covers the whole selection. An indicator that may not be deleted gets its own
    // message, and the loop goes on with the others.
    for (CQxIndex* x : chosen) DeleteIndex(x);
    UpdateUsage();
    return;
  }
  // A selected group counts as no choice here; groups are deleted through D1Click.
  CQxIndex* x = IndexOf(TreeView1->Selected());
  if (!x) {
    Box("请先选中要删除的指标。  ", "提示", MB_ICONINFORMATION);
    return;
  }
  char text[100];
  std::snprintf(text, sizeof text, "确实要删除指标 %s 吗？  ", x->name);
  if (Box(text, "确认", MB_ICONQUESTION | MB_YESNO) != IDYES) return;
  DeleteIndex(x);
  // Leaves no neighbour selected, so another deletion needs a fresh pick.
  TreeView1->SetSelected(nullptr);
  UpdateUsage();
}

void TIndexManagerDlg::O1Click(TObject*) {
  std::vector<IndexExportPart> parts;
  bool refused = false;
  // The three restricted indicators leave only with the right that lets them be modified.
  auto take = [&refused](IndexExportPart& part, CQxIndex* x) {
    if (IsRestrictedIndex(x->name) && !MayUseRestrictedIndex()) refused = true;
    else part.indicators.push_back(x);
  };
  if (TListBox* list = VisibleList()) {
    if (list->SelCount() <= 0) {
      Box("请先选中要导出的指标。  ", "提示", MB_ICONINFORMATION);
      return;
    }
    // Walks the store and not the sorted list, so the parts follow the order of the groups and the
    // indicators their order within each group.
    for (CQxIndexGroup* g = store_.first; g; g = g->next) {
      IndexExportPart part{g, {}};
      bool any = false;
      for (CQxIndex* x = g->first; x; x = x->next) {
        const int i = list->Items()->IndexOfObject(AsObject(x));
        // Not in the visible list or not selected: on the third tab this also passes over system
        // indicators.
        if (i < 0 || !list->Selected(i)) continue;
        // Set before the right is checked, so a group whose picks were all refused still makes a
        // part, just an empty one.
        any = true;
        take(part, x);
      }
      if (any) parts.push_back(std::move(part));
    }
  } else {
    TTreeNode* node = TreeView1->Selected();
    if (!node) {
      Box("请先选中要导出的分组或指标。  ", "提示", MB_ICONINFORMATION);
      return;
    }
    if (CQxIndex* x = IndexOf(node)) {
      // A single indicator still travels as a part with its group, the form that whole groups take
      // as well.
      IndexExportPart part{GroupOf(store_, x), {}};
      take(part, x);
      parts.push_back(std::move(part));
    } else {
      auto* g = static_cast<CQxIndexGroup*>(node->Data);
      IndexExportPart part{g, {}};
      for (CQxIndex* x = g->first; x; x = x->next) take(part, x);
      parts.push_back(std::move(part));
    }
  }
  // One message serves however many were refused, and the export continues with the rest.
  if (refused) Box("您没有使用此指标的权限。  ", "警告", MB_ICONWARNING);

  IndexExportPrompts prompts;
  HWND owner = Handle();
  // Passes the typed text and the tick for all protected indicators straight back to the export,
  // which asks through this function. Without a text prompt it answers as if cancelled.
  prompts.askPassword = [owner](const CQxIndex& x, std::string* text, bool* applyToAll) {
    if (!IndexAskText) return false;
    char prompt[80];
    std::snprintf(prompt, sizeof prompt, "请输入指标 %s 的密码:", x.name);
    const IndexTextRequest request{"输入密码", prompt, "所有加密指标均使用此密码", 1, kPasswordMax};
    return IndexAskText(owner, request, text, applyToAll);
  };
  while (true) {
    std::string path;
    if (!AskExportFile(owner, true, &path)) return;
    const IndexExportResult result = ExportIndicators(owner, parts, path, prompts);
    // A declined outcome brings the file dialog back for another choice; any other outcome ends
    // the command, as does cancelling the dialog.
    if (result.outcome != IndexExportOutcome::kDeclined) return;
  }
}

void TIndexManagerDlg::I1Click(TObject*) {
  std::string path;
  if (!AskExportFile(Handle(), false, &path)) return;
  // A negative result leaves Modified and the controls as they were. Otherwise everything is
  // rebuilt from the store, as an import can affect groups and indicators alike.
  if (ImportIndexFile(Handle(), store_, path.c_str()) < 0) return;
  Modified = true;
  FillLists();
  UpdateUsage();
}
