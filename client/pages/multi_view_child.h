// The pages room: the pages of split panes, the view base every pane and content view derives from,
// and the page files.
//
// The panes of a page: TMultiViewChild is the base of every pane and content view (the view
// protocol through which the main form and the page container talk to any view), and
// TMultiViewMain the page container that keeps them. Panes are named across posted messages by
// their serial, never by a pointer. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "client/foundation/earray.h"
#include "client/market/market_types.h"
#include "client/pages/pane_data.h"
#include "client/pages/view_attr.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/win32/types.h"

class TMultiViewMain;
class TMVCmdBox;
struct PaneNode;

using ViewHistory = EArray<VIEW_ATTR_15>;

// Notify codes of the view protocol.
enum : int {
  kNotifyQuote = 0,
  kNotifyShowInstrument = 1,
  kNotifySecondTick = 8,
  kNotifyBlockChanged = 10,
  kNotifyZoom = 15,
  kNotifyMarketData17 = 17,
  kNotifyMarketData18 = 18,
  kNotifyInfoMine = 19,
};

// The hint of an empty pane.
constexpr const char* kEmptyPaneHint = "点击鼠标右键，在弹出的菜单中指定窗口内容。";

class TMultiViewChild : public TForm {
 public:
  // Joins the container's pane list (none: a pane of no page) and takes the next serial. With
  // no history or pane data it makes fresh ones (pane data filled from the settings), which it
  // keeps until they are handed over. On a page with a window the pane is a visible child
  // window of it with its command box; a pane of a windowless page has no window.
  explicit TMultiViewChild(TMultiViewMain* container = nullptr, PaneNode* node = nullptr,
                           ViewHistory* history = nullptr, MVCDATA_16* paneData = nullptr);
  // Leaves the container's pane list; releases the paging list of a chart or text view.
  virtual ~TMultiViewChild();
  TMultiViewChild(const TMultiViewChild&) = delete;
  TMultiViewChild& operator=(const TMultiViewChild&) = delete;

  TMultiViewMain* Container() const { return container_; }

  // The view protocol; the base does what an empty pane does.
  virtual int OnNotify(int code, STKPTR stk, int param, intptr_t extra) { return 0; }
  virtual void Print() {}
  virtual void AfterCreate() {}
  // Recolours and repaints the command box.
  virtual void ApplySkin();
  virtual void CollectSubscription(EArray<STKMS>* subscription) {}
  virtual void OnActivate() {}
  virtual void OnDeactivate() {}
  virtual void UpdateHotkeyText() {}
  // The pane's instrument to the main form's order entry, announced.
  virtual void PublishInstrument();
  // Releases the main form's period buttons and unchecks its period menu items.
  virtual void ResetCycleButtons();

  // Makes the pane the page's active pane and adapts the main form to its view; an already
  // active chart only republishes its instrument and takes the keys.
  virtual void Activate();

  // Windows the command box and the pane menu post to; lParam of their messages.
  virtual HWND PaneWindow() const;
  virtual HWND ContainerWindow() const;
  LPARAM PaneIdentity() const { return static_cast<LPARAM>(PaneSerial); }

  // The first show: once only, AfterCreate and a resubscription request to the main form.
  void OnFirstShown();
  // Keeps the command box at the pane's top right.
  void PlaceCommandBox();
  // Creates the box (replacing any) with the given codes, coloured and painted.
  void MakeCommandBox(const int32_t* codes, int count);
  void DestroyCommandBox();
  TMVCmdBox* CommandBox() const { return cmdBox_.get(); }

  // Gives up the history and pane data this pane made, for the container or the next view.
  void HandOverHistoryAndData();
  ViewHistory* History() const { return history_; }
  MVCDATA_16* PaneData() const { return paneData_; }

  // The form's handlers.
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormPaint(TObject* Sender);
  void FormResize(TObject* Sender);
  // The pane menu's zoom caption and web item.
  void MVCPM1Popup(TObject* Sender);
  void WndProc(TMessage& Message) override;

  // The pane's identity: requests carry it as their requester so that replies find the pane.
  int32_t PaneSerial;
  VIEW_ATTR_15 Attr;
  // The view type code of the attributes; 0 shows no view.
  uint16_t& ViewType = Attr.viewType;
  // A window that stands in for the pane's own while it has none (a pane of a windowless page);
  // messages to the pane go to it.
  HWND StandInWindow = nullptr;
  // The pane menu; views drop it. Items post their message to the page with the pane's identity.
  TPopupMenu* MVCPM1 = nullptr;
  TMenuItem *NMVCShift = nullptr, *NMVCReport = nullptr, *N1TStlReport = nullptr;
  TMenuItem *NMVCTick = nullptr, *NMVCMin = nullptr, *NMVCDay = nullptr, *NMVCBG = nullptr;
  TMenuItem *NMVCNEWS = nullptr, *NMVCWeb = nullptr, *NMVCZoom = nullptr, *NMVCSplit = nullptr;
  TMenuItem *NHMVCSplit = nullptr, *NVMVCSplit = nullptr, *NMVCClose = nullptr;
  PaneNode* Node = nullptr;
  bool MouseInside = false;
  bool Active = false;
  bool Zoomed = false;
  bool Follow = false;
  bool Shown = false;

 protected:
  void CreateParams(TCreateParams& Params) override;
  // Drops the pane menu (content views have none).
  void DropPaneMenu();

 private:
  void MakePaneMenu();
  TMultiViewMain* container_;
  ViewHistory* history_ = nullptr;
  MVCDATA_16* paneData_ = nullptr;
  bool ownsHistory_ = false;
  bool ownsPaneData_ = false;
  std::unique_ptr<TMVCmdBox> cmdBox_;
};

// The pane of the container named by a pane message's lParam, or null when it is gone.
TMultiViewChild* FindPaneByIdentity(const TMultiViewMain* container, LPARAM identity);

// The next pane's serial: starts at 1 and grows by 16 per pane.
extern int32_t PaneSerialCounter;

// The main form's page container, null while it has none. Not owned.
TMultiViewMain* GetMainViewContainer();
void SetMainViewContainer(TMultiViewMain* container);
// The panes of the main form's page container; an empty list when there is none.
const EArray<TMultiViewChild*>& MainFormPanes();

#include "client/pages/multi_view_main.h"
