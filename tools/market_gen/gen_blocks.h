// Block files and the user market tree for a generated folder. Run after GenerateMarketData on
// the same root: the members are picked from the generated name tables.
#pragma once

#include <cstdint>
#include <string>

namespace korlan::tools {

// Writes root/cfg/Block/ (BlockType.idx, Block<type>.idx, <number>.dat), root/cfg/hs300w.ini,
// root/cfg/blocks.ini (current layout) and root/cfg/usrmkt.dat. The same seed and name tables
// give the same bytes. False with a message in *error when a file cannot be written or a name
// table is missing.
bool GenerateBlocks(uint32_t seed, const std::string& root, std::string* error = nullptr);

// Writes folder/blocks.ini: the user's blocks in the old layout (no version key), as an earlier
// version of the terminal left them. root is the generated folder whose name tables it reads.
bool GenerateUserBlocks(uint32_t seed, const std::string& root, const std::string& folder,
                        std::string* error = nullptr);

}  // namespace korlan::tools
