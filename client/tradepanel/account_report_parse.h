// The statement parsers of the account report: one day's settlement statement (a GBK text file
// that the trade library delivered) read into the report tables, in the layout of the trade
// system: 0 customer name, 1 customer number, any other the bill layout, which hands a
// floating (futures) bill to its own parser. GUI thread only.
#pragma once

#include <string>
#include <string_view>

// The account the statements name.
struct ReportAccount {
  char CustomerName[32] = {};
  char AccountId[16] = {};
};

// Every run of blanks replaced by one separator.
std::string BlanksToSeparator(char separator, std::string_view text);
// The text without its blanks.
std::string RemoveBlanks(std::string_view text);

void ParseStatement(int layoutCode, const char* path, ReportAccount& account);
void ParseBillStatement(const char* path, ReportAccount& account);
void ParseFuturesBillStatement(const char* path, ReportAccount& account);
void ParseCustomerNoStatement(const char* path, ReportAccount& account);
void ParseCustomerNameStatement(const char* path, ReportAccount& account);
