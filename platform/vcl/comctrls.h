#pragma once

#include "platform/vcl/listview.h"
#include "platform/vcl/treeview.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/vcl/richedit.h"
#include "platform/vcl/tabs.h"
#include "platform/vcl/datetimepicker.h"
