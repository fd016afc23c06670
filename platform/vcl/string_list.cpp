/*
 * Keeps lists of strings, each paired with an object pointer, and converts them to and from line
 * text, name/value lines, delimited text and files. The base class builds nearly everything from a
 * few primitives such as Count, Strings, Insert, Delete and Clear, so a descendant can keep its
 * items elsewhere. The list class stores them in a vector and replaces some of those generic paths
 * with direct ones. Bulk edits run between BeginUpdate and EndUpdate, which nest through one
 * counter and fold the notifications into one pair. Binary search relies on the items staying in
 * CompareStrings order while the list is sorted.
 */
#include "platform/vcl/string_list.h"

#include <string>
#include <utility>

#include "platform/vcl/file_bytes.h"

namespace {

// The second byte of a GBK character can equal an ASCII character such as '|', so scans for a
// delimiter or quote must step over both bytes together. A lead byte at the very end has no
// partner and counts as a single byte. The caller guarantees p < end.
bool IsLead(const char* p, const char* end) {
  auto b = static_cast<unsigned char>(*p);
  return b >= 0x81 && b <= 0xFE && p + 1 < end;
}

// The next character: two bytes for a GBK character, else one.
const char* Next(const char* p, const char* end) { return p + (IsLead(p, end) ? 2 : 1); }

// NUL is not blank: SplitDelimited stops at a NUL outside quotes rather than skipping it.
bool Blank(const char* p, const char* end) {
  return p < end && static_cast<unsigned char>(*p) >= 1 && static_cast<unsigned char>(*p) <= ' ';
}

}  // namespace

// ---- TStrings ----

void TStrings::CheckIndex(int index, int limit) const {
  if (index < 0 || index >= limit)
    throw EStringListError(AnsiString().sprintf("List index out of bounds (%d)", index));
}

// Replaces by deleting and reinserting, so the object is fetched first and handed back to the new
// entry.
void TStrings::SetStrings(int index, const AnsiString& s) {
  TObject* object = Objects(index);
  BeginUpdate();
  Delete(index);
  InsertObject(index, s, object);
  EndUpdate();
}

// The base class keeps no objects: it checks the index and answers null, and SetObjects checks and
// drops the value. Descendants that store objects override both.
TObject* TStrings::Objects(int index) const {
  CheckIndex(index, Count());
  return nullptr;
}

void TStrings::SetObjects(int index, TObject*) { CheckIndex(index, Count()); }

void TStrings::InsertObject(int index, const AnsiString& s, TObject* object) {
  BeginUpdate();
  Insert(index, s);
  SetObjects(index, object);
  EndUpdate();
}

int TStrings::Add(const AnsiString& s) {
  int index = Count();
  Insert(index, s);
  return index;
}

int TStrings::AddObject(const AnsiString& s, TObject* object) {
  int index = Add(s);
  SetObjects(index, object);
  return index;
}

void TStrings::AddStrings(TStrings* strings) {
  if (!strings || strings == this) return;
  BeginUpdate();
  for (int i = 0; i < strings->Count(); ++i) AddObject(strings->Strings(i), strings->Objects(i));
  EndUpdate();
}

int TStrings::IndexOf(const AnsiString& s) const {
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(Strings(i), s) == 0) return i;
  return -1;
}

int TStrings::IndexOfObject(TObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (Objects(i) == object) return i;
  return -1;
}

// The first SetStrings overwrites index1, so its string and object are saved beforehand.
void TStrings::Exchange(int index1, int index2) {
  CheckIndex(index1, Count());
  CheckIndex(index2, Count());
  if (index1 == index2) return;
  BeginUpdate();
  AnsiString s1 = Strings(index1);
  TObject* o1 = Objects(index1);
  SetStrings(index1, Strings(index2));
  SetObjects(index1, Objects(index2));
  SetStrings(index2, s1);
  SetObjects(index2, o1);
  EndUpdate();
}

void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  CheckIndex(curIndex, Count());
  CheckIndex(newIndex, Count());
  BeginUpdate();
  AnsiString s = Strings(curIndex);
  TObject* o = Objects(curIndex);
  Delete(curIndex);
  // newIndex is the final position, counted after the removal: moving 0 to 2 in A, B, C leaves B,
  // C, then inserts at 2, giving B, C, A.
  InsertObject(newIndex, s, o);
  EndUpdate();
}

