// The gallery's page of a split page (--form page): a form standing in for the main form holds a
// page of four panes: a quote board and a K-line chart (their stand-ins, which name their view),
// an empty pane with its hint, and a zoomed-out text view; the K-line pane is active, so its two
// rings show beside the board's inner ring in the gaps between the pane windows.
#include "client/foundation/display_prefs.h"
#include "client/pages/child_view.h"
#include "client/pages/multi_view_child.h"
#include "platform/win32/window.h"

TForm* CreatePageGallery() {
  ColorTable[0] = RGB(0, 0, 0);
  auto* main = new TForm(Application);
  main->SetCaption("page");
  main->SetFormStyle(fsMDIForm);
  main->SetBounds(0, 0, 820, 560);
  main->Show();
  auto* page = new TMultiViewMain(main, 1, nullptr);
  page->frameColors = PageFrameColors{RGB(96, 96, 96), RGB(0, 64, 128), RGB(255, 64, 64)};
  if (!GetParent(page->Handle())) page->SetBounds(0, 0, 800, 520);
  TMultiViewChild* first = page->panes.GetAt(0);
  VIEW_ATTR_15 none;
  page->SplitPane(first->Node, &none, 2, 0.5f);
  page->LayoutAll();
  TMultiViewChild* right = page->panes.GetAt(1);
  page->SplitPane(first->Node, &none, 1, 0.5f);
  page->SplitPane(right->Node, &none, 1, 0.4f);
  page->LayoutAll();
  VIEW_ATTR_15 board;
  board.viewType = kViewQuoteBoard;
  page->ShowView(page->panes.GetAt(0)->Node, &board, 0, 1, 0);
  VIEW_ATTR_15 kline;
  kline.viewType = kViewKLine;
  TMultiViewChild* chart = page->ShowView(page->panes.GetAt(0)->Node, &kline, 0, 1, 0);
  VIEW_ATTR_15 text;
  text.viewType = kViewText;
  page->ShowView(page->panes.GetAt(0)->Node, &text, 0, 1, 0);
  if (chart) chart->Activate();
  page->Invalidate();
  return GetParent(page->Handle()) ? static_cast<TForm*>(main) : page;
}
