// TIniFile: the VCL's settings file over kwin's profile functions (their rules: names without
// regard to case, quotes removed, atomic writes). Every call reads or writes the file at once.
#pragma once

#include "platform/vcl/ansi_string.h"
#include "platform/vcl/classes.h"
#include "platform/vcl/string_list.h"

class TIniFile : public TObject {
 public:
  // A Windows path; a bare name is relative to the current folder.
  explicit TIniFile(const AnsiString& fileName) : fileName_(fileName) {}

  AnsiString FileName() const { return fileName_; }

  // def when the key is missing; values of any length.
  AnsiString ReadString(const AnsiString& section, const AnsiString& ident,
                        const AnsiString& def) const;
  // Decimal, "$hex" or "0xhex"; def when missing or not wholly a number.
  int ReadInteger(const AnsiString& section, const AnsiString& ident, int def) const;
  // A number other than 0; def when missing or not a number.
  bool ReadBool(const AnsiString& section, const AnsiString& ident, bool def) const;
  double ReadFloat(const AnsiString& section, const AnsiString& ident, double def) const;

  // false when the file could not be written (the old file stays) or an argument is refused.
  bool WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value);
  bool WriteInteger(const AnsiString& section, const AnsiString& ident, int value);
  // "1" or "0".
  bool WriteBool(const AnsiString& section, const AnsiString& ident, bool value);
  bool WriteFloat(const AnsiString& section, const AnsiString& ident, double value);

  // The keys of a section, the section names, and "key=value" for each key (its first value,
  // quotes removed); the lists are cleared first.
  void ReadSection(const AnsiString& section, TStrings* strings) const;
  void ReadSections(TStrings* strings) const;
  void ReadSectionValues(const AnsiString& section, TStrings* strings) const;

  bool EraseSection(const AnsiString& section);
  bool DeleteKey(const AnsiString& section, const AnsiString& ident);
  // A section exists when it has a key.
  bool SectionExists(const AnsiString& section) const;
  bool ValueExists(const AnsiString& section, const AnsiString& ident) const;
  // Writes are never buffered: nothing to do.
  bool UpdateFile() { return true; }

 private:
  AnsiString fileName_;
};
