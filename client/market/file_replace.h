// Whole-file saves that never leave a half-written file, through kwin::ReplaceFileWhole: the new
// content goes into a scratch file beside the target under a name of this process and save
// (two terminals sharing a folder never write one scratch file), is flushed, and is renamed onto
// the target in one step; the folder is then flushed so the rename itself survives a power cut.
#pragma once

#include <cstddef>
#include <string>

struct FilePart {
  const void* data;
  size_t size;
};

// Writes the parts, in order, as the new content of path. Any failure (create, write, flush,
// rename) leaves path as it was and removes the scratch file; false then, logged. *opened
// (optional) tells whether the scratch file could be made at all.
bool ReplaceFileContents(const std::string& path, const FilePart* parts, size_t partCount,
                         bool* opened = nullptr);
inline bool ReplaceFileContents(const std::string& path, const void* data, size_t size,
                                bool* opened = nullptr) {
  const FilePart part{data, size};
  return ReplaceFileContents(path, &part, 1, opened);
}

// Removes the scratch files that saves of target left behind when their process died: the
// platform's of processes no longer running, those of the earlier naming
// ("<target>.<pid, 8 hex>-<count, 4 hex>.tmp") likewise, and those of the oldest naming
// ("<target>.<12 hex>.tmp") once they are a few minutes old. target's name may hold wildcards
// ("...\\stoporder\\*.sto"). The count removed.
int RemoveScratchLeftovers(const std::string& target);

// The suffix of an earlier scratch name after its target's name: true for ".<8 hex>-<4 hex>.tmp"
// (*pid set) and for the oldest ".<12 hex>.tmp" (*pid 0).
bool ParseScratchSuffix(const std::string& suffix, unsigned* pid);
