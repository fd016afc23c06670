#include "client/info/msg_form.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "client/controls/control_pack.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/refer_mgr.h"
#include "client/info/sel_news_types.h"
#include "client/net/normal_clnt.h"
#include "client/net/sys_msg_window.h"
#include "client/net/user_rights.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/mv_cmd_box.h"
#include "client/pages/pane_message_ids.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/printers.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

namespace {

constexpr int kMaxLink = 511;
constexpr char kBusyRow[] = "◇ 正在补全新闻，请稍候...";
constexpr char kMoreRow[] = "◇ 查看更多新闻...";

COLORREF Colour(int key) { return ColorTable[key - 1]; }

TObject* TagObject(intptr_t tag) { return reinterpret_cast<TObject*>(tag); }

// The news views chain one application hook in front of the one they found; it is put back when
// the last news view closes, so closing one of two views keeps the other's part working.
std::vector<TMsgForm*>& NewsViews() {
  static std::vector<TMsgForm*> views;
  return views;
}
TMessageEvent& SavedAppHook() {
  static TMessageEvent saved;
  return saved;
}

void NewsAppHook(MSG& msg, bool& handled) {
  // A copy: a handler may open or close a news view.
  const std::vector<TMsgForm*> views = NewsViews();
  for (TMsgForm* view : views)
    if (view->BrowserMessage(msg, handled)) return;
  if (SavedAppHook()) SavedAppHook()(msg, handled);
}

bool OwnsAppHook() {
  using Hook = void (*)(MSG&, bool&);
  const Hook* installed = Application ? Application->OnMessage.target<Hook>() : nullptr;
  return installed && *installed == &NewsAppHook;
}

void JoinAppHook(TMsgForm* view) {
  // Also when a hook was installed over ours since the first news view: ours goes in front.
  if (Application && !OwnsAppHook()) {
    SavedAppHook() = Application->OnMessage;
    Application->OnMessage = &NewsAppHook;
  }
  NewsViews().push_back(view);
}

void LeaveAppHook(TMsgForm* view) {
  auto& views = NewsViews();
  views.erase(std::remove(views.begin(), views.end(), view), views.end());
  if (!views.empty()) return;
  // A hook installed over ours since stays where it is.
  if (OwnsAppHook()) Application->OnMessage = SavedAppHook();
  SavedAppHook() = nullptr;
}

bool IsInside(HWND window, HWND ancestor) {
  for (HWND w = window; w; w = GetParent(w))
    if (w == ancestor) return true;
  return false;
}

TChildView* MakeNewsView(TMultiViewMain* container, const VIEW_ATTR_15* attr, MVCDATA_16* paneData,
                         ViewHistory* history, PaneNode* node, int newsMode) {
  return new TMsgForm(container, newsMode, attr, history, node, paneData);
}

}  // namespace

bool RunSaveDialog(std::string* path) {
  TSaveDialog dialog(nullptr);
  dialog.SetOptions(TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofPathMustExist,
                                 ofNoReadOnlyReturn, ofEnableSizing});
  bool chosen;
  {
    ModalDialogScope modal;
    chosen = dialog.Execute();
  }
  if (!chosen) return false;
  *path = dialog.FileName().c_str();
  return true;
}

void PrintLines(const std::vector<std::string>& lines, bool allPages) {
  TPrintDialog dialog(nullptr);
  bool chosen;
  {
    ModalDialogScope modal;
    chosen = dialog.Execute();
  }
  if (!chosen) return;
  TPrinter* printer = Printer();
  TCanvas* canvas = printer->Canvas();
  canvas->Font()->SetName("宋体");
  canvas->Font()->SetSize(9);
  canvas->Font()->SetColor(clBlack);
  constexpr int kMargin = 200;
  printer->BeginDoc();
  const int usable = std::max(1, printer->PageWidth() - kMargin);
  auto advance = [&](const std::string& text) {
    const int n = canvas->TextWidth(text.c_str()) / usable;
    return static_cast<int>((n + 1.2) * canvas->TextHeight(text.empty() ? "证" : text.c_str()));
  };
  std::time_t now = std::time(nullptr);
  char header[64];
  std::snprintf(header, sizeof header, "资讯 %d年", std::localtime(&now)->tm_year + 1900);
  int y = kMargin;
  canvas->TextOut(kMargin, y, header);
  const int headerStep = advance(header);
  y += headerStep;
  canvas->TextOut(kMargin, y, "-----------------------------------------");
  y += headerStep;
  for (const std::string& line : lines) {
    const int step = advance(line);
    if (y + step > printer->PageHeight() - kMargin) {
      if (!allPages) break;
      if (y > kMargin) {
        printer->NewPage();
        y = kMargin;
      }
    }
    canvas->TextOut(kMargin, y, line.c_str());
    y += step;
  }
  printer->EndDoc();
}

