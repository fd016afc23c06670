// Window tests of the intraday view: the display tables pinned for approved images and a page
// window whose first pane shows the view.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "client/chart/rend_form.h"
#include "client/foundation/display_prefs.h"
#include "client/mainframe/mframe.h"
#include "client/market/data_agent.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messages.h"

namespace rend_testing {

struct ColourPin {
  int n;
  COLORREF c;
};

// Every font Arial 12, every colour a grey of its number but the pinned ones; Restore puts the
// tables back.
class PinnedTables {
 public:
  void Pin(std::initializer_list<ColourPin> colours) {
    std::memcpy(savedFonts_, FontTable, sizeof FontTable);
    std::memcpy(savedColors_, ColorTable, sizeof ColorTable);
    for (int i = 0; i < kFontTableSize; ++i) FontTable[i] = FontEntry{0, "Arial", 12};
    for (int i = 0; i < kColorTableSize; ++i) ColorTable[i] = RGB(60 + i, 60 + i, 60 + i);
    for (const ColourPin& c : colours) ColorTable[c.n - 1] = c.c;
  }
  void Restore() {
    std::memcpy(FontTable, savedFonts_, sizeof FontTable);
    std::memcpy(ColorTable, savedColors_, sizeof ColorTable);
  }

 private:
  FontEntry savedFonts_[kFontTableSize];
  COLORREF savedColors_[kColorTableSize];
};

// A 640 by 400 page of one pane with the intraday view registered.
inline TMultiViewMain* MakeIntradayPage() {
  RegisterIntradayView();
  auto* page = new TMultiViewMain(nullptr, 1, nullptr);
  page->SetWindowState(wsNormal);
  page->SetBounds(0, 0, 640, 400);
  ktest::Pump(30);
  return page;
}

inline void DestroyIntradayPage(TMultiViewMain*& page) {
  delete page;
  page = nullptr;
  RegisterViewFactory(kViewIntraday, nullptr);
  agent_testing::ResetAgents();
}

struct OpenAs {
  int paneCount = -1;  // -1 keeps the pane data's count
  bool sidePanel = false;
  uint32_t modeBits = 0;
};

// The intraday view of the page's first pane, made by the page and shown once.
inline TRendForm* OpenIntraday(TMultiViewMain* page, STKPTR stk, OpenAs as = {}) {
  TMultiViewChild* pane = page->panes.GetAt(0);
  pane->PaneData()->infoVisible = as.sidePanel ? 1 : 0;
  if (as.paneCount >= 0) pane->PaneData()->trendPaneCount = static_cast<uint32_t>(as.paneCount);
  VIEW_ATTR_15 a;
  a.viewType = kViewIntraday;
  a.stk = stk;
  a.modeBits = as.modeBits;
  auto* view = dynamic_cast<TRendForm*>(page->ShowView(pane->Node, &a, 0, 1, 0));
  if (!view) return nullptr;
  SendMessageA(view->PaneWindow(), UM_PANE_SHOWN, 0, 0);
  ktest::Pump(30);
  return view;
}

// The view redrawn whole matches its approved image.
inline void ExpectPicture(TRendForm* view, const char* name) {
  view->RedrawAll(true);
  ktest::Pump(30);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(view->Handle()), std::string(KORLAN_TESTDATA_DIR "/approved/") + name))
      << name;
}

// A pixel of the view's off-screen bitmap, before it reaches the window.
inline COLORREF BitmapPixel(TRendForm* view, int x, int y) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, view->OffscreenBitmap);
  const COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

// A main form about a fixture, for what the view posts to it; Taken counts and removes the
// posted messages of one number.
template <class Base>
class InMainForm : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    frame = new TMFrame(nullptr);
    frame->HandleNeeded();
    MFrame = frame;
  }
  void TearDown() override {
    MFrame = nullptr;
    delete frame;
    Base::TearDown();
  }
  int Taken(UINT message) {
    int n = 0;
    MSG m;
    while (PeekMessageA(&m, frame->Handle(), message, message, PM_REMOVE)) ++n;
    return n;
  }
  TMFrame* frame = nullptr;
};

}  // namespace rend_testing
