#pragma once
// What the readers of picture headers share: numbers stored at an offset
// (which the caller has checked lies inside the data), and a colour channel
// picked out of a pixel by its mask.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qov::image {

inline uint32_t Byte(std::string_view data, size_t at)
{
    return static_cast<unsigned char>(data[at]);
}

inline uint32_t Little16(std::string_view data, size_t at)
{
    return Byte(data, at) | (Byte(data, at + 1) << 8);
}

inline uint32_t Little32(std::string_view data, size_t at)
{
    return Little16(data, at) | (Little16(data, at + 2) << 16);
}

inline uint32_t Big16(std::string_view data, size_t at)
{
    return (Byte(data, at) << 8) | Byte(data, at + 1);
}

inline uint32_t Big32(std::string_view data, size_t at)
{
    return (Big16(data, at) << 16) | Big16(data, at + 2);
}

// The bits of `pixel` under `mask`, scaled to 8 bits (rounded); 0 for no mask.
inline uint8_t MaskedChannel(uint32_t pixel, uint32_t mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    const uint64_t max = mask >> shift;
    return uint8_t((uint64_t((pixel & mask) >> shift) * 255 + max / 2) / max);
}

}  // namespace qov::image
