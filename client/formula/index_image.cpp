/*
 * Moves indicator records between CQxIndex objects and raw bytes, and whole files between disk and
 * memory through the block cipher. Loading runs ReadEncipheredFile, then an ImageReader over the
 * plain bytes, then ReadIndexRecord field by field; saving runs AppendIndexRecord, then
 * WriteEncipheredFile, then ReplaceFileWith. The record carries no field tags, so reader and
 * writer must keep the same order and widths. Lengths found in the image are checked against the
 * bytes left before they are used.
 */
#include "client/formula/index_image.h"

#include "client/market/file_replace.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "client/foundation/des_cipher.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/path.h"

namespace kformula {
namespace {

class OpenFile {
 public:
  explicit OpenFile(HANDLE h) : h_(h) {}
  ~OpenFile() { Close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  // Forgets the handle once it is closed, so the destructor's call after an explicit Close does
  // nothing; an object without a file counts as closed.
  bool Close() {
    if (!ok()) return true;
    const bool closed = CloseHandle(h_) != FALSE;
    h_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE h_;
};

// Reads a length field and checks it against the bytes left and the limit.
bool ReadLength(ImageReader& in, int32_t limit, size_t elementSize, int32_t* out) {
  if (!in.ReadInt32(out)) return false;
  // The sign is tested before the cast, or -1 would pass as a huge count. The field's own four
  // bytes are already consumed here: a length of 10 with 9 bytes left is refused.
  return *out >= 0 && *out <= limit &&
         static_cast<uint64_t>(*out) * elementSize <= in.remaining();
}

}  // namespace

// The cipher refuses other keys itself, but an unkeyed object would accept an all-zero key copy.
bool IsUsableKey(const char* key) {
  if (!key) return false;
  // Seventeen bytes are enough to tell a 16-character key from one too long.
  const size_t n = strnlen(key, 17);
  return n >= 1 && n <= 16;
}

bool ImageReader::Read(void* out, size_t n) {
  // Compares with what is left instead of adding n to pos_, which could overflow; pos_ stays at or
  // below the size, so remaining() cannot wrap.
  if (n > remaining()) return false;
  if (n) std::memcpy(out, data_.data() + pos_, n);
  pos_ += n;
  return true;
}

bool ImageReader::Skip(size_t n) {
  if (n > remaining()) return false;
  pos_ += n;
  return true;
}

RecordStatus ReadIndexRecord(ImageReader& in, CQxIndex* target, bool* compiled,
                             size_t* recordStart) {
  *compiled = false;
  *recordStart = in.position();
  // Cleared first so nothing of an earlier record survives. After kDamaged the target may hold the
  // fields read so far; use it after kRead alone.
  target->Clear();
  target->SetError("", 0, 0);

  char name[16];
  char password[32];
  int32_t length = 0;
  if (!in.Read(name, sizeof name) || !in.Read(password, sizeof password))
    return RecordStatus::kDamaged;
  // The stored field may lack a terminator, so the last byte is set here and not taken from the
  // image.
  std::memcpy(target->name, name, 15);
  target->name[15] = 0;
  std::memcpy(target->password, password, 31);
  target->password[31] = 0;

  if (!ReadLength(in, kMaxRecordTextLength, 1, &length)) return RecordStatus::kDamaged;
  // An overlong text is cut to the buffer but skipped in full: of 600 bytes 511 are kept and 600
  // consumed, which keeps the next field aligned.
  const size_t kept = std::min<size_t>(static_cast<size_t>(length), sizeof target->description - 1);
  std::memset(target->description, 0, sizeof target->description);
  std::memcpy(target->description, in.at(in.position()), kept);
  in.Skip(static_cast<size_t>(length));

  // The whole array is checked at once, so the reads in the loop cannot run short. Parameters lie
  // in the file as CQxIndexParam lies in memory; a change to that struct changes the format.
  if (!ReadLength(in, kMaxRecordParams, sizeof(CQxIndexParam), &length))
    return RecordStatus::kDamaged;
  for (int32_t i = 0; i < length; ++i) {
    CQxIndexParam param;
    in.Read(&param, sizeof param);
    param.name[31] = 0;
    target->AddParam(param);  // repeats and the seventeenth on are dropped
  }

  if (!ReadLength(in, kMaxRecordTextLength, 1, &length)) return RecordStatus::kDamaged;
  // The image has no terminator after the text, hence the copy. The parameters must already be in
  // target when the formula is compiled.
  const std::string formula(in.at(in.position()), static_cast<size_t>(length));
  in.Skip(static_cast<size_t>(length));
  *compiled = target->Compile(formula.c_str(), true);

  if (!ReadLength(in, kMaxRecordTextLength, 1, &length)) return RecordStatus::kDamaged;
  // Usage and flags are consumed even when the formula failed, so the reader ends exactly behind
  // the record and its raw bytes can be kept.
  if (*compiled) target->SetUsage(std::string(in.at(in.position()), length).c_str());
  in.Skip(static_cast<size_t>(length));

  uint32_t flags = 0;
  if (!in.Read(&flags, sizeof flags)) return RecordStatus::kDamaged;
  if (*compiled) target->flags = flags;
  return RecordStatus::kRead;
}

void AppendInt32(std::string* image, int32_t value) {
  image->append(reinterpret_cast<const char*>(&value), 4);
}

void AppendField(std::string* image, const char* field, size_t size) {
  // Bytes behind the terminator are replaced by zeros, so leftovers in the buffer do not reach the
  // file: "ab" in a field of 16 becomes 2 characters and 14 zeros.
  const size_t n = strnlen(field, size);
  image->append(field, n);
  image->append(size - n, '\0');
}

void AppendIndexRecord(std::string* image, const CQxIndex& x) {
  AppendField(image, x.name, sizeof x.name);
  AppendField(image, x.password, sizeof x.password);
  const size_t d = strnlen(x.description, sizeof x.description);
  AppendInt32(image, static_cast<int32_t>(d));
  image->append(x.description, d);
  AppendInt32(image, static_cast<int32_t>(x.paramCount));
  image->append(reinterpret_cast<const char*>(x.params), x.paramCount * sizeof(CQxIndexParam));
  // Formula first, then usage, as the reader expects; a null text is written as length 0.
  for (const char* text : {x.formula, x.usage}) {
    const size_t n = text ? std::strlen(text) : 0;
    AppendInt32(image, static_cast<int32_t>(n));
    if (n) image->append(text, n);
  }
  image->append(reinterpret_cast<const char*>(&x.flags), 4);
}

uint32_t RawRecordFlags(const std::string& record) {
  uint32_t flags = 0;
  if (record.size() >= 4) std::memcpy(&flags, record.data() + record.size() - 4, 4);
  return flags;
}

bool ReadWholeFile(const char* path, std::string* bytes) {
  bytes->clear();
  OpenFile in(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!in.ok()) return false;
  DWORD high = 0;
  const DWORD low = GetFileSize(in.get(), &high);
  // INVALID_FILE_SIZE is also a possible low half of a real size, so the last error decides.
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return false;
  if ((uint64_t{high} << 32 | low) > kMaxEncipheredFileSize) return false;  // not ours
  char chunk[65536];
  while (true) {
    DWORD got = 0;
    if (!ReadFile(in.get(), chunk, sizeof chunk, &got, nullptr)) return false;
    if (got == 0) return true;
    // Counted again while reading, since the file need not end where the size query said.
    if (bytes->size() + got > kMaxEncipheredFileSize) return false;  // not ours: refuse early
    bytes->append(chunk, got);
  }
}

CipherRead ReadEncipheredFile(const char* path, const char* key, std::string* plain) {
  plain->clear();
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return CipherRead::kMissing;
  if (!IsUsableKey(key)) return CipherRead::kForeign;
  std::string file;
  if (!ReadWholeFile(path, &file)) return CipherRead::kUnreadable;
  if (file.size() < CDesEnc::kHeaderSize) return CipherRead::kForeign;

  const CDesEnc cipher(key);
  int32_t version = 0;
  uint32_t length = 0;
  std::memcpy(&version, file.data(), 4);
  std::memcpy(&length, file.data() + 4, 4);
  unsigned char keyCopy[16];
  // The header holds the key's own text enciphered under that key; if deciphering gives back
  // keyText, the key is the right one.
  cipher.Decrypt(keyCopy, file.data() + 8, sizeof keyCopy);
  if (version != CDesEnc::kVersion || std::memcmp(keyCopy, cipher.keyText, 16) != 0)
    return CipherRead::kForeign;

  // The writer pads the last block, so a body short of the padded length lost bytes of that
  // block too; padding it back with zeros would turn the whole block into garbage.
  if (file.size() - CDesEnc::kHeaderSize < (static_cast<uint64_t>(length) + 7) / 8 * 8)
    return CipherRead::kCut;
  plain->assign(file, CDesEnc::kHeaderSize, std::string::npos);
  // Stray bytes behind the last whole block are dropped, then the padding goes with the final
  // resize: 100 plain bytes lie in 104, are deciphered in place as 104 and cut to 100.
  plain->resize(plain->size() / 8 * 8);
  cipher.Decrypt(plain->data(), plain->data(), static_cast<unsigned>(plain->size()));
  plain->resize(length);
  return CipherRead::kRead;
}

bool WriteEncipheredFile(const char* target, const char* key, const std::string& plain,
                         bool* opened) {
  if (opened) *opened = false;
  if (!IsUsableKey(key) || plain.size() > kMaxEncipheredFileSize) return false;
  const CDesEnc cipher(key);
  std::string file(CDesEnc::kHeaderSize, '\0');
  const int32_t version = CDesEnc::kVersion;
  const uint32_t length = static_cast<uint32_t>(plain.size());
  std::memcpy(file.data(), &version, 4);
  std::memcpy(file.data() + 4, &length, 4);
  cipher.Encrypt(file.data() + 8, cipher.keyText, 16);
  file += plain;
  // Zero padding to whole blocks: 10 bytes become 16, 10240 stay as they are. The header keeps the
  // unpadded length for the reader.
  file.resize(CDesEnc::kHeaderSize + (plain.size() + 7) / 8 * 8, '\0');
  char* body = file.data() + CDesEnc::kHeaderSize;
  cipher.Encrypt(body, body, static_cast<unsigned>(file.size() - CDesEnc::kHeaderSize));
  return ReplaceFileWith(target, file, opened);
}

std::string ResolveExistingPath(const char* path) {
  std::string posix;
  // The lookup may disturb the last error; when it finds nothing, the caller gets its own value
  // back.
  const DWORD saved = GetLastError();
  if (!kwin::MapPath(path, posix)) {
    SetLastError(saved);
    return path;
  }
  return kwin::ToWindowsPath(posix);
}

bool ReplaceFileWith(const char* target, const std::string& bytes, bool* opened) {
  return ReplaceFileContents(ResolveExistingPath(target), bytes.data(), bytes.size(), opened);
}

std::string SetFileAside(const char* path) {
  const std::string resolved = ResolveExistingPath(path);
  for (int n = 0; n < 100; ++n) {
    std::string aside = resolved + ".bad" + (n ? std::to_string(n) : std::string());
    // A taken name moves on to the next, from ".bad" through ".bad99"; a failed move ends the
    // search at once.
    if (GetFileAttributesA(aside.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    if (MoveFileA(resolved.c_str(), aside.c_str())) return aside;
    return "";
  }
  return "";
}

}  // namespace kformula
