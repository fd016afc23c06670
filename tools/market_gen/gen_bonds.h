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
bool GenerateBonds(uint32_t seed, const std::string& root, std::string* error = nullptr);

}  // namespace korlan::tools
