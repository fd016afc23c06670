// TMultiViewMain: the page container, a borderless maximised MDI child of the main form whose
// client area is cut into panes by a PaneTree. It routes the pane messages (posted, with the
// pane's serial in lParam), the border drags and the page's frames. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/foundation/earray.h"
#include "client/pages/page_frames.h"
#include "client/pages/pane_tree.h"
#include "client/pages/view_attr.h"
#include "platform/vcl/forms.h"

class TMultiViewChild;
class TChildView;
class TTranspWnd;
struct MVCDATA_16;
struct PageTreeNode;
struct PageBodyReader;
enum class PageFileError;

// What the page asks of a trend view (the view fills these in): its tick/minute switch, and a
// recalled day (a PackedTime) loaded. Until then the switch flips the attributes' tick bit.
// Plain pointers, constant-initialised: the view fills them in from a start-up object of
// another unit, which may run before this one's dynamic initialisation.
struct TrendViewCalls {
  static void FlipTickBit(TMultiViewChild* trend);
  static void IgnoreRecallDay(TMultiViewChild*, WPARAM) {}
  void (*toggleMode)(TMultiViewChild* trend) = &FlipTickBit;
  void (*loadRecallDay)(TMultiViewChild* trend, WPARAM packedDay) = &IgnoreRecallDay;
};

class TMultiViewMain : public TForm {
 public:
  // A page without a window: the pane list and the tree for code that runs without one.
  TMultiViewMain();
  // The page form of the main form (owner): openMode 0 a page file or the last page, 1 a new
  // empty page, 2 the default page; path the page file (may be null).
  TMultiViewMain(TComponent* owner, int openMode, const char* path);
  ~TMultiViewMain() override;

  // The page's window, the target of the pane messages; null for a windowless page.
  virtual HWND PageHandle() const;

  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormPaint(TObject* Sender);
  void FormResize(TObject* Sender);
  void WndProc(TMessage& Message) override;

  // Replaces the content of the page: the tree goes, the page loads again. Kind 2 the default
  // page; kind 1 callers have asked about saving already.
  void OpenPage(const char* path, int kind);
  // Mode 0 save (save-as for a page without a file), 1 save as, 2 auto-save. Whether a file was
  // written; the default and system pages never are.
  bool SavePage(int mode);

  void LayoutAll();
  void LayoutNode(PaneNode* node, bool apply, bool fix) { tree.LayoutNode(node, apply, fix); }
  virtual void SetActiveChild(TMultiViewChild* pane);
  // The view of the attributes' type in node (a split when node holds a pane); an empty pane
  // for a code outside the view types. Null when no view could be made.
  TMultiViewChild* SplitPane(PaneNode* node, const VIEW_ATTR_15* attr, int direction, float ratio);
  void ClosePane(TMultiViewChild* pane);
  void ZoomPane(TMultiViewChild* pane, bool on);
  void ShowOtherPanes(bool show) { tree.ShowOtherPanes(show); }

  // Replaces the view of the pane at node by a new one of the attributes (an unknown code gives
  // a quote board of its own defaults); null, the old pane kept, when none could be made.
  TChildView* ShowView(PaneNode* node, VIEW_ATTR_15* attr, int collectOldState, int newsMode,
                       int activateMainWindow);
  // The newest history entry shown in the pane; the pane's view afterwards.
  TMultiViewChild* GoBack(TMultiViewChild* pane);
  TMultiViewChild* FindChildByType(uint16_t typeCode, bool any);
  int BroadcastInstrument(const VIEW_ATTR_15* attr, bool zoomFirst);
  // The view's live state into its pane data.
  void CollectPaneData(TMultiViewChild* pane);

  TMultiViewChild* ActivePane() const { return tree.ActivePane(); }
  TMultiViewChild* ZoomedPane() const { return tree.ZoomedPane(); }

