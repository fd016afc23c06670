/*
 * Shows the stored messages as web pages in a small window that is replaced, not reused.
 * ShowMessagePopup deletes the dialog held in g_popup, builds a new one, sets its kind, redraws it
 * and then places and shows it. The constructor reads the records and the stored blocking day
 * once; after that the paging buttons only move current_, and ShowCurrent brings the picture,
 * browser, buttons and counter into line with it. Closing hides the window and, for kind 3, may
 * store today as the blocked day.
 */
#include "client/info/qq_msg_dlg.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "client/controls/control_pack.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/main_form_port.h"
#include "client/net/client_right.h"
#include "platform/win32/files.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

namespace {

constexpr int kPageAt = 106;
constexpr int kPageSize = 126;
constexpr COLORREF kBackground = RGB(231, 243, 248);
constexpr COLORREF kCheck = RGB(33, 161, 33);

TQQMsgDlg* g_popup = nullptr;

void Fill(TCanvas* canvas, int l, int t, int r, int b, COLORREF c) {
  HBRUSH brush = CreateSolidBrush(c);
  RECT rect{l, t, r, b};
  FillRect(canvas->Handle(), &rect, brush);
  DeleteObject(brush);
}

// strchr also matches the terminating zero, so a zero byte would pass; the caller's loop ends
// before it gets here. "%" is not in the set, so text that is already escaped is escaped again:
// "%20" becomes "%2520".
bool UrlSafe(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("-._~/", c) != nullptr;
}

}  // namespace


std::vector<RtMsgItem> ReadRtMsgFile(const char* path) {
  std::vector<RtMsgItem> out;
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return out;
  const DWORD size = GetFileSize(h, nullptr);
  // A file that does not divide evenly is dropped whole, not read up to its last full record: 700
  // bytes give no messages, 702 give three.
  if (size != INVALID_FILE_SIZE && size > 0 && size % kRtMsgRecordSize == 0) {
    std::string bytes(size, '\0');
    DWORD got = 0;
    if (ReadFile(h, bytes.data(), size, &got, nullptr) && got == size) {
      for (DWORD at = 0; at < size; at += kRtMsgRecordSize) {
        RtMsgItem item{};
        std::memcpy(&item.number, bytes.data() + at, 4);
        std::memcpy(item.page, bytes.data() + at + kPageAt, kPageSize);
        // The page field fills bytes 106 to 231 of the record and may use all 126 without a
        // terminator, so the array has one byte more for it.
        item.page[kPageSize] = 0;
        out.push_back(item);
      }
    }
  }
  CloseHandle(h);
  return out;
}

std::string MessagePageAddress(const std::string& base, const char* page) {
  if (base.empty()) return "";
  std::string address = base;
  if (strncasecmp(address.c_str(), "http:", 5) != 0 && strncasecmp(address.c_str(), "https:", 6) != 0)
    address = "http://" + address;
  if (page) {
    address += "/";
    // The page path is the server's text: it stays a path on the configured host.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(page); *p; ++p) {
      if (UrlSafe(*p)) {
        address += static_cast<char>(*p);
      } else {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", *p);
        address += escaped;
      }
    }
  }
  if (address.size() > 255) address.resize(255);
  return address;
}

