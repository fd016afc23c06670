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

// The headlines saved at the last exit (..\data\info\news.ntl) into the empty index; false when
// the index holds headlines already or there is no readable file.
bool LoadSavedHeadlines();

// Loads the saved headlines, then starts the GUI-thread timer that runs the fetches and delivers
// what they brought (headlines the index holds already are not delivered again); once.
void StartNewsFeed();

namespace korlan::testing {
// Runs one fetch on this thread and delivers its new headlines; the number delivered.
int RunNewsFeedOnce();
// Forgets the headlines seen.
void ResetNewsFeed();
}  // namespace korlan::testing
