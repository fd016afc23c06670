// The info room: news, company information, message pop-ups and price alerts.
//
// The news view (view type 0x2003): tabs of the chosen news types and of a type's branches, a
// search box with its five-entry history, and the newest headlines of the local news index
// filtered by the user's rights, the type, the branch's keywords or the searched text; a
// read-only reader below, with copy, save, print and links that open in the desktop's browser.
// Its web face shows the news web page (or the pane's own address) in the embedded browser.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/controls/qx_page_tab.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_rich_edit.h"
#include "client/foundation/system_messages.h"
#include "client/info/news_types.h"
#include "client/market/news_index.h"
#include "client/pages/child_view.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/web_browser.h"

// Row tags of the headline list besides record ids.
constexpr intptr_t kNewsRowSeparator = -3;
constexpr intptr_t kNewsRowNote = -2;

class TMsgForm : public TChildView {
 public:
  static constexpr int kMaxHeadlines = 5000;

  // mode 1 the news, 0 the pane's own web address (1 when the attributes hold none).
  TMsgForm(TMultiViewMain* container, int mode, const VIEW_ATTR_15* attr, ViewHistory* history,
           PaneNode* node, MVCDATA_16* paneData = nullptr);
  ~TMsgForm() override;

  int OnNotify(int code, STKPTR stk, int param, intptr_t extra) override;
  void Print() override;
  void AfterCreate() override;
  void ApplySkin() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void WndProc(TMessage& Message) override;

  void FillTypeTabs();
  void SearchPageTabChange(TObject* Sender, int tab);
  void BranchPageTabTitleChange(TObject* Sender, int tab);
  void FillHeadlines();
  void Search();
  void LoadSearchHistory();
  // The type dialog run modally and its choice applied.
  void ChooseTypesClick(TObject* Sender);
  // A headline row: selected (nothing more opens).
  void OpenRow(int row);
  // The first line of the list, from the ticker's feed.
  void InsertLine(const char* line, int itemId);
  void N8Click(TObject* Sender);
  void CopyClick(TObject* Sender);
  // The reader's lines written to path (".txt" added when the name has no extension); false
  // when the file cannot be made.
  bool SaveReader(std::string path);
  void ShowReader(bool show);
  // A link of the reader or of the browser opened as the terminal opens web addresses.
  void OpenLink(const std::string& link);

  int CurType() const { return curType_; }
  const NewsBranchInfo* CurBranch() const { return curBranch_; }
  bool WebMode() const { return webMode_; }
  const std::string& WebAddress() const { return webAddress_; }
  const std::vector<int>& TabTypes() const { return tabTypes_; }
  const std::string& SearchHistory(int i) const { return history_[i]; }
  int ZoomStep() const { return zoom_; }
  // The row's tag: a record id, kNewsRowSeparator or kNewsRowNote.
  intptr_t RowTag(int row);

  // The main form's key hook held off while the search box or the web page takes the keys;
  // given back only by the view that held it off.
  void SuspendKeyHook();
  void ResumeKeyHook();
  bool KeyHookSuspended() const { return keyHookSuspended_; }
  // The news views' part of the application message hook: clicks and Esc in the web face.
  // True when the message is consumed.
  bool BrowserMessage(MSG& msg, bool& handled);

  TPanel* Panel1;
  TQXPageTab* SearchPageTab;
  TQXPageTab* BranchPageTab;
  TPanel* SearchPanel;
  TXPComboBox* ComboBox1;
  TXPButton* XPButton1;
  TXPListBox* NewsList;
  TXPRichEdit* RichEdit1;
  TPanel* NewsBrowserPanel;
  TLabel* HINT;
  TWebBrowser* WebNewsBrowser;
  TPopupMenu* PopupMenu1;
  TPopupMenu* PopupMenu2;
  TPopupMenu* PopupMenu3;

 private:
  void AddRow(const char* text, intptr_t tag);
  void DrawRow(int index, const TRect& rect, TOwnerDrawState state);
  void ApplyFonts(bool zoomed);
  // A modal dialog's run (the run sets the modal flags itself).
  void RunDialog(const std::function<void()>& run);
  void Layout();

  std::vector<NEWSHEAD> headlines_;
  std::vector<int> tabTypes_;
  std::vector<const NewsBranchInfo*> branchOfTab_;
  int curType_ = 0;
  const NewsBranchInfo* curBranch_ = nullptr;
  std::string history_[5];
  bool webMode_ = false;
  std::string webAddress_;
  int zoom_ = 0;
  HFONT listFont_ = nullptr;
  DWORD lastReaderClick_ = 0;
  bool keyHookSuspended_ = false;
};

// The news web page's address from [News] URL of Setting.ini and [News] OEM of usersetting.ini.
std::string NewsWebAddress();
// The printed pages of a list of lines: a header with the year, a rule, then the lines with page
// breaks (only what fits on the first page when allPages is false). Nothing when the print
// dialog is cancelled.
void PrintLines(const std::vector<std::string>& lines, bool allPages);
// The save dialog of the readers (overwrite prompt, no read-only box); false when cancelled.
bool RunSaveDialog(std::string* path);
// Every line, cut to limit characters, written with "\r\n" into path (cut to limit, ".txt"
// added when its last component has no "."), the file created or replaced whole; false when it
// cannot be written.
bool SaveLines(TStrings* lines, std::string path, size_t limit);
struct FontEntry;
// A reader's font from a font table entry at a zoom (name, height and style); the style, for the
// text attributes that follow it. The news and text readers share it.
TFontStyles SetReaderFont(TFont* font, const FontEntry& f, int zoom);
// The news views made by the pages.
void RegisterNewsView();
