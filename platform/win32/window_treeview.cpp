// The tree view ("SysTreeView32"), drawn by the layer with GDI: nodes with a text, images, a
// data word and an expanded state; one selected node (the caret); expand and selection changes
// asked of the parent first and reported after, as the parent expects them.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/win32/commctrl.h"
#include "platform/win32/input.h"
#include "platform/win32/messages.h"
#include "platform/win32/window_views.h"

// Implements the tree view control: a window procedure that keeps one TreeView record per window
// and draws it with GDI. An HTREEITEM is the address of a KTreeNode; the set in TreeView owns the
// nodes, and handles from callers are checked against it before use. Messages change the nodes,
// Changed marks the flat list of visible rows stale, and VisibleRows rebuilds it on the next use
// by layout, painting, hit testing or keys. Selecting and expanding ask the parent first, change
// the state, then report it. Notifications run parent code that may delete nodes, so nodes are
// checked again afterwards.
struct KTreeNode {
  KTreeNode* parent = nullptr;
  std::vector<KTreeNode*> children;
  std::string text;
  bool callback = false;
  int image = 0, selectedImage = 0;
  int hasChildren = 0;  // cChildren as set: a button without children yet
  UINT state = 0;
  LPARAM param = 0;
};

namespace kwin {

namespace {

using namespace views;

// One row of the flattened tree; level 0 is a top-level node, a child of the hidden root.
struct Visible {
  KTreeNode* node;
  int level;
};

struct TreeView {
  HWND hwnd = nullptr;
  // Hidden parent of the top-level nodes. It is a member and not in `nodes`, so it is never a
  // valid handle, and walks up the parents stop at its address.
  KTreeNode root;
  // Owns each inserted node, whatever its depth; the `children` vectors only link them. Its size
  // is the answer to TVM_GETCOUNT.
  std::unordered_set<KTreeNode*> nodes;
  KTreeNode* caret = nullptr;
  // The node highlighted as a drop target, set through TVM_SELECTITEM with TVGN_DROPHILITE and
  // independent of the caret.
  KTreeNode* drop = nullptr;
  HIMAGELIST images = nullptr;
  HFONT font = nullptr;
  int textHeight = 12;
  int indent = 19;
  // Index in the visible rows of the first row shown, not a pixel offset; Layout keeps it between
  // 0 and vbar.max.
  int top = 0;
  bool focused = false;
  // False between WM_SETREDRAW off and on: changes then only mark the rows stale, and layout and
  // repaint wait.
  bool redraw = true;
  std::vector<Visible> visible;
  // Must be set whenever nodes or expanded states change; VisibleRows otherwise returns the old
  // list.
  bool dirty = true;
  ScrollBar vbar{true};
  bool thumb = false;
  // Distance from the top of the scroll thumb to the point where it was pressed, kept during a
  // thumb drag.
  int grab = 0;
  KTreeNode* pressed = nullptr;  // pressed on, for a drag start
  POINT pressAt{};
};

// Creating another tree view while a notification runs does not move the existing records, so a
// TreeView& held by a caller stays usable as long as its own window lives.
std::unordered_map<HWND, std::unique_ptr<TreeView>>& Trees() {
  static std::unordered_map<HWND, std::unique_ptr<TreeView>> trees;
  return trees;
}

TreeView* Find(HWND hwnd) {
  auto it = Trees().find(hwnd);
  return it == Trees().end() ? nullptr : it->second.get();
}

// Read from the window on each call, so a style changed after creation counts from the next use.
DWORD Style(const TreeView& t) { return static_cast<DWORD>(GetWindowLongPtrA(t.hwnd, GWL_STYLE)); }

// Looks the handle up by address without reading through it, so a deleted node's handle, null or a
// special value such as TVI_ROOT gives null.
KTreeNode* Valid(TreeView& t, HTREEITEM item) {
  return item && t.nodes.count(item) ? item : nullptr;
}

// Text height plus 4, or image height plus 1 when that is larger: 12-pixel text gives 16, and with
// 16-pixel images the row becomes 17.
int RowHeight(const TreeView& t) {
  int h = t.textHeight + 4;
  if (t.images) h = std::max(h, t.images->height + 1);
  return h;
}

// True also for a node without children whose cChildren was set, so a parent can show a button
// first and insert the children when TVN_ITEMEXPANDING arrives.
bool Expandable(const KTreeNode* n) { return !n->children.empty() || n->hasChildren; }

// Flattens the open part of the tree in display order, with an explicit stack instead of
// recursion. The reference points at the cached list, whose content changes with the next rebuild.
const std::vector<Visible>& VisibleRows(TreeView& t) {
  if (!t.dirty) return t.visible;
  t.visible.clear();
  std::vector<Visible> stack;
  // Pushed last to first, so the first sibling is popped first and its open children come out
  // before the next sibling: A (open, with A1) and B give A, A1, B.
  for (auto it = t.root.children.rbegin(); it != t.root.children.rend(); ++it) stack.push_back({*it, 0});
  while (!stack.empty()) {
    Visible v = stack.back();
    stack.pop_back();
    t.visible.push_back(v);
    if (v.node->state & TVIS_EXPANDED) {
      for (auto it = v.node->children.rbegin(); it != v.node->children.rend(); ++it) {
        stack.push_back({*it, v.level + 1});
      }
    }
  }
  t.dirty = false;
  return t.visible;
}

// Linear search; -1 means that the node lies under a collapsed ancestor.
int RowOf(TreeView& t, const KTreeNode* n) {
  const std::vector<Visible>& rows = VisibleRows(t);
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    if (rows[static_cast<size_t>(i)].node == n) return i;
  }
  return -1;
}

// Number of whole rows that fit, at least 1 so that paging and scrolling still work in a tiny
// window: a height of 100 with 16-pixel rows gives 6.
int Page(const TreeView& t) {
  RECT r;
  GetClientRect(t.hwnd, &r);
  return std::max(static_cast<int>(r.bottom) / RowHeight(t), 1);
}

// Derives the scroll bar from the row count and client size and pulls `top` back into range.
// Callers may therefore set `top` freely and call this after. With 10 rows and a page of 6 the
// maximum is 4, so a top of 7 becomes 4.
void Layout(TreeView& t) {
  RECT client;
  GetClientRect(t.hwnd, &client);
  int count = static_cast<int>(VisibleRows(t).size());
  int page = Page(t);
  t.vbar.shown = count > page && client.bottom > 0;
  t.vbar.page = page;
  t.vbar.max = std::max(count - page, 0);
  t.top = std::clamp(t.top, 0, t.vbar.max);
  t.vbar.pos = t.top;
  t.vbar.r = RECT{client.right - kScrollBarSize, 0, client.right, client.bottom};
}

// To be called after a change to nodes or row height. The stale mark comes before the redraw test,
// so that changes made while redraw is off are picked up when WM_SETREDRAW turns it on again.
void Changed(TreeView& t) {
  t.dirty = true;
  if (!t.redraw) return;
  Layout(t);
  InvalidateRect(t.hwnd, nullptr, FALSE);
}

// The x of the node's level column (its button), with the root column when lines go to the root.
int LevelLeft(const TreeView& t, int level) {
  // With TVS_LINESATROOT everything moves one indent right to make room for the buttons of
  // top-level nodes: level 1 at an indent of 19 starts at 38, its button column at 19.
  bool rootColumn = (Style(t) & TVS_LINESATROOT) != 0;
  return (level + (rootColumn ? 1 : 0)) * t.indent;
}

// For a callback node the parent is asked each time and the answer is not stored, so measuring and
// drawing a row ask separately.
std::string NodeText(TreeView& t, KTreeNode* n) {
  if (!n->callback) return n->text;
  char buffer[260] = {0};
  NMTVDISPINFOA nm{};
  nm.item.mask = TVIF_TEXT;
  nm.item.hItem = n;
  nm.item.pszText = buffer;
  nm.item.cchTextMax = sizeof buffer;
  nm.item.lParam = n->param;
  Notify(t.hwnd, TVN_GETDISPINFOA, &nm.hdr);
  if (!nm.item.pszText) return std::string();
  // The parent may either fill the buffer or point pszText at a string of its own; that string is
  // copied here at once.
  if (nm.item.pszText != buffer) return nm.item.pszText;
  // The parent may have filled the buffer to its end without a terminator.
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

// The label (text) rectangle of a visible row.
RECT LabelRect(TreeView& t, int row, int level, KTreeNode* n) {
  // Relative to the first shown row, so a row scrolled off above gets a negative y.
  int y = (row - t.top) * RowHeight(t);
  int x = LevelLeft(t, level) + (t.images ? t.images->width + 2 : 0);
  // The 4 extra pixels leave 2 on each side of the text, which Paint starts 2 pixels in.
  int w = TextWidth(t.font, NodeText(t, n)) + 4;
  return RECT{x, y, x + w, y + RowHeight(t)};
}

// Writes only the fields asked for in the mask; the text is cut to the caller's cchTextMax.
void FillItem(TreeView& t, KTreeNode* n, TVITEMA* it) {
  if (it->mask & TVIF_TEXT) CopyText(NodeText(t, n), it->pszText, it->cchTextMax);
  if (it->mask & TVIF_IMAGE) it->iImage = n->image;
  if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = n->selectedImage;
  if (it->mask & TVIF_PARAM) it->lParam = n->param;
  // A zero stateMask is taken as all bits, so a caller that left it unset still gets the whole
  // state.
  if (it->mask & TVIF_STATE) it->state = n->state & (it->stateMask ? it->stateMask : 0xFFFFFFFFu);
  if (it->mask & TVIF_CHILDREN) it->cChildren = Expandable(n) ? 1 : 0;
}

void ApplyItem(KTreeNode* n, const TVITEMA& it) {
  if (it.mask & TVIF_TEXT) {
    // LPSTR_TEXTCALLBACKA is a marker and not a string, so it must be recognised before pszText is
    // read.
    n->callback = it.pszText == LPSTR_TEXTCALLBACKA;
    n->text = n->callback || !it.pszText ? std::string() : std::string(it.pszText);
  }
  if (it.mask & TVIF_IMAGE) n->image = it.iImage;
  if (it.mask & TVIF_SELECTEDIMAGE) n->selectedImage = it.iSelectedImage;
  if (it.mask & TVIF_PARAM) n->param = it.lParam;
  if (it.mask & TVIF_CHILDREN) n->hasChildren = it.cChildren;
  if (it.mask & TVIF_STATE) {
    // Only bits named in stateMask change. With stateMask TVIS_BOLD and state 0, bold is cleared
    // and the expanded bit stays; with stateMask 0 nothing changes.
    UINT mask = it.stateMask & (TVIS_EXPANDED | TVIS_BOLD);  // selection goes through TVM_SELECTITEM
    n->state = (n->state & ~mask) | (it.state & mask);
  }
}

// Fills one side of a notification. For a null node the item keeps its zeroes, which tells the
// parent that there was no old or no new item. The text is left out of the mask.
void Describe(KTreeNode* n, TVITEMA* it) {
  if (!n) return;
  it->mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  it->hItem = n;
  it->lParam = n->param;
  it->state = n->state;
  it->iImage = n->image;
  it->iSelectedImage = n->selectedImage;
}

// Strict: a node is not its own ancestor, and a null n gives false.
bool IsAncestor(const KTreeNode* a, const KTreeNode* n) {
  for (const KTreeNode* p = n ? n->parent : nullptr; p; p = p->parent) {
    if (p == a) return true;
  }
  return false;
}

void EnsureVisible(TreeView& t, KTreeNode* n);

// Moves the caret; false when the parent refused the change.
bool Select(TreeView& t, KTreeNode* n, UINT action) {
  // Selecting the current caret again sends no notifications and does not scroll to it.
  if (n == t.caret) return true;
  NMTREEVIEWA nm{};
  nm.action = action;
  Describe(t.caret, &nm.itemOld);
  Describe(n, &nm.itemNew);
  // A nonzero answer from the parent refuses the change; nothing has been altered yet at this
  // point.
  if (Notify(t.hwnd, TVN_SELCHANGINGA, &nm.hdr)) return false;
  if (!Find(t.hwnd) || (n && !Valid(t, n))) return false;
  // Read again after the question, because the parent may have moved the caret or deleted its node
  // meanwhile.
  KTreeNode* old = t.caret && Valid(t, t.caret) ? t.caret : nullptr;
  if (old) old->state &= ~TVIS_SELECTED;
  t.caret = n;
  if (n) n->state |= TVIS_SELECTED;
  // Opens collapsed ancestors as well, so a caret set by handle ends up on a visible row.
  if (n) EnsureVisible(t, n);
  InvalidateRect(t.hwnd, nullptr, FALSE);
  // Cleared before reuse: Describe skips a null node, which would leave the first notification's
  // data in place.
  nm = NMTREEVIEWA{};
  nm.action = action;
  Describe(old, &nm.itemOld);
  Describe(n, &nm.itemNew);
  Notify(t.hwnd, TVN_SELCHANGEDA, &nm.hdr);
  return true;
}

// Expands, collapses or toggles; false when nothing changed (or the parent refused).
bool Expand(TreeView& t, KTreeNode* n, UINT code, UINT action) {
  // Keeps the low two bits, where TVE_COLLAPSE is 1, TVE_EXPAND 2 and TVE_TOGGLE 3; further flags
  // are dropped. A toggle on an open node gives want = false, a collapse.
  code &= TVE_TOGGLE;
  bool open = (n->state & TVIS_EXPANDED) != 0;
  bool want = code == TVE_TOGGLE ? !open : code == TVE_EXPAND;
  if (code == 0 || want == open) return false;
  if (want && !Expandable(n)) return false;
  NMTREEVIEWA nm{};
  // The notifications carry the direction; the `action` parameter, the cause, is only handed on to
  // Select.
  nm.action = want ? TVE_EXPAND : TVE_COLLAPSE;
  Describe(n, &nm.itemNew);
  if (Notify(t.hwnd, TVN_ITEMEXPANDINGA, &nm.hdr)) return false;
  if (!Find(t.hwnd) || !Valid(t, n)) return false;
  if (want) {
    n->state |= TVIS_EXPANDED;
  } else {
    n->state &= ~TVIS_EXPANDED;
  }
  Changed(t);
  // The caret must not stay on a row that has just been hidden, so it moves up to the collapsed
  // node.
  if (!want && t.caret && IsAncestor(n, t.caret)) Select(t, n, action);
  // The selection notifications may have deleted the node. The collapse itself has happened, so
  // the result is still true, without the final report.
  if (!Find(t.hwnd) || !Valid(t, n)) return true;
  nm = NMTREEVIEWA{};
  nm.action = want ? TVE_EXPAND : TVE_COLLAPSE;
  Describe(n, &nm.itemNew);
  Notify(t.hwnd, TVN_ITEMEXPANDEDA, &nm.hdr);
  return true;
}

// Opens the ancestors directly, without the expand notifications, then scrolls by the least
// amount. n must be a real node, neither null nor the root.
void EnsureVisible(TreeView& t, KTreeNode* n) {
  bool opened = false;
  for (KTreeNode* p = n->parent; p && p != &t.root; p = p->parent) {
    if (!(p->state & TVIS_EXPANDED)) {
      p->state |= TVIS_EXPANDED;
      opened = true;
    }
  }
  // Must precede RowOf, which would otherwise search the old list and miss the node.
  if (opened) t.dirty = true;
  int row = RowOf(t, n), page = Page(t);
  if (row >= 0 && row < t.top) t.top = row;
  // Puts the node on the last whole row: row 12 with a page of 6 gives top 7, showing rows 7 to
  // 12.
  if (row >= t.top + page) t.top = row - page + 1;
  Layout(t);
  InvalidateRect(t.hwnd, nullptr, FALSE);
}

void DeleteNode(TreeView& t, KTreeNode* n) {
  while (!n->children.empty()) DeleteNode(t, n->children.back());
  NMTREEVIEWA nm{};
  Describe(n, &nm.itemOld);
  // Sent while the node is still linked and readable, so the parent can free what it keeps in
  // lParam. Children are reported before their parent.
  Notify(t.hwnd, TVN_DELETEITEMA, &nm.hdr);
  if (!Find(t.hwnd)) return;
  auto& siblings = n->parent->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), n), siblings.end());
  // Drops the record's other pointers to the node before it is freed.
  if (t.caret == n) t.caret = nullptr;
  if (t.drop == n) t.drop = nullptr;
  if (t.pressed == n) t.pressed = nullptr;
  t.nodes.erase(n);
  delete n;
}