std::string NewsWebAddress() {
  ConfigureMgr* config = ConfigureMgr::GetInstance();
  std::string address = config->GetString(4, "News", "URL", "", 0);
  if (address.size() > 255) address.resize(255);
  std::string oem = config->GetString(7, "News", "OEM", "", 0);
  if (oem.size() > 31) oem.resize(31);
  if (!oem.empty()) address += "/Index/" + oem + "Index.html";
  if (address.size() > 255) address.resize(255);
  return address;
}

void RegisterNewsView() { RegisterViewFactory(kViewNews, &MakeNewsView); }

TMsgForm::TMsgForm(TMultiViewMain* container, int mode, const VIEW_ATTR_15* attr,
                   ViewHistory* history, PaneNode* node, MVCDATA_16* paneData)
    : TChildView(container, node, history, paneData, attr) {
  if (attr) {
    Attr = *attr;
  } else {
    InitDefaultViewAttr(static_cast<int16_t>(kViewNews), &Attr);
  }
  Attr.viewType = kViewNews;
  headlines_.resize(kMaxHeadlines);
  LoadNewsTypes();

  const bool web = ConfigureMgr::GetInstance()->GetInt(4, "News", "WebNews", 1, 0) == 1;
  const std::string own(Attr.webUrl, strnlen(Attr.webUrl, sizeof Attr.webUrl));
  if (mode == 0 && own.empty()) mode = 1;

  Panel1 = new TPanel(this);
  Panel1->SetParent(this);
  Panel1->SetBevelOuter(bvNone);
  Panel1->SetHeight(49);
  Panel1->SetAlign(alTop);
  SearchPageTab = new TQXPageTab(this);
  SearchPageTab->SetParent(Panel1);
  SearchPageTab->SetHeight(16);
  SearchPageTab->SetAlign(alTop);
  SearchPanel = new TPanel(this);
  SearchPanel->SetParent(Panel1);
  SearchPanel->SetBevelOuter(bvNone);
  SearchPanel->SetWidth(220);
  SearchPanel->SetAlign(alRight);
  ComboBox1 = xpc::Place<TXPComboBox>(SearchPanel, 4, 6, 150, 20);
  XPButton1 = xpc::Place<TXPButton>(SearchPanel, 158, 5, 56, 22);
  XPButton1->SetCaption("查找");
  BranchPageTab = new TQXPageTab(this);
  BranchPageTab->SetParent(Panel1);
  BranchPageTab->SetSlope(0);
  BranchPageTab->SetAlign(alClient);

  NewsList = new TXPListBox(this);
  NewsList->SetParent(this);
  NewsList->SetStyle(lbOwnerDrawFixed);
  NewsList->SetBorderStyle(bsNone);
  NewsList->SetAlign(alClient);
  RichEdit1 = new TXPRichEdit(this);
  RichEdit1->SetParent(this);
  RichEdit1->SetReadOnly(true);
  RichEdit1->SetScrollBars(ssVertical);
  RichEdit1->SetBorderStyle(bsNone);
  RichEdit1->SetAlign(alClient);
  RichEdit1->SetVisible(false);

  NewsBrowserPanel = new TPanel(this);
  NewsBrowserPanel->SetParent(this);
  NewsBrowserPanel->SetBevelOuter(bvNone);
  NewsBrowserPanel->SetAlign(alClient);
  NewsBrowserPanel->SetVisible(false);
  HINT = xpc::MakeLabel(NewsBrowserPanel, 0, 0, "");
  WebNewsBrowser = new TWebBrowser(this);
  WebNewsBrowser->SetParent(NewsBrowserPanel);
  WebNewsBrowser->SetAlign(alClient);
  WebNewsBrowser->OnNewWindow = [this](TObject*, const AnsiString& url, bool& cancel) {
    cancel = true;
    OpenLink(url.c_str());
  };

  auto item = [](TPopupMenu* menu, const char* caption, std::function<void(TObject*)> click) {
    auto* i = new TMenuItem(menu);
    i->SetCaption(caption);
    i->OnClick = std::move(click);
    menu->Items()->Add(i);
    return i;
  };
  auto follow = [this](TObject*) {
    Follow = !Follow;
    if (Follow || !MainForm()) return;
    MainForm()->UncheckFollow();
  };
  PopupMenu1 = new TPopupMenu(this);
  item(PopupMenu1, "后退        ESC", [this](TObject*) {
    if (HWND page = ContainerWindow()) PostMessageA(page, UM_PANE_BACK, 0, PaneIdentity());
  });
  item(PopupMenu1, "打印(&P)", [this](TObject*) { Print(); });
  TMenuItem* follow1 = item(PopupMenu1, "联动(&S)", follow);
  follow1->SetVisible(false);
  PopupMenu1->OnPopup = [this, follow1](TObject*) { follow1->SetChecked(Follow); };
  PopupMenu2 = new TPopupMenu(this);
  item(PopupMenu2, "后退        ESC", [this](TObject* s) { N8Click(s); });
  item(PopupMenu2, "复制(&C)", [this](TObject* s) { CopyClick(s); });
  item(PopupMenu2, "另存为(&A)", [this](TObject*) {
    std::string path;
    bool chosen = false;
    RunDialog([&] { chosen = RunSaveDialog(&path); });
    if (chosen) SaveReader(path);
  });
  item(PopupMenu2, "打印(&P)", [this](TObject*) { Print(); });
  TMenuItem* follow2 = item(PopupMenu2, "联动(&S)", follow);
  follow2->SetVisible(false);
  PopupMenu2->OnPopup = [this, follow2](TObject*) { follow2->SetChecked(Follow); };
  PopupMenu3 = new TPopupMenu(this);
  item(PopupMenu3, "新闻类型(&T)", [this](TObject* s) { ChooseTypesClick(s); })
      ->SetShortCut(ShortCut('A', TShiftState{ssCtrl}));
  NewsList->SetPopupMenu(PopupMenu1);
  RichEdit1->SetPopupMenu(PopupMenu2);
  SearchPageTab->SetPopupMenu(PopupMenu3);

  SearchPageTab->OnTitleChange = [this](TObject* s, int i) { SearchPageTabChange(s, i); };
  BranchPageTab->OnTitleChange = [this](TObject* s, int i) { BranchPageTabTitleChange(s, i); };
  XPButton1->OnClick = [this](TObject*) { Search(); };
  ComboBox1->OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key == VK_RETURN) {
      key = 0;
      Search();
    }
  };
  ComboBox1->OnClick = [this](TObject*) {
    Activate();
    SuspendKeyHook();
  };
  // Typing a search must not open the keyboard wizard or run hotkeys.
  ComboBox1->OnEnter = [this](TObject*) { SuspendKeyHook(); };
  ComboBox1->OnExit = [this](TObject*) { ResumeKeyHook(); };
  NewsList->OnDrawItem = [this](TWinControl*, int i, TRect r, TOwnerDrawState s) { DrawRow(i, r, s); };
  NewsList->OnDblClick = [this](TObject*) { OpenRow(NewsList->ItemIndex()); };
  NewsList->OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key == VK_RETURN) {
      OpenRow(NewsList->ItemIndex());
    } else if (key == VK_ESCAPE) {
      if (HWND page = ContainerWindow()) PostMessageA(page, UM_PANE_BACK, 0, PaneIdentity());
    }
  };
  NewsList->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { Activate(); };
  RichEdit1->OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key == VK_ESCAPE || key == VK_RETURN) {
      key = 0;
      ShowReader(false);
      NewsList->SetFocus();
    }
  };
  RichEdit1->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int, int) {
    if (button != mbLeft) return;
    Activate();
    DWORD now = GetTickCount();
    if (now == 0) now = 1;
    if (lastReaderClick_ && now - lastReaderClick_ < 300) {
      ShowReader(false);
      lastReaderClick_ = 0;
      return;
    }
    lastReaderClick_ = now;
  };
  OnResize = [this](TObject*) { Layout(); };

  ApplySkin();
  if (web || mode == 0) {
    webAddress_ = mode == 0 ? own : NewsWebAddress();
    webMode_ = true;
    NewsBrowserPanel->SetVisible(true);
    Panel1->SetVisible(false);
    NewsList->SetVisible(false);
    HINT->SetCaption("正在获取新闻，请稍候...");
    WebNewsBrowser->Navigate(webAddress_.c_str());
  } else {
    FillTypeTabs();
    LoadSearchHistory();
    UpdateHotkeyText();
  }
  Layout();
  JoinAppHook(this);
}

