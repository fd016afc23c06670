/*
 * Replaces the window procedures of an entry box, which draws grey text while it is empty, and of
 * a rich edit's parent, which opens clicked links. Subclass swaps a procedure in and records the
 * old one in g_previous; the replacements hand on what they don't answer through Previous, which
 * looks the old one up there and drops the record when the window dies. Paint, erase, focus, text
 * and key-up messages can lead to DrawPlaceholder, while EN_LINK notifications lead to OpenLink
 * and ShellOpen.
 */
#include "client/tradepanel/panel_procs.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <map>
#include <string>

#include "platform/vcl/controls.h"
#include "platform/vcl/richedit.h"
#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/menu.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/window.h"
#include "platform/win32/window_controls.h"

namespace {

constexpr char kPlaceholder[] = " 请选择商品";
// Counts the terminating null, so the longest link that opens has 511 characters.
constexpr int kMaxLink = 512;

std::map<HWND, WNDPROC> g_previous;

// WM_NCDESTROY is the last message a window gets, so its entry goes then, and a later window given
// the same handle value can be subclassed afresh. The procedure is copied out first because erase
// invalidates the iterator.
LRESULT Previous(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto it = g_previous.find(hwnd);
  if (it == g_previous.end()) return DefWindowProcA(hwnd, msg, wParam, lParam);
  const WNDPROC proc = it->second;
  if (msg == WM_NCDESTROY) g_previous.erase(it);
  return CallWindowProcA(proc, hwnd, msg, wParam, lParam);
}

// The text asked of the previous procedure: GetWindowTextA would come back through this one.
bool EmptyText(HWND hwnd) {
  char text[4] = {};
  Previous(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text[0] == 0;
}

// A combo box here is one window, frame and button included: its text field starts inside
// the frame, where the typed text would stand.
bool IsComboBox(HWND hwnd) {
  char name[16] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return strcasecmp(name, "COMBOBOX") == 0;
}

void DrawPlaceholder(HWND hwnd, HDC dc) {
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(hwnd, WM_GETFONT, 0, 0)));
  const COLORREF oldColor = SetTextColor(dc, RGB(128, 128, 128));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  int x = 0, y = 0;
  if (IsComboBox(hwnd)) {
    RECT client{};
    GetClientRect(hwnd, &client);
    SIZE size{};
    GetTextExtentPoint32A(dc, kPlaceholder, static_cast<int>(sizeof kPlaceholder - 1), &size);
    x = 2;
    // A client height of 22 and a text height of 12 give y 5; text taller than the client starts
    // at 0.
    y = std::max(0, (static_cast<int>(client.bottom - client.top) - static_cast<int>(size.cy)) / 2);
  }
  TextOutA(dc, x, y, kPlaceholder, static_cast<int>(sizeof kPlaceholder - 1));
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColor);
  SelectObject(dc, old);
}

// Erases nothing itself: the message comes back to ContractBoxPlaceholderProc, whose erase branch
// draws into this DC if the box is empty. SendMessageA returns only after that, so the DC can then
// be released.
void RedrawPlaceholder(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  ReleaseDC(hwnd, dc);
}

