/*
 * Converts page files to and from a tree of PageTreeNode objects, and that tree to and from a
 * page's live panes. Loading checks the header, parses the whole body and only then builds
 * PaneNodes and views, so a damaged file leads to the fallback page and not to half a page. Saving
 * collects the live tree and encodes it, always as version 16. A page saved under a new name also
 * gets an entry in the global PageList, after its file has been written.
 */
#include "client/pages/page_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "client/foundation/file_access.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/modal_flags.h"
#include "client/market/market_lookup.h"
#include "client/pages/child_view.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/page_index.h"
#include "client/pages/page_mngr.h"
#include "client/pages/stored_pane_data.h"
#include "client/pages/stored_view_attr.h"
#include "platform/vcl/file_bytes.h"
#include "platform/win32/messagebox.h"

const char kDefaultPagePath[] = "..\\CFG\\Default.ppg";

namespace {

PageLoadReport g_lastLoad;

bool RunPageNameDialog(TMultiViewMain* page, std::string* name);

// Reads low byte first, one byte at a time, so p needs no alignment and the host's byte order does
// not matter.
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
}

void AppendU32(std::string& out, uint32_t v) {
  out.resize(out.size() + 4);
  PutU32(out, out.size() - 4, v);
}

// The records of the version at attr (its pane data right after), along the version's chains.
bool ConvertLeaf(int version, const uint8_t* attr, PageLeaf* leaf) {
  const size_t attrSize = StoredViewAttrSize(version);
  return ReadStoredViewAttr(version, {attr, attrSize}, &leaf->attr) &&
         ReadStoredPaneData(version, {attr + attrSize, size_t(StoredPaneDataSize(version))},
                            &leaf->data);
}

// The attributes are appended as they lie in memory, so the struct's layout is the file layout.
// The pane data is copied first because StorePaneData takes a non-const pointer.
void StoreLeaf(const PageLeaf& leaf, std::string& out) {
  VIEW_ATTR_FILE_VERSION_15 attr;
  attr.FromViewAttr(leaf.attr);
  out.append(reinterpret_cast<const char*>(&attr), sizeof attr);
  MVCDATA_16 data = leaf.data;
  uint8_t image[kStoredPaneDataSize16];
  StorePaneData(&data, image);
  out.append(reinterpret_cast<const char*>(image), sizeof image);
}

// What the reader does to every leaf whatever its version: no instrument that is gone, no
// paging list, a board's tabs in its pane data.
void SettleLeaf(PageLeaf* leaf) {
  VIEW_ATTR_15& a = leaf->attr;
  if (!GetStkInfo(a.stk)) {
    a.stk.market = a.stk.kind = 0;
    a.stk.code = 0;
  }
  switch (a.viewType) {
    case kViewIntraday:
    case kViewKLine:
    case kViewText:
      std::memset(a.tabs, 0, sizeof a.tabs);
      a.pagingPos = 0;
      // A pointer value read from a file means nothing in this process, so it has to be cleared.
      a.pagingList = nullptr;
      break;
    case kViewQuoteBoard: {
      // Clamped to 0 to kViewMaxTabs, because the count comes from the file: -3 becomes 0.
      const int count = a.tabCount < 0 ? 0 : a.tabCount > kViewMaxTabs ? kViewMaxTabs : a.tabCount;
      leaf->data.tabCount = static_cast<uint32_t>(count);
      std::memcpy(leaf->data.tabs, a.tabs, sizeof leaf->data.tabs);
      break;
    }
    default: break;
  }
}

// The node's rectangle from its parent's by place and ratio.
void PlaceNode(PaneNode* node) {
  const PaneNode* p = node->parent;
  node->x = p->x;
  node->y = p->y;
  node->width = p->width;
  node->height = p->height;
  if (node->place == kPlaceLeft || node->place == kPlaceRight) {
    node->width = RoundedShare(p->width, node->ratio);
    // The right part is anchored at the far edge: for a parent at x 100, 400 wide, and a share
    // that rounds to 100, x becomes 100 + 400 - 100 = 400.
    if (node->place == kPlaceRight) node->x = p->x + p->width - node->width;
  } else {
    node->height = RoundedShare(p->height, node->ratio);
    if (node->place == kPlaceBottom) node->y = p->y + p->height - node->height;
  }
}

}  // namespace

bool (*AskNewPageName)(TMultiViewMain* page, std::string* name) = RunPageNameDialog;
void (*RebuildPageMenus)(int current) = nullptr;

