// Bond information for the generated bond instruments: ..\cfg\BondsInfo.dat with the terms of
// every instrument of a bond type (202, 203, 205, 102) in the generated markets, and
// ..\cfg\BondValue.dat with a value record for each.
#pragma once

#include <cstdint>
#include <string>

namespace korlan::tools {

// Runs after GenerateMarketData on the same root and reads the configuration and name tables it
// wrote. The same seed gives the same bytes. False with a message in *error when a file cannot
// be read or written.
// The folder's bond quotes are rewritten to the clean prices of their terms at yields of 1.6 to
// 2.8 % on today (yyyymmdd), and no bond has matured by then.
bool GenerateBonds(uint32_t seed, const std::string& root, std::string* error = nullptr, int today = 20260107);

}  // namespace korlan::tools
