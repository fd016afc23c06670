// TListView in report style over the layer's "SysListView32": columns, items with sub-items and
// a data pointer, selection, check boxes, custom drawing on the list's Canvas, sorting, and the
// item and cell rectangles that in-place editors are placed on. The items live here; the window
// asks for their texts when it draws them, so a million changes cost no messages.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/string_list.h"
#include "platform/win32/commctrl.h"

class TListView;
class TListItems;
using TCustomListView = TListView;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TDisplayCode { drBounds, drIcon, drLabel, drSelectBounds };
enum TCustomDrawStateValue {
  cdsSelected, cdsGrayed, cdsDisabled, cdsChecked, cdsFocused, cdsDefault, cdsHot, cdsMarked,
  cdsIndeterminate
};
using TCustomDrawState = Set<TCustomDrawStateValue, cdsSelected, cdsIndeterminate>;
enum TItemStateValue { isNone, isCut, isDropHilited, isFocused, isSelected, isActivating };
using TItemStates = Set<TItemStateValue, isNone, isActivating>;

class TListColumn : public TPersistent {
 public:
  AnsiString Caption() const { return caption_; }
  void SetCaption(const AnsiString& s);
  // The width as the header has it (the user may have dragged it).
  int Width();
  void SetWidth(int w);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  int Index() const { return index_; }
  void* Tag = nullptr;

 private:
  friend class TListColumns;
  friend class TListView;
  void Push(bool insert);
  TListView* owner_ = nullptr;
  AnsiString caption_;
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
  int index_ = 0;
};

class TListColumns : public TPersistent {
 public:
  explicit TListColumns(TListView* owner) : owner_(owner) {}
  TListColumn* Add();
  int Count() const { return static_cast<int>(columns_.size()); }
  TListColumn* Items(int index) const;
  TListColumn* operator[](int index) const { return Items(index); }
  void Delete(int index);
  void Clear();

 private:
  friend class TListView;
  TListView* owner_;
  std::vector<std::unique_ptr<TListColumn>> columns_;
};

class TListItem : public TPersistent {
 public:
  ~TListItem() override;
  AnsiString Caption() const { return caption_; }
  void SetCaption(const AnsiString& s);
  // Column n + 1 shows SubItems()->Strings(n).
  TStrings* SubItems() { return subItems_.get(); }
  void* Data = nullptr;
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int i);
  int Index();
  TListItems* Owner() const { return owner_; }
  TListView* ListView() const;
  bool Selected();
  void SetSelected(bool on);
  bool Focused();
  void SetFocused(bool on);
  bool Checked();
  void SetChecked(bool on);
  // In the list's client coordinates (rows above the view have negative tops).
  TRect DisplayRect(TDisplayCode code);
  void MakeVisible(bool partialOK);
  void Update();
  void Delete();

 private:
  friend class TListItems;
  friend class TListView;
  explicit TListItem(TListItems* owner);
  UINT State();
  void SetState(UINT state, UINT mask);
  TListItems* owner_;
  AnsiString caption_;
  std::unique_ptr<TStringList> subItems_;
  int imageIndex_ = -1;
  int index_ = 0;
  UINT state_ = 0;  // kept here while the list has no window
};

class TListItems : public TPersistent {
 public:
  explicit TListItems(TListView* owner) : owner_(owner) {}
  ~TListItems() override;
  TListItem* Add();
  TListItem* Insert(int index);
  TListItem* AddItem(TListItem* item, int index = -1);
  int Count() const { return static_cast<int>(items_.size()); }
  TListItem* Item(int index) const;
  TListItem* operator[](int index) const { return Item(index); }
  void Delete(int index);
  void Clear();
  // Stops the window redrawing until the matching EndUpdate (nested).
  void BeginUpdate();
  void EndUpdate();
  int IndexOf(TListItem* item);
  TListView* Owner() const { return owner_; }

 private:
  friend class TListItem;
  friend class TListView;
  void Renumber();
  TListView* owner_;
  std::vector<std::unique_ptr<TListItem>> items_;
  bool numbered_ = true;
  int updates_ = 0;
};

using TLVCustomDrawItemEvent =
    std::function<void(TCustomListView* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw)>;
using TLVCustomDrawSubItemEvent = std::function<void(TCustomListView* Sender, TListItem* Item, int SubItem,
                                                     TCustomDrawState State, bool& DefaultDraw)>;