// Compares with the string operator, not CompareStrings, so the list's case setting plays no part.
// Objects are ignored.
bool TStrings::Equals(TStrings* strings) const {
  if (!strings || strings->Count() != Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Strings(i) != strings->Strings(i)) return false;
  return true;
}

AnsiString TStrings::Names(int index) const {
  AnsiString s = Strings(index);
  // Pos counts from 1 and gives 0 when there is no separator. Only the first one splits: with '=',
  // "a=b=c" has it at 2, so the name is "a" and the value, taken from 3, is "b=c".
  int at = s.Pos(AnsiString(NameValueSeparator));
  return at ? s.SubString(1, at - 1) : AnsiString();
}

AnsiString TStrings::ValueFromIndex(int index) const {
  // An index outside the list gives an empty string instead of an exception; Values depends on
  // this when IndexOfName returns -1.
  if (index < 0 || index >= Count()) return AnsiString();
  AnsiString s = Strings(index);
  int at = s.Pos(AnsiString(NameValueSeparator));
  return at ? s.SubString(at + 1, s.Length()) : AnsiString();
}

AnsiString TStrings::Values(const AnsiString& name) const {
  return ValueFromIndex(IndexOfName(name));
}

// An empty value removes the line, so a "name=" line can't be made here. Otherwise the first line
// with that name is replaced, or a new one is added.
void TStrings::SetValues(const AnsiString& name, const AnsiString& value) {
  int index = IndexOfName(name);
  if (!value.IsEmpty()) {
    AnsiString line = name + AnsiString(NameValueSeparator) + value;
    if (index < 0)
      Add(line);
    else
      SetStrings(index, line);
  } else if (index >= 0) {
    Delete(index);
  }
}

int TStrings::IndexOfName(const AnsiString& name) const {
  AnsiString sep(NameValueSeparator);
  for (int i = 0; i < Count(); ++i) {
    AnsiString s = Strings(i);
    int at = s.Pos(sep);
    if (at && CompareStrings(s.SubString(1, at - 1), name) == 0) return i;
  }
  return -1;
}

// Each line ends with CR LF, the last one too, so a single empty string gives "\r\n" and stays
// distinct from an empty list.
AnsiString TStrings::Text() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    AnsiString s = Strings(i);
    out.append(s.data(), s.Length());
    out += "\r\n";
  }
  return AnsiString(out.data(), static_cast<int>(out.size()));
}

void TStrings::SetText(const AnsiString& text) {
  BeginUpdate();
  Clear();
  const char* p = text.data();
  const char* end = p + text.Length();
  while (p < end) {
    const char* start = p;
    while (p < end && *p != '\r' && *p != '\n') ++p;
    Add(AnsiString(start, static_cast<int>(p - start)));
    // CR LF, a lone CR and a lone LF each count as one break. A break at the very end starts no
    // further line, so "a\r\nb" and "a\r\nb\r\n" both give two lines, and Text reads back
    // unchanged in count.
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
  }
  EndUpdate();
}

AnsiString TStrings::DelimitedText() const { return JoinDelimited(Delimiter, QuoteChar); }

AnsiString TStrings::JoinDelimited(char Delimiter, char QuoteChar) const {
  // A lone empty string would otherwise join to nothing, just like an empty list; the quote pair
  // tells them apart.
  if (Count() == 1 && Strings(0).IsEmpty()) return AnsiString(QuoteChar) + AnsiString(QuoteChar);
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    AnsiString s = Strings(i);
    const char* p = s.data();
    const char* end = p + s.Length();
    bool quote = false;
    for (; p < end; p = Next(p, end)) {
      auto b = static_cast<unsigned char>(*p);
      if (b <= ' ' || *p == QuoteChar || *p == Delimiter) {
        quote = true;
        break;
      }
    }
    if (i) out += Delimiter;
    if (!quote) {
      out.append(s.data(), s.Length());
      continue;
    }
    out += QuoteChar;
    for (p = s.data(); p < end;) {
      const char* n = Next(p, end);
      // Quotes inside a quoted item are doubled: with ',' and '"', the items a b and c"d become "a
      // b","c""d". The length test keeps the bytes of a GBK character from being taken for a
      // quote.
      if (n - p == 1 && *p == QuoteChar) out += QuoteChar;
      out.append(p, n - p);
      p = n;
    }
    out += QuoteChar;
  }
  return AnsiString(out.data(), static_cast<int>(out.size()));
}

