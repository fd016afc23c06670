/*
 * Turns typed reads and writes of settings into calls of the private profile functions on one
 * file. Numbers are read through ReadString and written through WriteString, so their text form is
 * settled here, while the listings go through Read and FillList. Only the file name is kept
 * between calls; the existence checks list the section's keys anew.
 */
#include "platform/vcl/inifiles.h"

#include <vector>

#include "platform/vcl/sysutils.h"
#include "platform/win32/profile.h"

namespace {

// Reads a value (list = false) or a NUL-separated list into a buffer that grows until the
// profile call no longer reports a cut.
std::vector<char> Read(const char* section, const char* key, const char* def, const char* file,
                       bool list, DWORD& length) {
  std::vector<char> buffer(1024);
  for (;;) {
    DWORD size = static_cast<DWORD>(buffer.size());
    length = GetPrivateProfileStringA(section, key, def, buffer.data(), size, file);
    // A cut value reports size - 1 and a cut list size - 2, as a list ends in two NULs. With 1024
    // bytes, a value of 1023 may be cut, so it is read again with 4096. Growth ends at 2^26 bytes,
    // whose result is returned as it is.
    if (length < size - (list ? 2 : 1) || size >= (1u << 26)) return buffer;
    buffer.resize(buffer.size() * 4);
  }
}

void FillList(const std::vector<char>& buffer, DWORD length, TStrings* strings) {
  strings->BeginUpdate();
  strings->Clear();
  for (DWORD at = 0; at < length;) {
    // The constructor stops at the NUL, so this takes one name, and the step below skips it with
    // its NUL: after "ab" at 0 the next name starts at 3.
    AnsiString name(buffer.data() + at);
    if (name.IsEmpty()) break;
    strings->Add(name);
    at += name.Length() + 1;
  }
  strings->EndUpdate();
}

}  // namespace

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& ident,
                                const AnsiString& def) const {
  DWORD length = 0;
  auto buffer = Read(section.c_str(), ident.c_str(), def.c_str(), fileName_.c_str(), false, length);
  return AnsiString(buffer.data(), static_cast<int>(length));
}

int TIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident, int def) const {
  AnsiString s = ReadString(section, ident, "");
  // AnsiString counts from 1. "0x1F" becomes "$1F" and reads as 31; a bare "0x" is too short to be
  // rewritten.
  if (s.Length() > 2 && s[1] == '0' && (s[2] == 'x' || s[2] == 'X'))
    s = "$" + s.SubString(3, s.Length());
  return s.ToIntDef(def);
}

bool TIniFile::ReadBool(const AnsiString& section, const AnsiString& ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const AnsiString& section, const AnsiString& ident, double def) const {
  AnsiString s = ReadString(section, ident, "");
  // A missing key and an empty value both arrive as empty text and give def.
  return s.IsEmpty() ? def : StrToFloatDef(s, def);
}

bool TIniFile::WriteString(const AnsiString& section, const AnsiString& ident,
                           const AnsiString& value) {
  return WritePrivateProfileStringA(section.c_str(), ident.c_str(), value.c_str(),
                                    fileName_.c_str());
}

bool TIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, int value) {
  return WriteString(section, ident, IntToStr(value));
}

bool TIniFile::WriteBool(const AnsiString& section, const AnsiString& ident, bool value) {
  return WriteString(section, ident, value ? "1" : "0");
}

bool TIniFile::WriteFloat(const AnsiString& section, const AnsiString& ident, double value) {
  return WriteString(section, ident, FloatToStr(value));
}

void TIniFile::ReadSection(const AnsiString& section, TStrings* strings) const {
  if (!strings) return;
  DWORD length = 0;
  // A null key asks the profile function for the section's key names instead of a value.
  auto buffer = Read(section.c_str(), nullptr, "", fileName_.c_str(), true, length);
  FillList(buffer, length, strings);
}

void TIniFile::ReadSections(TStrings* strings) const {
  if (!strings) return;
  DWORD length = 0;
  // A null section asks for the section names.
  auto buffer = Read(nullptr, nullptr, "", fileName_.c_str(), true, length);
  FillList(buffer, length, strings);
}

void TIniFile::ReadSectionValues(const AnsiString& section, TStrings* strings) const {
  if (!strings) return;
  // The keys need a list of their own, because strings is cleared and refilled while they are
  // walked.
  TStringList keys;
  ReadSection(section, &keys);
  strings->BeginUpdate();
  strings->Clear();
  for (int i = 0; i < keys.Count(); ++i)
    strings->Add(keys.Strings(i) + "=" + ReadString(section, keys.Strings(i), ""));
  strings->EndUpdate();
}

bool TIniFile::EraseSection(const AnsiString& section) {
  // A null key removes the whole section.
  return WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, fileName_.c_str());
}

bool TIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) {
  // A null value removes the key; an empty string would keep it with nothing after the "=".
  return WritePrivateProfileStringA(section.c_str(), ident.c_str(), nullptr, fileName_.c_str());
}

bool TIniFile::SectionExists(const AnsiString& section) const {
  TStringList keys;
  ReadSection(section, &keys);
  return keys.Count() > 0;
}

bool TIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) const {
  TStringList keys;
  ReadSection(section, &keys);
  // Searching the key list instead of reading the value lets a key with an empty value count as
  // existing.
  return keys.IndexOf(ident) >= 0;
}
