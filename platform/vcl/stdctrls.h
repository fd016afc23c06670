// The standard controls: labels, static texts, buttons, edits, memos, check boxes, radio
// buttons, group boxes and radio groups. The windowed ones wrap the layer's predefined classes
// ("EDIT", "BUTTON", "STATIC"); labels and group boxes are drawn by the layer.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/string_list.h"

enum TTextLayout { tlTop, tlCenter, tlBottom };

class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TComponent* AOwner);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout l);
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool on);
  void WndProc(TMessage& Message) override;

 protected:
  void Paint() override;
  bool Opaque() const override { return !transparent_; }
  void AdjustBounds();
  // The text broken into lines that fit the width (word wrap), joined by line feeds.
  AnsiString Wrapped(HDC dc, int width);

  TAlignment alignment_ = taLeftJustify;
  bool autoSize_ = true;
  bool transparent_ = false;
  bool wordWrap_ = false;
  TTextLayout layout_ = tlTop;
  bool showAccelChar_ = true;
};

enum TStaticBorderStyle { sbsNone, sbsSingle, sbsSunken };

class TStaticText : public TWinControl {
 public:
  explicit TStaticText(TComponent* AOwner);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TStaticBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TStaticBorderStyle s);
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  TAlignment alignment_ = taLeftJustify;
  TStaticBorderStyle borderStyle_ = sbsNone;
};

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);
  // Enter clicks the default button unless another button has the focus.
  bool Default() const { return default_; }
  void SetDefault(bool on);
  // Esc clicks the cancel button.
  bool Cancel() const { return cancel_; }
  void SetCancel(bool on) { cancel_ = on; }
  // Clicking sets the form's ModalResult to this (when not mrNone).
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult r) { modalResult_ = r; }
  void Click() override;
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  bool default_ = false;
  bool cancel_ = false;
  TModalResult modalResult_ = mrNone;
};

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TCustomEdit : public TWinControl {
 public:
  explicit TCustomEdit(TComponent* AOwner);
  // In bytes, as an ANSI edit counts (a Chinese character is two); 0 = no limit.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int n);
  char PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(char c);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on);
  // Digits only (ES_NUMBER).
  bool NumbersOnly() const { return numbersOnly_; }
  void SetNumbersOnly(bool on);
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool on) { autoSelect_ = on; }
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle s);
  bool Modified();
  void SetModified(bool on);

  // Byte positions and lengths of the selection.
  int SelStart();
  void SetSelStart(int start);
  int SelLength();
  void SetSelLength(int length);
  AnsiString SelText();
  void SetSelText(const AnsiString& text);
  void SelectAll();
  void Clear() { SetText(""); }

  TNotifyEvent OnChange;
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateHandleDone() override;
  virtual void Change();
  void DoEnter() override;
  int maxLength_ = 0;
  char passwordChar_ = 0;
  bool readOnly_ = false;
  bool numbersOnly_ = false;
  bool autoSelect_ = true;
  TBorderStyle borderStyle_ = bsSingle;
};

class TEdit : public TCustomEdit {
 public:
  explicit TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
};

class TMemo : public TCustomEdit {
 public:
  explicit TMemo(TComponent* AOwner);
  ~TMemo() override;
  // The lines of the text (CR LF between them), read and written through the window.
  TStrings* Lines() { return lines_.get(); }
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle s);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on);
  bool WantReturns = true;
  bool WantTabs = false;
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  std::unique_ptr<TStrings> lines_;
  TScrollStyle scrollBars_ = ssNone;
  bool wordWrap_ = true;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TComponent* AOwner);
  bool Checked() const { return state_ == cbChecked; }
  void SetChecked(bool on) { SetState(on ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return state_; }
  // A change of state clicks (OnClick), as in the VCL.
  void SetState(TCheckBoxState s);
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool on) { allowGrayed_ = on; }
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateHandleDone() override;
  TCheckBoxState state_ = cbUnchecked;
  bool allowGrayed_ = false;
};

