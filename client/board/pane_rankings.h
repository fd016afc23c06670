// Where ranking results go: the reply dispatcher's receivers pointed at the main page's panes.
#pragma once

// A result file goes to the pane that asked, a rapid-change update repaints the quote board that
// asked. The main form calls it when it is made.
void InstallRankingReceivers();
