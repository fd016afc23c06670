// The option boards' hooks: what the main form asks of the option T-boards and the option
// screening form; filled by the program's wiring.
#pragma once

#include <functional>

struct OptionHooks {
  // The T-boards' shared column table back to the settings when the window closes.
  std::function<void()> saveOptionColumnDefs;
  // The option screening form, made once and brought to the front.
  std::function<void()> showOptionFilter;
};