TMsgForm::~TMsgForm() {
  LeaveAppHook(this);
  ResumeKeyHook();
  if (listFont_) DeleteObject(listFont_);
}

void TMsgForm::SuspendKeyHook() {
  // Set again each time: a dialog's run may have put back the value it found.
  keyHookSuspended_ = true;
  ModalDialogOpen = true;
}

void TMsgForm::ResumeKeyHook() {
  if (!keyHookSuspended_) return;
  keyHookSuspended_ = false;
  ModalDialogOpen = false;
}

bool TMsgForm::BrowserMessage(MSG& msg, bool& handled) {
  if (!NewsBrowserPanel->HandleAllocated() || !IsInside(msg.hwnd, NewsBrowserPanel->Handle())) return false;
  switch (msg.message) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      ::SetFocus(msg.hwnd);
      Activate();
      SuspendKeyHook();
      // The page's own menu stays away; a left press goes on to the page.
      const bool right = msg.message == WM_RBUTTONDOWN || msg.message == WM_RBUTTONDBLCLK;
      if (right) handled = true;
      return right;
    }
    case WM_KEYDOWN:
      if (msg.wParam != VK_ESCAPE) return false;
      if (HWND page = ContainerWindow()) PostMessageA(page, UM_PANE_BACK, 0, PaneIdentity());
      handled = true;
      return true;
    default:
      return false;
  }
}

