// The block decoders, held to what they gave when they were first worked
// out by hand and against ImageMagick (ImageDecodeTest, BptcTest): random
// blocks of every block format, in a picture whose sides are no multiple of
// four, decoded whole and a row at a time, and summed. A faster decoder
// must give every pixel alike.

#include "tests/support/Pictures.h"
#include "content/pictures/ImageDecode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace qov {
namespace {

// FNV-1a over the pixels.
uint64_t Digest(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (const uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

TEST(BlockDecode, RandomBlocksOfEveryFormatDecodeAsTheyAlwaysHave)
{
    constexpr uint32_t kWidth = 61;  // 16 × 10 blocks, the last column and row partly outside
    constexpr uint32_t kHeight = 37;
    constexpr size_t kBlocks = 16 * 10;
    struct Case {
        const char* name;
        std::string header;
        size_t blockBytes;
        uint64_t digest;
    };
    const Case cases[] = {
        {"BC1", test::DdsHeader("DXT1", kWidth, kHeight), 8, 0x67243FAFAC0DC913ull},
        {"BC2", test::DdsHeader("DXT3", kWidth, kHeight), 16, 0x7B60DDC876130B96ull},
        {"BC3", test::DdsHeader("DXT5", kWidth, kHeight), 16, 0xB0733A0C661DE040ull},
        {"BC4", test::DdsHeader("ATI1", kWidth, kHeight), 8, 0x905EDFDB1DAD6F32ull},
        {"BC5", test::DdsHeader("ATI2", kWidth, kHeight), 16, 0x45EEC95EC0F34719ull},
        {"BC6H unsigned", test::Dx10Header(95, kWidth, kHeight), 16, 0x4ECF82D94456EC32ull},
        {"BC6H signed", test::Dx10Header(96, kWidth, kHeight), 16, 0xF97003E62CF495B8ull},
        {"BC7", test::Dx10Header(98, kWidth, kHeight), 16, 0x615C503CBAF5643Eull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(20270103);
        std::string data = c.header;
        for (size_t i = 0; i < kBlocks * c.blockBytes; ++i)
            data.push_back(char(random() & 0xFF));
        // Some colour blocks with their two end points equal (random ones
        // have them in either order already).
        for (size_t b = 0; b < kBlocks; b += 7) {
            char* block = data.data() + c.header.size() + b * c.blockBytes;
            block[c.blockBytes - 8] = block[c.blockBytes - 6];
            block[c.blockBytes - 7] = block[c.blockBytes - 5];
        }
        const TDecodedImage image = DecodeImage(data, "DDS");
        ASSERT_EQ(image.Problem, ImageProblem::None);
        ASSERT_EQ(image.Image.Rgba.size(), size_t(kWidth) * kHeight * 4);
        EXPECT_EQ(Digest(image.Image.Rgba), c.digest) << std::hex;
        // The same a row at a time, a row of blocks decoded as it is reached.
        ImageProblem problem = ImageProblem::Damaged;
        const std::unique_ptr<TImageRows> rows = ImageRows(data, "DDS", problem);
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->Width(), int(kWidth));
        ASSERT_EQ(rows->Height(), int(kHeight));
        std::vector<uint8_t> joined;
        for (int y = 0; y < rows->Height(); ++y) {
            const uint8_t* row = rows->Row(y);
            joined.insert(joined.end(), row, row + kWidth * 4);
        }
        EXPECT_EQ(Digest(joined), c.digest) << std::hex;
    }
}

}  // namespace
}  // namespace qov