  // What the tree asks of the page's windows.
  class Host : public PaneTreeHost {
   public:
    explicit Host(TMultiViewMain* page) : page_(page) {}
    TMultiViewChild* CreateEmptyPane(PaneNode* node) override;
    void LinkPane(TMultiViewChild* pane, PaneNode* node) override;
    void PlacePane(TMultiViewChild* pane, int x, int y, int width, int height) override;
    void EnsureShown(TMultiViewChild* pane) override;
    void ShowPane(TMultiViewChild* pane, bool show) override;
    void DestroyPane(TMultiViewChild* pane) override;
    void SetPaneActive(TMultiViewChild* pane, bool active) override;
    void SetPaneZoomed(TMultiViewChild* pane, bool zoomed) override;
    void ActivatePane(TMultiViewChild* pane) override;
    void DrawPaneFrame(PaneNode* node, bool active) override;
    void DrawZoomedFrame() override;
    void FocusPane(TMultiViewChild* pane) override;
    void Repaint() override;
    void XorDragLine(PaneNode* node, int edge, int pos) override;
    void HideDragOverlay() override;

   private:
    TMultiViewMain* page_;
  };

  // Every pane of the page in creation order; panes add and remove themselves.
  EArray<TMultiViewChild*> panes;
  Host host{this};
  PaneTree tree{&host, &panes};
  int openMode = 0;
  std::string pagePath;
  PageFrameColors frameColors;

  // A page file's node record at body offset and everything below it, checked, into *node;
  // why the file is damaged when it is (page_file.h).
  static PageFileError ReadPageNode(PageBodyReader& body, uint32_t offset, int depth,
                                    std::unique_ptr<PageTreeNode>* node);
  // Appends the children of an inner node to a page file's image, patching their body offsets
  // into the node's record at recordPosition.
  static void WritePageNode(std::string& file, const PageTreeNode& node, size_t recordPosition);

  // Loads the page of the open mode (a file, the last page or the default page, else the
  // fallback page); false leaves the page to make its single empty pane.
  static bool (*LoadPageFile)(TMultiViewMain* page);
  static TrendViewCalls TrendCalls;
  // The web-address dialog, run modally: true on OK with the address in url.
  static std::function<bool(TMultiViewChild* pane, char* url, int size)> AskWebAddress;
  // A quote or option board's rows as the paging list (and position) of a new view.
  static std::function<void(TMultiViewChild* pane, VIEW_ATTR_15* attr)> BoardPagingList;

 private:
  void StartPage(int mode, const char* path);
  void OnPaneMessage(TMessage& m, TMultiViewChild* pane);
  void ChangeView(UINT msg, WPARAM wParam, TMultiViewChild* pane);
  // The view a view-change message asks for, from the pane's history or the type's defaults.
  TChildView* ShowNewView(UINT msg, WPARAM wParam, TMultiViewChild* pane, int newsMode,
                          const char* webUrl);
  void ShowWebPage(TMultiViewChild* pane);
  void SplitMessage(UINT msg, TMultiViewChild* pane);
  void MouseMessage(TMessage& m);
  RECT Client() const;

  bool hasWindow_ = false;
  bool webDialogOpen_ = false;
};

// The drag overlay: one child window of the main form for the whole program, shown over the
// page during a border drag only. It shows what lies beneath it, so the XOR line drawn on it
// leaves the page untouched.
class TTranspWnd : public TForm {
 public:
  explicit TTranspWnd(TComponent* owner);
  // Freed with its owner or by its own close as well as by CloseDragOverlay.
  ~TTranspWnd() override;
  // Over rect (the main form's client coordinates), showing the windows beneath without
  // activation.
  void ShowOver(const RECT& rect, HWND page, const EArray<TMultiViewChild*>& panes);
  void HideOverlay();
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
};

// The program's overlay, made by the first page container with a window; null before.
TTranspWnd* DragOverlay();
// Closes the overlay with the main form.
void CloseDragOverlay();
