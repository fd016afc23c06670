// The panes of a page: TMultiViewChild is the base of every pane and content view, and
// TMultiViewMain the page container that keeps them. So far only what the request link reads of
// them: a pane's identity, its view type code and its window, and the main form's pane list.
#pragma once

#include <cstdint>

#include "client/foundation/earray.h"
#include "platform/win32/types.h"

class TMultiViewMain;

// View type codes of the panes.
constexpr uint16_t kViewIntraday = 0x1001;
constexpr uint16_t kViewKLine = 0x1002;
constexpr uint16_t kViewRanking = 0x2000;
constexpr uint16_t kViewQuoteBoard = 0x2001;

class TMultiViewChild {
 public:
  // Joins the container's pane list (none: a pane of no page).
  explicit TMultiViewChild(TMultiViewMain* container = nullptr);
  // Leaves the container's pane list.
  virtual ~TMultiViewChild();
  TMultiViewChild(const TMultiViewChild&) = delete;
  TMultiViewChild& operator=(const TMultiViewChild&) = delete;

  TMultiViewMain* Container() const { return container_; }

  // The pane's identity: requests carry it as their requester so that replies find the pane.
  int32_t PaneSerial;
  // The view type code of the pane's view attributes; 0 shows no view.
  uint16_t ViewType = 0;
  // The pane's window; replies are posted to it.
  HWND Handle = nullptr;

 private:
  TMultiViewMain* container_;
};

class TMultiViewMain {
 public:
  TMultiViewMain() : panes(20) {}
  TMultiViewMain(const TMultiViewMain&) = delete;
  TMultiViewMain& operator=(const TMultiViewMain&) = delete;

  // Every pane of the page in creation order; panes add and remove themselves.
  EArray<TMultiViewChild*> panes;
};

// The next pane's serial: starts at 1 and grows by 16 per pane.
extern int32_t PaneSerialCounter;

// The main form's page container, null while it has none. Not owned.
TMultiViewMain* GetMainViewContainer();
void SetMainViewContainer(TMultiViewMain* container);
// The panes of the main form's page container; an empty list when there is none.
const EArray<TMultiViewChild*>& MainFormPanes();
