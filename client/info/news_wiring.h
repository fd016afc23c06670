// The news part of the main form's wiring: the news views' type filter and ticker lines, the
// ticker's headline look-up, the message pop-up, the views the pages make and the news feed.
#pragma once

struct InfoHooks;

void InstallNewsHooks(InfoHooks& h);
