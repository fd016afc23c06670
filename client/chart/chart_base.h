// What every chart pane shares with the painters that draw into it.
#pragma once

// The top rows of a pane hold its title line; plotting begins below them.
constexpr int ChartTitleHeight = 17;
