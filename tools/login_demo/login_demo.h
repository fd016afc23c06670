// The login demo: an installation in a folder, three simulated servers and the login window.
#pragma once

#include <functional>
#include <string>

#include "platform/win32/types.h"

struct LoginDemoOptions {
  std::string install;          // laid out here (created)
  std::string skin;             // the folder holding images/login
  int slowMs = 4000;            // the slow server's reply delay
  int timeoutMs = 1500;         // LoginTimeout
  int shotAfterMs = 900;        // after the connect, when shot is called
  std::function<bool(HWND)> shot;  // takes the picture; nullptr: none
  std::function<bool(HWND)> idleShot;  // the idle window's picture, just before the connect
};

// Shows the window, connects to the refusing server and lets it change servers until the login
// is done or fails; prints each status line (UTF-8). 0 logged in, 1 otherwise.
int RunLoginDemo(const LoginDemoOptions& o);
