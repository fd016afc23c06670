// The trade systems' words for the same things. The panel keeps one vocabulary (the bulk-
// commodity platform's: open "订立", close "转让", close today "转今", close yesterday "转昨") and
// maps it to the active system's wording wherever a word is shown or matched against an entry
// the user chose.
#pragma once

#include <string>
#include <vector>

// Position-list words of the bound library's trade system, copied into out (at least 9 bytes)
// and returned. A library without a short name gets the default words.
const char* VolumeCaption(char* out);
const char* CloseableCaption(char* out);
const char* AveragePriceCaption(char* out);

// The active system's word for an internal offset word; the word itself when it has none.
const char* MapOffsetWord(const char* word);
// The index of the first entry equal to word (bytes), -1 when none.
int FindOffsetItem(const std::vector<std::string>& entries, const char* word);
// The kind of an offset entry: 0 open, 1 close today, 2 close, 3 close today first, 4 close
// yesterday, 5 automatic, -1 none of them.
int OffsetWordIndex(const char* word);