TQQMsgDlg::TQQMsgDlg(TComponent* owner) : TForm(owner) {
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetClientWidth(393);
  SetClientHeight(283);
  SetColor(static_cast<TColor>(kBackground));
  Image1 = xpc::Place<TImage>(this, 0, 0, 393, 283);
  // The bitmap needs its size before PaintPicture, which draws straight onto it.
  Image1->Picture()->Bitmap()->SetSize(393, 283);
  PaintPicture();
  CppWebBrowser1 = xpc::Place<TWebBrowser>(this, 6, 31, 377, 226);
  XPButton2 = xpc::Place<TXPButton>(this, 190, 259, 65, 20);
  XPButton2->SetCaption("上一条");
  XPButton1 = xpc::Place<TXPButton>(this, 320, 259, 65, 20);
  XPButton1->SetCaption("下一条");
  Label1 = xpc::MakeLabel(this, 270, 262, "0/0");
  Label1->SetTransparent(true);
  XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
  XPButton2->OnClick = [this](TObject* s) { XPButton2Click(s); };
  Image1->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button == mbLeft) Image1Click(x, y);
  };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  // Borderless, its × is painted: Esc closes it as that × does, wherever the keys are.
  SetKeyPreview(true);
  OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    Close();
  };

  blockedUntil_ = ConfigureMgr::GetInstance()->GetInt(4, "Parameter", "Networkblocked", 0, 0);
  // Days are compared as numbers such as 20200101, whose order is the calendar order; the mark
  // starts set when the stored day is today or later.
  suppressToday_ = blockedUntil_ >= TodayYmd();
  messages_ = ReadRtMsgFile();
  current_ = messages_.empty() ? -1 : 0;
  // kind_ is still 0 here, so no check mark is drawn; ShowMessagePopup calls ShowCurrent again
  // after setting the kind.
  ShowCurrent();
}