void TMsgForm::Layout() {
  if (!NewsBrowserPanel) return;
  HINT->SetLeft(ClientWidth() / 2 - 120);
  HINT->SetTop(ClientHeight() / 2 - 12);
}

intptr_t TMsgForm::RowTag(int row) {
  if (row < 0 || row >= NewsList->Count()) return 0;
  return reinterpret_cast<intptr_t>(NewsList->Items()->Objects(row));
}

void TMsgForm::AddRow(const char* text, intptr_t tag) {
  NewsList->Items()->AddObject(text, TagObject(tag));
}

void TMsgForm::ShowReader(bool show) {
  if (webMode_) return;  // the web face keeps its browser for the view's life
  RichEdit1->SetVisible(show);
  NewsList->SetVisible(!show);
}

void TMsgForm::FillTypeTabs() {
  SearchPageTab->ClearTitle();
  tabTypes_.clear();
  SearchPageTab->AddTitle("所有类型");
  tabTypes_.push_back(0);
  uint32_t masks[4];
  ReadNewsFilter(masks);
  for (const char* section : {"OEMNEWS", "NEWSTYPE"}) {
    for (int t = 1; t <= 128 && tabTypes_.size() < 128; ++t) {
      if (!NewsTypeChosen(masks, t)) continue;
      char key[16];
      char name[64];
      std::snprintf(key, sizeof key, "ID%d", t);
      if (GetPrivateProfileStringA(section, key, "", name, 12, kNewsTypeFile) == 0) continue;
      SearchPageTab->AddTitle(name);
      tabTypes_.push_back(t);
    }
  }
}

void TMsgForm::AfterCreate() {
  RichEdit1->SetAutoUrlDetect(true);
  RichEdit1->SetEventMask(RichEdit1->EventMask() | ENM_LINK);
  if (NewsList->Visible() && NewsList->HandleAllocated()) NewsList->SetFocus();
  if (!webMode_) SearchPageTabChange(SearchPageTab, 0);
}

