// What every chart pane shares with the painters that draw into it: the title line and the
// display settings of the charts. The chart view base reads the settings whenever it applies its
// skin (at its construction too).
#pragma once

// The top rows of a pane hold its title line; plotting begins below them.
constexpr int ChartTitleHeight = 17;

// clrfont.ini [Parameter] KLineMode: 0 fills rising candles, tower blocks and volume sticks;
// any other value frames them.
extern int KLineMode;
// clrfont.ini [Parameter] AntiAlias: not 0 draws plain lines of thickness 1 anti-aliased.
extern int AntiAlias;

// Reads both settings (defaults 0).
void LoadKLineDisplaySettings();