// A page file's body while its tree is read: the bytes, the version's payload size and the
// node records met so far.
struct PageBodyReader {
  const uint8_t* body;
  uint32_t length;
  int version;
  uint32_t payload;
  std::unordered_set<uint32_t> seen;
};

// Reads the record at offset, counted from the start of the body, and its subtree, depth first.
// *out is set on success alone; on an error the unique_ptr frees whatever was read below. The
// depth limit bounds the recursion, which a long chain without any cycle could otherwise drive
// very deep.
PageFileError TMultiViewMain::ReadPageNode(PageBodyReader& b, uint32_t offset, int depth,
                                           std::unique_ptr<PageTreeNode>* out) {
  if (depth > kPageMaxDepth) return PageFileError::kTooDeep;
  // The order matters: the subtraction is unsigned, so with a length of 100 and an offset of 120
  // it would give 4294967276 and pass.
  if (offset > b.length || b.length - offset < kPageNodeSize) return PageFileError::kNodeOutside;
  // Offsets are remembered for the whole tree, so a record shared by two parents is refused as
  // well as a cycle.
  if (!b.seen.insert(offset).second) return PageFileError::kNodeTwice;
  const uint8_t* r = b.body + offset;
  auto node = std::make_unique<PageTreeNode>();
  // A record is five 32-bit words: first child, second child, leaf flag, place and the bits of the
  // ratio.
  node->place = static_cast<int32_t>(U32(r + 12));
  const uint32_t ratioBits = U32(r + 16);
  std::memcpy(&node->ratio, &ratioBits, 4);
  // NaN compares false with both bounds and would slip through them, hence isfinite.
  if (node->place < kPlaceLeft || node->place > kPlaceBottom || !std::isfinite(node->ratio) ||
      node->ratio < 0.0f || node->ratio > 1.0f)
    return PageFileError::kBadNode;
  if (U32(r + 8) != 0) {
    const uint32_t at = offset + kPageNodeSize;
    if (b.length - at < b.payload) return PageFileError::kLeafOutside;
    node->leaf = std::make_unique<PageLeaf>();
    if (!ConvertLeaf(b.version, b.body + at, node->leaf.get()))
      return PageFileError::kUnknownVersion;
    SettleLeaf(node->leaf.get());
  } else {
    const uint32_t first = U32(r), second = U32(r + 4);
    // Offset 0 is the top record, which cannot be a child, so it serves as the mark for none.
    if (first) {
      if (PageFileError e = ReadPageNode(b, first, depth + 1, &node->first);
          e != PageFileError::kNone)
        return e;
    }
    if (second) {
      if (PageFileError e = ReadPageNode(b, second, depth + 1, &node->second);
          e != PageFileError::kNone)
        return e;
    }
    // A split always has both parts: a missing one would be an area without a pane.
    if (!first || !second) return PageFileError::kMissingPart;
  }
  *out = std::move(node);
  return PageFileError::kNone;
}

// Appends the node's children and, through recursion, all below them; the node's own record must
// already stand at recordPosition. Positions are used and not pointers, because the string may
// move its buffer as it grows. The first child's whole subtree comes before the second child.
void TMultiViewMain::WritePageNode(std::string& file, const PageTreeNode& node,
                                   size_t recordPosition) {
  // The record's child offsets are patched as the children are written after it.
  const PageTreeNode* children[2] = {node.first.get(), node.second.get()};
  for (int i = 0; i < 2; ++i) {
    const PageTreeNode* child = children[i];
    if (!child) continue;
    const size_t at = file.size();
    // Stored from the start of the body, as ReadPageNode expects, so the header size comes off the
    // file position.
    PutU32(file, recordPosition + 4 * i, static_cast<uint32_t>(at - kPageHeaderSize));
    AppendU32(file, 0);
    AppendU32(file, 0);
    AppendU32(file, child->leaf ? 1 : 0);
    AppendU32(file, static_cast<uint32_t>(child->place));
    uint32_t ratio;
    std::memcpy(&ratio, &child->ratio, 4);
    AppendU32(file, ratio);
    if (child->leaf)
      StoreLeaf(*child->leaf, file);
    else
      WritePageNode(file, *child, at);
  }
}