void TMsgForm::SearchPageTabChange(TObject*, int tab) {
  Activate();
  NewsList->Clear();
  ShowReader(false);
  curType_ = tab >= 0 && tab < static_cast<int>(tabTypes_.size()) ? tabTypes_[tab] : 0;
  curBranch_ = nullptr;
  BranchPageTab->ClearTitle();
  branchOfTab_.assign(1, nullptr);
  BranchPageTab->AddTitle(" 全部 ");
  if (const NewsTypeInfo* type = FindNewsType(curType_)) {
    for (const NewsBranchInfo& b : type->branches) {
      if (!b.name[0]) break;
      BranchPageTab->AddTitle(b.name);
      branchOfTab_.push_back(&b);
    }
  }
  // Tab 0 may be active already: the list is filled either way.
  if (BranchPageTab->ActiveTitle() != 0) {
    BranchPageTab->SetActiveTabItem(0);
  } else {
    BranchPageTabTitleChange(BranchPageTab, 0);
  }
}

void TMsgForm::BranchPageTabTitleChange(TObject*, int tab) {
  curBranch_ = tab >= 0 && tab < static_cast<int>(branchOfTab_.size()) ? branchOfTab_[tab] : nullptr;
  FillHeadlines();
}

namespace {

// Fills rows from the newest headline back; keep says which ones are listed.
template <class Keep>
void FillRows(const std::vector<NEWSHEAD>& buffer, int count, Keep keep,
              const std::function<void(const char*, intptr_t)>& add) {
  const bool loggedIn = GetNormalClnt() != nullptr;
  int previousDay = -1;
  for (int i = count - 1; i >= 0; --i) {
    const NEWSHEAD& h = buffer[i];
    if (loggedIn && !HasRight(static_cast<int>(TNewsIndex::TypeOf(h)))) continue;
    if (!keep(h)) continue;
    const PackedTime t = CReferMgr::Instance() ? CReferMgr::Instance()->UtcToRefTime(h.time) : h.time;
    if (previousDay >= 0 && PackedDay(t) != previousDay) {
      char separator[64];
      std::snprintf(separator, sizeof separator, "               --- %d/%d ---", PackedMonth(t),
                    PackedDay(t));
      add(separator, kNewsRowSeparator);
    }
    previousDay = PackedDay(t);
    const std::string_view key = TNewsIndex::KeyOf(h);
    char row[160];
    std::snprintf(row, sizeof row, "  %2d/%02d %2d:%02d %.*s", PackedMonth(t), PackedDay(t),
                  PackedHour(t), PackedMinute(t), static_cast<int>(key.size()), key.data());
    if (h.typeAndFlag & 1) std::memcpy(row, "★", 2);
    add(row, static_cast<intptr_t>(h.further));
  }
}

}  // namespace

void TMsgForm::FillHeadlines() {
  Activate();
  NewsList->Clear();
  ShowReader(false);
  if (NewsIndex.Completing) {
    AddRow(kBusyRow, kNewsRowNote);
    if (NewsList->HandleAllocated()) NewsList->SetFocus();
    return;
  }
  const int count = NewsIndex.GetLatest(static_cast<uint32_t>(curType_), headlines_.data(), kMaxHeadlines);
  const NewsBranchInfo* branch = curBranch_;
  FillRows(headlines_, count,
           [branch](const NEWSHEAD& h) {
             if (!branch) return true;
             for (const auto& k : branch->keywords) {
               if (!k[0]) break;
               if (TNewsIndex::KeyOf(h).find(k) != std::string_view::npos) return true;
             }
             return false;
           },
           [this](const char* text, intptr_t tag) { AddRow(text, tag); });
  AddRow(kMoreRow, kNewsRowNote);
  if (NewsList->HandleAllocated() && NewsList->Visible()) NewsList->SetFocus();
}

