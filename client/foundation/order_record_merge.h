// The copy rule of the terminal's 288-byte order record: a merge that copies some byte ranges
// always, some only when the source has them filled, and leaves the rest of the target as it
// was. Order updates merge into the stored record with it; the order list's element copies
// (EArray) apply it to a zeroed slot.
#pragma once

constexpr int kOrderRecordSize = 288;

// Merges the 288-byte record at source into the one at slot (they may be the same):
//   0-7 when source byte 0 is set; 8-63 always; 64-127 when byte 64 is set; 128-196 always;
//   the price type (197) and the price (double at 200) when the price is above 0, or is 0 with
//   price type '1'; 208-215 always; 216-219 zeroed; 220-227 always; 228-236, 237-245, 246-277
//   and 278-286 each when its first source byte is set. 198-199 and 287 are not written.
void MergeOrderRecord(void* slot, const void* source);