const char* PageFileErrorText(PageFileError error) {
  switch (error) {
    case PageFileError::kNone: return "read";
    case PageFileError::kCannotOpen: return "the file cannot be opened";
    case PageFileError::kTooShort: return "the file is too short for a page";
    case PageFileError::kUnknownVersion: return "the file is no page file of a known version";
    case PageFileError::kBadLength: return "the body length does not match the file size";
    case PageFileError::kNodeOutside: return "a node record lies outside the body";
    case PageFileError::kLeafOutside: return "a pane record lies outside the body";
    case PageFileError::kBadNode: return "a node has a place or share no page has";
    case PageFileError::kNodeTwice: return "a node is reached twice (a cycle in the tree)";
    case PageFileError::kTooDeep: return "the tree is nested too deeply";
    case PageFileError::kMissingPart: return "a split lacks one of its parts";
    case PageFileError::kNoMemory: return "no memory for the body";
  }
  return "?";
}

// Looks at no more than eight bytes and needs no terminator. For qxpage16 it computes 1 * 10 + 6 =
// 16; qxpage06 gives 0, as 6 is not among the accepted versions.
int PageFileVersion(const char* magic) {
  if (std::memcmp(magic, "qxpage", 6) != 0) return 0;
  const char a = magic[6], b = magic[7];
  if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
  const int v = (a - '0') * 10 + (b - '0');
  return v == 5 || (v >= 7 && v <= 16) ? v : 0;
}

PageFileError CheckPageHeader(const uint8_t header[kPageHeaderSize], uint64_t fileSize,
                              int* version, uint32_t* bodyLength) {
  if (fileSize <= kPageHeaderSize) return PageFileError::kTooShort;
  *version = PageFileVersion(reinterpret_cast<const char*>(header));
  if (!*version) return PageFileError::kUnknownVersion;
  *bodyLength = U32(header + 72);
  // Added in 64 bits, since a length near 4 GB would wrap in 32 and could match a small file.
  if (fileSize != uint64_t(*bodyLength) + kPageHeaderSize) return PageFileError::kBadLength;
  return PageFileError::kNone;
}

PageFileError ParsePageBody(const uint8_t* body, uint32_t length, int version,
                            PageFileTree* tree) {
  tree->version = version;
  // Cleared first, so a failed parse leaves no tree from an earlier call.
  tree->top.reset();
  PageBodyReader reader{body, length, version,
                        uint32_t(StoredViewAttrSize(version) + StoredPaneDataSize(version)), {}};
  std::unique_ptr<PageTreeNode> top;
  const PageFileError e = TMultiViewMain::ReadPageNode(reader, 0, 0, &top);
  if (e == PageFileError::kNone) tree->top = std::move(top);
  return e;
}

PageFileError ParsePageFile(const std::string& bytes, PageFileTree* tree) {
  if (bytes.size() <= kPageHeaderSize) return PageFileError::kTooShort;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  int version = 0;
  uint32_t length = 0;
  if (PageFileError e = CheckPageHeader(data, bytes.size(), &version, &length);
      e != PageFileError::kNone)
    return e;
  std::memcpy(tree->name, data + 8, kPageNameSize);
  return ParsePageBody(data + kPageHeaderSize, length, version, tree);
}

PageFileError ReadPageFile(const char* path, PageFileTree* tree) {
  const int f = FileOpen(path, "rb", 0);
  if (f <= 0) return PageFileError::kCannotOpen;
  uint8_t header[kPageHeaderSize] = {};
  const unsigned size = FileGetSize(f);
  int version = 0;
  uint32_t length = 0;
  PageFileError e = size > kPageHeaderSize && FileRead(f, header, 1, kPageHeaderSize) == kPageHeaderSize
                        ? CheckPageHeader(header, size, &version, &length)
                        : PageFileError::kTooShort;
  if (e == PageFileError::kNone) {
    // The heap and FileRead take an int, so a length above 0x7FFFFFFF counts as no memory. There
    // is no early return from here on, so that the block is freed and the file closed whatever the
    // outcome.
    void* block = length <= 0x7FFFFFFF ? HeapAllocGuarded(static_cast<int>(length)) : nullptr;
    if (!block) {
      e = PageFileError::kNoMemory;
    } else {
      if (FileRead(f, block, 1, static_cast<int>(length)) != static_cast<int>(length)) {
        e = PageFileError::kBadLength;
      } else {
        std::memcpy(tree->name, header + 8, kPageNameSize);
        e = ParsePageBody(static_cast<uint8_t*>(block), length, version, tree);
      }
      HeapFreeGuarded(block);
    }
  }
  FileClose(f);
  return e;
}