LRESULT CALLBACK ContractBoxPlaceholderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const bool watched = msg == WM_PAINT || msg == WM_ERASEBKGND || msg == WM_KEYUP || msg == WM_SETFOCUS ||
                       msg == WM_KILLFOCUS || msg == WM_SETTEXT || msg == EM_REPLACESEL;
  if (!watched) return Previous(hwnd, msg, wParam, lParam);
  const bool empty = EmptyText(hwnd);
  if (msg == WM_PAINT && empty && IsComboBox(hwnd)) {
    // The combo box paints its frame and button first; the placeholder goes into its field.
    const LRESULT result = Previous(hwnd, msg, wParam, lParam);
    HDC dc = GetDC(hwnd);
    DrawPlaceholder(hwnd, dc);
    ReleaseDC(hwnd, dc);
    return result;
  }
  if (msg == WM_PAINT && empty) {
    PAINTSTRUCT ps;
    // BeginPaint validates the update region; without it WM_PAINT would keep coming, as the
    // previous procedure is not called here.
    HDC dc = BeginPaint(hwnd, &ps);
    DrawPlaceholder(hwnd, dc);
    EndPaint(hwnd, &ps);
    return 0;
  }
  if (msg == WM_ERASEBKGND && empty) {
    DrawPlaceholder(hwnd, reinterpret_cast<HDC>(wParam));
    return 1;
  }
  // The key's down message has already changed the text, so deleting the last character is seen as
  // empty here.
  if (msg == WM_KEYUP && empty && (wParam == VK_DELETE || wParam == VK_BACK)) RedrawPlaceholder(hwnd);
  const LRESULT result = Previous(hwnd, msg, wParam, lParam);
  // An empty replacement may still leave text: removing "26" from "cu2602" leaves "cu02". So the
  // window is asked again after the previous procedure has run.
  const bool newTextEmpty = (msg == WM_SETTEXT || msg == EM_REPLACESEL) &&
                            (!lParam || reinterpret_cast<const char*>(lParam)[0] == 0);
  if (((msg == WM_SETFOCUS || msg == WM_KILLFOCUS) && EmptyText(hwnd)) || (newTextEmpty && EmptyText(hwnd)))
    RedrawPlaceholder(hwnd);
  return result;
}

void OpenLink(HWND owner, HWND edit, const CHARRANGE& range) {
  const LONG length = range.cpMax - range.cpMin;
  if (range.cpMax < 0 || length >= kMaxLink) {
    MessageBoxA(owner, "链接地址太长。  ", "错误", MB_ICONWARNING | MB_TOPMOST);
    return;
  }
  char link[kMaxLink] = {};
  TEXTRANGEA tr{range, link};
  SendMessageA(edit, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr));
  // The address goes to the desktop's URL opener only: no browser program is started for it.
  if (reinterpret_cast<intptr_t>(ShellOpen(link)) <= 32)
    MessageBoxA(owner, "无法启动浏览器。  ", "错误", MB_ICONERROR | MB_TOPMOST);
}

LRESULT CALLBACK NoticeLinkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY && lParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->code == EN_LINK) {
      const auto* link = reinterpret_cast<const ENLINK*>(lParam);
      // Other mouse messages over a link get 0, which lets the rich edit go on with them; the 1
      // below tells it that the click is dealt with.
      if (link->msg != WM_LBUTTONDOWN) return 0;
      OpenLink(hwnd, header->hwndFrom, link->chrg);
      return 1;
    }
  }
  return Previous(hwnd, msg, wParam, lParam);
}

void Subclass(HWND hwnd, WNDPROC proc) {
  // A second install would record the replacement as its own predecessor, and Previous would then
  // call it without end.
  if (!hwnd || g_previous.count(hwnd)) return;
  g_previous[hwnd] = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
}

}  // namespace

HINSTANCE ShellOpen(const char* address) {
  return ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
}

void InstallContractBoxPlaceholder(HWND edit) { Subclass(edit, ContractBoxPlaceholderProc); }

bool ShowsContractBoxPlaceholder(HWND edit) { return g_previous.count(edit) && EmptyText(edit); }

void InstallNoticeLinkProc(TWinControl* page, TWinControl* edit) {
  if (!page || !edit) return;
  SendMessageA(edit->Handle(), EM_AUTOURLDETECT, TRUE, 0);
  // The old mask is read first so that adding ENM_LINK keeps the events already asked for.
  const LRESULT mask = SendMessageA(edit->Handle(), EM_GETEVENTMASK, 0, 0);
  SendMessageA(edit->Handle(), EM_SETEVENTMASK, 0, mask | ENM_LINK);
  Subclass(page->Handle(), NoticeLinkProc);
}
