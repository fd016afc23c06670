// How many windows have been given a widget so far: a test that makes one is a GUI test.
#pragma once

#include "platform/win32/types.h"

namespace kwin::testing {
KWIN_API long WidgetWindowsMade();
}  // namespace kwin::testing
