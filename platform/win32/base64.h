// Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks), done by OpenSSL.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

namespace kwin {

KWIN_API std::string Base64Encode(const void* data, size_t size);

// Strict: whole groups of four, only alphabet characters, padding ('=' once or twice) only at
// the very end, no blanks or line breaks. False (out empty) for anything else.
KWIN_API bool Base64Decode(std::string_view text, std::vector<unsigned char>& out);

}  // namespace kwin
