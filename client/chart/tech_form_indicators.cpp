// The K-line view's indicator commands: the indicator a command acts on, delete, parameters,
// reference lines, the formula editor behind the password of a protected formula, the manager,
// and the indicator list of "技术分析(&R)". The editor and the manager hold the store's lock for
// their whole run, so the background save never reads a definition half changed.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "client/chart/tech_form.h"
#include "client/formula/index_manager_dlg.h"
#include "client/formula/index_param_dlg.h"
#include "client/formula/index_params.h"
#include "client/formula/index_store.h"
#include "client/formula/indicator_def.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/my_thread.h"
#include "client/foundation/system_messages.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/sync.h"
#include "platform/win32/window.h"

namespace {

// Runs the indicator commands of the K-line view. A command first settles which indicator it is
// for from the selection, then shows its dialog inside a modal scope and applies the result only
// when the user confirms. The parameter command changes the chart's own indicator and recalculates
// it, while the formula command changes the store's definition of the same name. Both then post a
// message to the main window. The menu list is rebuilt from the store's groups, and a click on an
// entry gets the indicator's name back out of the entry's caption.
constexpr int kPasswordChars = 31;

bool NameIs(const char* name, const char* wanted) { return strcasecmp(name, wanted) == 0; }

void Say(HWND owner, const char* text, UINT icon) {
  MessageBoxA(owner, text, "提示", MB_OK | icon | MB_TOPMOST);
}

// Each wrong password waits longer before the next question, up to four seconds.
void WaitAfterFailure(int failures) {
  // Half a second per failure: the first waits 500 ms, the seventh 3500 ms, and from the eighth on
  // 4000 ms.
  const int ms = failures < 8 ? 500 * failures : 4000;
  Sleep(static_cast<DWORD>(ms));
}

}  // namespace

// Both hooks can be replaced or emptied. Without PasswordDelay the next question comes at once;
// without RunDialog the parameter and reference line commands behave as if cancelled.
std::function<void(int failures)> TTechForm::PasswordDelay = WaitAfterFailure;
std::function<int(TForm& dialog)> TTechForm::RunDialog = [](TForm& d) { return d.ShowModal(); };

// True when the typed text, filled up with zeros to the field's size, equals the stored field byte
// for byte. Bytes behind the stored text's end therefore have to be zero too. A null typed text
// counts as an empty one.
bool TTechForm::PasswordMatches(const char* stored, const char* typed) {
  // Both texts are read over the whole field, so the time says nothing of where they part.
  constexpr size_t n = sizeof(CQxIndex::password);
  const size_t typedLength = typed ? std::strlen(typed) : 0;
  // The loop looks at the first n bytes only, so a text that leaves no room for the terminator is
  // marked as different beforehand.
  unsigned diff = typedLength >= n ? 1u : 0u;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char a = static_cast<unsigned char>(stored[i]);
    const unsigned char b = i < typedLength ? static_cast<unsigned char>(typed[i]) : 0;
    diff |= static_cast<unsigned>(a ^ b);
  }
  return diff == 0;
}

// The first hit wins: main indicator, then the main pane's others, then the sub charts from the
// top. A selected main indicator ends the search even when allowMain is false, and the result is
// then null.
CQxIndex* TTechForm::SelectedIndicator(bool allowMain) const {
  CQxIndex* main = PaneIndex[0];
  if (main && main->selected) return allowMain ? main : nullptr;
  // With ordinary overlays the main pane is searched through their indicators alone; the chain
  // behind the main indicator counts only without overlays or in an arbitrage chart.
  if (Overlays && !IsArbitrageList(Overlays)) {
    for (COverlappedStock* e = Overlays; e; e = e->next)
      if (e->indicator && e->indicator->selected) return e->indicator;
  } else if (main) {
    for (CQxIndex* p = main->next; p; p = p->next)
      if (p->selected) return p;
  }
  const int panes = static_cast<int>(Attr.indicatorCount);
  // Pane 0 is done above. The count is checked against the array size as well, so a larger stored
  // count cannot lead past PaneIndex.
  for (int k = 1; k < panes && k < kKLineMaxPanes; ++k)
    for (CQxIndex* p = PaneIndex[k]; p; p = p->next)
      if (p->selected) return p;
  return nullptr;
}

