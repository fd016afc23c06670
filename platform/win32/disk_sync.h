// A switch for test programs over the layer's waits for the disk.
#pragma once

#include "platform/win32/types.h"

namespace kwin::testing {

// While on, FlushFileBuffers and the folder syncs after renames return at once instead of
// waiting for the disk (installed file faults still count and fire). A test sees only what a
// process sees, which the page cache holds, even after a kill; on a busy disk each sync would
// make a save wait for other programs' writes. Returns the setting before.
KWIN_API bool SkipDiskSyncs(bool skip);

}  // namespace kwin::testing
