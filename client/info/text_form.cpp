#include "client/info/text_form.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "client/board/quote_fields.h"
#include "client/foundation/dir_path.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/main_form_port.h"
#include "client/info/markup.h"
#include "client/info/msg_form.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/net/f10_info.h"
#include "client/net/http_get.h"
#include "client/net/normal_clnt.h"
#include "client/net/sys_msg_window.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/mv_cmd_box.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

namespace {

constexpr char kQueryPath[] = "MsgClient//MsgWebClient.aspx";
COLORREF Colour(int key) { return ColorTable[key - 1]; }

TChildView* MakeTextView(TMultiViewMain* container, const VIEW_ATTR_15* attr, MVCDATA_16* paneData,
                         ViewHistory* history, PaneNode* node, int) {
  return new TTextForm(container, attr, history, node, paneData);
}

bool ValidUtf8(const unsigned char* s) {
  while (*s) {
    int n = *s < 0x80 ? 0 : (*s >> 5) == 6 ? 1 : (*s >> 4) == 14 ? 2 : (*s >> 3) == 30 ? 3 : -1;
    if (n < 0) return false;
    ++s;
    for (; n > 0; --n, ++s)
      if ((*s & 0xC0) != 0x80) return false;
  }
  return true;
}

std::string ReadWhole(const std::string& path) {
  std::string text;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return text;
  const DWORD size = GetFileSize(h, nullptr);
  if (size != INVALID_FILE_SIZE && size < (1u << 24)) {
    text.resize(size);
    DWORD got = 0;
    if (!ReadFile(h, text.data(), size, &got, nullptr)) got = 0;
    text.resize(got);
  }
  CloseHandle(h);
  return text;
}

}  // namespace

bool ConVertUtf8ToChar::Convert(const char* utf8) {
  if (!utf8 || !ValidUtf8(reinterpret_cast<const unsigned char*>(utf8))) return false;
  out = kwin::Utf8ToGbk(utf8);
  return true;
}

ConVertUtf8ToChar& GetUtf8Converter() {
  static ConVertUtf8ToChar converter;
  return converter;
}

std::string F10CodeFolder(const char* code, bool marketKind1) {
  std::string folder(code, strnlen(code, 21));
  folder.resize(std::min<size_t>(folder.size(), marketKind1 ? 4 : 9));
  if (folder.empty()) return "";
  for (char c : folder) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return "";
  }
  return folder;
}

std::string PercentEncode(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("-._~", c)) {
      out += static_cast<char>(c);
    } else {
      char e[4];
      std::snprintf(e, sizeof e, "%%%02X", c);
      out += e;
    }
  }
  return out;
}

bool IsFileCurrent(const char* path) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME written{};
  const bool got = GetFileTime(h, nullptr, nullptr, &written);
  CloseHandle(h);
  if (!got) return false;
  const uint64_t ticks = (uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime;
  const std::time_t at = static_cast<std::time_t>((ticks - 116444736000000000ULL) / 10000000ULL);
  const std::time_t now = std::time(nullptr);
  std::tm when{}, today{};
  localtime_r(&at, &when);
  localtime_r(&now, &today);
  return when.tm_year == today.tm_year && when.tm_yday == today.tm_yday;
}

void RegisterTextView() { RegisterViewFactory(kViewText, &MakeTextView); }