void TMsgForm::Search() {
  Activate();
  ShowReader(false);
  std::string text = ComboBox1->GetText().c_str();
  if (text.empty()) return;
  int found = 4;
  for (int i = 0; i < 5; ++i)
    if (history_[i] == text) {
      found = i;
      break;
    }
  for (int i = found; i > 0; --i) history_[i] = history_[i - 1];
  history_[0] = text;
  ComboBox1->Items()->Clear();
  for (int i = 0; i < 5; ++i) {
    char key[24];
    std::snprintf(key, sizeof key, "NewsSearch%d", i + 1);
    ConfigureMgr::GetInstance()->SetString(4, "MRU", key, history_[i].c_str());
    if (!history_[i].empty()) ComboBox1->Items()->Add(history_[i].c_str());
  }
  ComboBox1->SetItemIndex(0);

  curBranch_ = nullptr;
  NewsList->Clear();
  if (NewsIndex.Completing) {
    AddRow(kBusyRow, kNewsRowNote);
    ResumeKeyHook();
    return;
  }
  if (text.size() > 127) text.resize(127);
  const int count = NewsIndex.GetLatest(static_cast<uint32_t>(curType_), headlines_.data(), kMaxHeadlines);
  FillRows(headlines_, count, [&text](const NEWSHEAD& h) { return TNewsIndex::KeyOf(h).find(text) != std::string_view::npos; },
           [this](const char* row, intptr_t tag) { AddRow(row, tag); });
  if (NewsList->HandleAllocated() && NewsList->Visible()) NewsList->SetFocus();
  ResumeKeyHook();
}

void TMsgForm::LoadSearchHistory() {
  ComboBox1->Items()->Clear();
  for (int i = 0; i < 5; ++i) {
    char key[24];
    std::snprintf(key, sizeof key, "NewsSearch%d", i + 1);
    history_[i] = ConfigureMgr::GetInstance()->GetString(4, "MRU", key, "", 0);
    if (history_[i].size() > 63) history_[i].resize(63);
    if (!history_[i].empty()) ComboBox1->Items()->Add(history_[i].c_str());
  }
  if (ComboBox1->Items()->Count() > 0) ComboBox1->SetItemIndex(0);
}

void TMsgForm::RunDialog(const std::function<void()>& run) {
  // The search box's hold is given back first, so that the dialog's run puts back a free hook;
  // the box taken up again afterwards holds the keys again.
  ResumeKeyHook();
  run();
  HWND focus = GetFocus();
  if (focus && ComboBox1->HandleAllocated() && IsInside(focus, ComboBox1->Handle())) SuspendKeyHook();
}

void TMsgForm::ChooseTypesClick(TObject*) {
  TSelNewsTypes dialog(this);
  int result = mrCancel;
  RunDialog([&] {
    ModalDialogScope modal;
    result = dialog.ShowModal();
  });
  if (ApplyNewsTypeChoice(dialog, result)) {
    FillTypeTabs();
    SearchPageTabChange(SearchPageTab, 0);
  }
}

void TMsgForm::OpenRow(int row) {
  if (row >= 0 && row < NewsList->Count()) NewsList->SetItemIndex(row);
}

void TMsgForm::InsertLine(const char* line, int itemId) {
  NewsList->Items()->InsertObject(0, line, TagObject(itemId));
}

void TMsgForm::N8Click(TObject*) {
  if (RichEdit1->Visible()) ShowReader(false);
  if (NewsList->HandleAllocated()) NewsList->SetFocus();
}

void TMsgForm::CopyClick(TObject*) {
  const TColor saved = RichEdit1->Font()->Color();
  RichEdit1->Font()->SetColor(clBlack);
  if (RichEdit1->SelLength() == 0) {
    RichEdit1->SelectAll();
    if (RichEdit1->HandleAllocated()) SendMessageA(RichEdit1->Handle(), WM_COPY, 0, 0);
    RichEdit1->SetSelLength(0);
  } else if (RichEdit1->HandleAllocated()) {
    SendMessageA(RichEdit1->Handle(), WM_COPY, 0, 0);
  }
  RichEdit1->Font()->SetColor(saved);
}