// A null parent or TVI_ROOT means top level; an unknown parent handle gives null and inserts
// nothing. The returned address is the new item's handle.
KTreeNode* Insert(TreeView& t, const TVINSERTSTRUCTA& in) {
  KTreeNode* parent = in.hParent == TVI_ROOT || !in.hParent ? &t.root : Valid(t, in.hParent);
  if (!parent) return nullptr;
  auto* n = new KTreeNode;
  n->parent = parent;
  ApplyItem(n, in.item);
  n->state &= ~TVIS_SELECTED;
  auto& kids = parent->children;
  auto at = kids.end();
  if (in.hInsertAfter == TVI_FIRST) {
    at = kids.begin();
  } else if (in.hInsertAfter == TVI_SORT) {
    // Goes before the first sibling with a greater text, thus after equal ones: "b" into a, b, c
    // lands third. The comparison is by bytes and uses the stored text, which is empty for
    // callback nodes.
    at = std::find_if(kids.begin(), kids.end(), [&](KTreeNode* k) { return k->text > n->text; });
  } else if (in.hInsertAfter != TVI_LAST && in.hInsertAfter) {
    // A handle that is not among these siblings leaves the position at the end.
    auto after = std::find(kids.begin(), kids.end(), in.hInsertAfter);
    if (after != kids.end()) at = after + 1;
  }
  kids.insert(at, n);
  t.nodes.insert(n);
  Changed(t);
  return n;
}

