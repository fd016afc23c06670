#pragma once

#include "platform/vcl/listview.h"
#include "platform/vcl/treeview.h"