bool SaveLines(TStrings* lines, std::string path, size_t limit) {
  if (path.size() > limit) path.resize(limit);
  const size_t slash = path.find_last_of("\\/");
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.find('.') == std::string::npos) path += ".txt";
  std::string text;
  for (int i = 0; i < lines->Count(); ++i) {
    std::string line = lines->Strings(i).c_str();
    if (line.size() > limit) line.resize(limit);
    text += line + "\r\n";
  }
  return WriteWholeFile(path.c_str(), text.data(), static_cast<int>(text.size()));
}

bool TMsgForm::SaveReader(std::string path) { return SaveLines(RichEdit1->Lines(), std::move(path), 259); }

void TMsgForm::OpenLink(const std::string& link) {
  if (link.size() > kMaxLink) {
    MessageBoxA(nullptr, "链接地址太长。  ", "错误", MB_ICONWARNING | MB_TOPMOST);
    return;
  }
  OpenWebAddress(nullptr, link);
}

void TMsgForm::Print() {
  std::vector<std::string> lines;
  const bool reader = RichEdit1->Visible();
  if (reader) {
    TStrings* text = RichEdit1->Lines();
    for (int i = 0; i < text->Count(); ++i) lines.push_back(text->Strings(i).c_str());
  } else {
    for (int i = NewsList->TopIndex(); i < NewsList->Count(); ++i)
      lines.push_back(NewsList->Items()->Strings(i).c_str());
  }
  RunDialog([&] { PrintLines(lines, reader); });
}

int TMsgForm::OnNotify(int code, STKPTR, int param, intptr_t) {
  if (code == 8 && param == 0) {
    if (RichEdit1->Visible() && RichEdit1->HandleAllocated())
      PostMessageA(RichEdit1->Handle(), WM_KEYDOWN, VK_NEXT, 0);
  } else if (code == 15) {
    const int next = zoom_ + (param > 0 ? 1 : param < 0 ? -1 : 0);
    if (next >= 0 && next <= 10 && next != zoom_) {
      zoom_ = next;
      ApplyFonts(true);
    }
  }
  return 0;
}

TFontStyles SetReaderFont(TFont* font, const FontEntry& f, int zoom) {
  font->SetName(f.faceName);
  font->SetHeight(-(f.height - 1 + zoom));
  TFontStyles style;
  if (f.flags & 1) style << fsBold;
  if (f.flags & 2) style << fsItalic;
  if (f.flags & 4) style << fsUnderline;
  if (f.flags & 8) style << fsStrikeOut;
  font->SetStyle(style);
  return style;
}

void TMsgForm::ApplyFonts(bool zoomed) {
  const FontEntry& f = FontTable[1];
  for (TFont* font : {RichEdit1->Font(), NewsList->Font()}) SetReaderFont(font, f, zoom_);
  RichEdit1->Font()->SetColor(static_cast<TColor>(Colour(46)));
  RichEdit1->DefAttributes()->SetColor(static_cast<TColor>(Colour(46)));
  NewsList->Font()->SetColor(static_cast<TColor>(Colour(28)));
  if (listFont_) DeleteObject(listFont_);
  listFont_ = CreateFontA(-(f.height - 1 + zoom_), 0, 0, 0, (f.flags & 1) ? 700 : 400, (f.flags & 2) != 0,
                          (f.flags & 4) != 0, (f.flags & 8) != 0, DEFAULT_CHARSET, 0, 0, 0, 0, f.faceName);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, listFont_);
  SIZE size{};
  // The skin sizes rows by one glyph, the font buttons by another.
  GetTextExtentPoint32A(dc, zoomed ? "证" : "啊", 2, &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  NewsList->SetItemHeight(zoomed ? size.cy + 12 : static_cast<int>(size.cy * 1.8));
  NewsList->Invalidate();
}

