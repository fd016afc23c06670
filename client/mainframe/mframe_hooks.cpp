#include "client/mainframe/mframe_hooks.h"

MFrameHooks& Hooks() {
  static MFrameHooks hooks;
  return hooks;
}
