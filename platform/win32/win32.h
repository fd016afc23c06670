// Umbrella header of the Win32-like layer: every area of kwin.
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "platform/win32/text.h"
#include "platform/win32/path.h"
#include "platform/win32/files.h"
#include "platform/win32/heap.h"
#include "platform/win32/sync.h"
#include "platform/win32/thread.h"
#include "platform/win32/time.h"
#include "platform/win32/module.h"
#include "platform/win32/winsock.h"
#include "platform/win32/input.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/log.h"
