// The account report's page: an XHTML text (GBK) made from the report tables, with the account
// summary, the equity chart, the close statistics, the positions at the end of the range, the
// closes and the notes. Every text taken from a statement is escaped.
#pragma once

#include <string>
#include <string_view>

#include "client/tradepanel/account_report_parse.h"

// &, <, >, " and ' as entities; GBK double-byte characters pass whole.
std::string HtmlEscape(std::string_view text);

// The whole page. chartPicture: the chart's file name as the page refers to it.
std::string WriteReportPage(const ReportAccount& account, const char* startDate, const char* endDate, int layoutCode,
                            const char* chartPicture);

// The page's style sheet, written beside it.
const char* ReportStyleSheet();