class TRadioButton : public TWinControl {
 public:
  explicit TRadioButton(TComponent* AOwner);
  bool Checked() const { return checked_; }
  // Checking unchecks the other radio buttons of the same parent and clicks.
  void SetChecked(bool on);
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateHandleDone() override;
  bool checked_ = false;
};

class TGroupBox : public TCustomControl {
 public:
  explicit TGroupBox(TComponent* AOwner);
  TRect ClientRect() override;
  void WndProc(TMessage& Message) override;

 protected:
  void Paint() override;
};

class TRadioGroup : public TGroupBox {
 public:
  explicit TRadioGroup(TComponent* AOwner);
  ~TRadioGroup() override;
  TStrings* Items() { return items_.get(); }
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  int Columns() const { return columns_; }
  void SetColumns(int n);
  // The radio button of item i (nullptr outside the items).
  TRadioButton* Buttons(int i) const;

 protected:
  void BoundsChanged(bool sized) override;
  void Rebuild();
  void ArrangeButtons();
  std::unique_ptr<TStringList> items_;
  std::vector<TRadioButton*> buttons_;
  int itemIndex_ = -1;
  int columns_ = 1;
  bool updating_ = false;
};

// ---- Lists and combo boxes ----

enum TOwnerDrawStateValue {
  odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odHotLight, odInactive,
  odNoAccel, odNoFocusRect, odReserved1, odReserved2, odComboBoxEdit
};
using TOwnerDrawState = Set<TOwnerDrawStateValue, odSelected, odComboBoxEdit>;
// The set of an owner-draw record's ODS_* bits (bit n is value n).
TOwnerDrawState OwnerDrawState(UINT itemState);

using TDrawItemEvent =
    std::function<void(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = std::function<void(TWinControl* Control, int Index, int& Height)>;

class TControlItems;

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

// A list box: the items are kept here and mirrored into the window, so they survive a
// recreated window and can be filled before there is one. Owner-drawn styles draw each item
// through DrawItem (OnDrawItem) on Canvas, which holds the item's DC for the call, with the
// highlight colours already set for a selected item.
class TCustomListBox : public TWinControl {
 public:
  explicit TCustomListBox(TComponent* AOwner);
  ~TCustomListBox() override;
  TStrings* Items();
  void SetItems(TStrings* items);
  int Count();
  // The selected item (the caret item of a multi-select list), -1 for none.
  int ItemIndex();
  void SetItemIndex(int index);
  TListBoxStyle Style() const { return style_; }
  void SetStyle(TListBoxStyle s);
  // Of owner-drawn fixed items (OnMeasureItem decides variable ones).
  int ItemHeight();
  void SetItemHeight(int h);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool on);
  bool ExtendedSelect() const { return extendedSelect_; }
  void SetExtendedSelect(bool on);
  bool Selected(int index);
  void SetSelected(int index, bool on);
  int SelCount();
  bool Sorted() const { return sorted_; }
  void SetSorted(bool on);
  int TopIndex();
  void SetTopIndex(int index);
  // The item at a client point; -1 past the last item when existing, else Count().
  int ItemAtPos(const TPoint& p, bool existing);
  TRect ItemRect(int index);
  void Clear();
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle s);
  // More than 0: the items flow through that many columns of equal width, scrolling sideways.
  int Columns() const { return columns_; }
  void SetColumns(int n);
  TCanvas* Canvas() { return canvas_.get(); }

  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;
  void WndProc(TMessage& Message) override;

 protected:
  friend class TControlItems;
  void CreateParams(TCreateParams& Params) override;
  void CreateHandleDone() override;
  virtual void DrawItem(int index, TRect rect, TOwnerDrawState state);
  virtual void MeasureItem(int index, int& height);
  // The item list changed (the check list box keeps a state per item).
  virtual void ItemInserted(int index) {}
  virtual void ItemDeleted(int index) {}
  virtual void ItemsCleared() {}
  // Recreates the window with the selection kept.
  void Rebuild();
  std::unique_ptr<TControlItems> items_;
  std::unique_ptr<TCanvas> canvas_;
  TListBoxStyle style_ = lbStandard;
  int itemHeight_ = 16;
  int itemIndex_ = -1;  // while there is no window
  bool multiSelect_ = false;
  int columns_ = 0;
  bool extendedSelect_ = true;
  bool sorted_ = false;
  TBorderStyle borderStyle_ = bsSingle;
};

