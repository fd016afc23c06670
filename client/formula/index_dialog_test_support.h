// Test help of the indicator dialogs: a message-only stand-in for the main window that notes
// the indicator messages it is told of.
#pragma once

#include <string>
#include <vector>

#include "client/foundation/system_messages.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

namespace index_testing {

// A message-only stand-in for the main window: what it was told of, with the names passed.
struct MainStandIn {
  struct Note {
    UINT message;
    std::string name;
  };
  static std::vector<Note>& Notes() {
    static std::vector<Note> notes;
    return notes;
  }
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == UM_INDEX_CHANGED)
      Notes().push_back({msg, std::string(reinterpret_cast<const char*>(wParam), 0, 16).c_str()});
    else if (msg == UM_INDEX_PARAM_CHANGED)
      Notes().push_back({msg, ""});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  MainStandIn() {
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = "IndexMainStandIn";
      RegisterClassA(&wc);
      registered = true;
    }
    hwnd = CreateWindowExA(0, "IndexMainStandIn", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    Notes().clear();
  }
  ~MainStandIn() { DestroyWindow(hwnd); }
  HWND hwnd;
};


}  // namespace index_testing
