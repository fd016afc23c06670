// The quote and proxy passwords kept in the user's SERVER.INI: always in the protected form. A
// plain value (an earlier version's, or one a migration brings along) is rewritten protected as
// soon as it is found, so no reader leaves it behind in the clear.
#pragma once

#include <string>

// Moves the credentials an earlier version kept in the program folder's SERVER.INI into the
// user's: [Server] UserName, Password, SavePass and [ProxyServer] UseProxy, Address, Port,
// CertUser, UserName, Password, GreenWay, each section when the user file's Version is 0 or
// below the program file's; the passwords protected, the program file's keys emptied. The user
// file then records the program file's Version (at least 1), so a later start moves nothing
// again.
void MigrateStoredCredentials();

// Rewrites a plain [Server] Password and [ProxyServer] Password of the user's SERVER.INI in the
// protected form. Values already protected, and empty ones, stay as they are.
void ProtectPlainPasswords();

// The password of the section ([Server] or [ProxyServer]) of the user's SERVER.INI, decoded;
// a plain value is rewritten protected first. False (empty) when a protected value cannot be
// opened.
bool ReadStoredPassword(const char* section, std::string* password);

// Stores password in the section of the user's SERVER.INI in the protected form (an empty one
// as the empty text). False, nothing written, when it cannot be protected.
bool WriteStoredPassword(const char* section, const std::string& password);