using TLVColumnClickEvent = std::function<void(TObject* Sender, TListColumn* Column)>;
using TLVSelectItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool Selected)>;
using TLVEditingEvent = std::function<void(TObject* Sender, TListItem* Item, bool& AllowEdit)>;
using TLVEditedEvent = std::function<void(TObject* Sender, TListItem* Item, AnsiString& S)>;
using TLVCompareEvent =
    std::function<void(TObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare)>;
// Compares two items given as their TListItem pointers.
using TLVCompare = int (*)(LPARAM item1, LPARAM item2, LPARAM data);

class TListView : public TWinControl {
 public:
  explicit TListView(TComponent* AOwner);
  ~TListView() override;

  TListColumns* Columns() { return columns_.get(); }
  TListItems* Items() { return items_.get(); }
  TCanvas* Canvas() { return canvas_.get(); }

  // The first selected item; setting one selects only it and gives it the focus.
  TListItem* Selected();
  void SetSelected(TListItem* item);
  TListItem* ItemFocused();
  void SetItemFocused(TListItem* item);
  int SelCount();
  void ClearSelection();
  void SelectAll();
  // The next item after start (nullptr: from the top) in the given states.
  TListItem* GetNextItem(TListItem* start, TItemStates states);
  TListItem* GetItemAt(int x, int y);
  TListItem* TopItem();
  int VisibleRowCount();
  void Scroll(int dx, int dy);

  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool on);
  bool RowSelect() const { return (ex_ & LVS_EX_FULLROWSELECT) != 0; }
  void SetRowSelect(bool on) { SetEx(LVS_EX_FULLROWSELECT, on); }
  bool GridLines() const { return (ex_ & LVS_EX_GRIDLINES) != 0; }
  void SetGridLines(bool on) { SetEx(LVS_EX_GRIDLINES, on); }
  bool FlatScrollBars() const { return (ex_ & LVS_EX_FLATSB) != 0; }
  void SetFlatScrollBars(bool on) { SetEx(LVS_EX_FLATSB, on); }
  bool Checkboxes() const { return (ex_ & LVS_EX_CHECKBOXES) != 0; }
  void SetCheckboxes(bool on) { SetEx(LVS_EX_CHECKBOXES, on); }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on);
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool on);
  bool ShowColumnHeaders() const { return showColumnHeaders_; }
  void SetShowColumnHeaders(bool on);
  // Report style is the one drawn; the others are kept for the window style.
  TViewStyle ViewStyle() const { return viewStyle_; }
  void SetViewStyle(TViewStyle s);
  TImageList* SmallImages() const { return smallImages_; }
  void SetSmallImages(TImageList* images);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle s);

  // Sorts by caption (OnCompare when set) and keeps the selection with its items.
  bool AlphaSort();
  bool CustomSort(TLVCompare compare, LPARAM data);

  TLVCustomDrawItemEvent OnCustomDrawItem;
  TLVCustomDrawSubItemEvent OnCustomDrawSubItem;
  TLVColumnClickEvent OnColumnClick;
  TLVSelectItemEvent OnSelectItem;
  TLVEditingEvent OnEditing;
  TLVEditedEvent OnEdited;
  TLVCompareEvent OnCompare;

  void WndProc(TMessage& Message) override;

 protected:
  friend class TListItem;
  friend class TListItems;
  friend class TListColumn;
  friend class TListColumns;
  void CreateParams(TCreateParams& Params) override;
  void CreateHandleDone() override;
  void SetEx(DWORD bit, bool on);
  // The item a window row's data word names.
  static TListItem* ItemOf(LPARAM param) { return reinterpret_cast<TListItem*>(param); }
  void InsertRow(TListItem* item, int index);
  void Repaint(TListItem* item);
  LRESULT Notify(NMHDR* hdr);
  LRESULT CustomDraw(NMLVCUSTOMDRAW* cd);
  void Reorder();  // the window's rows in the items' order

  std::unique_ptr<TListColumns> columns_;
  std::unique_ptr<TListItems> items_;
  std::unique_ptr<TCanvas> canvas_;
  DWORD ex_ = 0;
  bool multiSelect_ = false;
  bool readOnly_ = false;
  bool hideSelection_ = true;
  bool showColumnHeaders_ = true;
  TViewStyle viewStyle_ = vsIcon;
  TBorderStyle borderStyle_ = bsSingle;
  TImageList* smallImages_ = nullptr;
  TChangeLink imageLink_;
  KImageList smallList_;
};
