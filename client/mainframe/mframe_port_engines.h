// What the main form fills in for the engines below it.
#pragma once

// Points the reply dispatcher's ranking results at the panes of the main page: a result file
// goes to the pane that asked, a rapid-change update repaints the quote board that asked.
void InstallRankingReceivers();
