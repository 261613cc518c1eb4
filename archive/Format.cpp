#include "archive/Format.h"

namespace qov {

void ScrambleName(unsigned char* name, size_t length, uint32_t key)
{
    const size_t words = length / kNameWordSize;
    for (size_t w = 0; w < words; ++w) {
        unsigned char* p = name + w * kNameWordSize;
        StoreLE32(p, LoadLE32(p) ^ key);
    }
}

void ScrambleHead(unsigned char* data, size_t length, uint8_t key)
{
    const size_t n = length < static_cast<size_t>(kHeadSize) ? length : static_cast<size_t>(kHeadSize);
    for (size_t i = 0; i < n; ++i)
        data[i] ^= key;
}

uint32_t Fnv1a(std::string_view bytes, uint32_t hash)
{
    for (unsigned char b : bytes)
        hash = (hash ^ b) * 16777619u;
    return hash;
}

}  // namespace qov
