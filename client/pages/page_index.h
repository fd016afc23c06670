// The page list: the user's pages and the system pages in menu order, kept on disk as the page
// index "qxpage.idx" of the user folder (paths only; the names come from the files' headers),
// and the last-page file LP3.DAT. Both files are written whole beside the old one and renamed.
// GUI thread only.
#pragma once

#include <string>

constexpr int kMaxPages = 128;
constexpr int kMaxPageFiles = 64;
constexpr int kPagePathSize = 260;

struct CPageData {
  char name[64];
  char path[kPagePathSize];
};
static_assert(sizeof(CPageData) == 324);

// 128 entries from the first LoadPageIndex on (a guarded block), PageCount of them in use.
extern CPageData* PageList;
extern int PageCount;

// "%sqxpage%d.ppg" of the user folder and "..\cfg\qxpage%d.ppg".
std::string UserPagePath(int n);
std::string SystemPagePath(int n);
// A shipped page (its path holds "..\cfg\qxpage", in any case), never written or deleted.
bool IsSystemPagePath(const char* path);
// The word "Default" or the default page's file: never written.
bool IsDefaultPagePath(const char* path);

// Whether the file is a page file the list takes (a known magic, size = body length + 76);
// its header's name into name (64 bytes) when it is.
bool ReadListablePage(const char* path, char* name);

// The list again from the index and the page folders; the index rewritten when pages found in
// the folders were added.
void LoadPageIndex();
// The index from the list; false when it could not be written (the old one stays).
bool SavePageIndex();

// LP3.DAT: the path of the last page (a file shorter than 260 bytes reads as none).
std::string ReadLastPagePath();
bool WriteLastPagePath(const std::string& path);
