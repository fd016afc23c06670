/*
 * Registers the news and text views, fills the news entries of the hook table and, once these are
 * in place, starts the news feed.
 */
#include "client/info/news_wiring.h"

#include "client/info/msg_form.h"
#include "client/info/news_feed.h"
#include "client/info/qq_msg_dlg.h"
#include "client/info/text_form.h"
#include "client/info/info_hooks.h"
#include "client/market/news_index.h"

void InstallNewsHooks(InfoHooks& h) {
  RegisterNewsView();
  RegisterTextView();
  // -1 stands for a page that is not a news view; the cast also gives null for a null page.
  h.newsTypeFilter = [](TMultiViewChild* p) {
    auto* view = dynamic_cast<TMsgForm*>(p);
    return view ? view->CurType() : -1;
  };
  h.newsInsertLine = [](TMultiViewChild* p, const char* line, int itemId) {
    if (auto* view = dynamic_cast<TMsgForm*>(p)) view->InsertLine(line, itemId);
  };
  h.findNewsHeadline = [](const char* key, NEWSHEAD* out) { return NewsIndex.Find(0, key, out); };
  h.showMessagePopup = [](int kind) { ShowMessagePopup(kind); };
  StartNewsFeed();
}
