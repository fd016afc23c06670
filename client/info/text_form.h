// The company information view (view type 0x2004): the index of information pages that the
// information server publishes for the pane's instrument, drawn as a grid of titles in the head,
// and the chosen page's text in a read-only rich edit below. Title index and pages are fetched
// over HTTP, kept as cache files under the market's data folder and fetched again only when not
// written today; the replies are XML in UTF-8.
#pragma once

#include <string>

#include "client/controls/xp_rich_edit.h"
#include "client/pages/child_view.h"
#include "platform/vcl/menus.h"

// The UTF-8 text as GBK; false for text that is not UTF-8.
struct ConVertUtf8ToChar {
  bool Convert(const char* utf8);
  std::string out;
};
ConVertUtf8ToChar& GetUtf8Converter();

// The cache folder of a code: the code (its first 4 characters in a market of kind 1, at most 9),
// accepted only when made of letters, digits, '-' and '_'; "" otherwise.
std::string F10CodeFolder(const char* code, bool marketKind1);
// Percent-encodes every byte outside letters, digits and "-._~".
std::string PercentEncode(const std::string& text);
// Whether the file exists and was last written on today's local date.
bool IsFileCurrent(const char* path);

class TTextForm : public TChildView {
 public:
  static constexpr int kMaxTitles = 16;
  struct Title {
    char text[144];
    int32_t id;
  };

  TTextForm(TMultiViewMain* container, const VIEW_ATTR_15* attr, ViewHistory* history, PaneNode* node,
            MVCDATA_16* paneData = nullptr);

  int OnNotify(int code, STKPTR stk, int param, intptr_t extra) override;
  void Print() override;
  void AfterCreate() override;
  void ApplySkin() override;
  void WndProc(TMessage& Message) override;

  bool LoadF10Titles();
  bool LoadF10Page();
  void ShowF10Page();
  // Cells of the head per row for the form's width (at most 8).
  int Columns();
  void HeadClick(int x, int y);
  void StepInstrument(int delta);
  void FormPaint();
  void FormResize();

  const Title& TitleAt(int i) const { return titles_[i]; }
  int CurTitle() const { return curTitle_; }
  STKPTR Instrument() const { return Attr.stk; }

  TXPRichEdit* RichEdit1;
  TPopupMenu* PopupMenu1;

 private:
  // The cache file of the instrument ("F10_tit.ids" or "F10_<id>.ids") with its folders made,
  // and the server's market number; false when the instrument or its market is unknown or the
  // code cannot name a folder.
  bool CachePath(const char* name, std::string* path, int* serverMarket, std::string* code) const;
  bool Fetch(const std::string& query, const std::string& path, int timeoutMs) const;
  void ClearTitles();
  STKPTR Neighbour(int delta);

  Title titles_[kMaxTitles] = {};
  int curTitle_ = 0;
  int zoom_ = 0;
};

void RegisterTextView();
