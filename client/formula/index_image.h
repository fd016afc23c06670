// What the indicator store files and the indicator export files share: the indicator
// record of their plain images, a bounds-checked reader over an image held in memory, the file
// cipher applied to whole images in memory (the plain image never touches the disk), and the
// replacement of a file through a temporary file beside it.
#pragma once

#include <cstdint>
#include <string>

#include "client/formula/indicator_def.h"

namespace kformula {

// Lengths beyond these mark a damaged record: the writers never come near them.
constexpr int32_t kMaxRecordTextLength = 16 * 1024 * 1024;
constexpr int32_t kMaxRecordParams = 64;
// Enciphered files above this are refused before anything is read into memory.
constexpr uint32_t kMaxEncipheredFileSize = 256u * 1024 * 1024;

// Reads an image held in memory; a read never passes the end.
class ImageReader {
 public:
  explicit ImageReader(const std::string& bytes) : data_(bytes) {}
  // False (nothing consumed) when fewer than n bytes remain.
  bool Read(void* out, size_t n);
  bool ReadInt32(int32_t* out) { return Read(out, 4); }
  bool Skip(size_t n);
  size_t remaining() const { return data_.size() - pos_; }
  size_t position() const { return pos_; }
  const char* at(size_t offset) const { return data_.data() + offset; }

 private:
  const std::string& data_;
  size_t pos_ = 0;
};

enum class RecordStatus {
  kRead,     // the record was read whole
  kDamaged,  // a short read or a length out of range: the rest of the image cannot be trusted
};

// Reads one indicator record (the marker already taken) into target, which is cleared first:
// name (15), password (31), description (511), the parameters through AddParam (names cut to
// 31), the formula compiled with references unchecked, the usage and the flags word. *compiled
// tells whether the formula compiled; when it did not, target holds nothing but the error, and
// the record's bytes are in image from *recordStart to the reader's position.
RecordStatus ReadIndexRecord(ImageReader& in, CQxIndex* target, bool* compiled,
                             size_t* recordStart);

// Appends the record of indicator (without a marker) as held.
void AppendIndexRecord(std::string* image, const CQxIndex& indicator);

// The flags word of a raw record (its last four bytes).
uint32_t RawRecordFlags(const std::string& record);

void AppendInt32(std::string* image, int32_t value);
// Appends exactly size bytes of a zero-padded field.
void AppendField(std::string* image, const char* field, size_t size);

enum class CipherRead {
  kRead,
  kMissing,     // no such file
  kUnreadable,  // the file exists but could not be read
  kForeign,     // not enciphered with this key: short header, other version, other key, too big
  kCut,         // the body is shorter than the header's length padded to whole blocks
};

// Reads the enciphered file at path and deciphers it in memory into *plain, exactly as
// CDesEnc::DecryptFile would have written it.
CipherRead ReadEncipheredFile(const char* path, const char* key, std::string* plain);

// Writes plain enciphered under key, byte for byte what CDesEnc::EncryptFile makes of a file
// holding plain, onto target through ReplaceFileWith. False on any failure (target unchanged);
// *opened (optional) tells whether the temporary file could be created at all.
bool WriteEncipheredFile(const char* target, const char* key, const std::string& plain,
                         bool* opened = nullptr);

// The path under which an existing file of that name lies (its case as on disk), or path itself
// when there is none, so that a save replaces the file a load read.
std::string ResolveExistingPath(const char* path);

// Writes bytes to a temporary file created exclusively beside target and renames it onto the
// resolved target; the temporary file is gone afterwards, whatever happened. *opened as above.
bool ReplaceFileWith(const char* target, const std::string& bytes, bool* opened = nullptr);

// A key the cipher accepts: 1 to 16 characters.
bool IsUsableKey(const char* key);

// Renames a file out of the way ("<name>.bad", "<name>.bad1", ...); the new name, or "" when it
// could not be moved.
std::string SetFileAside(const char* path);

// Reads a whole plain file; false when it cannot be opened or read, or is larger than any file
// of ours (kMaxEncipheredFileSize).
bool ReadWholeFile(const char* path, std::string* bytes);

}  // namespace kformula
