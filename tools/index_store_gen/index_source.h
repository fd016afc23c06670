// The shipped system indicators are written as readable source files (UTF-8, one or more
// indicators per file); this reads them into an indicator store, compiling every formula with
// the terminal's own compiler, so that the build can write the enciphered system store.
//
// Source format, line by line ("key: value"; '#' starts a comment line):
//   group: <name>                 the group of the indicators that follow (at most 31 bytes GBK)
//   indicator: <name>             starts an indicator (at most 15 bytes)
//   description: <text>           one line, at most 511 bytes GBK
//   placement: own | overlay | main
//   flags: system [own-axis]      every shipped indicator carries system
//   param: <name>, <min>, <max>, <default>, <step>   up to 16, in order
//   formula:                      followed by the formula, every line indented
//   usage:                        followed by the usage text, every line indented
// A block ends at the first line that is not empty and not indented; its common indentation is
// removed and its lines are joined with CR LF, as the formula editor stores them.
#pragma once

#include <string>

#include "client/formula/index_store.h"

namespace kindexgen {

// Adds the indicators of one source text to manager (groups of the same name are shared, new
// ones appended in order of appearance). False with *error ("file:line: message", UTF-8) at the
// first fault, a formula that does not compile included.
bool ParseIndicatorSource(const std::string& text, const std::string& fileName,
                          CQxIndexManager* manager, std::string* error);

// Reads every "*.ind" file of folder in name order.
bool ReadIndicatorFolder(const std::string& folder, CQxIndexManager* manager, std::string* error);

// The store key of a Setting.ini file ([Index] StoreKey), "" when it has none.
std::string ReadStoreKey(const std::string& settingsPath);

}  // namespace kindexgen