// Finds the indicator a command should change. Each null result has already been explained to the
// user with one of the two texts, so callers just return.
CQxIndex* TTechForm::CommandTarget(const char* arbitrageText, const char* noneText) {
  const HWND owner = HandleAllocated() ? Handle() : nullptr;
  CQxIndex* main = PaneIndex[0];
  CQxIndex* target = nullptr;
  if (main && main->selected) {
    if (IsArbitrageList(Overlays)) {
      Say(owner, arbitrageText, MB_ICONINFORMATION);
      return nullptr;
    }
    target = main;
  } else if (CQxIndex* p = SelectedIndicator(false)) {
    // An overlay's indicator is a copy of the main one: the command acts on the original.
    bool overlay = false;
    for (COverlappedStock* e = Overlays; e; e = e->next) overlay |= e->indicator == p;
    target = overlay ? main : p;
  }
  // Also reached when an overlay's indicator was selected but the main pane has none.
  if (!target) Say(owner, noneText, MB_ICONINFORMATION);
  return target;
}

// Sends the Delete key instead of deleting here, so the menu takes the same path as the keyboard:
// FormKeyDown and DeleteKey. Being posted, the keys are handled after this click has returned.
void TTechForm::EraseIdxClick() {
  if (!HandleAllocated()) return;
  PostMessageA(Handle(), WM_KEYDOWN, VK_DELETE, 0);
  PostMessageA(Handle(), WM_KEYUP, VK_DELETE, 0);
}

// Lets the user edit the target's parameters, then brings overlays, values and picture into line,
// in that order.
void TTechForm::N3Click() {
  CQxIndex* target = CommandTarget("套利分析无需设置参数。  ", "请先选中要修改参数的指标。  ");
  if (!target) return;
  TIndexParamDlg dialog(target, this, Series.cycle);
  int result;
  {
    ModalDialogScope modal;
    result = RunDialog ? RunDialog(dialog) : mrCancel;
  }
  if (result != mrOk) return;
  // The dialog's boxes are applied and kept; the broadcast is the view's own.
  const bool allCycles = dialog.CheckBox1->Visible() && dialog.CheckBox1->Checked();
  // When applying fails the command ends here, with no recalculation and no message to the main
  // window.
  if (!ApplyIndexParamDialog(dialog, target, Series.cycle, nullptr)) return;
  // Each overlay has its own copy of the main indicator, so new parameters must be copied into it
  // and its values computed again. Otherwise the overlays would still be drawn with the old ones.
  if (target == PaneIndex[0] && Overlays && !IsArbitrageList(Overlays)) {
    for (COverlappedStock* e = Overlays; e; e = e->next) {
      if (!e->indicator) continue;
      for (uint32_t i = 0; i < target->paramCount; ++i)
        if (const CQxIndexParam* p = target->GetParam(i)) e->indicator->SetParam(i, *p);
      EvaluateOverlay(e, false);
    }
  }
  Evaluate(target, false, false);
  Redraw();
  // The first message parameter names the sending view, the second the period the change is for,
  // with 0 standing for all periods.
  if (HWND main = MainFormWindow())
    PostMessageA(main, UM_INDEX_PARAM_CHANGED, reinterpret_cast<WPARAM>(this),
                 allCycles ? 0 : Series.cycle);
}

// Works on the main indicator whatever is selected. Only the picture and the saved lines follow;
// no values are recalculated here.
void TTechForm::R3Click() {
  CQxIndex* main = PaneIndex[0];
  if (!main) return;
  TIndexRefLineDlg dialog(main, this);
  int result;
  {
    ModalDialogScope modal;
    result = RunDialog ? RunDialog(dialog) : mrCancel;
  }
  if (result != mrOk) return;
  Redraw();
  SaveRefLines();
}

