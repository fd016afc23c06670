#include "platform/vcl/ansi_string.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

bool IsBlank(unsigned char c) { return c <= ' '; }
bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Length in bytes of the character that starts at i: a lead byte with a byte after it makes a
// double-byte character.
size_t CharLength(const std::string& s, size_t i) {
  return IsLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// ASCII letters folded (to upper or lower case), double-byte characters untouched.
std::string FoldAscii(const std::string& s, bool upper) {
  std::string out = s;
  for (size_t i = 0; i < out.size();) {
    size_t n = CharLength(out, i);
    if (n == 1) {
      char& c = out[i];
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    i += n;
  }
  return out;
}

int CompareBytes(const std::string& a, const std::string& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  int r = n ? std::memcmp(a.data(), b.data(), n) : 0;  // memcmp compares unsigned bytes
  if (r != 0) return r < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

[[noreturn]] void ThrowConvert(const std::string& text, const char* what) {
  throw EConvertError("'" + text + "' is not a valid " + what);
}

// Parses the ToInt syntax; false for anything else or a value out of range.
bool ParseInt(const std::string& s, int& out) {
  size_t i = 0;
  while (i < s.size() && IsBlank(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == s.size()) return false;
  unsigned long long value = 0;
  for (; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    value = value * (hex ? 16 : 10) + digit;
    if (value > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    // Hexadecimal text covers the whole 32-bit pattern: $FFFFFFFF is -1.
    unsigned bits = static_cast<unsigned>(value);
    out = static_cast<int>(negative ? 0u - bits : bits);
    return true;
  }
  if (negative ? value > 2147483648ull : value > 2147483647ull) return false;
  out = negative ? static_cast<int>(-static_cast<long long>(value)) : static_cast<int>(value);
  return true;
}

}  // namespace

AnsiString::AnsiString(const char* s) {
  if (s) text_ = s;
}

AnsiString::AnsiString(const char* s, int length) {
  if (s && length > 0) text_.assign(s, static_cast<size_t>(length));
}

AnsiString::AnsiString(char c) : text_(1, c) {}

AnsiString::AnsiString(int value) : text_(std::to_string(value)) {}

AnsiString::AnsiString(unsigned value) : text_(std::to_string(value)) {}

AnsiString::AnsiString(double value) {
  if (value == 0) {  // also -0
    text_ = "0";
    return;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  // "1E+20" -> "1E20", "1E-05" -> "1E-5"
  std::string s = buffer;
  size_t e = s.find('E');
  if (e != std::string::npos && e + 1 < s.size()) {
    std::string mantissa = s.substr(0, e + 1);
    size_t i = e + 1;
    if (s[i] == '-') mantissa += '-';
    if (s[i] == '+' || s[i] == '-') ++i;
    while (i + 1 < s.size() && s[i] == '0') ++i;
    s = mantissa + s.substr(i);
  }
  text_ = s;
}

char& AnsiString::operator[](int i) {
  if (i < 1 || i > Length()) throw std::out_of_range("AnsiString index out of range");
  return text_[static_cast<size_t>(i - 1)];
}

char AnsiString::operator[](int i) const {
  if (i < 1 || i > Length()) throw std::out_of_range("AnsiString index out of range");
  return text_[static_cast<size_t>(i - 1)];
}

AnsiString AnsiString::SubString(int start, int count) const {
  if (start < 1) start = 1;
  if (count <= 0 || start > Length()) return AnsiString();
  AnsiString r;
  r.text_ = text_.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
  return r;
}

int AnsiString::Pos(const AnsiString& sub) const {
  if (sub.text_.empty() || sub.text_.size() > text_.size()) return 0;
  for (size_t i = 0; i + sub.text_.size() <= text_.size(); i += CharLength(text_, i)) {
    if (std::memcmp(text_.data() + i, sub.text_.data(), sub.text_.size()) == 0) {
      return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

AnsiString AnsiString::Trim() const { return TrimLeft().TrimRight(); }

AnsiString AnsiString::TrimLeft() const {
  size_t i = 0;
  while (i < text_.size() && IsBlank(static_cast<unsigned char>(text_[i]))) ++i;
  AnsiString r;
  r.text_ = text_.substr(i);
  return r;
}

AnsiString AnsiString::TrimRight() const {
  size_t n = text_.size();
  while (n > 0 && IsBlank(static_cast<unsigned char>(text_[n - 1]))) --n;
  AnsiString r;
  r.text_ = text_.substr(0, n);
  return r;
}

AnsiString AnsiString::UpperCase() const {
  AnsiString r;
  r.text_ = FoldAscii(text_, true);
  return r;
}

AnsiString AnsiString::LowerCase() const {
  AnsiString r;
  r.text_ = FoldAscii(text_, false);
  return r;
}

int AnsiString::ToInt() const {
  int value = 0;
  if (!ParseInt(text_, value)) ThrowConvert(text_, "integer value");
  return value;
}

int AnsiString::ToIntDef(int def) const {
  int value = 0;
  return ParseInt(text_, value) ? value : def;
}

double AnsiString::ToDouble() const {
  size_t begin = 0, end = text_.size();
  while (begin < end && IsBlank(static_cast<unsigned char>(text_[begin]))) ++begin;
  while (end > begin && IsBlank(static_cast<unsigned char>(text_[end - 1]))) --end;
  // Check the syntax here: from_chars would also take "inf", "nan" and hexadecimal forms.
  size_t i = begin;
  bool plus = i < end && text_[i] == '+';
  if (i < end && (text_[i] == '+' || text_[i] == '-')) ++i;
  size_t digits = 0;
  while (i < end && text_[i] >= '0' && text_[i] <= '9') ++i, ++digits;
  if (i < end && text_[i] == '.') {
    ++i;
    while (i < end && text_[i] >= '0' && text_[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) ThrowConvert(text_, "floating point value");
  if (i < end && (text_[i] == 'e' || text_[i] == 'E')) {
    ++i;
    if (i < end && (text_[i] == '+' || text_[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < end && text_[i] >= '0' && text_[i] <= '9') ++i, ++exponent;
    if (exponent == 0) ThrowConvert(text_, "floating point value");
  }
  if (i != end) ThrowConvert(text_, "floating point value");
  const char* first = text_.data() + begin + (plus ? 1 : 0);
  double value = 0;
  auto result = std::from_chars(first, text_.data() + end, value, std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != text_.data() + end) {
    ThrowConvert(text_, "floating point value");
  }
  return value;
}

std::string AnsiString::Format(const char* format, std::va_list args) {
  if (!format) return std::string();
  std::va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Formatting goes through a temporary, so an argument may be this string's own c_str().
AnsiString& AnsiString::sprintf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  text_ = Format(format, args);
  va_end(args);
  return *this;
}

int AnsiString::printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  text_ = Format(format, args);
  va_end(args);
  return Length();
}

AnsiString& AnsiString::cat_sprintf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  text_ += Format(format, args);
  va_end(args);
  return *this;
}

AnsiString& AnsiString::operator+=(const AnsiString& s) {
  text_ += s.text_;
  return *this;
}

AnsiString& AnsiString::operator+=(const char* s) {
  if (s) text_ += s;
  return *this;
}

AnsiString& AnsiString::operator+=(char c) {
  text_ += c;
  return *this;
}

int AnsiString::Compare(const AnsiString& s) const { return CompareBytes(text_, s.text_); }

int AnsiString::AnsiCompareIC(const AnsiString& s) const {
  return CompareBytes(FoldAscii(text_, false), FoldAscii(s.text_, false));
}

AnsiString& AnsiString::SetLength(int length) {
  text_.resize(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  return *this;
}

AnsiString& AnsiString::Insert(const AnsiString& s, int index) {
  if (index < 1) index = 1;
  if (index > Length()) {
    text_ += s.text_;
  } else {
    text_.insert(static_cast<size_t>(index - 1), s.text_);
  }
  return *this;
}

AnsiString& AnsiString::Delete(int index, int count) {
  if (index < 1 || index > Length() || count <= 0) return *this;
  text_.erase(static_cast<size_t>(index - 1), static_cast<size_t>(count));
  return *this;
}

int AnsiString::LastDelimiter(const AnsiString& delims) const {
  int last = 0;
  for (size_t i = 0; i < text_.size();) {
    size_t n = CharLength(text_, i);
    char c = text_[i];
    if (n == 1 && c != '\0' && std::memchr(delims.data(), c, delims.text_.size())) {
      last = static_cast<int>(i) + 1;
    }
    i += n;
  }
  return last;
}

AnsiString operator+(const AnsiString& a, const AnsiString& b) {
  AnsiString r = a;
  r += b;
  return r;
}

AnsiString operator+(const AnsiString& a, const char* b) {
  AnsiString r = a;
  r += b;
  return r;
}

AnsiString operator+(const char* a, const AnsiString& b) {
  AnsiString r = a;
  r += b;
  return r;
}