// Answers TVM_GETNEXTITEM and also tells Paint whether a node has a later sibling. The first
// switch holds the codes that ignore n; for the others a null n stands for the root, which only
// has a child to offer.
KTreeNode* Next(TreeView& t, UINT code, KTreeNode* n) {
  auto siblingAt = [](KTreeNode* k, int delta) -> KTreeNode* {
    auto& kids = k->parent->children;
    auto it = std::find(kids.begin(), kids.end(), k);
    int i = static_cast<int>(it - kids.begin()) + delta;
    return i >= 0 && i < static_cast<int>(kids.size()) ? kids[static_cast<size_t>(i)] : nullptr;
  };
  const std::vector<Visible>& rows = VisibleRows(t);
  switch (code) {
    case TVGN_ROOT: return t.root.children.empty() ? nullptr : t.root.children.front();
    case TVGN_CARET: return t.caret;
    case TVGN_DROPHILITE: return t.drop;
    case TVGN_FIRSTVISIBLE:
      return t.top < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(t.top)].node : nullptr;
    default: break;
  }
  if (!n) {
    if (code == TVGN_CHILD) return t.root.children.empty() ? nullptr : t.root.children.front();
    return nullptr;
  }
  switch (code) {
    case TVGN_NEXT: return siblingAt(n, 1);
    case TVGN_PREVIOUS: return siblingAt(n, -1);
    case TVGN_PARENT: return n->parent == &t.root ? nullptr : n->parent;
    case TVGN_CHILD: return n->children.empty() ? nullptr : n->children.front();
    // Moves in the flattened rows, so the neighbour may be of another level and may lie outside
    // the scrolled view.
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      int row = RowOf(t, n);
      if (row < 0) return nullptr;
      row += code == TVGN_NEXTVISIBLE ? 1 : -1;
      return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)].node : nullptr;
    }
    default: return nullptr;
  }
}

