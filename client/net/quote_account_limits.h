// The longest quote-account user name and password the terminal takes. The login request and
// the password-change request carry them in fixed fields (user name 16 bytes with its
// terminator, passwords 12 bytes), so these are the only cuts: the edits take no more, and
// every buffer on the way holds at least this much.
#pragma once

constexpr int kQuoteUserNameMax = 15;
constexpr int kQuotePasswordMax = 11;