std::string EncodePageFile(const PageFileTree& tree) {
  std::string out("qxpage16", 8);
  out.append(tree.name, kPageNameSize);
  AppendU32(out, kPageHeaderSize);
  if (const PageTreeNode* top = tree.top.get()) {
    // The top record is written here because WritePageNode writes just a node's children. Its two
    // child words stay 0 for a leaf and are patched there for a split.
    AppendU32(out, 0);
    AppendU32(out, 0);
    AppendU32(out, top->leaf ? 1 : 0);
    AppendU32(out, static_cast<uint32_t>(top->place));
    uint32_t ratio;
    std::memcpy(&ratio, &top->ratio, 4);
    AppendU32(out, ratio);
    if (top->leaf)
      StoreLeaf(*top->leaf, out);
    else
      TMultiViewMain::WritePageNode(out, *top, kPageHeaderSize);
  }
  // Can be filled in only now that the body is complete.
  PutU32(out, 72, static_cast<uint32_t>(out.size() - kPageHeaderSize));
  return out;
}

bool WritePageFile(const char* path, const PageFileTree& tree) {
  return kvcl::WriteFileBytes(path, EncodePageFile(tree));
}

const PageLoadReport& LastPageLoad() { return g_lastLoad; }

// ---- the page's side ----

namespace {

// Makes the node's subtree below a page node; the leaves get their views.
void BuildNode(TMultiViewMain* page, PaneNode* parent, const PageTreeNode& from, PaneNode** slot) {
  // Placed and stored in its slot before anything below it is made, as the children take their
  // rectangles from it.
  auto* node = new PaneNode;
  node->parent = parent;
  node->place = from.place;
  node->ratio = from.ratio;
  PlaceNode(node);
  *slot = node;
  if (from.leaf) {
    const VIEW_ATTR_15& attr = from.leaf->attr;
    TMultiViewChild* view = nullptr;
    if (ViewTypeName(attr.viewType)) {
      // The view gets its own heap copy. It is deleted here if no view came back; a created view
      // has taken it over.
      auto* data = new MVCDATA_16(from.leaf->data);
      view = CreateViewByType(attr.viewType, page, &attr, data, nullptr, node,
                              attr.viewType == kViewNews ? 0 : 1);
      if (!view) delete data;
    }
    // An unknown view type or a failed creation still gets a plain pane, so that no leaf's area is
    // left without one.
    if (!view) view = new TMultiViewChild(page, node, nullptr, nullptr);
    node->pane = view;
    page->host.LinkPane(view, node);
    return;
  }
  if (from.first) BuildNode(page, node, *from.first, &node->first);
  if (from.second) BuildNode(page, node, *from.second, &node->second);
}

void BuildFallbackPage(TMultiViewMain* page) {
  page->pagePath = "Default";
  VIEW_ATTR_15 board;
  InitDefaultViewAttr(static_cast<int16_t>(kViewQuoteBoard), &board);
  TMultiViewChild* pane = page->SplitPane(page->tree.Root(), &board, 0, 1.0f);
  page->LayoutAll();
  if (pane) pane->Activate();
}

void CollectNode(TMultiViewMain* page, const PaneNode* from, PageTreeNode* to) {
  to->place = from->place;
  to->ratio = from->ratio;
  if (TMultiViewChild* pane = from->pane) {
    // Called before Attr and PaneData are copied, so that the copies include what it gathers. A
    // pane without data leaves the leaf's data as constructed.
    page->CollectPaneData(pane);
    to->leaf = std::make_unique<PageLeaf>();
    to->leaf->attr = pane->Attr;
    if (pane->PaneData()) to->leaf->data = *pane->PaneData();
    return;
  }
  if (from->first) {
    to->first = std::make_unique<PageTreeNode>();
    CollectNode(page, from->first, to->first.get());
  }
  if (from->second) {
    to->second = std::make_unique<PageTreeNode>();
    CollectNode(page, from->second, to->second.get());
  }
}

bool SameTextNoCase(const std::string& a, const char* b) {
  return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

void ShowPageLimit() {
  MessageBoxA(nullptr, "页面文件的数目已经达到上限，无法创建新页面。  ", "提示",
              MB_OK | MB_ICONERROR | MB_TOPMOST);
}

bool RunPageNameDialog(TMultiViewMain* page, std::string* name) {
  TPageMngr dialog(page);
  dialog.XPButton1->SetVisible(false);
  dialog.XPButton2->SetVisible(false);
  ModalDialogScope modal;
  if (dialog.ShowModal() != mrOk) return false;
  *name = dialog.Selection.name;
  return true;
}

}  // namespace

void LoadPageFileInto(TMultiViewMain* page, const char* path) {
  page->pagePath = path ? path : "";
  PageFileTree tree;
  const PageFileError e = ReadPageFile(page->pagePath.c_str(), &tree);
  // Kept before the fallback runs, as that replaces pagePath with its own name while the report
  // has to show the path asked for.
  g_lastLoad.path = page->pagePath;
  g_lastLoad.error = e;
  if (e != PageFileError::kNone || !tree.top) {
    BuildFallbackPage(page);
    return;
  }
  PaneNode* root = page->tree.Root();
  // The file's top node becomes the first child of the page's root. Layout waits until the whole
  // tree stands.
  BuildNode(page, root, *tree.top, &root->first);
  page->LayoutAll();
  if (page->panes.GetCount() > 0) page->panes.GetAt(0)->Activate();
}

bool LoadPageOfOpenMode(TMultiViewMain* page) {
  if (page->openMode == 1) return false;
  std::string path = page->openMode == 2 ? std::string(kDefaultPagePath) : page->pagePath;
  if (page->openMode == 0 && path.empty()) path = ReadLastPagePath();
  // Mode 4 asks for read access. The function returns true even if the file is then refused, since
  // LoadPageFileInto falls back by itself.
  if (path.empty() || FileAccess(path.c_str(), 4) != 0) path = kDefaultPagePath;
  LoadPageFileInto(page, path.c_str());
  return true;
}

PageFileTree CollectPageTree(TMultiViewMain* page) {
  PageFileTree tree;
  if (const PaneNode* top = page->tree.TopNode()) {
    tree.top = std::make_unique<PageTreeNode>();
    CollectNode(page, top, tree.top.get());
  }
  return tree;
}

bool TMultiViewMain::SavePage(int mode) {
  // Mode 1 always goes on to save as a new page, skipping the refusal of default and system pages
  // below. Other modes overwrite the current file; with no path, mode 2 gives up and the rest ask
  // for a name.
  if (mode != 1 && !pagePath.empty()) {
    if (IsDefaultPagePath(pagePath.c_str()) || SameTextNoCase(pagePath, "..\\Cfg\\Default.ppg") ||
        IsSystemPagePath(pagePath.c_str()))
      return false;
    PageFileTree tree = CollectPageTree(this);
    // The name belongs to the page list; an existing file keeps its own.
    const int old = FileOpen(pagePath.c_str(), "rb", 0);
    // The name has to be read before WritePageFile replaces the file.
    if (old > 0) {
      char header[8 + kPageNameSize];
      if (FileRead(old, header, 1, sizeof header) == static_cast<int>(sizeof header))
        std::memcpy(tree.name, header + 8, kPageNameSize);
      FileClose(old);
    }
    return WritePageFile(pagePath.c_str(), tree);
  }
  if (mode == 2) return false;
  std::string name;
  if (!AskNewPageName || !AskNewPageName(this, &name)) return false;
  if (!PageList) LoadPageIndex();
  if (!PageList) return false;
  // Tested before the file is made, so a full list leaves no unlisted file behind.
  if (PageCount > kMaxPages - 1) {
    ShowPageLimit();
    return false;
  }
  // Takes the lowest free number: with files 0, 1 and 3 present it stops at 2.
  int n = 0;
  while (n < kMaxPageFiles && FileAccess(UserPagePath(n).c_str(), 0) == 0) ++n;
  if (n == kMaxPageFiles) {
    ShowPageLimit();
    return false;
  }
  const std::string path = UserPagePath(n);
  PageFileTree tree = CollectPageTree(this);
  std::strncpy(tree.name, name.c_str(), kPageNameSize - 1);
  // The file first: a page that could not be written is never listed.
  if (!WritePageFile(path.c_str(), tree)) return false;
  CPageData& entry = PageList[PageCount++];
  // Zeroed first, because both copies below stop one byte short and so leave a terminator.
  std::memset(&entry, 0, sizeof entry);
  std::memcpy(entry.name, tree.name, kPageNameSize - 1);
  std::strncpy(entry.path, path.c_str(), kPagePathSize - 1);
  // Taken before LoadPageIndex, which may change PageList and PageCount; entry must not be used
  // after it either. The index has to be saved first, or the reload could lose the new entry.
  const int index = PageCount - 1;
  SavePageIndex();
  WriteLastPagePath(path);
  pagePath = path;
  LoadPageIndex();
  // The callback gets a one-based position: the entry at index 4 is passed as 5.
  if (RebuildPageMenus) RebuildPageMenus(index + 1);
  return true;
}
