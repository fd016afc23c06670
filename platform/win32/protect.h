// The protected form of stored passwords: authenticated encryption (AES-256-GCM) under a random
// key of the user, so that a settings file copied elsewhere does not give the password away.
//
// The key is 32 random bytes in the file "protect.key" of the user folder, created on first use
// with mode 0600 (exclusively: when two callers create it at once, both end up with the one that
// was linked in first). It is used only when the folder is a folder of this user that others may
// not write, and the file is a regular file of this user with no group or other permissions.
//
// The protected form is ASCII text that fits an INI value:
//   "kp1:" base64( nonce (12 bytes) | ciphertext | tag (16 bytes) )
// standard base64 with padding; the nonce is random per call; the prefix "kp1" is authenticated
// with the ciphertext. Neither the secret nor the key is ever logged.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace kwin {

// Encodes plain in the protected form with the key of userFolder (a Windows path of an existing
// folder), creating the key on first use. False (encoded empty) when the key cannot be had.
KWIN_API bool ProtectSecret(const char* userFolder, std::string_view plain, std::string& encoded);

// Decodes a stored value. A value without the "kp1:" prefix was written in plain by an earlier
// version: it is the secret itself (true), so the caller can store it protected at the next save.
// A prefixed value that is malformed, fails authentication or has no key to open it gives false
// and an empty plain, never a wrong secret. A missing key is not created here.
KWIN_API bool UnprotectSecret(const char* userFolder, const char* stored, std::string& plain);

}  // namespace kwin
