// The per-investor folder: the user folder, the investor id of the bound trade library and a
// backslash. It holds the account's Consign.ini, OptionShortcut.dat, the stop files and the
// trade log.
#pragma once

#include <string>

// True when an account text can stand as a file-name part: not empty, no leading '.', no "..",
// no separator or broken GBK character.
bool IsSafeAccountText(const char* text);

// "<user folder><investor id>\"; "" when no library is bound or the id is not a safe name.
std::string InvestorFolder();
// The investor folder followed by name; "" when there is no investor folder.
std::string InvestorFile(const char* name);