void TTechForm::F1Click() {
  const HWND owner = HandleAllocated() ? Handle() : nullptr;
  CQxIndex* target = CommandTarget("套利分析的公式不可修改。  ", "请先选中要修改的指标。  ");
  if (!target) return;
  // These four are refused by name, in upper or lower case, before the store is even asked.
  if (NameIs(target->name, "K") || NameIs(target->name, "TWR") || NameIs(target->name, "BAR") ||
      NameIs(target->name, "OX")) {
    char text[64];
    std::snprintf(text, sizeof text, "指标 %s 不可修改。  ", target->name);
    Say(owner, text, MB_ICONWARNING);
    return;
  }
  // Taken before the lookup, because the pointer Find returns is used until the function ends.
  EAutoLock hold(QxIndexManager.Lock());
  CQxIndex* stored = QxIndexManager.Find(target->name);
  if (!stored) return;
  if ((stored->flags & kIndexSystem) &&
      MessageBoxA(owner, "确定要修改系统指标吗？指标修改后不可恢复，并且修改的内容有可能在软件更新时被覆盖。  ",
                  "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
    return;
  // The loop ends only with a match or with the user's cancel, which leaves the definition as it
  // was.
  if (stored->flags & kIndexPasswordProtected) {
    if (!IndexAskText) return;
    const IndexTextRequest request{"输入密码", "请输入指标公式的密码:", nullptr, 1, kPasswordChars};
    int failures = 0;
    for (;;) {
      std::string typed;
      bool checked = false;
      if (!IndexAskText(owner, request, &typed, &checked)) return;
      if (PasswordMatches(stored->password, typed.c_str())) break;
      if (PasswordDelay) PasswordDelay(++failures);
    }
  }
  if (!IndexEditorRun) return;
  // The editor writes into a separate copy, so cancelling it leaves the stored definition alone.
  CQxIndex working;
  bool ok;
  {
    ModalDialogScope modal;
    ok = IndexEditorRun(owner, stored, &working);
  }
  if (!ok) return;
  const char* before = stored->formula ? stored->formula : "";
  const char* after = working.formula ? working.formula : "";
  const uint32_t placement = stored->flags & kIndexPlacementMask;
  // Must be worked out before Assign overwrites the old values. The counts are compared ahead of
  // memcmp, so it runs over equally long lists. Case is ignored in the formula: turning "close"
  // into "CLOSE" is saved but not announced to the charts.
  bool changed = strcasecmp(before, after) != 0 || stored->paramCount != working.paramCount ||
                 std::memcmp(stored->params, working.params, sizeof(CQxIndexParam) * stored->paramCount) != 0 ||
                 placement != (working.flags & kIndexPlacementMask);
  // The own-axis flag matters only for placement 1; with another placement a difference in it does
  // not count as a change.
  if (!changed && placement == 1 && (stored->flags & kIndexOwnAxis) != (working.flags & kIndexOwnAxis))
    changed = true;
  // The link belongs to the store's list, not to the edited content, so it is put back after
  // Assign and the indicator keeps its neighbours.
  CQxIndex* next = stored->next;
  stored->Assign(working);
  stored->next = next;
  // Comes before the test of changed, so edits the charts need not hear of are stored as well.
  QxIndexManager.SaveAsync();
  if (!changed) return;
  // The charts read the name when the message arrives, long after this command.
  static char changedName[kIndexNameSize];
  std::memcpy(changedName, stored->name, sizeof changedName);
  if (HWND main = MainFormWindow())
    PostMessageA(main, UM_INDEX_CHANGED, reinterpret_cast<WPARAM>(changedName), 0);
}

void TTechForm::N30Click() { ShowIndexManager(this); }

void TTechForm::RefreshIndex(TMenuItem* item) {
  if (!item) return;
  // Takes the name from the front of the caption, at most kIndexNameSize characters, and strips
  // the blanks around it. This depends on the caption layout made in RebuildIndicatorList.
  char name[kIndexNameSize + 1] = {};
  std::snprintf(name, sizeof name, "%s", item->Caption().c_str());
  for (int i = static_cast<int>(std::strlen(name)) - 1; i >= 0 && name[i] == ' '; --i) name[i] = 0;
  const char* start = name;
  while (*start == ' ') ++start;
  AddIndicator(start, 1);
}

void TTechForm::RebuildIndicatorList() {
  if (!Nanaly) return;
  // Removes from the end, so the fixed items below AnalysisListStart keep their places. Each item
  // is taken out of the menu before it is deleted.
  while (Nanaly->Count() > AnalysisListStart) {
    TMenuItem* old = Nanaly->Items(Nanaly->Count() - 1);
    Nanaly->Remove(old);
    delete old;
  }
  for (CQxIndexGroup* g = QxIndexManager.first; g; g = g->next) {
    auto* group = new TMenuItem(Nanaly);
    char caption[40] = {};
    // The precision stops the read at the field's end, so a group name that fills its field needs
    // no terminator.
    std::snprintf(caption, sizeof caption, "%.*s", static_cast<int>(sizeof g->name), g->name);
    group->SetCaption(caption);
    for (CQxIndex* x = g->first; x; x = x->next) {
      auto* entry = new TMenuItem(group);
      // Sixteen columns of name, up to 111 characters of description and the terminator. "MA" is
      // followed by 14 blanks, which RefreshIndex trims off again.
      char text[16 + 111 + 1];
      std::snprintf(text, sizeof text, "%-16.16s%.111s", x->name, x->description);
      entry->SetCaption(text);
      // The handler belongs to the entry it captures, so the pointer is valid whenever the handler
      // can be called.
      entry->OnClick = [this, entry](TObject*) { RefreshIndex(entry); };
      group->Add(entry);
    }
    Nanaly->Add(group);
  }
}
