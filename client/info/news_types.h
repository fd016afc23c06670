// The news types of the installation's ..\CFG\NEWSTYPE.INI: their names, their branches (a name
// and the keywords a headline title is matched against) and the types the user chose to see. The
// file is shared by every user and read with the profile functions directly. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

extern const char kNewsTypeFile[];  // "..\CFG\NEWSTYPE.INI"

struct NewsBranchInfo {
  char name[12];          // " %s ", the name cut to 9 characters
  char keywords[16][16];  // each at most 15 characters; the list ends at the first empty one
};

struct NewsTypeInfo {
  uint8_t id;
  char name[12];
  NewsBranchInfo branches[16];  // the list ends at the first empty name
};

// The chosen types that have a name in [NEWSTYPE], in type order; rebuilt by LoadNewsTypes.
extern std::vector<NewsTypeInfo> NewsTypeList;

// Copies text up to its first comma (or end) into dest, cut to n - 1 characters and terminated;
// returns the characters consumed: the field's full length, plus 1 for a comma after it.
int CopyCsvField(char* dest, int n, const char* text);
// "ID<type>_BRANCH<branch>" split into its name and keywords; false when it has no keyword.
bool ReadNewsBranch(int type, int branch, NewsBranchInfo* out);
// "ID<type>" of [NEWSTYPE] with its branches 1, 2... until one is missing (at most 16); false
// when the type has no name.
bool ReadNewsType(int type, NewsTypeInfo* out);
// Rebuilds NewsTypeList from "Filter".
void LoadNewsTypes();
// The record of a type in NewsTypeList, null when it is not there.
const NewsTypeInfo* FindNewsType(int id);

// The four masks of "Filter" (default "0,0,0,0"): bit (t - 1) % 32 of mask (t - 1) / 32 is type t.
void ReadNewsFilter(uint32_t masks[4]);
bool NewsTypeChosen(const uint32_t masks[4], int type);
// Writes "Filter" with exactly the given types chosen, each mask as a signed decimal.
void WriteNewsFilter(const std::vector<int>& chosen);