void TStrings::SetDelimitedText(const AnsiString& text) { SplitDelimited(text, Delimiter, QuoteChar); }

// Blanks separate items as well as the delimiter does, so "a b,c" gives a, b and c; an item
// holding blanks must be quoted. The parameters hide the members of the same names, which lets
// CommaText use fixed characters without touching the list's own settings.
void TStrings::SplitDelimited(const AnsiString& text, char Delimiter, char QuoteChar) {
  BeginUpdate();
  Clear();
  const char* p = text.data();
  const char* end = p + text.Length();
  while (Blank(p, end)) ++p;
  while (p < end && *p) {
    std::string s;
    if (*p == QuoteChar) {
      ++p;
      // A missing closing quote is tolerated: the item then runs to the end of the text.
      while (p < end) {
        if (*p == QuoteChar) {
          if (p + 1 < end && p[1] == QuoteChar) {
            s += QuoteChar;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        const char* n = Next(p, end);
        s.append(p, n - p);
        p = n;
      }
    } else {
      const char* start = p;
      while (p < end && static_cast<unsigned char>(*p) > ' ' && *p != Delimiter) p = Next(p, end);
      s.assign(start, p - start);
    }
    Add(AnsiString(s.data(), static_cast<int>(s.size())));
    while (Blank(p, end)) ++p;
    if (p < end && *p == Delimiter) {
      // A delimiter as the last byte means one more, empty item: "a," gives "a" and "".
      if (p + 1 >= end) Add(AnsiString());
      do ++p;
      while (Blank(p, end));
    }
  }
  EndUpdate();
}

AnsiString TStrings::CommaText() const { return JoinDelimited(',', '"'); }

void TStrings::SetCommaText(const AnsiString& text) { SplitDelimited(text, ',', '"'); }

bool TStrings::LoadFromFile(const AnsiString& fileName) {
  std::string bytes;
  // On a failed read the list is left as it was.
  if (!kvcl::ReadFileBytes(fileName, bytes)) return false;
  SetText(AnsiString(bytes.data(), static_cast<int>(bytes.size())));
  return true;
}

bool TStrings::SaveToFile(const AnsiString& fileName) const {
  AnsiString text = Text();
  return kvcl::WriteFileBytes(fileName, std::string(text.data(), text.Length()));
}

void TStrings::BeginUpdate() {
  // Called while the count is still 0, since Changing is silent once it is above 0. EndUpdate
  // mirrors this by counting down first, so Changed gets through. In a nested pair only the
  // outermost calls notify.
  if (updateCount_ == 0) SetUpdateState(true);
  ++updateCount_;
}

void TStrings::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

void TStrings::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TStrings*>(Source);
  if (!s) return TPersistent::Assign(Source);
  if (s == this) return;
  BeginUpdate();
  Clear();
  NameValueSeparator = s->NameValueSeparator;
  Delimiter = s->Delimiter;
  QuoteChar = s->QuoteChar;
  AddStrings(s);
  EndUpdate();
}

int TStrings::CompareStrings(const AnsiString& a, const AnsiString& b) const {
  return a.AnsiCompareIC(b);
}

// ---- TStringList ----

TStringList::~TStringList() {
  // The handlers are dropped first, so that Clear can free owned objects without calling out from
  // a half-destroyed list.
  OnChanging = nullptr;
  OnChange = nullptr;
  Clear();
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

AnsiString TStringList::Strings(int index) const {
  CheckIndex(index, Count());
  return items_[index].s;
}

void TStringList::SetStrings(int index, const AnsiString& s) {
  // A new string could break the order Find searches by. SetObjects has no such check, because
  // objects don't affect the order.
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
  CheckIndex(index, Count());
  Changing();
  items_[index].s = s;
  Changed();
}

TObject* TStringList::Objects(int index) const {
  CheckIndex(index, Count());
  return items_[index].object;
}

void TStringList::SetObjects(int index, TObject* object) {
  CheckIndex(index, Count());
  Changing();
  items_[index].object = object;
  Changed();
}

void TStringList::Insert(int index, const AnsiString& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const AnsiString& s, TObject* object) {
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
  // The limit is one more than usual because index == Count() is valid here and appends.
  CheckIndex(index, Count() + 1);
  InsertItem(index, s, object);
}

void TStringList::InsertItem(int index, const AnsiString& s, TObject* object) {
  Changing();
  items_.insert(items_.begin() + index, Item{s, object});
  Changed();
}

void TStringList::Delete(int index) {
  CheckIndex(index, Count());
  Changing();
  TObject* object = items_[index].object;
  items_.erase(items_.begin() + index);
  // The entry is already out of the list when its object is destroyed.
  if (ownsObjects_) delete object;
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  std::vector<Item> items;
  // The items move to a local vector first, so code run by the objects' destructors finds the list
  // already empty.
  items.swap(items_);
  if (ownsObjects_)
    for (Item& i : items) delete i.object;
  Changed();
}

int TStringList::AddObject(const AnsiString& s, TObject* object) {
  int index = Count();
  // Find runs only on a sorted list and overwrites index with the insertion place; an unsorted
  // list keeps Count() and appends. With dupIgnore the existing entry's index comes back and the
  // passed object is not stored. Accepted duplicates go in before their equals.
  if (sorted_ && Find(s, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) throw EStringListError("String list does not allow duplicates");
  }
  InsertItem(index, s, object);
  return index;
}

int TStringList::IndexOf(const AnsiString& s) const {
  if (!sorted_) return TStrings::IndexOf(s);
  int index = -1;
  return Find(s, index) ? index : -1;
}

void TStringList::Exchange(int index1, int index2) {
  CheckIndex(index1, Count());
  CheckIndex(index2, Count());
  Changing();
  // String and object swap together, with no delete and reinsert as in the base version, so owned
  // objects survive.
  std::swap(items_[index1], items_[index2]);
  Changed();
}

// Needs items in CompareStrings order. On return index is the first equal item, or the place to
// insert. In a, c, c, e, searching c tests 1 (equal), then 0 (less), giving 1; searching d tests
// 1, 2 and 3, giving 3 and false.
bool TStringList::Find(const AnsiString& s, int& index) const {
  bool found = false;
  int lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = CompareStrings(items_[mid].s, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) found = true;  // keep going left: the first equal string
    }
  }
  index = lo;
  return found;
}

