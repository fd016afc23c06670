// AnsiString: the VCL's byte string, holding GBK text, with the VCL's 1-based API.
// Positions are 1-based character-byte positions; lengths are byte counts. The string may hold
// zero bytes; c_str() is always zero-terminated and never null.
#pragma once

#include <cstdarg>
#include <exception>
#include <string>

class AnsiString {
 public:
  AnsiString() = default;
  // A null pointer gives the empty string.
  AnsiString(const char* s);  // NOLINT: implicit, as in the VCL
  // The first `length` bytes of s (zero bytes included); null or length <= 0 give "".
  AnsiString(const char* s, int length);
  AnsiString(char c);
  AnsiString(int value);
  AnsiString(unsigned value);
  // Up to 15 significant digits, scientific form as the VCL writes it ("1E20", "1.5E-6").
  AnsiString(double value);
  AnsiString(const AnsiString&) = default;
  AnsiString(AnsiString&&) noexcept = default;
  AnsiString& operator=(const AnsiString&) = default;
  AnsiString& operator=(AnsiString&&) noexcept = default;

  // Zero-terminated bytes; "" when empty. Valid until the string changes.
  const char* c_str() const { return text_.c_str(); }
  // The byte buffer for direct writes (Length() bytes, after SetLength); never null.
  char* data() { return text_.data(); }
  const char* data() const { return text_.data(); }
  int Length() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }

  // Byte i, 1-based; std::out_of_range outside 1..Length().
  char& operator[](int i);
  char operator[](int i) const;

  // Up to count bytes from start (1-based); a start below 1 counts from 1; "" past the end or
  // for count <= 0.
  AnsiString SubString(int start, int count) const;
  // 1-based position of the first occurrence of sub that starts on a character (never inside a
  // double-byte character); 0 when there is none or sub is empty.
  int Pos(const AnsiString& sub) const;

  // Copies without leading and/or trailing blanks (bytes 1..32 and zero bytes; GBK bytes stay).
  AnsiString Trim() const;
  AnsiString TrimLeft() const;
  AnsiString TrimRight() const;
  // Copies with ASCII letters converted; double-byte characters are left as they are.
  AnsiString UpperCase() const;
  AnsiString LowerCase() const;

  // Decimal with optional leading blanks and sign, or hexadecimal with "$" or "0x"; anything
  // else, or a value outside the int range, throws EConvertError.
  int ToInt() const;
  // As ToInt, with def in place of the exception.
  int ToIntDef(int def) const;
  // Decimal number with optional sign, fraction and exponent, blanks allowed around it; the
  // decimal separator is '.', whatever the locale. Throws EConvertError otherwise.
  double ToDouble() const;

  // Replace the content by the printf-formatted text; sprintf returns the string, printf its
  // new length. cat_sprintf appends the formatted text.
  AnsiString& sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  AnsiString& cat_sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  AnsiString& operator+=(const AnsiString& s);
  AnsiString& operator+=(const char* s);
  AnsiString& operator+=(char c);

  // Byte-wise comparison as unsigned bytes; a shorter prefix sorts first.
  bool operator==(const AnsiString& s) const { return text_ == s.text_; }
  bool operator!=(const AnsiString& s) const { return text_ != s.text_; }
  bool operator<(const AnsiString& s) const { return Compare(s) < 0; }
  bool operator>(const AnsiString& s) const { return Compare(s) > 0; }
  // <0, 0, >0 comparing with ASCII letters folded; double-byte characters compare as bytes.
  int AnsiCompareIC(const AnsiString& s) const;

  // New length; added bytes are zero. A negative length empties the string.
  AnsiString& SetLength(int length);
  // Inserts s before position index; an index below 1 inserts at the front, one past the end
  // appends.
  AnsiString& Insert(const AnsiString& s, int index);
  // Removes up to count bytes from index; nothing for an index outside 1..Length() or count <= 0.
  AnsiString& Delete(int index, int count);
  // 1-based position of the last character that is one of the single-byte delims (trail bytes
  // of double-byte characters never match); 0 when there is none.
  int LastDelimiter(const AnsiString& delims) const;

 private:
  int Compare(const AnsiString& s) const;
  static std::string Format(const char* format, std::va_list args);

  std::string text_;
};

AnsiString operator+(const AnsiString& a, const AnsiString& b);
AnsiString operator+(const AnsiString& a, const char* b);
AnsiString operator+(const char* a, const AnsiString& b);

// The base of the layer's exceptions, as the VCL's: the text is in Message (GBK).
class Exception : public std::exception {
 public:
  explicit Exception(const AnsiString& message) : Message(message) {}
  explicit Exception(const char* message) : Message(message) {}
  explicit Exception(const std::string& message)
      : Message(message.data(), static_cast<int>(message.size())) {}
  const char* what() const noexcept override { return Message.c_str(); }

  AnsiString Message;
};

// Raised by the conversions (ToInt, ToDouble) when the text is not a number.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};
