/*
 * Keeps the headlines in one growable guarded-heap array, oldest first, and moves them to and from
 * a file made of a six-byte magic followed by the raw records. Look-ups start at the end of the
 * array, so the order of addition, not the time field, decides which record counts as newest. Add
 * sets Dirty and a successful save or load clears it; a save without it writes nothing.
 */
#include "client/market/news_index.h"

#include <algorithm>
#include <cstring>

#include "client/foundation/dir_path.h"
#include "client/foundation/file_access.h"
#include "client/foundation/guarded_heap.h"
#include "client/market/file_replace.h"
#include "platform/win32/log.h"
#include "platform/win32/text.h"

TNewsIndex NewsIndex;

namespace {

const char kNewsPath[] = "..\\data\\info\\news.ntl";
const char kNewsFolder[] = "..\\data\\info";
const char kMagic[6] = {'q', 'x', 'n', 'i', '0', '1'};

bool TypeMatches(const NEWSHEAD& r, uint32_t type) {
  return type == 0 || TNewsIndex::TypeOf(r) == type;
}

// Keys are compared within their 80 bytes even when a record lacks its
// terminator.
bool KeyEquals(const NEWSHEAD& r, const char* key) {
  const size_t a = strnlen(r.key, sizeof r.key);
  const size_t b = strlen(key);
  // The lengths must agree first, so a mere prefix such as "rate" does not match "rate cut".
  return a == b && _strnicmp(r.key, key, a) == 0;
}

}  // namespace

TNewsIndex::~TNewsIndex() {
  Save();
  HeapFreeGuarded(records_);
  records_ = nullptr;
  count_ = 0;
}

bool TNewsIndex::Find(uint32_t type, const char* key, NEWSHEAD* out) const {
  if (!records_ || !key) return false;
  for (int i = count_ - 1; i >= 0; --i) {
    if (TypeMatches(records_[i], type) && KeyEquals(records_[i], key)) {
      if (out) *out = records_[i];
      return true;
    }
  }
  return false;
}

int TNewsIndex::GetLatest(uint32_t type, NEWSHEAD* buffer, int n) const {
  if (!records_ || !buffer || n <= 0) return 0;
  int start = count_;
  int passed = 0;
  // Walks back only to find where the n-th match lies; the copy then runs forward to give oldest
  // first. With stored types 2,5,2,2,5,2, type 2 and n 3, start stops at 2 and rows 2, 3 and 5 are
  // copied.
  while (start > 0 && passed < n) {
    --start;
    if (TypeMatches(records_[start], type)) ++passed;
  }
  int copied = 0;
  for (int i = start; i < count_ && copied < n; ++i) {
    if (TypeMatches(records_[i], type)) buffer[copied++] = records_[i];
  }
  return copied;
}

bool TNewsIndex::Save() { return SaveTo(kNewsPath); }

bool TNewsIndex::SaveTo(const char* path) {
  if (!Dirty || !records_ || count_ <= 0 || !path) return false;
  // Compares the pointers, not the text: the folder is created for Save's own constant, not for a
  // path from elsewhere.
  if (path == kNewsPath) CreateDirPath(kNewsFolder);
  const int n = std::min(count_, kMaxSaved);
  const FilePart parts[] = {{kMagic, sizeof kMagic},
                            {records_ + (count_ - n), static_cast<size_t>(n) * sizeof(NEWSHEAD)}};
  if (!ReplaceFileContents(path, parts, 2)) {
    kwin::Log("%s: the headlines could not be written", path);
    return false;
  }
  Dirty = 0;
  return true;
}

bool TNewsIndex::Add(const NEWSHEAD& record) {
  const unsigned need = static_cast<unsigned>(count_ + 1) * sizeof(NEWSHEAD);
  // The block's own size serves as the capacity, as no member holds it.
  if (HeapSizeGuarded(records_) < need) {
    // Room for twice as many, so a run of additions copies the array a few
    // times only.
    const int capacity = std::max(64, (count_ + 1) * 2);
    auto* grown = static_cast<NEWSHEAD*>(HeapAllocGuarded(capacity * sizeof(NEWSHEAD)));
    // The old array is still in place here, so a failed allocation loses no headline.
    if (!grown) return false;
    if (records_) memcpy(grown, records_, count_ * sizeof(NEWSHEAD));
    HeapFreeGuarded(records_);
    records_ = grown;
  }
  records_[count_++] = record;
  Dirty = 1;
  return true;
}

bool TNewsIndex::Load(const char* path) {
  if (!path) path = kNewsPath;
  const int h = FileOpen(path, "rb", 0);
  if (h <= 0) return false;
  const unsigned size = FileGetSize(h);
  char magic[sizeof kMagic] = {};
  if (size < sizeof kMagic ||
      FileRead(h, magic, sizeof magic, 1) != static_cast<int>(sizeof magic) ||
      memcmp(magic, kMagic, sizeof kMagic) != 0) {
    FileClose(h);
    kwin::Log("%s: not a headline index", path);
    return false;
  }
  // A file of 240 bytes has a body of 234: two records of 92 and 50 bytes left over.
  const unsigned body = size - sizeof kMagic;
  if (body % sizeof(NEWSHEAD)) {
    kwin::Log("%s: %u trailing bytes of a partial headline dropped", path,
              static_cast<unsigned>(body % sizeof(NEWSHEAD)));
  }
  const int n = static_cast<int>(body / sizeof(NEWSHEAD));
  NEWSHEAD* loaded = nullptr;
  int got = 0;
  if (n > 0) {
    loaded = static_cast<NEWSHEAD*>(HeapAllocGuarded(n * static_cast<int>(sizeof(NEWSHEAD))));
    if (!loaded) {
      FileClose(h);
      return false;
    }
    got = FileRead(h, loaded, sizeof(NEWSHEAD), n) / static_cast<int>(sizeof(NEWSHEAD));
  }
  FileClose(h);
  // The old records go only now, after every failure exit. A file holding just the magic still
  // loads, as an empty index.
  HeapFreeGuarded(records_);
  records_ = got > 0 ? loaded : nullptr;
  if (got <= 0) HeapFreeGuarded(loaded);
  count_ = got;
  Dirty = 0;
  return true;
}