HTREEITEM HitTest(TreeView& t, TVHITTESTINFO* info) {
  info->flags = TVHT_NOWHERE;
  info->hItem = nullptr;
  RECT client;
  GetClientRect(t.hwnd, &client);
  POINT p = info->pt;
  if (p.x < 0 || p.y < 0 || p.x >= client.right - (t.vbar.shown ? kScrollBarSize : 0) || p.y >= client.bottom) {
    return nullptr;
  }
  // With top 3 and 16-pixel rows, y = 40 is 2 rows down, so row 5.
  int row = t.top + p.y / RowHeight(t);
  const std::vector<Visible>& rows = VisibleRows(t);
  if (row >= static_cast<int>(rows.size())) return nullptr;
  Visible v = rows[static_cast<size_t>(row)];
  int left = LevelLeft(t, v.level);
  RECT label = LabelRect(t, row, v.level, v.node);
  bool buttons = (Style(t) & TVS_HASBUTTONS) && (v.level > 0 || (Style(t) & TVS_LINESATROOT));
  // From left to right: indent, button column (one indent wide, just before `left`), icon, label,
  // rest of the row. With left 38 and an indent of 19, x from 19 to 37 is the button if the node
  // has one.
  if (p.x < left) {
    info->flags = buttons && Expandable(v.node) && p.x >= left - t.indent ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  } else if (t.images && p.x < left + t.images->width + 2) {
    info->flags = TVHT_ONITEMICON;
  } else if (p.x < label.right) {
    info->flags = TVHT_ONITEMLABEL;
  } else {
    // With full-row selection the space behind the text counts as label, so a click there selects.
    info->flags = (Style(t) & TVS_FULLROWSELECT) ? TVHT_ONITEMLABEL : TVHT_ONITEMRIGHT;
  }
  info->hItem = v.node;
  return v.node;
}

