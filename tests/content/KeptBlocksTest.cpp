// A picture edited from a DDS, written back like it with the whole DDS at
// hand: what the edit did not touch keeps the original's bytes (each 4 × 4
// block of the largest level, each pixel of an uncompressed one, and each
// block of a smaller level made from none of the pixels changed), the rest
// is what the encoder makes of the picture alone; an original that cannot
// tell what changed has the picture encoded afresh. The originals are
// ImageMagick's (tests/data/textures/make.sh) and our encoder's own, of
// pictures made here in odd sizes.

#include "platform/Problem.h"
#include "tests/support/Pictures.h"
#include "tests/support/TestSupport.h"
#include "content/pictures/ImageDecode.h"
#include "content/pictures/PictureEncode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace qov {
namespace {

struct KeptCase {
    const char* Name;
    std::string Original;
    int Width;
    int Height;
    int Levels;    // as the header says
    size_t Unit;   // bytes of a block, or of a pixel when uncompressed
    bool Blocks;   // block-compressed
    bool Foreign;  // not what our encoder makes of its decoded pixels

    std::string Header() const { return Original.substr(0, Original.compare(84, 4, "DX10") == 0 ? 148 : 128); }
};

std::string WithLevels(std::string header, int levels)
{
    if (levels > 1) {
        test::Put32(header, 8, test::Get32(header, 8) | 0x20000);
        test::Put32(header, 28, uint32_t(levels));
    }
    return header;
}

// An uncompressed header of 32 bits a pixel: A8R8G8B8, or X8R8G8B8 without
// `alpha`.
std::string MaskedHeader(int width, int height, bool alpha)
{
    std::string h = test::DdsHeader("DXT1", uint32_t(width), uint32_t(height));
    test::Put32(h, 80, alpha ? 0x41 : 0x40);
    test::Put32(h, 84, 0);
    test::Put32(h, 88, 32);
    test::Put32(h, 92, 0xFF0000);
    test::Put32(h, 96, 0xFF00);
    test::Put32(h, 100, 0xFF);
    test::Put32(h, 104, alpha ? 0xFF000000 : 0);
    return h;
}

// A picture with gradients, noise and alpha of every kind (cut out, half
// and opaque), so that blocks of each mode come out.
TImage Picture(int width, int height)
{
    TImage image;
    image.Width = width;
    image.Height = height;
    image.Rgba.resize(size_t(width) * size_t(height) * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int((seed >> 16) % 48);
            uint8_t* p = &image.Rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = uint8_t(std::min(255, x * 255 / width + noise));
            p[1] = uint8_t(std::min(255, y * 255 / height + noise / 2));
            p[2] = uint8_t((x * y * 7 + noise) & 0xFF);
            p[3] = uint8_t(x < width / 4 ? 0 : x < width / 2 ? 128 + noise : 255);
        }
    return image;
}

// A texture our encoder makes of that picture, from `header`.
KeptCase Ours(const char* name, const std::string& header, int width, int height, int levels, size_t unit,
              bool blocks = true)
{
    return {name, EncodeLike(header, Picture(width, height), "t.dds").Data, width, height, levels, unit, blocks, false};
}

KeptCase Compressed(const char* name, const char* fourCc, int width, int height, int levels, size_t unit)
{
    return Ours(name, WithLevels(test::DdsHeader(fourCc, uint32_t(width), uint32_t(height)), levels), width, height,
                levels, unit);
}

std::string Texture(const std::string& name)
{
    const char* data = std::getenv("QOV_TEST_DATA");
    return test::ReadFile(std::string(data ? data : "tests/data") + "/textures/" + name);
}

std::vector<KeptCase> KeptCases()
{
    std::string bc5 = Texture("dxt5-mips.dds");  // its blocks as large as BC5's
    std::copy_n("ATI2", 4, bc5.begin() + 84);
    // X8R8G8B8 whose byte no channel uses is 0xFF (ours writes 0).
    KeptCase unused = Ours("X8R8G8B8, 8 x 8, 4 levels, its unused byte set", WithLevels(MaskedHeader(8, 8, false), 4),
                           8, 8, 4, 4, false);
    for (size_t at = 128 + 3; at < unused.Original.size(); at += 4)
        unused.Original[at] = '\xFF';
    unused.Foreign = true;
    return {
        {"ImageMagick's DXT1, 64 x 64, 7 levels", Texture("dxt1-mips.dds"), 64, 64, 7, 8, true, true},
        {"ImageMagick's DXT1, 60 x 36, 1 level", Texture("dxt1.dds"), 60, 36, 1, 8, true, false},
        {"ImageMagick's DXT5, 64 x 64, 7 levels", Texture("dxt5-mips.dds"), 64, 64, 7, 16, true, true},
        {"BC5 of ImageMagick's blocks, 64 x 64, 7 levels", bc5, 64, 64, 7, 16, true, true},
        {"ImageMagick's A8R8G8B8, 64 x 64, 7 levels", Texture("argb-mips.dds"), 64, 64, 7, 4, false, false},
        Compressed("DXT1, 37 x 22, 6 levels", "DXT1", 37, 22, 6, 8),
        Compressed("DXT1, 13 x 9, 1 level", "DXT1", 13, 9, 1, 8),
        Compressed("DXT3, 10 x 10, 4 levels", "DXT3", 10, 10, 4, 16),
        Compressed("DXT5, 30 x 18, 5 levels", "DXT5", 30, 18, 5, 16),
        Compressed("BC4, 9 x 14, 4 levels", "ATI1", 9, 14, 4, 8),
        Compressed("BC5, 21 x 21, 5 levels", "ATI2", 21, 21, 5, 16),
        Ours("BC7, 20 x 12, 5 levels", WithLevels(test::Dx10Header(98, 20, 12), 5), 20, 12, 5, 16),
        Ours("BC7, 17 x 16, 1 level", test::Dx10Header(98, 17, 16), 17, 16, 1, 16),
        Ours("A8R8G8B8, 19 x 7, 5 levels", WithLevels(MaskedHeader(19, 7, true), 5), 19, 7, 5, 4, false),
        unused,
    };
}

TImage Decoded(const std::string& dds)
{
    const TDecodedImage d = DecodeDds(dds);
    EXPECT_EQ(d.Problem, ImageProblem::None);
    return d.Image;
}

void Invert(TImage& image, size_t pixel)
{
    for (size_t c = 0; c < 3; ++c)
        image.Rgba[pixel * 4 + c] = uint8_t(255 - image.Rgba[pixel * 4 + c]);
}

TEST(KeptBlocks, AnUntouchedPictureGivesBackTheOriginalsBytes)
{
    for (const KeptCase& c : KeptCases()) {
        SCOPED_TRACE(c.Name);
        const std::string& original = c.Original;
        const TImage decoded = Decoded(original);
        EXPECT_TRUE(EncodeLike(original, decoded, "t.dds").Data == original);
        // Which encoding the picture afresh would not give.
        if (c.Foreign) {
            EXPECT_FALSE(EncodeLike(c.Header(), decoded, "t.dds").Data == original);
        }
    }
}

// One pixel changed, at a corner, inside, and at the far corner (which an
// odd side leaves out of every smaller level): each block (or pixel) of each
// level made from it is the encoder's of the edited picture, every other one
// the original's.
TEST(KeptBlocks, OnePixelChangedChangesOnlyTheBlocksMadeFromIt)
{
    for (const KeptCase& c : KeptCases()) {
        const std::string& original = c.Original;
        const TImage decoded = Decoded(original);
        const int spots[][2] = {{0, 0}, {c.Width / 2, c.Height / 3}, {c.Width - 1, c.Height - 1}};
        for (const auto& spot : spots) {
            SCOPED_TRACE(std::string(c.Name) + ", pixel " + std::to_string(spot[0]) + "," + std::to_string(spot[1]));
            TImage edited = decoded;
            Invert(edited, size_t(spot[1]) * size_t(c.Width) + size_t(spot[0]));
            const std::string made = EncodeLike(original, edited, "t.dds").Data;
            const std::string afresh = EncodeLike(c.Header(), edited, "t.dds").Data;
            ASSERT_EQ(made.size(), original.size());
            ASSERT_EQ(afresh.size(), original.size());
            EXPECT_EQ(made.substr(0, c.Header().size()), c.Header());
            // Level by level: the pixel of the level the edited one is
            // reduced into (none once an odd side has left it out).
            size_t at = c.Header().size();
            int width = c.Width, height = c.Height, shiftX = 0, shiftY = 0, changedUnits = 0;
            for (int level = 0; level < c.Levels; ++level) {
                const int x = spot[0] >> shiftX, y = spot[1] >> shiftY;
                const bool inLevel = x < width && y < height;
                const int wide = c.Blocks ? (width + 3) / 4 : width;
                const int high = c.Blocks ? (height + 3) / 4 : height;
                const int scale = c.Blocks ? 4 : 1;
                for (int uy = 0; uy < high; ++uy)
                    for (int ux = 0; ux < wide; ++ux, at += c.Unit) {
                        const bool over = inLevel && x / scale == ux && y / scale == uy;
                        const std::string expected = (over ? afresh : original).substr(at, c.Unit);
                        changedUnits += made.compare(at, c.Unit, original, at, c.Unit) != 0;
                        if (made.compare(at, c.Unit, expected) != 0)
                            ADD_FAILURE() << "level " << level << ", unit " << ux << "," << uy << " is not the "
                                          << (over ? "encoder's" : "original's");
                    }
                if (width > 1)
                    width /= 2, ++shiftX;
                if (height > 1)
                    height /= 2, ++shiftY;
            }
            EXPECT_EQ(at, original.size());
            EXPECT_GT(changedUnits, 0);
        }
    }
}

TEST(KeptBlocks, APictureChangedThroughoutIsEncodedAfresh)
{
    for (const KeptCase& c : KeptCases()) {
        SCOPED_TRACE(c.Name);
        const std::string& original = c.Original;
        TImage edited = Decoded(original);
        for (size_t i = 0; i < edited.Rgba.size() / 4; ++i)
            Invert(edited, i);
        EXPECT_TRUE(EncodeLike(original, edited, "t.dds").Data == EncodeLike(c.Header(), edited, "t.dds").Data);
    }
}

// An original that cannot tell what the picture changed: the picture is
// encoded afresh, as from the header alone, its own header kept.
TEST(KeptBlocks, AnOriginalThatCannotServeHasThePictureEncodedAfresh)
{
    const KeptCase c = KeptCases()[5];  // DXT1, 37 × 22, 6 levels
    const std::string& original = c.Original;
    const TImage decoded = Decoded(original);
    const std::string afresh = EncodeLike(c.Header(), decoded, "t.dds").Data;
    struct Unfit {
        const char* Name;
        std::string Original;
        TImageLimits Limits;
    } unfit[] = {
        {"cut short in its last level", original.substr(0, original.size() - 1), {}},
        {"its largest level alone", original.substr(0, c.Header().size() + 10 * 6 * 8), {}},
        {"a byte past its levels", original + std::string(1, '\0'), {}},
        {"its header's size field damaged", original.substr(0, 4) + test::Little32(100) + original.substr(8), {}},
        {"too large to decode", original, {.MaxPixels = 100}},
    };
    for (const Unfit& u : unfit) {
        SCOPED_TRACE(u.Name);
        EXPECT_TRUE(EncodeLike(u.Original, decoded, "t.dds", {}, u.Limits).Data
                    == u.Original.substr(0, c.Header().size()) + afresh.substr(c.Header().size()));
    }
}

}  // namespace
}  // namespace qov
