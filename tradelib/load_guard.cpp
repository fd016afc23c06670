// From the moment the library is loaded, before a login can put a password in its memory, the
// process writes no core file and other processes of the user cannot read it.
#include "platform/win32/process.h"

namespace {

__attribute__((constructor(101))) void KeepLoadedProcessOutOfCoreDumps() { kwin::KeepMemoryOutOfCoreDumps(); }

}  // namespace