void Paint(TreeView& t) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(t.hwnd, &ps);
  if (!dc) return;
  // Refreshes rows, scroll bar and top before they are used below.
  Layout(t);
  RECT client;
  GetClientRect(t.hwnd, &client);
  HGDIOBJ oldFont = t.font ? SelectObject(dc, t.font) : nullptr;
  Fill(dc, client, kWindow);
  const std::vector<Visible>& rows = VisibleRows(t);
  // One more than the whole rows, for a last row that is cut off at the bottom.
  int rowH = RowHeight(t), page = Page(t) + 1;
  DWORD style = Style(t);
  bool showSel = t.focused || (style & TVS_SHOWSELALWAYS);
  for (int i = t.top; i < std::min(static_cast<int>(rows.size()), t.top + page); ++i) {
    Visible v = rows[static_cast<size_t>(i)];
    int y = (i - t.top) * rowH, cy = y + rowH / 2;
    int left = LevelLeft(t, v.level);
    bool column = v.level > 0 || (style & TVS_LINESATROOT);
    if ((style & TVS_HASLINES) && column) {
      // Middle of the button column: left 38 with an indent of 19 gives 28. Lines and button share
      // this x.
      int cx = left - t.indent / 2 - 1;
      Line(dc, cx, cy, left, cy, kBtnShadow);
      // The vertical line runs on to the next row only if a sibling follows; for the last sibling
      // it stops at the branch.
      Line(dc, cx, y, cx, Next(t, TVGN_NEXT, v.node) ? y + rowH : cy, kBtnShadow);
      int lx = cx;
      // One column further left per ancestor. An ancestor with a later sibling needs its line
      // carried through this row to reach that sibling; a top-level one only has a column with
      // TVS_LINESATROOT.
      for (KTreeNode* p = v.node->parent; p && p != &t.root; p = p->parent) {
        lx -= t.indent;
        if (Next(t, TVGN_NEXT, p) && (p->parent != &t.root || (style & TVS_LINESATROOT))) {
          Line(dc, lx, y, lx, y + rowH, kBtnShadow);
        }
      }
    }
    if ((style & TVS_HASBUTTONS) && column && Expandable(v.node)) {
      int cx = left - t.indent / 2 - 1;
      RECT box{cx - 4, cy - 4, cx + 5, cy + 5};
      // Drawn after the lines and filled first, so that they do not show through the button.
      Fill(dc, box, kWindow);
      Line(dc, box.left, box.top, box.right - 1, box.top, kBtnShadow);
      Line(dc, box.right - 1, box.top, box.right - 1, box.bottom - 1, kBtnShadow);
      Line(dc, box.right - 1, box.bottom - 1, box.left, box.bottom - 1, kBtnShadow);
      Line(dc, box.left, box.bottom - 1, box.left, box.top, kBtnShadow);
      Line(dc, cx - 2, cy, cx + 3, cy, kWindowText);
      // The vertical stroke turns the minus into a plus for a collapsed node.
      if (!(v.node->state & TVIS_EXPANDED)) Line(dc, cx, cy - 2, cx, cy + 3, kWindowText);
    }
    bool selected = v.node == t.caret && showSel;
    if (t.images && t.images->draw) {
      // The caret uses its selected image even when the highlight is hidden for lack of focus; a
      // negative index draws nothing.
      int image = v.node == t.caret ? v.node->selectedImage : v.node->image;
      if (image >= 0) t.images->draw(t.images->owner, dc, image, left + 1, y + (rowH - t.images->height) / 2);
    }
    RECT label = LabelRect(t, i, v.level, v.node);
    if ((style & TVS_FULLROWSELECT) && selected) label.right = client.right;
    bool drop = v.node == t.drop;
    // Highlight colour with focus or for a drop target; button face for a selection that
    // TVS_SHOWSELALWAYS keeps shown without focus.
    if (selected || drop) Fill(dc, label, t.focused || drop ? kHighlight : kBtnFace);
    RECT text{label.left + 2, label.top, label.right, label.bottom};
    Text(dc, NodeText(t, v.node), text, DT_LEFT,
         (selected && t.focused) || drop ? kHighlightText : kWindowText);
    if (v.node == t.caret && t.focused) FocusFrame(dc, label);
  }
  DrawScrollBar(dc, t.vbar, false);
  if (oldFont) SelectObject(dc, oldFont);
  EndPaint(t.hwnd, &ps);
}

