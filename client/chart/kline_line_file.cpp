/*
 * Reads a line file whole into records and changes it only by writing it whole again. One pair of
 * templates does this for both record types; the public functions supply the magic and pick
 * records by key. A save starts with a read, and the state of that read decides what follows: an
 * unreadable file stops the save, while a damaged one has been moved away and its whole records go
 * back under the live name. No records are held between calls, so each read or save starts from
 * the disk.
 */
#include "client/chart/kline_line_file.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "client/formula/index_image.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/util_data.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/path.h"

namespace line_file_testing {
void* DefaultAllocate(size_t size) {
  // HeapAllocGuarded takes an int, so a size above 0x7FFFFFFF is refused here rather than turned
  // negative by the cast.
  return size <= 0x7FFFFFFF ? HeapAllocGuarded(static_cast<int>(size)) : nullptr;
}
// WriteRecords releases the buffer with HeapFreeGuarded, so a replacement must return null or
// memory which that function can free.
void* (*Allocate)(size_t size) = &DefaultAllocate;
}  // namespace line_file_testing

namespace {

constexpr size_t kHead = 8;

// Missing and failed are kept apart because a save may create a missing file but must not replace
// one it could not read.
enum class RawRead { kMissing, kRead, kFailed };

RawRead ReadAll(const std::string& path, std::string& bytes) {
  bytes.clear();
  std::string posix;
  if (!kwin::MapPath(path.c_str(), posix)) return RawRead::kMissing;
  FILE* f = std::fopen(posix.c_str(), "rb");
  // Only an absent file or folder counts as missing. Other errors, such as denied access, mean
  // there may be lines on disk that a save would wipe out.
  if (!f) return errno == ENOENT || errno == ENOTDIR ? RawRead::kMissing : RawRead::kFailed;
  char buffer[16384];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  return failed ? RawRead::kFailed : RawRead::kRead;
}

// Forces a zero into the last byte of each text field, so later string calls stop inside it:
// market keeps at most 8 characters, code 20. The indicator is left alone, since all 16 of its
// bytes may be in use.
void Terminate(LKEEPER& r) {
  r.market[sizeof r.market - 1] = 0;
  r.code[sizeof r.code - 1] = 0;
  r.text[sizeof r.text - 1] = 0;
  r.fontName[sizeof r.fontName - 1] = 0;
}
void Terminate(REFLINEREC& r) {
  r.market[sizeof r.market - 1] = 0;
  r.code[sizeof r.code - 1] = 0;
}

// The records of a file of one magic and record size; see ReadLineFile.
template <typename Record>
LineFileState ReadRecords(const std::string& path, const char* magic, std::vector<Record>& out) {
  out.clear();
  std::string bytes;
  switch (ReadAll(path, bytes)) {
    case RawRead::kMissing:
      return LineFileState::kMissing;
    case RawRead::kFailed:
      kwin::Log("drawn lines: %s could not be read (error %d)", path.c_str(), errno);
      return LineFileState::kUnreadable;
    case RawRead::kRead:
      break;
  }
  // The size test comes first: it keeps memcmp inside the bytes and the subtraction of kHead below
  // from going under zero.
  bool sound = bytes.size() >= kHead && std::memcmp(bytes.data(), magic, 4) == 0;
  if (sound) {
    uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 4, 4);
    // 64-bit: a count near 2^32 must not wrap into a small size.
    const uint64_t room = (static_cast<uint64_t>(bytes.size()) - kHead) / sizeof(Record);
    // Takes the smaller of the promised and the present records. With a count of 3 and 836 bytes
    // of LKEEPER records, room is 828 / 368 = 2, so two are kept and the file is judged damaged.
    // Bytes after the counted records do not make it damaged.
    const uint64_t whole = count < room ? count : room;
    sound = whole == count;
    out.resize(static_cast<size_t>(whole));
    if (whole) std::memcpy(out.data(), bytes.data() + kHead, static_cast<size_t>(whole) * sizeof(Record));
    for (Record& r : out) Terminate(r);
  }
  if (sound) return LineFileState::kRead;
  const std::string aside = kformula::SetFileAside(path.c_str());
  if (aside.empty()) {
    kwin::Log("drawn lines: the damaged %s could not be set aside (error %lu)", path.c_str(),
              static_cast<unsigned long>(GetLastError()));
    // The damaged file still has its live name here, so the state must forbid a rewrite and no
    // records are handed out.
    out.clear();
    return LineFileState::kUnreadable;
  }
  kwin::Log("drawn lines: %s was damaged and is kept as %s", path.c_str(), aside.c_str());
  return LineFileState::kSetAside;
}