class TListBox : public TCustomListBox {
 public:
  explicit TListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// A combo box: the items are kept here as a list box keeps them; the drop-down list is a window
// of its own (ListHandle), which can be subclassed.
class TCustomComboBox : public TWinControl {
 public:
  explicit TCustomComboBox(TComponent* AOwner);
  ~TCustomComboBox() override;
  TStrings* Items();
  void SetItems(TStrings* items);
  int ItemIndex();
  void SetItemIndex(int index);
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle s);
  int ItemHeight();
  void SetItemHeight(int h);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool on);
  // In bytes; 0 = no limit.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int n);
  bool DroppedDown();
  void SetDroppedDown(bool on);
  // The drop-down list's window and the combo's field (the combo itself here).
  HWND ListHandle();
  HWND EditHandle() { return Handle(); }
  void Clear();
  void SelectAll();
  TCanvas* Canvas() { return canvas_.get(); }

  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;
  void WndProc(TMessage& Message) override;

 protected:
  friend class TControlItems;
  void CreateParams(TCreateParams& Params) override;
  void CreateHandleDone() override;
  virtual void Change();
  // A choice from the list: OnSelect, or OnChange when there is no OnSelect.
  virtual void Select();
  virtual void DrawItem(int index, TRect rect, TOwnerDrawState state);
  virtual void MeasureItem(int index, int& height);
  void Rebuild();
  std::unique_ptr<TControlItems> items_;
  std::unique_ptr<TCanvas> canvas_;
  TComboBoxStyle style_ = csDropDown;
  int itemHeight_ = 16;
  int itemIndex_ = -1;
  bool sorted_ = false;
  int maxLength_ = 0;
};

class TComboBox : public TCustomComboBox {
 public:
  explicit TComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {}
};

// ---- Scroll bars ----


enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };
using TScrollEvent = std::function<void(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)>;

// A scroll bar control: its parent's WM_HSCROLL / WM_VSCROLL come back to it, become a new
// position (OnScroll may change it) and OnChange when the position moved.
class TScrollBar : public TWinControl {
 public:
  explicit TScrollBar(TComponent* AOwner);
  TScrollBarKind Kind() const { return kind_; }
  void SetKind(TScrollBarKind k);
  int Min() const { return min_; }
  void SetMin(int v) { SetParams(position_, v, max_); }
  int Max() const { return max_; }
  void SetMax(int v) { SetParams(position_, min_, v); }
  int Position() const { return position_; }
  void SetPosition(int v) { SetParams(v, min_, max_); }
  // Position clamped to Min..Max; OnChange when it moved.
  void SetParams(int position, int min, int max);
  int PageSize() const { return pageSize_; }
  void SetPageSize(int v);
  int SmallChange() const { return smallChange_; }
  void SetSmallChange(int v) { smallChange_ = v; }
  int LargeChange() const { return largeChange_; }
  void SetLargeChange(int v) { largeChange_ = v; }

  TNotifyEvent OnChange;
  TScrollEvent OnScroll;
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateHandleDone() override;
  virtual void Change();
  virtual void Scroll(TScrollCode code, int& pos);
  void DoScroll(WORD code);
  void SendInfo();
  TScrollBarKind kind_ = sbHorizontal;
  int min_ = 0, max_ = 100, position_ = 0, pageSize_ = 0;
  int smallChange_ = 1, largeChange_ = 1;
};