// Takes a row out of range as well; Layout clamps it, and the window is repainted only if the
// result differs from before.
void ScrollTo(TreeView& t, int top) {
  int old = t.top;
  t.top = top;
  Layout(t);
  if (t.top != old) InvalidateRect(t.hwnd, nullptr, FALSE);
}

void KeyDown(TreeView& t, WORD key) {
  NMHDR nmh{};
  // The header must come first: the parent gets its address and reads the key behind it.
  struct {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
  } nm{nmh, key, 0};
  Notify(t.hwnd, TVN_KEYDOWN, &nm.hdr);
  if (!Find(t.hwnd)) return;
  const std::vector<Visible>& rows = VisibleRows(t);
  if (rows.empty()) return;
  KTreeNode* n = t.caret;
  // Without a caret the row is -1, which makes both Up and Down choose the first row.
  int row = n ? RowOf(t, n) : -1;
  KTreeNode* target = nullptr;
  switch (key) {
    case VK_UP: target = rows[static_cast<size_t>(std::max(row - 1, 0))].node; break;
    case VK_DOWN: target = rows[static_cast<size_t>(std::min(row + 1, static_cast<int>(rows.size()) - 1))].node; break;
    case VK_HOME: target = rows.front().node; break;
    case VK_END: target = rows.back().node; break;
    // Moves a page less one row, so one row stays in common: from row 10 with a page of 6 to row
    // 5.
    case VK_PRIOR: target = rows[static_cast<size_t>(std::max(row - Page(t) + 1, 0))].node; break;
    case VK_NEXT:
      target = rows[static_cast<size_t>(std::min(row + Page(t) - 1, static_cast<int>(rows.size()) - 1))].node;
      break;
    case VK_LEFT:
      if (!n) return;
      // Left first closes an open node and only then, on a further press, moves to the parent; a
      // top-level node has nowhere to go.
      if ((n->state & TVIS_EXPANDED) && Expandable(n)) {
        Expand(t, n, TVE_COLLAPSE, TVC_BYKEYBOARD);
        return;
      }
      target = n->parent != &t.root ? n->parent : nullptr;
      break;
    case VK_RIGHT:
      if (!n) return;
      // Right opens a closed node without moving the caret; on an open one it goes to the first
      // child.
      if (!(n->state & TVIS_EXPANDED) && Expandable(n)) {
        Expand(t, n, TVE_EXPAND, TVC_BYKEYBOARD);
        return;
      }
      target = n->children.empty() ? nullptr : n->children.front();
      break;
    default: return;
  }
  if (target) Select(t, target, TVC_BYKEYBOARD);
}

