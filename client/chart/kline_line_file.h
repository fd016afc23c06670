// The K-line charts' line files of the user folder: "linerec.dat" keeps the drawn lines per
// instrument, period and pane indicator, "RefLine.dat" the main chart indicator's reference
// lines per instrument. Both are a 4-byte magic, a u32 count and fixed records, shared by every
// K-line view of the user; a save rewrites the file whole (built in memory, written beside it,
// flushed and renamed), so a kill or a full disk never leaves it short. A damaged file is set
// aside as "<name>.bad" and never deleted. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr char kLineFileMagic[] = "PSL6";
constexpr char kRefLineFileMagic[] = "PSR1";
constexpr int kMaxChartLines = 128;
constexpr int kMaxRefLines = 16;

// One drawn line.
struct LKEEPER {
  char indicator[16];  // first indicator of the line's pane; 16 characters need no terminator
  int32_t period;      // chart period code 1-14
  char market[9];      // market short name
  char code[21];
  uint16_t type;
  uint32_t time[2];   // PackedTime of each anchor's bar
  float value[2];     // in the pane's value units
  char text[256];
  int32_t fontHeight;
  uint32_t color;
  uint32_t fontStyle;  // 1 bold, 2 italic, 4 underline, 8 strike-out
  char fontName[32];
};
static_assert(sizeof(LKEEPER) == 368, "linerec.dat record");

// The reference lines of one instrument; the value after the last line is all one bits.
struct REFLINEREC {
  char market[9];
  char code[21];
  uint8_t flag[16];
  uint8_t zero[2];
  double value[16];
};
static_assert(sizeof(REFLINEREC) == 176, "RefLine.dat record");

// Whose records: the instrument by market short name and code (compared without case) and, for
// drawn lines, the period.
struct LineFileKey {
  std::string market;
  std::string code;
  int32_t period = 0;
};

enum class LineFileState {
  kMissing,     // no file: an empty store
  kRead,        // read whole
  kSetAside,    // damaged: moved to ".bad"; the records are the whole ones it held, if any
  kUnreadable,  // exists but could not be read (or moved aside): nothing may replace it
};

// The paths in the user folder (Windows form).
std::string LineFilePath();
std::string RefLineFilePath();

// The whole records of a line file. A wrong or older magic, a header cut short or a count
// larger than the file holds sets the file aside (the whole records before its end are kept);
// the text fields of every record are terminated.
LineFileState ReadLineFile(const std::string& path, std::vector<LKEEPER>& records);
LineFileState ReadRefLineFile(const std::string& path, std::vector<REFLINEREC>& records);

// Replaces the records of the key (all panes) by mine, keeping the others in their order.
// Nothing is written when nothing changes. False, with the file as it was and the reason
// logged, when the file cannot be read, the new file's buffer cannot be had or any write fails.
bool ReplaceLineRecords(const std::string& path, const LineFileKey& key,
                        const std::vector<LKEEPER>& mine);
// The records of the key, in file order, at most kMaxChartLines. A damaged file is set aside
// and what it held whole is written back as a sound file.
std::vector<LKEEPER> LineRecordsOf(const std::string& path, const LineFileKey& key);

// Removes the first record of the instrument and appends mine when given.
bool ReplaceRefLineRecord(const std::string& path, const LineFileKey& key, const REFLINEREC* mine);
// The first record of the instrument; false when there is none.
bool FindRefLineRecord(const std::string& path, const LineFileKey& key, REFLINEREC& out);

// The record of reference lines: values and flags in order, the end mark after the last.
void BuildRefLineRecord(const LineFileKey& key, const double* values, const uint8_t* flags,
                        int count, REFLINEREC& out);
// How many lines a record lists (up to the end mark).
int RefLineCount(const REFLINEREC& record);

namespace line_file_testing {
// The rewrite buffer's allocator; null after the call fails the allocation.
extern void* (*Allocate)(size_t size);
void* DefaultAllocate(size_t size);
}  // namespace line_file_testing
