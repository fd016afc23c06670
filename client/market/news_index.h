// The in-memory index of news headlines and its file ..\data\info\news.ntl: the
// newest headlines of a news type for the news view, and the look-up of one
// headline by its key text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "client/foundation/packed_time.h"

#pragma pack(push, 1)

// One headline of the index and of its file.
struct NEWSHEAD {
  uint32_t typeAndFlag;  // news type in bits 1-31, a flag in bit 0
  PackedTime time;
  uint32_t further;
  char key[80];  // the headline, zero-terminated when shorter than 80 bytes
};
static_assert(sizeof(NEWSHEAD) == 92);

#pragma pack(pop)

class TNewsIndex {
 public:
  // Records the file keeps at most: the newest ones.
  static constexpr int kMaxSaved = 5000;

  TNewsIndex() = default;
  // Saves (when dirty) and frees the records.
  ~TNewsIndex();
  TNewsIndex(const TNewsIndex&) = delete;
  TNewsIndex& operator=(const TNewsIndex&) = delete;

  static uint32_t TypeOf(const NEWSHEAD& r) { return r.typeAndFlag >> 1; }
  // The headline's text within its 80 bytes: a record of the file or the feed may fill them
  // without a terminator.
  static std::string_view KeyOf(const NEWSHEAD& r) { return {r.key, strnlen(r.key, sizeof r.key)}; }

  // From the newest record back, the first of the type (0: any) whose key
  // equals key ignoring ASCII case; copied to *out (when given). False when
  // none.
  bool Find(uint32_t type, const char* key, NEWSHEAD* out) const;
  // The n newest records of the type (0: any) into buffer, oldest first; the
  // number copied.
  int GetLatest(uint32_t type, NEWSHEAD* buffer, int n) const;
  // When dirty and not empty: writes the file whole (magic and the newest
  // kMaxSaved records) and clears the dirty flag. False when nothing was
  // written.
  bool Save();
  // Same, to another path (the file's own path is the default).
  bool SaveTo(const char* path);

  // Appends a record, oldest first, and marks the index dirty; false when
  // memory runs out.
  bool Add(const NEWSHEAD& record);
  // Reads a file of the saved layout in place of the records (dirty cleared);
  // false, with the index unchanged, when it is missing or its magic is wrong.
  // A trailing part of a record is dropped with a log line.
  bool Load(const char* path = nullptr);

  int Count() const { return count_; }
  const NEWSHEAD* Records() const { return records_; }

  uint8_t Dirty = 0;
  uint8_t Completing = 0;  // the news view waits while it is set

 private:
  NEWSHEAD* records_ = nullptr;  // guarded heap, oldest first
  int further_ = 0;
  int count_ = 0;
};

// The one index of the program.
extern TNewsIndex NewsIndex;