void TMsgForm::ApplySkin() {
  RichEdit1->SetColor(static_cast<TColor>(Colour(27)));
  NewsList->SetColor(static_cast<TColor>(Colour(27)));
  ApplyFonts(false);
  SearchPageTab->SetColor(static_cast<TColor>(Colour(27)));
  SearchPageTab->SetActiveButtonColor(static_cast<TColor>(Colour(57)));
  SearchPageTab->SetActiveFontColor(static_cast<TColor>(Colour(58)));
  SearchPageTab->SetArrowColor(static_cast<TColor>(Colour(57)));
  SearchPageTab->SetButtonColor(static_cast<TColor>(Colour(58)));
  SearchPageTab->SetFontColor(static_cast<TColor>(Colour(57)));
  BranchPageTab->SetColor(static_cast<TColor>(Colour(27)));
  BranchPageTab->SetActiveButtonColor(static_cast<TColor>(Colour(27)));
  BranchPageTab->SetBorderColor(static_cast<TColor>(Colour(27)));
  BranchPageTab->SetButtonColor(static_cast<TColor>(Colour(27)));
  BranchPageTab->SetActiveFontColor(static_cast<TColor>(Colour(59)));
  BranchPageTab->SetArrowColor(static_cast<TColor>(Colour(60)));
  BranchPageTab->SetFontColor(static_cast<TColor>(Colour(60)));
  SearchPanel->SetColor(static_cast<TColor>(Colour(27)));
  Panel1->SetColor(static_cast<TColor>(Colour(27)));
  if (TMVCmdBox* box = CommandBox()) {
    const COLORREF saved = ColorTable[0];
    ColorTable[0] = RGB(255, 255, 255);
    box->UpdateColors();
    ColorTable[0] = saved;
    box->Redraw();
  }
}

void TMsgForm::DrawRow(int index, const TRect& rect, TOwnerDrawState state) {
  TCanvas* canvas = NewsList->Canvas();
  HDC dc = canvas->Handle();
  const bool selected = state.Contains(odSelected);
  HBRUSH fill = CreateSolidBrush(selected ? Colour(28) : Colour(27));
  RECT r{rect.left, rect.top, rect.right, rect.bottom};
  FillRect(dc, &r, fill);
  DeleteObject(fill);
  if (index < 0 || index >= NewsList->Count()) return;
  HGDIOBJ old = SelectObject(dc, listFont_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, selected ? Colour(46) : Colour(28));
  const AnsiString text = NewsList->Items()->Strings(index);
  DrawTextA(dc, text.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
}

void TMsgForm::OnActivate() {
  if (webMode_) {
    if (WebNewsBrowser->HandleAllocated()) WebNewsBrowser->SetFocus();
    SuspendKeyHook();
  } else if (NewsList->Visible()) {
    if (NewsList->HandleAllocated()) NewsList->SetFocus();
  } else if (RichEdit1->HandleAllocated()) {
    RichEdit1->SetFocus();
  }
}

void TMsgForm::OnDeactivate() {
  // Another pane takes the keys: the hotkeys work again there.
  ResumeKeyHook();
}

void TMsgForm::WndProc(TMessage& Message) {
  if (Message.Msg == UM_NEWS_OPEN) {
    if (NewsIndex.Completing || webMode_) return;
    int tab = 0;
    for (size_t i = 1; i < tabTypes_.size(); ++i)
      if (tabTypes_[i] == static_cast<int>(Message.WParam)) {
        tab = static_cast<int>(i);
        break;
      }
    if (tab != SearchPageTab->ActiveTitle()) {
      SearchPageTab->SetActiveTabItem(tab);
    } else {
      SearchPageTabChange(SearchPageTab, tab);
    }
    for (int row = 0; row < NewsList->Count(); ++row)
      if (RowTag(row) == static_cast<intptr_t>(Message.LParam)) {
        OpenRow(row);
        break;
      }
    return;
  }
  if (Message.Msg == WM_NOTIFY && Message.LParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(Message.LParam);
    if (header->code == EN_LINK && RichEdit1->HandleAllocated() && header->hwndFrom == RichEdit1->Handle()) {
      const auto& link = *reinterpret_cast<const ENLINK*>(Message.LParam);
      if (link.msg == WM_LBUTTONDOWN) {
        const AnsiString text = RichEdit1->GetText();
        const int from = std::max(0, static_cast<int>(link.chrg.cpMin));
        const int to = link.chrg.cpMax < 0 ? text.Length() : std::min(text.Length(), static_cast<int>(link.chrg.cpMax));
        if (to > from) OpenLink(std::string(text.c_str() + from, to - from));
      }
      Message.Result = 0;
      return;
    }
  }
  TChildView::WndProc(Message);
}
