#include "archive/Format.h"

#include <gtest/gtest.h>
#include <vector>

namespace qov {
namespace {

TEST(NameScramble, WholeWordsAreXoredWithTheKeyAndTheTailStaysPlain)
{
    const uint32_t key = 0xA1B2C3D4;  // key byte 0 is 0xD4
    const unsigned char keyBytes[4] = {0xD4, 0xC3, 0xB2, 0xA1};
    for (size_t length : {0u, 1u, 2u, 3u, 4u, 7u, 8u, 255u}) {
        SCOPED_TRACE(length);
        std::vector<unsigned char> name(length);
        for (size_t j = 0; j < length; ++j)
            name[j] = static_cast<unsigned char>(j * 7 + 1);
        std::vector<unsigned char> scrambled = name;
        ScrambleName(scrambled.data(), length, key);
        const size_t wordBytes = length / 4 * 4;
        for (size_t j = 0; j < length; ++j) {
            const unsigned char expected = j < wordBytes ? name[j] ^ keyBytes[j % 4] : name[j];
            ASSERT_EQ(scrambled[j], expected) << "byte " << j;
        }
        ScrambleName(scrambled.data(), length, key);
        EXPECT_EQ(scrambled, name);
    }
}

TEST(HeadScramble, OnlyTheFirstTwentyBytesAreXored)
{
    for (size_t length : {0u, 5u, 19u, 20u, 21u, 64u}) {
        SCOPED_TRACE(length);
        std::vector<unsigned char> data(length, 0x0F);
        ScrambleHead(data.data(), length, 0xF0);
        for (size_t j = 0; j < length; ++j)
            ASSERT_EQ(data[j], j < 20 ? 0xFF : 0x0F) << "byte " << j;
    }
}

}  // namespace
}  // namespace qov
