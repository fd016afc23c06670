// The root of the VCL-like class tree: TObject, TPersistent, TComponent, the small set type, the
// geometry types and the enums that controls, forms and dialogs share.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/vcl/ansi_string.h"
#include "platform/win32/types.h"

// A set of enum values between MinEl and MaxEl (at most 64 of them), used as the VCL uses its
// sets: `TShiftState() << ssShift << ssCtrl`, `Shift.Contains(ssAlt)`, `a + b`, `a * b`.
template <typename T, int MinEl, int MaxEl>
class Set {
  static_assert(MaxEl >= MinEl && MaxEl - MinEl < 64, "a set holds at most 64 values");

 public:
  Set() = default;
  Set(std::initializer_list<T> values) {
    for (T v : values) *this << v;
  }

  // Values outside MinEl..MaxEl are ignored.
  Set& operator<<(T v) {
    bits_ |= Bit(v);
    return *this;
  }
  Set& operator>>(T v) {
    bits_ &= ~Bit(v);
    return *this;
  }
  bool Contains(T v) const { return (bits_ & Bit(v)) != 0; }
  bool Empty() const { return bits_ == 0; }
  Set& Clear() {
    bits_ = 0;
    return *this;
  }

  Set operator+(const Set& s) const { return FromBits(bits_ | s.bits_); }
  Set operator*(const Set& s) const { return FromBits(bits_ & s.bits_); }
  Set operator-(const Set& s) const { return FromBits(bits_ & ~s.bits_); }
  Set& operator+=(const Set& s) {
    bits_ |= s.bits_;
    return *this;
  }
  Set& operator*=(const Set& s) {
    bits_ &= s.bits_;
    return *this;
  }
  Set& operator-=(const Set& s) {
    bits_ &= ~s.bits_;
    return *this;
  }
  bool operator==(const Set& s) const { return bits_ == s.bits_; }
  bool operator!=(const Set& s) const { return bits_ != s.bits_; }

  // Bit 0 is MinEl.
  uint64_t ToBits() const { return bits_; }
  static Set FromBits(uint64_t bits) {
    Set s;
    s.bits_ = bits & Mask();
    return s;
  }

 private:
  static uint64_t Mask() {
    return MaxEl - MinEl == 63 ? ~uint64_t{0} : (uint64_t{1} << (MaxEl - MinEl + 1)) - 1;
  }
  static uint64_t Bit(T v) {
    int i = static_cast<int>(v);
    return i < MinEl || i > MaxEl ? 0 : uint64_t{1} << (i - MinEl);
  }

  uint64_t bits_ = 0;
};

// --- Geometry -------------------------------------------------------------------------------
// Thin wrappers over the kwin structures, so a TRect passes where a RECT* is expected.

struct TPoint : POINT {
  TPoint() : POINT{0, 0} {}
  TPoint(int x_, int y_) : POINT{x_, y_} {}
  TPoint(const POINT& p) : POINT(p) {}  // NOLINT: implicit, as in the VCL
  bool operator==(const TPoint& p) const { return x == p.x && y == p.y; }
  bool operator!=(const TPoint& p) const { return !(*this == p); }
};

struct TSize : SIZE {
  TSize() : SIZE{0, 0} {}
  TSize(int cx_, int cy_) : SIZE{cx_, cy_} {}
  TSize(const SIZE& s) : SIZE(s) {}  // NOLINT: implicit
  bool operator==(const TSize& s) const { return cx == s.cx && cy == s.cy; }
};

// GDI convention: right and bottom are exclusive, so Width() is right - left.
struct TRect : RECT {
  TRect() : RECT{0, 0, 0, 0} {}
  TRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  TRect(const TPoint& topLeft, const TPoint& bottomRight)
      : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}
  TRect(const RECT& r) : RECT(r) {}  // NOLINT: implicit, as in the VCL

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  TPoint TopLeft() const { return TPoint(left, top); }
  TPoint BottomRight() const { return TPoint(right, bottom); }
  // Inside with the right and bottom edges excluded.
  bool Contains(const TPoint& p) const {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const TRect& r) const {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }
  bool operator!=(const TRect& r) const { return !(*this == r); }
};

inline TPoint Point(int x, int y) { return TPoint(x, y); }
inline TRect Rect(int left, int top, int right, int bottom) {
  return TRect(left, top, right, bottom);
}
// The rectangle of the given size at (left, top).
inline TRect Bounds(int left, int top, int width, int height) {
  return TRect(left, top, left + width, top + height);
}

// --- Shared enums ---------------------------------------------------------------------------

enum TShiftStateValue { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = Set<TShiftStateValue, ssShift, ssDouble>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = Set<TAnchorKind, akLeft, akBottom>;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// The result a modal form or a message dialog ends with; the values are the IDOK... numbers.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;

// --- The class tree -------------------------------------------------------------------------

class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  // The name of the most derived class ("TForm", "TClientRight").
  AnsiString ClassName() const;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TPersistent : public TObject {
 public:
  // Copies the state of source; the base accepts only nullptr and a source of the same object.
  virtual void Assign(TPersistent* Source);
};

enum TOperation { opInsert, opRemove };

enum TComponentStateValue { csLoading, csDestroying, csDesigning };
using TComponentState = Set<TComponentStateValue, csLoading, csDesigning>;

// A component belongs to its owner, which deletes it; deleting a component first removes it
// from its owner. Removal is announced through Notification to the owner, to every component
// the owner holds (recursively) and to the components that asked by FreeNotification.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  AnsiString Name;
  intptr_t Tag = 0;

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  // nullptr outside 0..ComponentCount()-1.
  TComponent* Components(int index) const;
  // Index of this component in its owner's list; -1 without an owner.
  int ComponentIndex() const;
  // The owned component with that name (letters compared without regard to case), or nullptr.
  TComponent* FindComponent(const AnsiString& name) const;

  // Takes c over from its previous owner (announcing opInsert); nullptr is ignored.
  void InsertComponent(TComponent* c);
  // Gives c up (announcing opRemove); c then has no owner and is the caller's to delete.
  void RemoveComponent(TComponent* c);
  // Deletes the owned components, the last first. Derived destructors that need their
  // components gone while they still exist call it themselves.
  void DestroyComponents();

  // c is told by Notification(this, opRemove) when this component is deleted.
  void FreeNotification(TComponent* c);
  void RemoveFreeNotification(TComponent* c);

  TComponentState ComponentState() const { return state_; }
  // Marks this component and its components as being destroyed.
  void Destroying();

 protected:
  // The default forwards to every owned component.
  virtual void Notification(TComponent* AComponent, TOperation Operation);

 private:
  void Notify(TComponent* c, TOperation op);

  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  TComponentState state_;
};
