// TTreeView over the layer's "SysTreeView32": nodes with a text, a data pointer and images,
// expanded and collapsed, one selected node, OnChange/OnChanging and the expand events. The
// nodes live here (the window asks for their texts when it draws them) and are handed to the
// window when it is made, so a tree can be filled before its form is shown.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/imglist.h"
#include "platform/win32/commctrl.h"

class TTreeView;
class TTreeNodes;
using TCustomTreeView = TTreeView;

class TTreeNode : public TPersistent {
 public:
  ~TTreeNode() override;
  AnsiString Text() const { return text_; }
  void SetText(const AnsiString& s);
  void* Data = nullptr;
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int i);
  int SelectedIndex() const { return selectedIndex_; }
  void SetSelectedIndex(int i);
  TTreeNode* Parent() const { return parent_; }
  int Level() const;
  // The place among its siblings.
  int Index() const;
  // The place in the whole tree, top to bottom (TTreeNodes::Item's index).
  int AbsoluteIndex() const;
  int Count() const { return static_cast<int>(children_.size()); }
  TTreeNode* Item(int index) const;
  bool HasChildren() const { return !children_.empty() || hasChildren_; }
  void SetHasChildren(bool on);
  TTreeNode* getFirstChild() const { return children_.empty() ? nullptr : children_.front(); }
  TTreeNode* GetLastChild() const { return children_.empty() ? nullptr : children_.back(); }
  TTreeNode* getNextSibling() const;
  TTreeNode* getPrevSibling() const;
  // The next node top to bottom, expanded or not.
  TTreeNode* GetNext() const;
  bool Expanded() const;
  void SetExpanded(bool on);
  void Expand(bool recurse);
  void Collapse(bool recurse);
  bool Selected() const;
  void SetSelected(bool on);
  bool Focused() const { return Selected(); }
  bool IsVisible() const;
  // The row (or, textOnly, the text) in the tree's client coordinates; empty when not shown.
  TRect DisplayRect(bool textOnly) const;
  void MakeVisible();
  void Delete();
  void DeleteChildren();
  HTREEITEM ItemId() const { return id_; }
  TTreeNodes* Owner() const { return owner_; }
  TTreeView* TreeView() const;

 private:
  friend class TTreeNodes;
  friend class TTreeView;
  explicit TTreeNode(TTreeNodes* owner) : owner_(owner) {}
  void PushItem(UINT mask);
  TTreeNodes* owner_;
  TTreeNode* parent_ = nullptr;
  std::vector<TTreeNode*> children_;  // owned
  AnsiString text_;
  int imageIndex_ = -1, selectedIndex_ = -1;
  bool hasChildren_ = false;
  bool expanded_ = false;  // kept while the tree has no window
  HTREEITEM id_ = nullptr;
};

class TTreeNodes : public TPersistent {
 public:
  explicit TTreeNodes(TTreeView* owner) : owner_(owner) {}
  ~TTreeNodes() override;
  // A new last sibling of `sibling` (a top node when null).
  TTreeNode* Add(TTreeNode* sibling, const AnsiString& s) { return AddObject(sibling, s, nullptr); }
  TTreeNode* AddObject(TTreeNode* sibling, const AnsiString& s, void* data);
  TTreeNode* AddFirst(TTreeNode* sibling, const AnsiString& s);
  // A new last child of `parent` (a top node when null).
  TTreeNode* AddChild(TTreeNode* parent, const AnsiString& s) { return AddChildObject(parent, s, nullptr); }
  TTreeNode* AddChildObject(TTreeNode* parent, const AnsiString& s, void* data);
  TTreeNode* AddChildFirst(TTreeNode* parent, const AnsiString& s);
  // A new node just before `sibling`.
  TTreeNode* Insert(TTreeNode* sibling, const AnsiString& s);
  void Delete(TTreeNode* node);
  void Clear();
  int Count() const;
  // Top to bottom over the whole tree.
  TTreeNode* Item(int index) const;
  TTreeNode* operator[](int index) const { return Item(index); }
  TTreeNode* GetFirstNode() const { return roots_.empty() ? nullptr : roots_.front(); }
  void BeginUpdate();
  void EndUpdate();
  TTreeView* Owner() const { return owner_; }

 private:
  friend class TTreeNode;
  friend class TTreeView;
  TTreeNode* Place(TTreeNode* parent, int at, const AnsiString& s, void* data);
  std::vector<TTreeNode*>& SiblingsOf(TTreeNode* parent) { return parent ? parent->children_ : roots_; }
  void Free(TTreeNode* node);
  TTreeView* owner_;
  std::vector<TTreeNode*> roots_;  // owned
  int updates_ = 0;
};

using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVChangingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVExpandingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVCollapsingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;
using TTVExpandedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;

class TTreeView : public TWinControl {
 public:
  explicit TTreeView(TComponent* AOwner);
  ~TTreeView() override;
  TTreeNodes* Items() { return items_.get(); }
  TTreeNode* Selected();
  void SetSelected(TTreeNode* node);
  TTreeNode* GetNodeAt(int x, int y);
  TTreeNode* TopItem();
  void FullExpand();
  void FullCollapse();
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);
  bool ShowButtons() const { return showButtons_; }
  void SetShowButtons(bool on) { SetStyleBit(showButtons_, on, TVS_HASBUTTONS); }
  bool ShowLines() const { return showLines_; }
  void SetShowLines(bool on) { SetStyleBit(showLines_, on, TVS_HASLINES); }
  bool ShowRoot() const { return showRoot_; }
  void SetShowRoot(bool on) { SetStyleBit(showRoot_, on, TVS_LINESATROOT); }
  bool HideSelection() const { return !showSelAlways_; }
  void SetHideSelection(bool on) { SetStyleBit(showSelAlways_, !on, TVS_SHOWSELALWAYS); }
  bool RowSelect() const { return rowSelect_; }
  void SetRowSelect(bool on) { SetStyleBit(rowSelect_, on, TVS_FULLROWSELECT); }
  int Indent();
  void SetIndent(int indent);

  TTVChangedEvent OnChange;
  TTVChangingEvent OnChanging;
  TTVExpandingEvent OnExpanding;
  TTVExpandedEvent OnExpanded;
  TTVCollapsingEvent OnCollapsing;
  TTVExpandedEvent OnCollapsed;
  TTVChangedEvent OnDeletion;

  void WndProc(TMessage& Message) override;

 protected:
  friend class TTreeNode;
  friend class TTreeNodes;
  void CreateParams(TCreateParams& Params) override;
  void CreateHandleDone() override;
  void SetStyleBit(bool& field, bool on, DWORD bit);
  // Gives the node (and, with its children, the subtree) its window item.
  void InsertItem(TTreeNode* node, bool withChildren);
  static TTreeNode* NodeOf(LPARAM param) { return reinterpret_cast<TTreeNode*>(param); }
  LRESULT Notify(NMHDR* hdr);

  std::unique_ptr<TTreeNodes> items_;
  TImageList* images_ = nullptr;
  TChangeLink imageLink_;
  KImageList imageList_;
  bool showButtons_ = true, showLines_ = true, showRoot_ = true, showSelAlways_ = false;
  bool rowSelect_ = false;
  int indent_ = 19;
  TTreeNode* pendingSelection_ = nullptr;
  bool destroying_ = false;
};
