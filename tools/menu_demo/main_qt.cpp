// The menu demo's entry: shows the stand-in form, drops its first menu, opens the first submenu
// and, with --screenshot FILE, saves the form and its open popups as one PNG and exits.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/win32/input.h"
#include "platform/win32/menu.h"
#include "platform/win32/window.h"
#include "platform/win32/window_internal_qt.h"
#include "tools/common/cli.h"
#include "tools/menu_demo/menu_demo.h"

namespace {

std::string g_screenshot;
int g_status = 0;
std::vector<HWND> g_popups;  // the menu windows, in the order they opened
int g_step = 0;
HHOOK g_hook = nullptr;

LRESULT CALLBACK WatchMenus(int code, WPARAM wParam, LPARAM lParam) {
  const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code >= 0 && m && m->message == WM_CREATE) {
    char name[16] = {};
    GetClassNameA(m->hwnd, name, sizeof name);
    if (std::strcmp(name, "#32768") == 0) g_popups.push_back(m->hwnd);
  }
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

bool SaveComposite() {
  RECT f{};
  GetWindowRect(MenuDemoForm(), &f);
  QImage out(f.right - f.left, f.bottom - f.top, QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  std::vector<HWND> windows{MenuDemoForm()};
  windows.insert(windows.end(), g_popups.begin(), g_popups.end());
  for (HWND h : windows) {
    if (!IsWindow(h) || !IsWindowVisible(h)) continue;
    RECT r{};
    GetWindowRect(h, &r);
    p.drawImage(r.left - f.left, r.top - f.top, kwin::GrabWindow(h));
  }
  p.end();
  return out.save(QString::fromLocal8Bit(g_screenshot.c_str()), "PNG");
}

// Runs inside the menu loop: select the first item, open its submenu, then take the picture.
void CALLBACK Step(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  HWND top = g_popups.empty() ? nullptr : g_popups.back();
  if (g_step == 0 && top) {
    SendMessageA(top, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageA(top, WM_KEYDOWN, VK_RIGHT, 0);
  } else if (g_step >= 1) {
    KillTimer(hwnd, id);
    if (!g_screenshot.empty()) {
      if (!SaveComposite()) {
        std::fprintf(stderr, "menu_demo: cannot save %s\n", g_screenshot.c_str());
        g_status = 1;
      }
      EndMenu();
    }
  }
  ++g_step;
}

}  // namespace

int main(int argc, char** argv) {
  korlan::cli::LineBufferStdout();
  std::string root = MENU_DEMO_ROOT;
  korlan::cli::Parser parser("menu_demo", "[--root DIR] [--screenshot FILE]",
                             "Shows a stand-in main form with the skinned menu bar and drops its\n"
                             "first menu with a submenu open.");
  parser.Text("root", &root, "DIR", "the folder that holds skin\\1\\1\\ (default: the project's install/)");
  parser.Text("screenshot", &g_screenshot, "FILE", "save the form and its open menus as a PNG and exit");
  if (auto code = parser.ParseOrExit(argc, argv)) return *code;
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);  // one device pixel is one GDI pixel
  QApplication app(argc, argv);
  // The bar reads its skin relative to the program folder, as the terminal does.
  if (chdir(root.c_str()) != 0 || !CreateMenuDemo(".\\skin\\1\\1\\")) {
    std::fprintf(stderr, "menu_demo: no skin under %s\n", root.c_str());
    return 1;
  }
  g_hook = SetWindowsHookExA(WH_CALLWNDPROC, WatchMenus, nullptr, 0);
  SetTimer(MenuDemoForm(), 1, 400, Step);
  DropFirstMenu();
  UnhookWindowsHookEx(g_hook);
  return g_status;
}
