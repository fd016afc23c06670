// A small file interface over the system file calls with an fopen-like mode string. A handle is
// the system file handle as an int: a positive value, -1 when the open failed (callers treat 0
// or less as failure).
#pragma once

// Opens path with mode, of which only the first three characters count: 'r' (or anything else)
// read, 'w' write, 'a' write and append as the first; "b" binary (no effect) or "+" read and
// write as the second; "b" as the third ("rb+" therefore reads only). Read alone needs an
// existing file; write modes create a missing file and never cut an existing one. Every file is
// shared for reading and writing; share (a C run-time sharing code) has no effect. Append moves
// to the end once, right after opening. -1 on failure.
int FileOpen(const char* path, const char* mode, int share);

// Closes a handle greater than 0; anything else is ignored.
void FileClose(int handle);

// Moves the file pointer by offset from the start (origin 0), the current position (1) or the
// end (2); the new position (low 32 bits), -1 on failure.
int FileSeek(int handle, int offset, int origin);

// Reads size x count bytes at the current position; the bytes read, 0 at the end, on failure and
// when the read faults.
int FileRead(int handle, void* buffer, int size, int count);

// Writes size x count bytes at the current position; the bytes written, 0 on failure.
int FileWrite(int handle, const void* buffer, int size, int count);

// The file's size (low 32 bits); 0 when it cannot be had.
unsigned FileGetSize(int handle);

// Moves to offset from the start and, when that succeeds, ends the file there; the position
// (negative on failure).
int FileTruncate(int handle, int offset);

// 0 when path exists (mode 0) or allows the access asked (2 write, 4 read, 6 both); -1 otherwise.
int FileAccess(const char* path, int mode);
