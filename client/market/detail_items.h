// Which detail-item list of the chart side panel an instrument uses, by its type code and its
// market's kind, and the loading and saving of that list.
#pragma once

#include "client/foundation/display_prefs.h"
#include "client/market/market_types.h"

// Detail group 0 to 8 of an existing instrument (group 0 when the handle names none).
int GetDetailGroupOfStk(const STKPTR& p);
// The group's list as LoadDetailItems reads it.
void GetDetailItemsOfStk(const STKPTR& p, BYTE list[kDetailItemListSize], bool defaultsOnly);
// Stores the list as the group's setting.
void SaveDetailItemsOfStk(const STKPTR& p, const BYTE list[kDetailItemListSize]);