// compare must be consistent and return 0 for an item against itself, since the scans have no
// bounds test of their own. Equal items may change their relative order.
void TStringList::QuickSort(int lo, int hi, const TStringListSortCompare& compare) {
  // Hoare partition on indexes, so that compare always sees the strings at their current place.
  while (lo < hi) {
    int i = lo, j = hi, p = (lo + hi) / 2;
    do {
      while (compare(this, i, p) < 0) ++i;
      while (compare(this, j, p) > 0) --j;
      if (i <= j) {
        if (i != j) std::swap(items_[i], items_[j]);
        // The pivot is known by index, so it must be followed when a swap moves it: with i = p = 2
        // and j = 4, the pivot lands at 4 and p becomes 4.
        if (p == i)
          p = j;
        else if (p == j)
          p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    // Recursing into the smaller part and looping on the larger keeps the recursion depth
    // logarithmic even for badly split data.
    if (j - lo < hi - i) {
      if (lo < j) QuickSort(lo, j, compare);
      lo = i;
    } else {
      if (i < hi) QuickSort(i, hi, compare);
      hi = j;
    }
  }
}

void TStringList::Sort() {
  CustomSort([](TStringList* list, int a, int b) {
    return list->CompareStrings(list->items_[a].s, list->items_[b].s);
  });
}

// Leaves the sorted flag alone. Lists of fewer than two items return without notifying.
void TStringList::CustomSort(const TStringListSortCompare& compare) {
  if (Count() < 2 || !compare) return;
  Changing();
  QuickSort(0, Count() - 1, compare);
  Changed();
}

void TStringList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  // Sorted before the flag is set, so Find never meets unsorted items through it. Existing
  // duplicates stay, and turning the flag off keeps the current order.
  if (sorted) Sort();
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool on) {
  if (on == caseSensitive_) return;
  caseSensitive_ = on;
  // The comparison rule has just changed, so a sorted list must be reordered for Find to work.
  if (sorted_) Sort();
}

int TStringList::CompareStrings(const AnsiString& a, const AnsiString& b) const {
  if (!caseSensitive_) return a.AnsiCompareIC(b);
  return a < b ? -1 : b < a ? 1 : 0;
}