void TQQMsgDlg::PaintPicture() {
  TCanvas* c = Image1->Canvas();
  Fill(c, 0, 0, 393, 283, kBackground);
  Fill(c, 0, 0, 393, 22, RGB(84, 141, 212));
  HDC dc = c->Handle();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  RECT title{8, 0, 360, 22};
  DrawTextA(dc, "实时信息", -1, &title, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  RECT close{369, 0, 391, 20};
  DrawTextA(dc, "×", -1, &close, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  HBRUSH frame = CreateSolidBrush(RGB(84, 141, 212));
  RECT all{0, 0, 393, 283};
  FrameRect(dc, &all, frame);
  DeleteObject(frame);
}

void TQQMsgDlg::PaintCheck() {
  TCanvas* c = Image1->Canvas();
  Fill(c, 8, 262, 19, 273, RGB(255, 255, 255));
  HDC dc = c->Handle();
  if (suppressToday_) {
    static const int kPoints[][2] = {{16, 264}, {15, 265}, {16, 265}, {10, 266}, {14, 266}, {15, 266},
                                     {16, 266}, {10, 267}, {11, 267}, {13, 267}, {14, 267}, {15, 267},
                                     {10, 268}, {11, 268}, {12, 268}, {13, 268}, {14, 268}, {11, 269},
                                     {12, 269}, {13, 269}, {12, 270}};
    for (const auto& p : kPoints) SetPixel(dc, p[0], p[1], kCheck);
  }
  // SetPixel and FillRect change the bitmap only; the control has to be told to redraw.
  Image1->Invalidate();
}

void TQQMsgDlg::FormCreate(TObject*) {
  if (TForm* main = dynamic_cast<TForm*>(Owner())) {
    SetLeft(main->Left() + main->Width() - Width() - 1);
    SetTop(main->Top() + main->Height() - Height() - 16);
  }
  // The keys stay where the user was working.
  HWND focus = GetFocus();
  Show();
  // Show may have moved the focus; it is given back only when this thread had it before and it has
  // changed.
  if (focus && GetFocus() != focus) ::SetFocus(focus);
}

void TQQMsgDlg::CreateParams(TCreateParams& Params) {
  TForm::CreateParams(Params);
  Params.ExStyle |= WS_EX_NOACTIVATE;
}

std::string TQQMsgDlg::Counter() const {
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d", current_ + 1, Count());
  return text;
}

void TQQMsgDlg::ShowCurrent() {
  TCanvas* c = Image1->Canvas();
  // The old check mark and its text, and the strip by the right button, are wiped before anything
  // is drawn again.
  Fill(c, 7, 261, 95, 274, kBackground);
  Fill(c, 312, 262, 383, 274, kBackground);
  if (kind_ == 3) {
    PaintCheck();
    SetTextColor(c->Handle(), RGB(0, 0, 0));
    TextOutA(c->Handle(), 22, 261, "今日不再提示", 12);
  }
  std::string base = ConfigureMgr::GetInstance()->GetString(4, "News", "URL", "", 0);
  if (base.size() > 255) base.resize(255);
  CppWebBrowser1->SetLeft(6);
  if (!base.empty() && !messages_.empty()) {
    // With an index out of range the browser gets the configured address alone, without a page
    // path.
    const bool valid = current_ >= 0 && current_ < Count();
    CppWebBrowser1->Navigate(MessagePageAddress(base, valid ? messages_[current_].page : nullptr).c_str());
  }
  XPButton1->SetEnabled(current_ + 1 < Count());
  XPButton2->SetEnabled(current_ > 0);
  Label1->SetCaption(Counter().c_str());
  const int right = XPButton2->Left() + XPButton2->Width();
  const int gap = XPButton1->Left() - right;
  // Centres the counter between the buttons: the left one ends at 190 + 65 = 255, which leaves a
  // gap of 65, so a label 25 wide goes to 255 + 20 = 275.
  Label1->SetLeft(right + (gap - Label1->Width()) / 2);
  Image1->Invalidate();
}

void TQQMsgDlg::XPButton1Click(TObject*) {
  ++current_;
  ShowCurrent();
}

void TQQMsgDlg::XPButton2Click(TObject*) {
  --current_;
  ShowCurrent();
}

void TQQMsgDlg::Image1Click(int x, int y) {
  if (x >= 369 && x <= 390 && y >= 0 && y <= 19) {
    Close();
    return;
  }
  // The area takes in the text beside the mark as well as the mark itself.
  if (kind_ == 3 && x >= 7 && x <= 94 && y >= 261 && y <= 273) {
    suppressToday_ = !suppressToday_;
    PaintCheck();
  }
}

void TQQMsgDlg::FormClose(TObject*, TCloseAction& Action) {
  // The hidden dialog stays alive in g_popup until the next pop-up or its owner deletes it.
  Action = caHide;
  const int today = TodayYmd();
  // Writes only when the stored day is earlier than today, so closing again the same day writes
  // nothing, and clearing the mark leaves the stored day as it is.
  if (kind_ == 3 && suppressToday_ && blockedUntil_ < today) {
    ConfigureMgr::GetInstance()->SetInt(4, "Parameter", "Networkblocked", today);
    blockedUntil_ = today;
  }
}

void TQQMsgDlg::WndProc(TMessage& Message) {
  if (Message.Msg == WM_NCHITTEST) {
    // The screen coordinates are signed 16-bit values: on a monitor left of or above the primary
    // one they are negative, and an unsigned reading would put the point far off.
    POINT p{static_cast<int16_t>(LOWORD(Message.LParam)), static_cast<int16_t>(HIWORD(Message.LParam))};
    if (HandleAllocated()) ::ScreenToClient(Handle(), &p);
    // Reporting the painted title as a caption lets the system drag the window. It ends at 366,
    // short of the × at 369, so that a click there still reaches Image1 as a mouse press.
    Message.Result = p.x <= 366 && p.y <= 21 ? HTCAPTION : HTCLIENT;
    return;
  }
  TForm::WndProc(Message);
}

TQQMsgDlg::~TQQMsgDlg() {
  // Without this, a pop-up deleted by its owner would leave g_popup dangling, and the next
  // ShowMessagePopup would delete it a second time.
  if (g_popup == this) g_popup = nullptr;
}

void ShowMessagePopup(int kind) {
  delete g_popup;
  g_popup = new TQQMsgDlg(MainForm() ? MainForm()->DialogOwner() : nullptr);
  // The kind has to be set before ShowCurrent, which decides by it whether to draw the check mark.
  g_popup->SetMessageType(kind);
  g_popup->ShowCurrent();
  g_popup->FormCreate(nullptr);
}

TQQMsgDlg* CurrentMessagePopup() { return g_popup; }
