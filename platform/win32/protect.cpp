/*
 * Encrypts secrets with AES-256-GCM for storage as text, under a random key kept in a file in the
 * user folder. The stored form is a prefix followed by the Base64 of nonce, cipher text and tag,
 * in that order. ProtectSecret creates the key when it is missing; UnprotectSecret only reads it,
 * since a new key could not open older text. Both get it through GetKey, which checks the folder
 * and then the key file before using them.
 */
#include "platform/win32/protect.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/base64.h"
#include "platform/win32/error.h"
#include "platform/win32/log.h"
#include "platform/win32/path.h"
#include "platform/win32/text.h"

namespace kwin {

namespace {

constexpr char kPrefix[] = "kp1:";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;
// Authenticated with each secret but not stored; changing these bytes would make existing stored
// values fail to decrypt.
constexpr unsigned char kAad[] = {'k', 'p', '1'};
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr char kKeyFile[] = "protect.key";

// The key bytes, wiped when they go out of scope.
struct Key {
  unsigned char bytes[kKeySize];
  // A plain memset before the end of an object's life may be optimized away; OPENSSL_cleanse is
  // not.
  ~Key() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

// A byte buffer wiped on destruction (plain text on its way in or out).
struct Wiped : std::vector<unsigned char> {
  using std::vector<unsigned char>::vector;
  ~Wiped() {
    if (!empty()) OPENSSL_cleanse(data(), size());
  }
};

// The user folder as a POSIX path without a trailing '/', when it is a folder of this user
// that others may not write into. A group-writable folder is accepted: with a private group
// per user (umask 002) every new folder is one.
bool UserFolder(const char* userFolder, std::string& posix) {
  if (!userFolder || !MapPath(userFolder, posix)) return false;
  while (posix.size() > 1 && posix.back() == '/') posix.pop_back();
  struct stat st;
  if (stat(posix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Whoever may write into the folder could replace the key file, so the file's own mode is not
  // enough.
  if (st.st_uid != geteuid() || (st.st_mode & S_IWOTH)) {
    Log("protected form: the user folder %s is not private to this user",
        ToWindowsPath(posix).c_str());
    return false;
  }
  return true;
}

// Missing is kept apart from Refused because only a missing key may be created; a refused file
// stays as it is.
enum class KeyState { Read, Missing, Refused };

KeyState ReadKey(const std::string& path, Key& key) {
  // O_NOFOLLOW makes a symbolic link under the key's name fail to open, which counts as Refused.
  // The checks then use fstat on the open descriptor, so they apply to the very file that is read.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? KeyState::Missing : KeyState::Refused;
  struct stat st;
  // Any group or other permission bit refuses the file: 0600 passes, 0640 does not.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            (st.st_mode & 077) == 0 && st.st_size == static_cast<off_t>(kKeySize);
  if (!ok) {
    close(fd);
    Log("protected form: key file %s refused (owner, type, mode or size)",
        ToWindowsPath(path).c_str());
    return KeyState::Refused;
  }
  size_t done = 0;
  while (done < kKeySize) {
    ssize_t n = read(fd, key.bytes + done, kKeySize - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return done == kKeySize ? KeyState::Read : KeyState::Refused;
}

// Writes a new key to a private temporary file and links it in under the key's name: the link
// fails when another caller got there first, and then that caller's key is the one.
KeyState CreateKey(const std::string& folder, const std::string& path, Key& key) {
  static std::atomic<unsigned> counter{0};
  if (RAND_bytes(key.bytes, kKeySize) != 1) return KeyState::Refused;
  std::string temp;
  int fd = -1;
  // Process id and counter keep the names of concurrent callers apart. A file left under the same
  // name gives EEXIST, and the next number is tried; any other error ends the attempt.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + "/." + kKeyFile + "." + std::to_string(getpid()) + "-" +
           std::to_string(counter.fetch_add(1));
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return KeyState::Refused;
  }
  if (fd < 0) return KeyState::Refused;
  // The data is synced before the link, so the key's name never leads to a partly written key.
  bool ok = fchmod(fd, 0600) == 0 &&
            write(fd, key.bytes, kKeySize) == static_cast<ssize_t>(kKeySize) && fsync(fd) == 0;
  close(fd);
  // link fails on an existing name, where rename would replace a key that may already have
  // encrypted something.
  int linked = ok ? link(temp.c_str(), path.c_str()) : -1;
  // Saved at once, because unlink may change errno.
  int linkError = errno;
  unlink(temp.c_str());
  if (!ok) return KeyState::Refused;
  if (linked == 0) return KeyState::Read;
  // The other caller's key overwrites the one generated here, so both go on with the same key.
  if (linkError == EEXIST) return ReadKey(path, key);
  return KeyState::Refused;
}

bool GetKey(const char* userFolder, bool create, Key& key) {
  std::string folder;
  if (!UserFolder(userFolder, folder)) return false;
  const std::string path = folder + "/" + kKeyFile;
  KeyState state = ReadKey(path, key);
  if (state == KeyState::Missing && create) state = CreateKey(folder, path, key);
  return state == KeyState::Read;
}

struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

bool ProtectSecret(const char* userFolder, std::string_view plain, std::string& encoded) {
  encoded.clear();
  // The EVP calls take lengths as int.
  if (plain.size() > INT_MAX / 2) return false;
  Key key;
  if (!GetKey(userFolder, true, key)) return false;
  std::vector<unsigned char> blob(kNonceSize + plain.size() + kTagSize);
  unsigned char* nonce = blob.data();
  unsigned char* cipher = nonce + kNonceSize;
  unsigned char* tag = cipher + plain.size();
  // GCM must not repeat a nonce under one key, so each call draws a new one; the same secret
  // therefore encrypts to different text each time.
  if (RAND_bytes(nonce, kNonceSize) != 1) return false;
  CipherContext c;
  int len = 0, tail = 0;
  // The order matters: cipher, nonce length, key with nonce, additional data, plain text, and the
  // tag only after the final call.
  bool ok =
      c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
      EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.bytes, nonce) == 1 &&
      EVP_EncryptUpdate(c.ctx, nullptr, &len, kAad, sizeof kAad) == 1 &&
      EVP_EncryptUpdate(c.ctx, cipher, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(c.ctx, cipher + len, &tail) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
  if (!ok) return false;
  encoded = kPrefix + Base64Encode(blob.data(), blob.size());
  return true;
}

bool UnprotectSecret(const char* userFolder, const char* stored, std::string& plain) {
  plain.clear();
  if (!stored) return false;
  // Text without the prefix counts as unencrypted and is returned unchanged, without needing a
  // key.
  if (std::strncmp(stored, kPrefix, kPrefixLength) != 0) {
    plain = stored;
    return true;
  }
  std::vector<unsigned char> blob;
  // The minimum is 12 + 16 = 28 bytes, which stands for an empty secret; it also keeps the
  // subtraction for size from wrapping.
  if (!Base64Decode(stored + kPrefixLength, blob) || blob.size() < kNonceSize + kTagSize) return false;
  Key key;
  if (!GetKey(userFolder, false, key)) return false;
  const size_t size = blob.size() - kNonceSize - kTagSize;
  const unsigned char* nonce = blob.data();
  const unsigned char* cipher = nonce + kNonceSize;
  unsigned char* tag = blob.data() + kNonceSize + size;
  // The extra byte keeps data() non-null for an empty secret, as OpenSSL takes a null output
  // pointer to mean additional data.
  Wiped out(size + 1);
  CipherContext c;
  int len = 0, tail = 0;
  // The tag must be set before the final call, which verifies it. Until that succeeds the bytes in
  // out are unverified, so plain is filled only afterwards and stays empty on failure.
  bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.bytes, nonce) == 1 &&
            EVP_DecryptUpdate(c.ctx, nullptr, &len, kAad, sizeof kAad) == 1 &&
            EVP_DecryptUpdate(c.ctx, out.data(), &len, cipher, static_cast<int>(size)) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
            EVP_DecryptFinal_ex(c.ctx, out.data() + len, &tail) == 1;
  if (!ok) return false;
  plain.assign(reinterpret_cast<const char*>(out.data()), size);
  return true;
}

}  // namespace kwin
