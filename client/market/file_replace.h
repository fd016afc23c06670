// Whole-file saves that never leave a half-written file: the new content goes into a scratch
// file beside the target, created exclusively under a name of its own (two terminals sharing a
// folder never write one scratch file), and is renamed onto the target in one step.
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
