// The encoder side of the quote links' LZW format ("WMC15"), for the simulator's compressed
// replies: the magic text, then codes written most significant bit first; 256 ends the stream,
// 257 widens the code width by one bit, 258 resets the dictionary, 259 upward name strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quote_sim {

// Encodes data as one complete stream ending with code 256. The dictionary is reset before a
// code above 32767 would be defined, so every prefix stays within what a decoder accepts.
std::vector<uint8_t> LzwEncode(const uint8_t* data, size_t length);

}  // namespace quote_sim
