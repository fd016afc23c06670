// TStrings and TStringList: lists of GBK strings with an object per string, name=value lines,
// the VCL's comma text and text forms, sorting and files kept byte for byte.
#pragma once

#include <functional>
#include <vector>

#include "platform/vcl/ansi_string.h"
#include "platform/vcl/classes.h"

// Raised for an index outside the list, an insertion into a sorted list and a duplicate under
// dupError: faults of the caller, as in the VCL.
class EStringListError : public Exception {
 public:
  using Exception::Exception;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// The list protocol that concrete lists (TStringList, a memo's lines, a list box's items)
// implement: Count, Strings, Insert, Delete, Clear, and the objects when they keep them.
// Everything else is built on it. Strings compare without regard to ASCII case unless a list
// says otherwise (CompareStrings).
class TStrings : public TPersistent {
 public:
  virtual int Count() const = 0;
  // Throw EStringListError outside 0..Count()-1.
  virtual AnsiString Strings(int index) const = 0;
  virtual void SetStrings(int index, const AnsiString& s);
  // nullptr for lists that keep no objects.
  virtual TObject* Objects(int index) const;
  virtual void SetObjects(int index, TObject* object);
  // Index 0..Count() (Count() appends).
  virtual void Insert(int index, const AnsiString& s) = 0;
  virtual void InsertObject(int index, const AnsiString& s, TObject* object);
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  // The index the string went to.
  virtual int Add(const AnsiString& s);
  virtual int AddObject(const AnsiString& s, TObject* object);
  void Append(const AnsiString& s) { Add(s); }
  void AddStrings(TStrings* strings);
  virtual int IndexOf(const AnsiString& s) const;
  int IndexOfObject(TObject* object) const;
  virtual void Exchange(int index1, int index2);
  void Move(int curIndex, int newIndex);
  bool Equals(TStrings* strings) const;

  // name=value lines: the part before the first NameValueSeparator ("" without one), the value
  // of the first line of that name ("" when none); setting an empty value deletes the line.
  AnsiString Names(int index) const;
  AnsiString ValueFromIndex(int index) const;
  AnsiString Values(const AnsiString& name) const;
  void SetValues(const AnsiString& name, const AnsiString& value);
  int IndexOfName(const AnsiString& name) const;
  char NameValueSeparator = '=';

  // Each string followed by CR LF. Setting splits at CR LF, LF or CR; a final line break adds
  // no empty string.
  AnsiString Text() const;
  void SetText(const AnsiString& text);
  // Strings separated by Delimiter; strings holding a blank, a control byte, the quote or the
  // delimiter are quoted with QuoteChar (quotes doubled). Setting reads quoted and plain items;
  // unquoted blanks separate items as well, and a delimiter at the end adds an empty string.
  AnsiString DelimitedText() const;
  void SetDelimitedText(const AnsiString& text);
  char Delimiter = ',';
  char QuoteChar = '"';
  // DelimitedText with ',' and '"', whatever Delimiter and QuoteChar say.
  AnsiString CommaText() const;
  void SetCommaText(const AnsiString& text);

  // The file's lines as they are (GBK bytes kept); false, the list unchanged, when the file
  // cannot be read.
  bool LoadFromFile(const AnsiString& fileName);
  // Text() written atomically; false when it could not be written (the old file stays).
  bool SaveToFile(const AnsiString& fileName) const;

  // Nested; change notices wait for the last EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  void Assign(TPersistent* Source) override;

 protected:
  // <0, 0, >0; the base folds ASCII letters.
  virtual int CompareStrings(const AnsiString& a, const AnsiString& b) const;
  // Told when the update count leaves or reaches 0.
  virtual void SetUpdateState(bool updating) {}
  void CheckIndex(int index, int limit) const;

 private:
  AnsiString JoinDelimited(char delimiter, char quote) const;
  void SplitDelimited(const AnsiString& text, char delimiter, char quote);
  int updateCount_ = 0;
};

class TStringList;
// <0, 0, >0 for the strings at index1 and index2 of the list.
using TStringListSortCompare = std::function<int(TStringList* list, int index1, int index2)>;

class TStringList : public TStrings {
 public:
  TStringList() = default;
  // When it owns its objects, the list deletes each object as its string is deleted or the list
  // is cleared or destroyed.
  explicit TStringList(bool ownsObjects) : ownsObjects_(ownsObjects) {}
  ~TStringList() override;

  int Count() const override { return static_cast<int>(items_.size()); }
  AnsiString Strings(int index) const override;
  // Refused on a sorted list (EStringListError), as in the VCL.
  void SetStrings(int index, const AnsiString& s) override;
  TObject* Objects(int index) const override;
  void SetObjects(int index, TObject* object) override;
  // Refused on a sorted list.
  void Insert(int index, const AnsiString& s) override;
  void InsertObject(int index, const AnsiString& s, TObject* object) override;
  void Delete(int index) override;
  void Clear() override;
  // Sorted: at its place, with Duplicates deciding for an equal string (dupIgnore returns the
  // existing index, dupError throws).
  int Add(const AnsiString& s) override { return AddObject(s, nullptr); }
  int AddObject(const AnsiString& s, TObject* object) override;
  int IndexOf(const AnsiString& s) const override;
  void Exchange(int index1, int index2) override;

  // Sorted lists only: the index of the first equal string (true), or where it would go.
  bool Find(const AnsiString& s, int& index) const;
  void Sort();
  void CustomSort(const TStringListSortCompare& compare);

  bool Sorted() const { return sorted_; }
  // true sorts the list.
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool on);
  bool OwnsObjects() const { return ownsObjects_; }
  void SetOwnsObjects(bool on) { ownsObjects_ = on; }

  // Before and after every change, unless inside BeginUpdate/EndUpdate, whose end fires them once.
  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

 protected:
  int CompareStrings(const AnsiString& a, const AnsiString& b) const override;
  void SetUpdateState(bool updating) override;

 private:
  struct Item {
    AnsiString s;
    TObject* object;
  };
  void Changing();
  void Changed();
  void InsertItem(int index, const AnsiString& s, TObject* object);
  void QuickSort(int lo, int hi, const TStringListSortCompare& compare);

  std::vector<Item> items_;
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
  bool caseSensitive_ = false;
  bool ownsObjects_ = false;
};
