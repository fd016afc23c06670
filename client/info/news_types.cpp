/*
 * Reads the news types, their branches and the user's choice of types from one INI file. The
 * choice is four 32-bit masks, one bit for each type from 1 to 128. LoadNewsTypes rebuilds the
 * shared list from the chosen types in id order, and FindNewsType looks them up there.
 * WriteNewsFilter changes only the file, so the list follows at the next LoadNewsTypes.
 */
#include "client/info/news_types.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/profile.h"

const char kNewsTypeFile[] = "..\\CFG\\NEWSTYPE.INI";
std::vector<NewsTypeInfo> NewsTypeList;

// Returns how far to advance in the text, comma included, even when the copy was cut:
// "abcdefghijkl,x" into 10 bytes stores nine characters and returns 13.
int CopyCsvField(char* dest, int n, const char* text) {
  int length = 0;
  while (text[length] && text[length] != ',') ++length;
  const int kept = n > 0 ? (length < n - 1 ? length : n - 1) : 0;
  if (n > 0) {
    std::memcpy(dest, text, kept);
    dest[kept] = '\0';
  }
  return text[length] == ',' ? length + 1 : length;
}

// "Metals,copper,zinc" gives the name " Metals " and two keywords. A branch without keywords
// counts as absent.
bool ReadNewsBranch(int type, int branch, NewsBranchInfo* out) {
  std::memset(out, 0, sizeof *out);
  char key[32];
  char value[256];
  std::snprintf(key, sizeof key, "ID%d_BRANCH%d", type, branch);
  GetPrivateProfileStringA("NEWSTYPE", key, "", value, sizeof value, kNewsTypeFile);
  const char* at = value;
  char name[10];
  at += CopyCsvField(name, sizeof name, at);
  std::snprintf(out->name, sizeof out->name, " %s ", name);
  int count = 0;
  while (*at && count < 16) {
    char field[256];
    const int used = CopyCsvField(field, sizeof field, at);
    if (field[0] == '\0') break;  // two commas in a row end the list
    std::snprintf(out->keywords[count++], sizeof out->keywords[0], "%.15s", field);
    at += used;
  }
  return count > 0;
}

bool ReadNewsType(int type, NewsTypeInfo* out) {
  std::memset(out, 0, sizeof *out);
  char key[16];
  std::snprintf(key, sizeof key, "ID%d", type);
  if (GetPrivateProfileStringA("NEWSTYPE", key, "", out->name, sizeof out->name, kNewsTypeFile) == 0)
    return false;
  out->id = static_cast<uint8_t>(type);
  for (int b = 0; b < 16; ++b)
    if (!ReadNewsBranch(type, b + 1, &out->branches[b])) {
      // The failed read has already put at least the two padding spaces into the name. Numbering
      // must have no gaps: without branch 3, branch 4 is never read.
      std::memset(&out->branches[b], 0, sizeof out->branches[b]);
      break;
    }
  return true;
}

void ReadNewsFilter(uint32_t masks[4]) {
  char value[128];
  GetPrivateProfileStringA("NEWSTYPE", "Filter", "0,0,0,0", value, sizeof value, kNewsTypeFile);
  const char* at = value;
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    // Accepts masks written as signed or unsigned numbers. When the text runs out early, the
    // remaining masks become 0.
    masks[i] = static_cast<uint32_t>(std::strtoll(at, &end, 10));
    at = end;
    if (*at == ',') ++at;
  }
}

bool NewsTypeChosen(const uint32_t masks[4], int type) {
  if (type < 1 || type > 128) return false;
  // Type 33 is bit 0 of the second mask.
  return (masks[(type - 1) / 32] >> ((type - 1) % 32) & 1) != 0;
}

void WriteNewsFilter(const std::vector<int>& chosen) {
  uint32_t masks[4] = {};
  for (int t : chosen)
    if (t >= 1 && t <= 128) masks[(t - 1) / 32] |= 1u << ((t - 1) % 32);
  char value[64];
  // Written as signed numbers: types 1, 3 and 33 give "5,1,0,0", and type 32 alone makes the first
  // number -2147483648.
  std::snprintf(value, sizeof value, "%d,%d,%d,%d", static_cast<int32_t>(masks[0]),
                static_cast<int32_t>(masks[1]), static_cast<int32_t>(masks[2]),
                static_cast<int32_t>(masks[3]));
  WritePrivateProfileStringA("NEWSTYPE", "Filter", value, kNewsTypeFile);
}

void LoadNewsTypes() {
  uint32_t masks[4];
  ReadNewsFilter(masks);
  // Ends the validity of pointers FindNewsType gave out earlier, since they point into this list.
  NewsTypeList.clear();
  for (int t = 1; t <= 128; ++t) {
    if (!NewsTypeChosen(masks, t)) continue;
    NewsTypeInfo info;
    if (ReadNewsType(t, &info)) NewsTypeList.push_back(info);
  }
}

const NewsTypeInfo* FindNewsType(int id) {
  for (const NewsTypeInfo& t : NewsTypeList)
    if (t.id == id) return &t;
  return nullptr;
}
