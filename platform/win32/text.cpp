#include "platform/win32/text.h"

#include <iconv.h>
#include <pthread.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kwin {

namespace {

// One converter per thread and direction: an iconv descriptor keeps shift state and must not be
// shared between threads; opening one per call costs more than the conversions themselves.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts in; at a byte sequence that does not convert calls skip(rest) which returns how
  // many bytes to drop (the caller emits its replacement) or 0 to fail the whole conversion.
  template <class Skip>
  bool Run(std::string_view in, std::string& out, Skip skip) {
    out.clear();
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[1024];
    while (srcLeft > 0) {
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      int err = errno;
      out.append(buffer, dst - buffer);
      if (r != static_cast<size_t>(-1)) continue;
      if (err == E2BIG) continue;
      // EILSEQ (a sequence that does not convert) or EINVAL (cut at the end).
      size_t n = skip(std::string_view(src, srcLeft), out);
      if (n == 0) return false;
      src += n;
      srcLeft -= n;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
  }

 private:
  iconv_t cd_;
};

// Conversions still run at a thread's end after its converters are gone (other keys'
// destructors): from then on each call opens a converter of its own.
thread_local bool t_convertersGone = false;

struct ThreadConverters {
  Converter fromGbk{"UTF-8", "CP936"};
  Converter toGbk{"CP936", "UTF-8"};
  ~ThreadConverters() { t_convertersGone = true; }
};

// The converters go with their thread through a key of their own, not as a thread_local
// object: the first use of one with a destructor registers it under the program loader's lock,
// and a conversion made holding a lock of its own (the settings files') would then wait for a
// library's loading whose initialiser waits for that lock.
pthread_key_t ConvertersKey() {
  static const pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, [](void* c) { delete static_cast<ThreadConverters*>(c); });
    return k;
  }();
  return key;
}

ThreadConverters& Converters() {
  thread_local ThreadConverters* c = nullptr;
  if (!c) {
    c = new ThreadConverters;
    pthread_setspecific(ConvertersKey(), c);
  }
  return *c;
}

template <class Skip>
bool ConvertFromGbk(std::string_view in, std::string& out, Skip skip) {
  if (t_convertersGone) return Converter("UTF-8", "CP936").Run(in, out, skip);
  return Converters().fromGbk.Run(in, out, skip);
}

template <class Skip>
bool ConvertToGbk(std::string_view in, std::string& out, Skip skip) {
  if (t_convertersGone) return Converter("CP936", "UTF-8").Run(in, out, skip);
  return Converters().toGbk.Run(in, out, skip);
}

// Length of the well-formed UTF-8 sequence at the start of s, or 0 when it is malformed.
size_t Utf8SequenceLength(std::string_view s) {
  unsigned char c = static_cast<unsigned char>(s[0]);
  size_t n = c < 0x80             ? 1
             : (c & 0xE0) == 0xC0 ? 2
             : (c & 0xF0) == 0xE0 ? 3
             : (c & 0xF8) == 0xF0 ? 4
                                  : 0;
  if (n == 0 || n > s.size()) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
  return n;
}

inline unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
inline unsigned char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// Bytes of the character at p: 2 for a lead byte followed by a trail (not the terminator).
inline size_t CharBytes(const unsigned char* p) { return IsGbkLeadByte(*p) && p[1] != 0 ? 2 : 1; }

template <class Fold>
char* FoldInPlace(char* s, Fold fold) {
  if (!s) return s;
  unsigned char* p = reinterpret_cast<unsigned char*>(s);
  while (*p) {
    size_t n = CharBytes(p);
    if (n == 1) *p = fold(*p);
    p += n;
  }
  return s;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  std::string out;
  ConvertFromGbk(gbk, out, [](std::string_view, std::string& o) {
    o.push_back('?');
    return size_t{1};  // the next byte may start a good character (an ASCII one after a bad lead)
  });
  return out;
}

bool GbkToUtf8Strict(std::string_view gbk, std::string& out) {
  return ConvertFromGbk(gbk, out, [](std::string_view, std::string&) { return size_t{0}; });
}

std::string Utf8ToGbk(std::string_view utf8) {
  std::string out;
  ConvertToGbk(utf8, out, [](std::string_view rest, std::string& o) {
    o.push_back('?');
    size_t n = Utf8SequenceLength(rest);
    return n ? n : size_t{1};
  });
  return out;
}

bool Utf8ToGbkStrict(std::string_view utf8, std::string& out) {
  return ConvertToGbk(utf8, out, [](std::string_view, std::string&) { return size_t{0}; });
}

const char* FindLastSeparator(const char* s) {
  if (!s) return nullptr;
  const char* found = nullptr;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; p += CharBytes(p))
    if (*p == '\\' || *p == '/') found = reinterpret_cast<const char*>(p);
  return found;
}

const char* FindFirstSeparator(const char* s) {
  if (!s) return nullptr;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; p += CharBytes(p))
    if (*p == '\\' || *p == '/') return reinterpret_cast<const char*>(p);
  return nullptr;
}

const char* StrChrGbk(const char* s, char c) {
  if (!s) return nullptr;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  for (; *p; p += CharBytes(p))
    if (*p == static_cast<unsigned char>(c)) return reinterpret_cast<const char*>(p);
  return c == 0 ? reinterpret_cast<const char*>(p) : nullptr;
}

const char* StrRChrGbk(const char* s, char c) {
  if (!s) return nullptr;
  const char* found = nullptr;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  for (; *p; p += CharBytes(p))
    if (*p == static_cast<unsigned char>(c)) found = reinterpret_cast<const char*>(p);
  return c == 0 ? reinterpret_cast<const char*>(p) : found;
}

}  // namespace kwin

BOOL IsDBCSLeadByte(BYTE c) { return kwin::IsGbkLeadByte(c) ? TRUE : FALSE; }

int _strnicmp(const char* a, const char* b, size_t count) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  // Up to the first difference both strings hold the same bytes (folding only touches ASCII),
  // so one trail flag serves both.
  bool trail = false;
  for (size_t i = 0; i < count; ++i) {
    unsigned char x = p[i], y = q[i];
    if (!trail) {
      x = kwin::Lower(x);
      y = kwin::Lower(y);
    }
    if (x != y) return static_cast<int>(x) - static_cast<int>(y);
    if (x == 0) return 0;
    trail = !trail && kwin::IsGbkLeadByte(x);
  }
  return 0;
}

int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, SIZE_MAX); }

int lstrcmpiA(LPCSTR a, LPCSTR b) {
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  return _stricmp(a, b);
}

char* _strupr(char* s) { return kwin::FoldInPlace(s, kwin::Upper); }

char* _strlwr(char* s) { return kwin::FoldInPlace(s, kwin::Lower); }

LPSTR CharUpperA(LPSTR s) {
  uintptr_t v = reinterpret_cast<uintptr_t>(s);
  if (v < 0x10000) return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(kwin::Upper(v & 0xFF)));
  return _strupr(s);
}
