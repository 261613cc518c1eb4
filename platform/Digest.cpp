#include "platform/Digest.h"

namespace qov {

TDigest Sha256Of(std::string_view bytes)
{
    Sha256 hash;
    hash.Update(bytes);
    return hash.Final();
}

std::string DigestHex(const TDigest& digest)
{
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

}  // namespace qov