TTextForm::TTextForm(TMultiViewMain* container, const VIEW_ATTR_15* attr, ViewHistory* history,
                     PaneNode* node, MVCDATA_16* paneData)
    : TChildView(container, node, history, paneData, attr) {
  if (attr) {
    Attr = *attr;
  } else {
    InitDefaultViewAttr(static_cast<int16_t>(kViewText), &Attr);
  }
  Attr.viewType = kViewText;
  RichEdit1 = new TXPRichEdit(this);
  RichEdit1->SetParent(this);
  RichEdit1->SetReadOnly(true);
  RichEdit1->SetScrollBars(ssVertical);
  RichEdit1->SetBorderStyle(bsNone);
  PopupMenu1 = new TPopupMenu(this);
  auto item = [this](const char* caption, std::function<void(TObject*)> click) {
    auto* i = new TMenuItem(PopupMenu1);
    i->SetCaption(caption);
    i->OnClick = std::move(click);
    PopupMenu1->Items()->Add(i);
    return i;
  };
  item("后退        ESC", [this](TObject*) {
    if (HWND page = ContainerWindow()) PostMessageA(page, UM_PANE_BACK, 0, PaneIdentity());
  });
  item("复制(&C)", [this](TObject*) {
    if (!RichEdit1->HandleAllocated()) return;
    if (RichEdit1->SelLength() == 0) {
      RichEdit1->SelectAll();
      SendMessageA(RichEdit1->Handle(), WM_COPY, 0, 0);
      RichEdit1->SetSelLength(0);
    } else {
      SendMessageA(RichEdit1->Handle(), WM_COPY, 0, 0);
    }
  });
  item("另存为(&A)", [this](TObject*) {
    std::string path;
    if (RunSaveDialog(&path)) SaveLines(RichEdit1->Lines(), path, 1023);
  });
  item("打印(&P)", [this](TObject*) { Print(); });
  TMenuItem* follow = item("联动(&S)", [this](TObject*) {
    Follow = !Follow;
    if (Follow || !MainForm()) return;
    MainForm()->UncheckFollow();
  });
  follow->SetVisible(false);
  PopupMenu1->OnPopup = [this, follow](TObject*) { follow->SetChecked(Follow); };
  RichEdit1->SetPopupMenu(PopupMenu1);
  RichEdit1->OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key == VK_ESCAPE) {
      if (HWND page = ContainerWindow()) PostMessageA(page, UM_PANE_BACK, 0, PaneIdentity());
    } else if (key == VK_PRIOR || key == VK_NEXT) {
      return;  // the rich edit scrolls its text
    }
  };
  RichEdit1->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { Activate(); };
  OnPaint = [this](TObject*) { FormPaint(); };
  OnResize = [this](TObject*) { FormResize(); };
  OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int x, int y) {
    if (b == mbLeft) HeadClick(x, y);
  };
  OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key == VK_PRIOR) StepInstrument(-1);
    if (key == VK_NEXT) StepInstrument(1);
    // The view itself may have the keys (given back to it by a view closed over it): Esc goes
    // back from here as from the text.
    if (key == VK_ESCAPE)
      if (HWND page = ContainerWindow()) PostMessageA(page, UM_PANE_BACK, 0, PaneIdentity());
    key = 0;
  };
  ApplySkin();
  ClearTitles();
  UpdateHotkeyText();
}

void TTextForm::ClearTitles() {
  std::memset(titles_, 0, sizeof titles_);
  curTitle_ = 0;
}

bool TTextForm::CachePath(const char* name, std::string* path, int* serverMarket, std::string* code) const {
  const STKPTR stk = Attr.stk;
  if (stk.market >= MarketCount || !MarketTable[stk.market]) return false;
  const STKINFO* info = GetStkInfo(stk);
  if (!info) return false;
  const TMarketData& market = *MarketTable[stk.market];
  const F10Option& option = GetF10Option();
  const auto mapped = option.mktMap.find(static_cast<uint16_t>(market.Info.marketId));
  if (mapped == option.mktMap.end()) return false;
  const std::string folder = F10CodeFolder(info->code, market.Info.marketKind == 1);
  if (folder.empty()) return false;
  const std::string shortName(market.Info.shortName, strnlen(market.Info.shortName, sizeof market.Info.shortName));
  const std::string base = "..\\Data\\" + shortName + "\\base";
  CreateDirPath((base + "\\" + folder).c_str());
  *path = base + "\\" + folder + "\\" + name;
  *serverMarket = mapped->second;
  *code = std::string(info->code, strnlen(info->code, sizeof info->code));
  return true;
}

