// The main form's login window run, replaceable so that tests can script the window or answer
// for it at once.
#pragma once

#include <functional>

class TClientRight;

// Runs the login window's modal loop and returns its modal result; empty: the window's own
// ShowModal. Returns the run it replaces.
using LoginWindowRun = std::function<int(TClientRight&)>;
LoginWindowRun SetLoginWindowRun(LoginWindowRun run);
