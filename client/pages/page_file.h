// Page files (.ppg): a 76-byte header, then the pane tree in pre-order, each leaf's node record
// followed by its view attributes and its pane data in the layouts of the file's version.
//
// A file is read into a PageFileTree first (records converted to the current ones, no windows),
// checked on the way, and only then does the page make its views from the tree. Files are
// always written whole in the newest version beside the old one and renamed onto it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/pages/pane_data.h"
#include "client/pages/pane_tree.h"
#include "client/pages/view_attr.h"

class TMultiViewMain;

constexpr int kPageHeaderSize = 76;
constexpr int kPageNameSize = 64;
constexpr int kPageNodeSize = 20;
constexpr int kPageFileVersion = 16;
// Deeper than any page the layout's minimum pane sizes allow; guards the readers' recursion.
constexpr int kPageMaxDepth = 64;

extern const char kDefaultPagePath[];  // ..\CFG\Default.ppg

enum class PageFileError {
  kNone,
  kCannotOpen,
  kTooShort,
  kUnknownVersion,
  kBadLength,
  kNodeOutside,
  kLeafOutside,
  kBadNode,
  kNodeTwice,
  kTooDeep,
  kMissingPart,
  kNoMemory,
};
const char* PageFileErrorText(PageFileError error);

struct PageLeaf {
  VIEW_ATTR_15 attr;
  MVCDATA_16 data;
};

struct PageTreeNode {
  int32_t place = kPlaceLeft;
  float ratio = 1.0f;
  std::unique_ptr<PageTreeNode> first, second;
  std::unique_ptr<PageLeaf> leaf;  // a leaf has its payload, an inner node none
};

struct PageFileTree {
  int version = kPageFileVersion;
  char name[kPageNameSize] = {};
  std::unique_ptr<PageTreeNode> top;
};

// The version of an 8-byte magic "qxpageNN" the reader knows (5, 7 to 16); 0 for any other.
int PageFileVersion(const char* magic);

// Checks the header of a file of fileSize bytes; version and body length on success.
PageFileError CheckPageHeader(const uint8_t header[kPageHeaderSize], uint64_t fileSize,
                              int* version, uint32_t* bodyLength);
// The tree of a body: every node record and payload inside the body, no node reached twice,
// places 1 to 4, ratios in [0, 1], every inner node with both parts; leaves converted to the
// current records (TMultiViewMain::ReadPageNode).
PageFileError ParsePageBody(const uint8_t* body, uint32_t length, int version, PageFileTree* tree);
// Header and body of a whole file image.
PageFileError ParsePageFile(const std::string& bytes, PageFileTree* tree);
// The file at path, its body read in one read into one guarded block.
PageFileError ReadPageFile(const char* path, PageFileTree* tree);

// The newest version's image of the tree (its name in the header; TMultiViewMain::WritePageNode).
std::string EncodePageFile(const PageFileTree& tree);
// Writes the image beside path and renames it onto path; false (the old file kept) on failure.
bool WritePageFile(const char* path, const PageFileTree& tree);

// What the last page load found: the file and why it was not read (kNone when it was).
struct PageLoadReport {
  std::string path;
  PageFileError error = PageFileError::kNone;
};
const PageLoadReport& LastPageLoad();

// Loads the page file into the page's empty tree, or builds the fallback page (one quote board,
// pagePath "Default") when it cannot be read. The file is never changed.
void LoadPageFileInto(TMultiViewMain* page, const char* path);
// The page's creation: the file of its open mode (pagePath, the last page, the default page).
bool LoadPageOfOpenMode(TMultiViewMain* page);
// The page as a tree of its panes' current records (their live state collected first).
PageFileTree CollectPageTree(TMultiViewMain* page);

// Asks the name of a page saved as a new page: true with the name on OK. The default runs the
// page manager in its naming mode.
extern bool (*AskNewPageName)(TMultiViewMain* page, std::string* name);
// Marks the page of list index + 1 current in the main form's page menus; null until the menus
// are there.
extern void (*RebuildPageMenus)(int current);
