// Headlines from the news server: a list the server keeps at "news/headlines.txt" on the host of
// [News] URL, fetched every few seconds off the GUI thread. Each new headline joins the news
// index and is sent to the main form as a ticker line, which also puts it at the top of the news
// views that show its type.
#pragma once

#include <string>

#include "client/market/news_index.h"

// One line of the list: id, type (1 to 128), star (0 or 1), UTC date yyyymmdd, UTC time hhmm
// and the title, separated by tabs. False for anything else.
bool ParseHeadlineLine(const std::string& line, NEWSHEAD* out);

// The headline into the news index and, while the main form exists, to it as UM_INFO_LINE.
void DeliverHeadline(const NEWSHEAD& headline);

// Starts the GUI-thread timer that runs the fetches and delivers what they brought; once.
void StartNewsFeed();

namespace korlan::testing {
// Runs one fetch on this thread and delivers its new headlines; the number delivered.
int RunNewsFeedOnce();
// Forgets the headlines seen.
void ResetNewsFeed();
}  // namespace korlan::testing
