// The quote-account password change after the dialog's OK: the account library's entry, called
// directly or with its one request line relayed over the terminal's own (relay- and
// proxy-capable) connection, or, without the library, the quote server's own request.
#pragma once

#include "platform/win32/types.h"

// The account library's password entry (message out, 512 bytes; user; current password; new
// password; server; port; 8): below 0 refused, 0 changed, above 0 changed with a notice.
using KVModifyAccountPWProc = int (*)(char* message, const char* user, const char* password,
                                      const char* newPassword, const char* server, int port,
                                      int mode);

// library: the loaded account library or null. Without it the request goes to the quote
// server (whose answer the request client shows); a library without the entry is refused with
// a box.
void ChangeQuotePassword(HMODULE library, const char* user, const char* current, const char* next);

// Through the library's entry: at [Server] LoginServer:LoginPort of .\SERVER.INI, or relayed
// when the user's Server.ini [ProxyServer] GreenWay is set with a relay gateway (GC, GCPort)
// or UseProxy is set. Every outcome ends in one box.
void ChangeQuotePasswordWith(KVModifyAccountPWProc modify, const char* user, const char* current,
                             const char* next);

// The box of a result code: below 0 the text as a failure, 0 the fixed success text, above 0
// the text as a success.
void ReportPasswordChange(int code, const char* text);
