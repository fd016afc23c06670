// Whole-file reads and writes through kwin's file calls, so that Windows paths work.
#pragma once

#include <string>

#include "platform/vcl/ansi_string.h"

namespace kvcl {

// The bytes of the file; false when it cannot be opened or read.
bool ReadFileBytes(const AnsiString& fileName, std::string& bytes);
// Replaces the file by bytes: written to a temporary file in the same folder, then renamed onto
// the name, so a failed write leaves the old file as it was.
bool WriteFileBytes(const AnsiString& fileName, const std::string& bytes);

}  // namespace kvcl