bool TTextForm::Fetch(const std::string& query, const std::string& path, int timeoutMs) const {
  const char* server = GetF10Option().server;
  if (!server[0] || !GetNormalClnt()) return false;
  // The reply replaces the cache file whole, or not at all.
  const std::string part = path + ".part";
  if (!HttpGetFile(server, (std::string(kQueryPath) + "?" + query).c_str(), part.c_str(), timeoutMs, false)) {
    DeleteFileA(part.c_str());
    return false;
  }
  return MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool TTextForm::LoadF10Titles() {
  std::string path, code;
  int serverMarket = 0;
  if (!CachePath("F10_tit.ids", &path, &serverMarket, &code)) return false;
  if (!IsFileCurrent(path.c_str())) {
    const std::string query = "user=xxx&type=idx&subtype=0&market=" + std::to_string(serverMarket) +
                              "&code=" + PercentEncode(code);
    if (!Fetch(query, path, 3000)) return false;
  }
  CMarkup xml;
  if (!xml.SetDoc(ReadWhole(path)) || !xml.FindElem("Indexes")) return false;
  xml.IntoElem();
  Title loaded[kMaxTitles] = {};
  int n = 0;
  while (n < kMaxTitles && xml.FindElem("Index")) {
    const long id = std::strtol(xml.GetAttrib("ID").c_str(), nullptr, 10);
    xml.IntoElem();
    const bool titled = xml.FindElem("Title");
    const std::string title = xml.GetData();
    xml.OutOfElem();
    if (!titled) continue;
    if (!GetUtf8Converter().Convert(title.c_str())) return false;
    std::snprintf(loaded[n].text, sizeof loaded[n].text, "%s", GetUtf8Converter().out.c_str());
    loaded[n].id = static_cast<int32_t>(id);
    ++n;
  }
  std::memcpy(titles_, loaded, sizeof titles_);
  curTitle_ = 0;
  Invalidate();
  return true;
}

bool TTextForm::LoadF10Page() {
  if (curTitle_ < 0 || curTitle_ >= kMaxTitles) return false;
  std::string path, code;
  int serverMarket = 0;
  const std::string name = "F10_" + std::to_string(titles_[curTitle_].id) + ".ids";
  if (!CachePath(name.c_str(), &path, &serverMarket, &code)) return false;
  if (!IsFileCurrent(path.c_str())) {
    const std::string query = "user=xxx&type=txt&subtype=0&market=" + std::to_string(serverMarket) +
                              "&code=" + PercentEncode(code) + "&no=" + std::to_string(titles_[curTitle_].id);
    if (!Fetch(query, path, 1500)) return false;
  }
  CMarkup xml;
  if (!xml.SetDoc(ReadWhole(path))) return false;
  if (!xml.FindElem("News") || !xml.IntoElem() || !xml.FindElem("Content")) {
    GetUtf8Converter().out.clear();
    return true;
  }
  return GetUtf8Converter().Convert(xml.GetData().c_str());
}

void TTextForm::ShowF10Page() {
  if (LoadF10Page()) {
    RichEdit1->SetText(GetUtf8Converter().out.c_str());
  } else {
    RichEdit1->Clear();
  }
}

void TTextForm::AfterCreate() {
  RichEdit1->SetAutoUrlDetect(true);
  RichEdit1->SetEventMask(RichEdit1->EventMask() | ENM_LINK);
  if (LoadF10Titles()) ShowF10Page();
}

int TTextForm::Columns() { return std::max(0, std::min(8, (ClientWidth() - 210) / 75)); }

STKPTR TTextForm::Neighbour(int delta) {
  const STKPTR stk = Attr.stk;
  if (Attr.pagingList && Attr.pagingList->count > 0) {
    const int n = static_cast<int>(Attr.pagingList->count);
    return Attr.pagingList->entries[((Attr.pagingPos + delta) % n + n) % n];
  }
  STKPTR other = delta < 0 ? PrevInBlock(static_cast<int>(Attr.blockId), stk) : NextInBlock(static_cast<int>(Attr.blockId), stk);
  if (other.market == stk.market && other.code == stk.code && stk.market < MarketCount && MarketTable[stk.market])
    other = delta < 0 ? PrevStk(*MarketTable[stk.market], stk) : NextStk(*MarketTable[stk.market], stk);
  return other;
}

void TTextForm::StepInstrument(int delta) {
  if (Attr.pagingList && Attr.pagingList->count > 0) {
    const int n = static_cast<int>(Attr.pagingList->count);
    Attr.pagingPos = ((Attr.pagingPos + delta) % n + n) % n;
    Attr.stk = Attr.pagingList->entries[Attr.pagingPos];
  } else {
    Attr.stk = Neighbour(delta);
  }
  ClearTitles();
  Invalidate();
  AfterCreate();
}

void TTextForm::HeadClick(int x, int y) {
  const int c = Columns();
  for (int j = 0; j < 2; ++j)
    for (int k = 0; k < c; ++k) {
      if (x < 95 + 75 * k || x > 170 + 75 * k || y < 2 + 24 * j || y > 26 + 24 * j) continue;
      const int i = j * c + k;
      if (i < kMaxTitles && i != curTitle_ && titles_[i].text[0]) {
        curTitle_ = i;
        ShowF10Page();
        Invalidate();
      }
      return;
    }
  if (x >= 75 * c + 105 && x <= 75 * c + 190 && y >= 2 && y <= 50 && PaneWindow()) {
    const WPARAM key = y <= 26 ? VK_PRIOR : VK_NEXT;
    PostMessageA(PaneWindow(), WM_KEYDOWN, key, 0);
    PostMessageA(PaneWindow(), WM_KEYUP, key, 0);
    RichEdit1->Clear();
  }
}

void TTextForm::FormPaint() {
  HDC dc = Canvas()->Handle();
  RECT all{0, 0, ClientWidth(), ClientHeight()};
  HBRUSH back = CreateSolidBrush(Colour(27));
  FillRect(dc, &all, back);
  DeleteObject(back);
  const int c = Columns();
  HBRUSH frame = CreateSolidBrush(Colour(59));
  auto box = [&](int l, int r) {
    RECT top{l, 2, r, 26}, bottom{l, 25, r, 50};
    FrameRect(dc, &top, frame);
    FrameRect(dc, &bottom, frame);
  };
  for (int k = 0; k < c; ++k) box(95 + 75 * k, 171 + 75 * k);
  box(10, 85);
  box(75 * c + 105, 75 * c + 190);
  DeleteObject(frame);
  HFONT font = CreateFontA(-14, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  auto text = [&](const std::string& s, int l, int t, int r, int b, COLORREF colour) {
    SetTextColor(dc, colour);
    RECT rect{l, t, r, b};
    DrawTextA(dc, s.c_str(), -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  };
  auto nameOf = [](STKPTR p) {
    const STKINFO* info = GetStkInfo(p);
    return info ? std::string(info->name, strnlen(info->name, sizeof info->name)) : std::string();
  };
  const STKINFO* info = GetStkInfo(Attr.stk);
  if (info) {
    text(nameOf(Attr.stk), 10, 2, 85, 26, Colour(59));
    text(std::string(info->code, strnlen(info->code, sizeof info->code)), 10, 25, 85, 50, Colour(59));
  }
  for (int j = 0; j < 2; ++j)
    for (int k = 0; k < c; ++k) {
      const int i = j * c + k;
      if (i >= kMaxTitles || !titles_[i].text[0]) continue;
      std::string t(titles_[i].text, strnlen(titles_[i].text, 8));
      text(t, 95 + 75 * k, 2 + 23 * j, 171 + 75 * k, 26 + 24 * j, i == curTitle_ ? Colour(60) : Colour(59));
    }
  if (info) {
    text(nameOf(Neighbour(-1)) + "▲", 75 * c + 105, 2, 75 * c + 190, 26, Colour(59));
    text(nameOf(Neighbour(1)) + "▼", 75 * c + 105, 25, 75 * c + 190, 50, Colour(59));
  }
  const bool narrow = ClientWidth() < 810;
  HPEN pen = CreatePen(PS_SOLID, 1, Colour(46));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const int lineY = narrow ? 80 : 56;
  MoveToEx(dc, 0, lineY, nullptr);
  LineTo(dc, ClientWidth(), lineY);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  if (narrow) {
    SetTextColor(dc, Colour(59));
    RECT hint{10, 50, ClientWidth(), 74};
    DrawTextA(dc, "请放大窗口查看完整内容。", -1, &hint, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  SelectObject(dc, old);
  DeleteObject(font);
}

void TTextForm::FormResize() {
  const bool narrow = ClientWidth() < 810;
  const int h = std::max(0, ClientHeight() - 64 - (narrow ? 24 : 0));
  const int width = std::max(0, ClientWidth() - 12);
  RichEdit1->SetBounds(12, ClientHeight() - h, width, h);
  // Lines of a wide pane stop near 780 pixels, as they read best; small changes are ignored.
  const int indent = width > 781 ? (width - 782) * 25 / 34 : 0;
  TParaAttributes* para = RichEdit1->Paragraph();
  if ((indent == 0 && para->RightIndent() != 0) || std::abs(indent - para->RightIndent()) > 4)
    para->SetRightIndent(indent);
  Invalidate();
}

void TTextForm::ApplySkin() {
  SetColor(static_cast<TColor>(Colour(27)));
  RichEdit1->SetColor(static_cast<TColor>(Colour(27)));
  const FontEntry& f = FontTable[1];
  TFont* font = RichEdit1->Font();
  const TFontStyles style = SetReaderFont(font, f, zoom_);
  font->SetColor(static_cast<TColor>(Colour(46)));
  auto format = [&](TTextAttributes* a) {
    a->SetColor(static_cast<TColor>(Colour(46)));
    a->SetName(f.faceName);
    a->SetSize(font->Size());
    a->SetStyle(style);
  };
  // Text set later takes the format of new text; the text shown takes it at once, as it would
  // from the whole edit's font.
  format(RichEdit1->DefAttributes());
  if (!RichEdit1->GetText().IsEmpty()) {
    const int start = RichEdit1->SelStart(), length = RichEdit1->SelLength();
    RichEdit1->SelectAll();
    format(RichEdit1->SelAttributes());
    RichEdit1->SetSelStart(start);
    RichEdit1->SetSelLength(length);
  }
  if (TMVCmdBox* box = CommandBox()) {
    box->UpdateColors();
    box->Redraw();
  }
}

int TTextForm::OnNotify(int code, STKPTR stk, int param, intptr_t extra) {
  if (code == 1) {
    // The old list given back, the new one held.
    ReleasePagingList(Attr.pagingList);
    Attr.pagingList = nullptr;
    if (const auto* attr = reinterpret_cast<const VIEW_ATTR_15*>(extra)) {
      Attr.pagingList = attr->pagingList;
      Attr.pagingPos = attr->pagingPos;
      HoldPagingList(Attr.pagingList);
    }
    Attr.stk = stk;
    ClearTitles();
    Invalidate();
    AfterCreate();
  } else if (code == 8 && param == 0) {
    if (RichEdit1->HandleAllocated()) PostMessageA(RichEdit1->Handle(), WM_KEYDOWN, VK_NEXT, 0);
  } else if (code == 15) {
    const int next = zoom_ + (param > 0 ? 1 : param < 0 ? -1 : 0);
    if (next >= 0 && next <= 10) {
      zoom_ = next;
      ApplySkin();
    }
  }
  return 1;
}

void TTextForm::Print() {
  std::vector<std::string> lines;
  TStrings* text = RichEdit1->Lines();
  for (int i = 0; i < text->Count(); ++i) lines.push_back(text->Strings(i).c_str());
  PrintLines(lines, true);
}

void TTextForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_NOTIFY && Message.LParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(Message.LParam);
    if (header->code == EN_LINK && RichEdit1->HandleAllocated() && header->hwndFrom == RichEdit1->Handle()) {
      const auto& link = *reinterpret_cast<const ENLINK*>(Message.LParam);
      if (link.msg == WM_LBUTTONDOWN) {
        const AnsiString text = RichEdit1->GetText();
        const int from = std::max(0, static_cast<int>(link.chrg.cpMin));
        const int to = link.chrg.cpMax < 0 ? text.Length() : std::min(text.Length(), static_cast<int>(link.chrg.cpMax));
        if (to - from > 511) {
          MessageBoxA(nullptr, "链接地址太长。  ", "错误", MB_ICONWARNING | MB_TOPMOST);
        } else if (to > from) {
          OpenWebAddress(nullptr, std::string(text.c_str() + from, to - from));
        }
      }
      Message.Result = 0;
      return;
    }
  }
  TChildView::WndProc(Message);
}
