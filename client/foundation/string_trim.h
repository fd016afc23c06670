// Blank trimming of C strings in place. A blank is a byte from 1 to 32 or 127; GBK bytes
// (128 and above) never are. Depends on the C library only, so the trade library compiles this
// source as well. A null pointer is ignored.
#pragma once

// Removes leading blanks; the rest moves to the front.
void TrimLeadingSpaces(char* s);
// Removes trailing blanks.
void TrimTrailingSpaces(char* s);
// TrimTrailingSpaces, then TrimLeadingSpaces.
void TrimSpaces(char* s);