template <typename Record>
bool WriteRecords(const std::string& path, const char* magic, const std::vector<Record>& records) {
  const uint64_t size = kHead + static_cast<uint64_t>(records.size()) * sizeof(Record);
  char* buffer = size <= SIZE_MAX ? static_cast<char*>(line_file_testing::Allocate(static_cast<size_t>(size))) : nullptr;
  if (!buffer) {
    kwin::Log("drawn lines: no memory to rewrite %s; the save is abandoned", path.c_str());
    return false;
  }
  std::memcpy(buffer, magic, 4);
  const uint32_t count = static_cast<uint32_t>(records.size());
  std::memcpy(buffer + 4, &count, 4);
  if (!records.empty()) std::memcpy(buffer + kHead, records.data(), records.size() * sizeof(Record));
  std::string posix;
  bool ok = kwin::MapPath(path.c_str(), posix, true) &&
            kwin::ReplaceFileWhole(posix, std::string_view(buffer, static_cast<size_t>(size)));
  // Taken before the buffer is freed, so that freeing it cannot change the error that is logged.
  const unsigned long error = GetLastError();
  HeapFreeGuarded(buffer);
  if (!ok) kwin::Log("drawn lines: %s could not be written (error %lu)", path.c_str(), error);
  return ok;
}

// The terminator takes part in the comparison, so "cu26" does not match "cu2602". The size limit
// keeps it inside the field.
bool Same(const char* field, size_t size, const std::string& key) {
  return strncasecmp(field, key.c_str(), size) == 0;
}
bool OfInstrument(const LKEEPER& r, const LineFileKey& k) {
  return Same(r.market, sizeof r.market, k.market) && Same(r.code, sizeof r.code, k.code);
}
bool OfInstrument(const REFLINEREC& r, const LineFileKey& k) {
  return Same(r.market, sizeof r.market, k.market) && Same(r.code, sizeof r.code, k.code);
}
// The indicator is not compared, so one key covers the lines of all panes.
bool OfKey(const LKEEPER& r, const LineFileKey& k) { return OfInstrument(r, k) && r.period == k.period; }

}  // namespace

// No separator is added, so UserPath has to end with one.
std::string LineFilePath() { return std::string(UserPath) + "linerec.dat"; }
std::string RefLineFilePath() { return std::string(UserPath) + "RefLine.dat"; }

LineFileState ReadLineFile(const std::string& path, std::vector<LKEEPER>& records) {
  return ReadRecords(path, kLineFileMagic, records);
}

LineFileState ReadRefLineFile(const std::string& path, std::vector<REFLINEREC>& records) {
  return ReadRecords(path, kRefLineFileMagic, records);
}

bool ReplaceLineRecords(const std::string& path, const LineFileKey& key,
                        const std::vector<LKEEPER>& mine) {
  std::vector<LKEEPER> records;
  const LineFileState state = ReadLineFile(path, records);
  if (state == LineFileState::kUnreadable) {
    kwin::Log("drawn lines: the save into %s is abandoned", path.c_str());
    return false;
  }
  const size_t before = records.size();
  std::vector<LKEEPER> kept;
  kept.reserve(records.size() + mine.size());
  for (const LKEEPER& r : records)
    if (!OfKey(r, key)) kept.push_back(r);
  // An equal size means no record of the key was dropped. A file just set aside is rewritten even
  // with no records left, because nothing stands under the live name any more. Lines in mine cause
  // a write even when they equal the stored ones.
  const bool changed = kept.size() != before || !mine.empty() || state == LineFileState::kSetAside;
  if (!changed) return true;
  if (state == LineFileState::kMissing && kept.empty() && mine.empty()) return true;
  kept.insert(kept.end(), mine.begin(), mine.end());
  return WriteRecords(path, kLineFileMagic, kept);
}