LRESULT CALLBACK TreeViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The record is made here, early in the window's creation; messages for a window without one go
  // to DefWindowProcA.
  if (message == WM_NCCREATE) {
    auto t = std::make_unique<TreeView>();
    t->hwnd = hwnd;
    t->textHeight = TextHeight(nullptr);
    Trees()[hwnd] = std::move(t);
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    if (TreeView* t = Find(hwnd)) {
      // The set holds the nodes of all levels, so one flat loop frees the whole tree.
      for (KTreeNode* n : t->nodes) delete n;
      t->nodes.clear();
      t->root.children.clear();
    }
    Trees().erase(hwnd);
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  TreeView* tp = Find(hwnd);
  if (!tp) return DefWindowProcA(hwnd, message, wParam, lParam);
  TreeView& t = *tp;
  switch (message) {
    case WM_SIZE:
      Layout(t);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETREDRAW:
      t.redraw = wParam != 0;
      // Catches up on layout and repaint for the changes made while redraw was off.
      if (t.redraw) Changed(t);
      return 0;
    case WM_SETFONT:
      t.font = reinterpret_cast<HFONT>(wParam);
      t.textHeight = TextHeight(t.font);
      Layout(t);
      if (lParam) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(t.font);
    case WM_ERASEBKGND:
      // Reports the background as erased, since Paint fills the whole client area itself.
      return 1;
    case WM_PAINT:
      Paint(t);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      t.focused = message == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, FALSE);
      NMHDR nm{};
      Notify(hwnd, t.focused ? NM_SETFOCUS : NM_KILLFOCUS, &nm);
      return 0;
    }
    case WM_GETDLGCODE:
      // Lets a dialog leave the arrow keys and characters to the tree instead of moving the focus.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      KeyDown(t, static_cast<WORD>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      // The focus change runs other handlers, which may have destroyed the window.
      if (!Find(hwnd)) return 0;
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScrollPart part = HitScrollBar(t.vbar, p);
      if (part != ScrollPart::None && message != WM_RBUTTONDOWN) {
        if (part == ScrollPart::Thumb) {
          int off, len;
          ThumbSpan(t.vbar, &off, &len);
          t.thumb = true;
          // If the thumb starts 30 pixels down and is pressed at 36, grab is 6; subtracting it in
          // WM_MOUSEMOVE keeps the thumb from jumping to the cursor.
          t.grab = p.y - t.vbar.r.top - off;
        } else {
          SendMessageA(hwnd, WM_VSCROLL, MAKEWPARAM(ScrollCode(part), 0), 0);
        }
        SetCapture(hwnd);
        return 0;
      }
      TVHITTESTINFO info{};
      info.pt = p;
      KTreeNode* n = HitTest(t, &info);
      // The button toggles the node without selecting it.
      if (n && (info.flags & TVHT_ONITEMBUTTON) && message != WM_RBUTTONDOWN) {
        Expand(t, n, TVE_TOGGLE, TVC_BYMOUSE);
        return 0;
      }
      NMHDR nm{};
      // A right click is only reported; the caret stays where it was.
      if (message == WM_RBUTTONDOWN) {
        Notify(hwnd, NM_RCLICK, &nm);
        return 0;
      }
      if (n && (info.flags & (TVHT_ONITEM))) {
        Select(t, n, TVC_BYMOUSE);
        if (!Find(hwnd)) return 0;
        // Remembers a possible drag; WM_MOUSEMOVE starts it once the cursor has gone far enough.
        t.pressed = n;
        t.pressAt = p;
        SetCapture(hwnd);
      }
      if (message == WM_LBUTTONDBLCLK) {
        // A nonzero answer from the parent suppresses the default toggling.
        if (Notify(hwnd, NM_DBLCLK, &nm)) return 0;
        if (Find(hwnd) && n && Valid(t, n) && (info.flags & TVHT_ONITEM)) Expand(t, n, TVE_TOGGLE, TVC_BYMOUSE);
      } else {
        Notify(hwnd, NM_CLICK, &nm);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (t.thumb) {
        int pos = PositionForThumb(t.vbar, p.y - t.vbar.r.top - t.grab);
        // Sent only when the row changes, not for each pixel of movement.
        if (pos != t.vbar.pos) SendMessageA(hwnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, pos), 0);
      } else if (t.pressed && (wParam & MK_LBUTTON) && !(Style(t) & TVS_DISABLEDRAGDROP) &&
                 (std::abs(p.x - t.pressAt.x) > 4 || std::abs(p.y - t.pressAt.y) > 4)) {
        // The node may have been deleted during the selection notifications of the press, hence
        // the check. Clearing `pressed` next gives one drag at most per press.
        KTreeNode* n = Valid(t, t.pressed);
        t.pressed = nullptr;
        if (GetCapture() == hwnd) ReleaseCapture();
        if (n) {
          NMTREEVIEWA nm{};
          nm.action = TVC_BYMOUSE;
          Describe(n, &nm.itemNew);
          // The point of the press, not the current one, which is already more than 4 pixels away.
          nm.ptDrag = t.pressAt;
          Notify(hwnd, TVN_BEGINDRAGA, &nm.hdr);
        }
      }
      return 0;
    }
    case WM_LBUTTONUP:
      t.pressed = nullptr;
      if (t.thumb) {
        t.thumb = false;
        SendMessageA(hwnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, t.vbar.pos), 0);
      }
      if (GetCapture() == hwnd) {
        ReleaseCapture();
        if (Find(hwnd)) SendMessageA(hwnd, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
      }
      return 0;
    // Losing the capture ends a thumb drag or a pending item drag, as the button release may then
    // go to another window.
    case WM_CAPTURECHANGED:
      t.thumb = false;
      t.pressed = nullptr;
      return 0;
    case WM_MOUSEWHEEL:
      // Three rows per notch, up for a positive delta: 120 takes top 10 to 7. Multiplying first
      // lets a delta of 40 still move one row; smaller ones round to none.
      ScrollTo(t, t.top - GET_WHEEL_DELTA_WPARAM(wParam) * 3 / WHEEL_DELTA);
      return 0;
    case WM_VSCROLL: {
      int top = t.top, page = Page(t);
      switch (LOWORD(wParam)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= page; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = HIWORD(wParam); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = t.vbar.max; break;
        // Other codes, such as the SB_ENDSCROLL sent on button release, do not scroll.
        default: return 0;
      }
      ScrollTo(t, top);
      return 0;
    }
    // ---- Items ----
    case TVM_INSERTITEMA: {
      auto* in = reinterpret_cast<const TVINSERTSTRUCTA*>(lParam);
      return in ? reinterpret_cast<LRESULT>(Insert(t, *in)) : 0;
    }
    case TVM_DELETEITEM: {
      auto item = reinterpret_cast<HTREEITEM>(lParam);
      if (item == TVI_ROOT || !item) {
        while (!t.root.children.empty() && Find(hwnd)) DeleteNode(t, t.root.children.back());
      } else if (KTreeNode* n = Valid(t, item)) {
        bool wasCaret = t.caret && (t.caret == n || IsAncestor(n, t.caret));
        // The successor is chosen while the node is still linked: next sibling, else previous,
        // else parent. Deleting B from A, B, C with the caret in B or below it selects C.
        KTreeNode* after = wasCaret ? Next(t, TVGN_NEXT, n) : nullptr;
        if (wasCaret && !after) after = Next(t, TVGN_PREVIOUS, n);
        if (wasCaret && !after) after = n->parent != &t.root ? n->parent : nullptr;
        DeleteNode(t, n);
        if (!Find(hwnd)) return TRUE;
        if (wasCaret && after && Valid(t, after)) Select(t, after, TVC_UNKNOWN);
      } else {
        return FALSE;
      }
      if (Find(hwnd)) Changed(t);
      return TRUE;
    }
    case TVM_EXPAND: {
      KTreeNode* n = Valid(t, reinterpret_cast<HTREEITEM>(lParam));
      return n && Expand(t, n, static_cast<UINT>(wParam), TVC_UNKNOWN);
    }
    case TVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return FALSE;
      HTREEITEM item;
      // On input the start of the rectangle holds the item handle, so it must be taken out before
      // the result overwrites it.
      std::memcpy(&item, r, sizeof item);
      KTreeNode* n = Valid(t, item);
      if (!n) return FALSE;
      int row = RowOf(t, n);
      // An item under a collapsed ancestor has no rectangle; one merely scrolled away gets
      // coordinates outside the client area.
      if (row < 0) return FALSE;
      int level = 0;
      for (KTreeNode* p = n->parent; p != &t.root; p = p->parent) ++level;
      if (wParam) {
        *r = LabelRect(t, row, level, n);
      } else {
        RECT client;
        GetClientRect(hwnd, &client);
        int y = (row - t.top) * RowHeight(t);
        *r = RECT{0, y, client.right - (t.vbar.shown ? kScrollBarSize : 0), y + RowHeight(t)};
      }
      return TRUE;
    }
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(t.nodes.size());
    case TVM_GETINDENT:
      return t.indent;
    case TVM_SETINDENT:
      t.indent = std::max(static_cast<int>(wParam), 8);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case TVM_GETITEMHEIGHT:
      return RowHeight(t);
    case TVM_SETIMAGELIST: {
      HIMAGELIST old = t.images;
      if (wParam != TVSIL_NORMAL) return 0;
      t.images = reinterpret_cast<HIMAGELIST>(lParam);
      // The row height depends on the image height, so the layout is redone too. The previous list
      // goes back to the caller.
      Changed(t);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(wParam == TVSIL_NORMAL ? t.images : nullptr);
    case TVM_GETNEXTITEM: {
      HTREEITEM item = reinterpret_cast<HTREEITEM>(lParam);
      KTreeNode* n = Valid(t, item);
      // An unknown handle fails, except for codes that do not look at the item. TVI_ROOT passes
      // with a null node, so TVGN_CHILD on it gives the first top-level item.
      if (item && !n && item != TVI_ROOT && wParam != TVGN_ROOT && wParam != TVGN_CARET &&
          wParam != TVGN_FIRSTVISIBLE && wParam != TVGN_DROPHILITE) {
        return 0;
      }
      return reinterpret_cast<LRESULT>(Next(t, static_cast<UINT>(wParam), n));
    }
    case TVM_SELECTITEM: {
      HTREEITEM item = reinterpret_cast<HTREEITEM>(lParam);
      KTreeNode* n = Valid(t, item);
      // A null item goes on and clears the caret or drop highlight; an unknown handle fails.
      if (item && !n) return FALSE;
      switch (wParam) {
        case TVGN_CARET: return Select(t, n, TVC_UNKNOWN);
        case TVGN_DROPHILITE:
          t.drop = n;
          InvalidateRect(hwnd, nullptr, FALSE);
          return TRUE;
        case TVGN_FIRSTVISIBLE:
          if (!n) return FALSE;
          EnsureVisible(t, n);
          // EnsureVisible first, so that the node has a row. Near the end of the tree the clamping
          // may leave it below the top.
          ScrollTo(t, RowOf(t, n));
          return TRUE;
        default: return FALSE;
      }
    }
    case TVM_GETITEMA: {
      auto* it = reinterpret_cast<TVITEMA*>(lParam);
      KTreeNode* n = it ? Valid(t, it->hItem) : nullptr;
      if (!n) return FALSE;
      FillItem(t, n, it);
      return TRUE;
    }
    case TVM_SETITEMA: {
      auto* it = reinterpret_cast<const TVITEMA*>(lParam);
      KTreeNode* n = it ? Valid(t, it->hItem) : nullptr;
      if (!n) return FALSE;
      ApplyItem(n, *it);
      // Text, expanded state or images may differ now; an expanded bit set this way sends no
      // expand notifications.
      Changed(t);
      return TRUE;
    }
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
      return info ? reinterpret_cast<LRESULT>(HitTest(t, info)) : 0;
    }
    case TVM_ENSUREVISIBLE: {
      KTreeNode* n = Valid(t, reinterpret_cast<HTREEITEM>(lParam));
      if (!n) return FALSE;
      EnsureVisible(t, n);
      return TRUE;
    }
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

}  // namespace

// TreeViewProc is local to this source; this gives other sources its address.
WNDPROC TreeViewClassProc() { return TreeViewProc; }

}  // namespace kwin