std::vector<LKEEPER> LineRecordsOf(const std::string& path, const LineFileKey& key) {
  std::vector<LKEEPER> records;
  const LineFileState state = ReadLineFile(path, records);
  // What the damaged file held whole comes back as a sound file.
  if (state == LineFileState::kSetAside && !records.empty()) WriteRecords(path, kLineFileMagic, records);
  std::vector<LKEEPER> mine;
  for (const LKEEPER& r : records) {
    if (!OfKey(r, key)) continue;
    // The limit holds for this result alone; ReplaceLineRecords removes and writes the key's
    // records without counting them.
    if (mine.size() >= static_cast<size_t>(kMaxChartLines)) break;
    mine.push_back(r);
  }
  return mine;
}

bool ReplaceRefLineRecord(const std::string& path, const LineFileKey& key, const REFLINEREC* mine) {
  std::vector<REFLINEREC> records;
  const LineFileState state = ReadRefLineFile(path, records);
  if (state == LineFileState::kUnreadable) {
    kwin::Log("drawn lines: the save into %s is abandoned", path.c_str());
    return false;
  }
  // Setting the file aside emptied the live name, so that alone calls for a write, even with no
  // record to remove or add.
  bool changed = state == LineFileState::kSetAside;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!OfInstrument(records[i], key)) continue;
    // The new record is appended rather than put in this place, so a saved instrument moves to the
    // end of the file. The loop must stop after the erase, which shifts the later indexes.
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
    changed = true;
    break;
  }
  if (mine) {
    records.push_back(*mine);
    changed = true;
  }
  if (!changed || (state == LineFileState::kMissing && records.empty())) return true;
  return WriteRecords(path, kRefLineFileMagic, records);
}

bool FindRefLineRecord(const std::string& path, const LineFileKey& key, REFLINEREC& out) {
  std::vector<REFLINEREC> records;
  const LineFileState state = ReadRefLineFile(path, records);
  // The result is not checked: the records in memory answer this call whether or not the write
  // succeeds.
  if (state == LineFileState::kSetAside && !records.empty())
    WriteRecords(path, kRefLineFileMagic, records);
  for (const REFLINEREC& r : records) {
    if (!OfInstrument(r, key)) continue;
    out = r;
    return true;
  }
  return false;
}

void BuildRefLineRecord(const LineFileKey& key, const double* values, const uint8_t* flags,
                        int count, REFLINEREC& out) {
  // Clears the tails of the texts and the unused values too, so equal lines give equal bytes on
  // disk.
  std::memset(&out, 0, sizeof out);
  std::snprintf(out.market, sizeof out.market, "%s", key.market.c_str());
  std::snprintf(out.code, sizeof out.code, "%s", key.code.c_str());
  if (count < 0) count = 0;
  if (count > kMaxRefLines) count = kMaxRefLines;
  for (int i = 0; i < count; ++i) {
    out.flag[i] = flags[i];
    out.value[i] = values[i];
  }
  // With 5 lines, value[0] to value[4] are set, value[5] becomes the mark and value[6] to
  // value[15] stay zero. With 16 there is no slot left for a mark, and RefLineCount stops at the
  // array's end instead.
  if (count < kMaxRefLines) std::memset(&out.value[count], 0xFF, sizeof out.value[count]);
}

int RefLineCount(const REFLINEREC& record) {
  static const uint8_t kEnd[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (int i = 0; i < kMaxRefLines; ++i) {
    const double v = record.value[i];
    // The mark is itself a NaN, and any other NaN ends the list as well, so no line with an
    // undefined value is counted.
    if (v != v || std::memcmp(&record.value[i], kEnd, 8) == 0) return i;
  }
  return kMaxRefLines;
}
