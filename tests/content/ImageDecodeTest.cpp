// The image decoders against ImageMagick: each picture is made by `convert`
// from one source, and its pixels must be ImageMagick's own reading of the
// same file (within the block formats' rounding).

#include "tests/support/Pictures.h"
#include "tests/support/TestSupport.h"
#include "content/ExportConvert.h"
#include "content/pictures/ImageDecode.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace qov {
namespace {

using test::TempDir;

constexpr int kWidth = 37;
constexpr int kHeight = 22;

// Runs a shell command; true when it succeeded.
bool Shell(const std::string& command)
{
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

// The source: colours that change across the picture, and (with alpha) a
// transparency that does too.
std::string SourcePam(bool alpha)
{
    std::string out = "P7\nWIDTH " + std::to_string(kWidth) + "\nHEIGHT " + std::to_string(kHeight) + "\nDEPTH "
                      + (alpha ? "4" : "3") + "\nMAXVAL 255\nTUPLTYPE " + (alpha ? "RGB_ALPHA" : "RGB") + "\nENDHDR\n";
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            out.push_back(char(x * 255 / (kWidth - 1)));
            out.push_back(char(y * 255 / (kHeight - 1)));
            out.push_back(char((x * 7 + y * 13) & 0xFF));
            if (alpha)
                out.push_back(char(255 - x * 6));
        }
    }
    return out;
}

// The largest difference of any channel of any pixel; what a wholly
// transparent pixel holds besides its alpha is no difference.
int LargestDifference(const std::vector<uint8_t>& a, const std::string& b)
{
    int most = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        const bool clear = a[i + 3] == 0 && b[i + 3] == 0;
        for (size_t c = clear ? 3 : 0; c < 4; ++c)
            most = std::max(most, std::abs(int(a[i + c]) - int(static_cast<unsigned char>(b[i + c]))));
    }
    return most;
}

uint32_t Get16(const std::string& bytes, size_t at)
{
    return uint32_t(static_cast<unsigned char>(bytes[at])) | (uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 8);
}

// Rows of `height` × `stride` bytes from `start` put in the other order.
std::string RowsReversed(std::string bytes, size_t start, size_t stride, size_t height)
{
    const std::string rows = bytes.substr(start, stride * height);
    for (size_t y = 0; y < height; ++y)
        bytes.replace(start + y * stride, stride, rows.substr((height - 1 - y) * stride, stride));
    return bytes;
}

// A bottom-up BMP made top-down: its height below zero, its rows turned over.
std::string BmpTopDown(std::string bmp)
{
    const uint32_t bits = Get16(bmp, 28);
    const size_t stride = (kWidth * bits / 8 + 3) / 4 * 4;
    bmp = RowsReversed(bmp, test::Get32(bmp, 10), stride, kHeight);
    test::Put32(bmp, 22, uint32_t(-kHeight));
    return bmp;
}

// A plain TGA's rows (or each row's pixels) stored the other way, and its
// descriptor saying so.
std::string TgaTurned(std::string tga, bool topDown)
{
    const size_t start = 18 + static_cast<unsigned char>(tga[0]);
    const size_t pixel = static_cast<unsigned char>(tga[16]) / 8;
    if (topDown) {
        tga = RowsReversed(tga, start, kWidth * pixel, kHeight);
        tga[17] = char(tga[17] | 0x20);
        return tga;
    }
    for (size_t y = 0; y < kHeight; ++y)
        tga = RowsReversed(tga, start + y * kWidth * pixel, pixel, kWidth);
    tga[17] = char(tga[17] | 0x10);
    return tga;
}

TEST(ImageDecode, PixelsAreImageMagicksOwn)
{
    TempDir dir;
    test::WriteFile(dir / "opaque.pam", SourcePam(false));
    test::WriteFile(dir / "alpha.pam", SourcePam(true));
    struct Case {
        const char* name;
        const char* source;
        std::string options;  // for convert, before the output
        const char* file;
        const char* format;
        int tolerance;        // the block formats round their colours, JPEG its own way
        std::string (*turn)(std::string) = nullptr;  // made from the file by hand
    };
    const Case cases[] = {
        {"PNG with alpha", "alpha", "", "a.png", "PNG", 0},
        {"PNG, grey, 16 bits, interlaced", "opaque", "-colorspace Gray -depth 16 -interlace PNG", "g16.png", "PNG", 1},
        {"PNG, palette", "opaque", "-colors 50 -type Palette", "p.png", "PNG", 0},
        {"JPEG", "opaque", "-quality 90", "a.jpg", "JPEG", 2},
        {"JPEG, progressive", "opaque", "-quality 90 -interlace JPEG", "p.jpg", "JPEG", 2},
        {"JPEG, CMYK", "opaque", "-colorspace CMYK -quality 95", "cmyk.jpg", "JPEG", 3},
        {"GIF with a transparent colour", "alpha", "", "a.gif", "GIF", 0},
        {"GIF, interlaced", "opaque", "-interlace GIF", "i.gif", "GIF", 0},
        {"WebP, lossless with alpha", "alpha", "-define webp:lossless=true", "a.webp", "WEBP", 0},
        {"WebP, lossy", "opaque", "-quality 80", "lossy.webp", "WEBP", 2},
        {"BMP, 24 bits", "opaque", "", "a.bmp", "BMP", 0},
        {"BMP, 24 bits, rows from the top", "opaque", "", "top.bmp", "BMP", 0, BmpTopDown},
        {"BMP, 32 bits with alpha", "alpha", "", "alpha.bmp", "BMP", 0},
        {"BMP, old header", "opaque", "-define bmp:format=bmp2", "core.bmp", "BMP", 0},
        {"BMP, 16 bits, 565", "opaque", "-define bmp:subtype=RGB565", "565.bmp", "BMP", 1},
        {"BMP, 8-bit palette", "opaque", "-colors 200 -type Palette -compress None", "p8.bmp", "BMP", 0},
        {"BMP, 8-bit palette, run-length coded", "opaque", "-colors 200 -type Palette -compress RLE", "rle8.bmp", "BMP", 0},
        {"BMP, 4-bit palette", "opaque", "-colors 12 -type Palette -compress None", "p4.bmp", "BMP", 0},
        // Which ImageMagick does not write.
        {"BMP, 4-bit run-length coded", "opaque", "", "rle4.bmp", "BMP", 0, [](std::string) { return test::Rle4Bmp(); }},
        {"BMP, 1 bit", "opaque", "-monochrome", "p1.bmp", "BMP", 0},
        {"TGA, plain", "alpha", "-compress None", "plain.tga", "TGA", 0},
        {"TGA, rows from the top", "alpha", "-compress None", "top.tga", "TGA", 0, [](std::string t) { return TgaTurned(t, true); }},
        {"TGA, right to left", "opaque", "-compress None", "rtl.tga", "TGA", 0, [](std::string t) { return TgaTurned(t, false); }},
        {"TGA, run-length coded", "alpha", "-compress RLE", "rle.tga", "TGA", 0},
        {"TGA, RGB, run-length coded", "opaque", "-compress RLE", "rgb-rle.tga", "TGA", 0},
        {"TGA, colour-mapped", "opaque", "-colors 200 -type Palette -compress None", "map.tga", "TGA", 0},
        {"TGA, colour-mapped, run-length coded", "opaque", "-colors 200 -type Palette -compress RLE", "map-rle.tga", "TGA", 0},
        {"TGA, grey", "opaque", "-type Grayscale -compress None", "grey.tga", "TGA", 0},
        {"DDS, uncompressed", "alpha", "-define dds:compression=none -define dds:mipmaps=0", "none.dds", "DDS", 0},
        {"DDS, BC1 (DXT1)", "opaque", "-define dds:compression=dxt1 -define dds:mipmaps=0", "bc1.dds", "DDS", 3},
        {"DDS, BC2 (DXT3)", "alpha", "-define dds:compression=dxt3 -define dds:mipmaps=0", "bc2.dds", "DDS", 3},
        {"DDS, BC3 (DXT5)", "alpha", "-define dds:compression=dxt5 -define dds:mipmaps=0", "bc3.dds", "DDS", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / c.file;
        ASSERT_TRUE(Shell("convert '" + dir / (std::string(c.source) + ".pam") + "' " + c.options + " '" + file + "'"));
        if (c.turn)
            test::WriteFile(file, c.turn(test::ReadFile(file)));
        // ImageMagick keeps a TGA's rows as stored unless asked to put them
        // the right way up.
        ASSERT_TRUE(Shell("convert '" + file + "[0]' -auto-orient -depth 8 'rgba:" + dir / "expected.rgba" + "'"));
        const std::string expected = test::ReadFile(dir / "expected.rgba");
        const TDecodedImage decoded = DecodeImage(test::ReadFile(file), c.format);
        ASSERT_EQ(decoded.Problem, ImageProblem::None);
        const bool rle4 = std::string(c.file) == "rle4.bmp";
        EXPECT_EQ(decoded.Image.Width, rle4 ? 6 : kWidth);
        EXPECT_EQ(decoded.Image.Height, rle4 ? 2 : kHeight);
        ASSERT_EQ(decoded.Image.Rgba.size(), expected.size());
        EXPECT_LE(LargestDifference(decoded.Image.Rgba, expected), c.tolerance);
    }

    // A TGA file's footer (version 2) changes nothing.
    std::string footed = test::ReadFile(dir / "rle.tga");
    footed += std::string(8, '\0') + "TRUEVISION-XFILE." + std::string(1, '\0');
    const TDecodedImage withFooter = DecodeImage(footed, "TGA");
    ASSERT_EQ(withFooter.Problem, ImageProblem::None);
    EXPECT_EQ(withFooter.Image.Rgba, DecodeImage(test::ReadFile(dir / "rle.tga"), "TGA").Image.Rgba);
}

// The export's conversion: a texture ImageMagick wrote, with and without
// mipmaps, becomes a PNG of the largest level's pixels, alpha kept and a
// TGA the right way up.
TEST(ImageDecode, TexturesConvertToPngsOfImageMagicksPixels)
{
    TempDir dir;
    test::WriteFile(dir / "opaque.pam", SourcePam(false));
    test::WriteFile(dir / "alpha.pam", SourcePam(true));
    struct Case {
        const char* source;
        std::string options;  // for convert, before the output
        const char* file;
        int tolerance;        // the block formats round their colours
        std::string (*turn)(std::string) = nullptr;
        int width = kWidth;
        int height = kHeight;
    };
    // ImageMagick makes mipmaps of sides that are powers of two only.
    const std::string mipmapped = "-resize 32x16! -define dds:mipmaps=3 ";
    const Case cases[] = {
        {"opaque", "-define dds:compression=dxt1 -define dds:mipmaps=0", "bc1.dds", 3},
        {"opaque", mipmapped + "-define dds:compression=dxt1", "bc1-mipmapped.dds", 3, nullptr, 32, 16},
        {"alpha", mipmapped + "-define dds:compression=dxt5", "bc3-mipmapped.dds", 3, nullptr, 32, 16},
        {"alpha", "-define dds:compression=none -define dds:mipmaps=0", "none.dds", 0},
        {"alpha", mipmapped + "-define dds:compression=none", "none-mipmapped.dds", 0, nullptr, 32, 16},
        {"alpha", "-compress None", "bottom-up.tga", 0},
        {"alpha", "-compress None", "top-down.tga", 0, [](std::string t) { return TgaTurned(t, true); }},
        {"alpha", "-compress RLE", "rle.tga", 0},
    };
    const TExportConverter converter("GBK");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = dir / c.file;
        ASSERT_TRUE(Shell("convert '" + dir / (std::string(c.source) + ".pam") + "' " + c.options + " '" + file + "'"));
        if (c.turn)
            test::WriteFile(file, c.turn(test::ReadFile(file)));
        ASSERT_TRUE(Shell("convert '" + file + "[0]' -auto-orient -depth 8 'rgba:" + dir / "expected.rgba" + "'"));
        const std::string expected = test::ReadFile(dir / "expected.rgba");
        const std::string data = test::ReadFile(file);
        const TExportConversion converted = converter.Convert(c.file, data, true, {});
        ASSERT_EQ(converted.Outcome, TExportConversion::Converted);
        EXPECT_EQ(converted.Suffix, ".png");
        const TDecodedImage png = DecodeImage(converted.Bytes, "PNG");
        ASSERT_EQ(png.Problem, ImageProblem::None);
        EXPECT_EQ(png.Image.Width, c.width);
        EXPECT_EQ(png.Image.Height, c.height);
        ASSERT_EQ(png.Image.Rgba.size(), expected.size());
        EXPECT_LE(LargestDifference(png.Image.Rgba, expected), c.tolerance);
        // What the preview shows is what is written.
        EXPECT_EQ(png.Image.Rgba, DecodeImage(data, c.file[std::string(c.file).size() - 1] == 'a' ? "TGA" : "DDS").Image.Rgba);
    }
}

// BC4 and BC5, which ImageMagick does not write: one block each, with end
// points whose interpolation is easy to work out by hand.
TEST(ImageDecode, Bc4AndBc5ChannelsInterpolateBetweenTheirEndPoints)
{
    // Indices: pixel 0 uses 0 (255), pixel 1 uses 1 (0), pixel 2 uses 2
    // (6/7 of 255 = 219), the rest 7 (1/7 of 255 = 36).
    std::string block = {char(255), char(0)};
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= uint64_t(i == 0 ? 0 : i == 1 ? 1 : i == 2 ? 2 : 7) << (3 * i);
    for (int i = 0; i < 6; ++i)
        block.push_back(char((bits >> (8 * i)) & 0xFF));

    const TDecodedImage bc4 = DecodeImage(test::DdsHeader("ATI1", 4, 4) + block, "DDS");
    ASSERT_EQ(bc4.Problem, ImageProblem::None);
    const auto& p = bc4.Image.Rgba;
    EXPECT_EQ((std::vector<int>{p[0], p[4], p[8], p[12], p[60], p[63]}), (std::vector<int>{255, 0, 219, 36, 36, 255}));

    // BC5: red from the first block, green from the second (all 0), no blue.
    const std::string zero = {char(0), char(0), 0, 0, 0, 0, 0, 0};
    const TDecodedImage bc5 = DecodeImage(test::DdsHeader("ATI2", 4, 4) + block + zero, "DDS");
    ASSERT_EQ(bc5.Problem, ImageProblem::None);
    const auto& q = bc5.Image.Rgba;
    EXPECT_EQ((std::vector<int>{q[8], q[9], q[10], q[11]}), (std::vector<int>{219, 0, 0, 255}));
}

TEST(ImageDecode, DamagedAndOversizedImagesAreSaidSoAndNothingHugeIsMade)
{
    TempDir dir;
    test::WriteFile(dir / "alpha.pam", SourcePam(true));
    ASSERT_TRUE(Shell("convert '" + dir / "alpha.pam" + "' -define dds:compression=dxt5 '" + dir / "a.dds" + "'"));
    ASSERT_TRUE(Shell("convert '" + dir / "alpha.pam" + "' '" + dir / "a.png" + "'"));
    ASSERT_TRUE(Shell("convert '" + dir / "alpha.pam" + "' -compress RLE '" + dir / "a.tga" + "'"));
    const std::string dds = test::ReadFile(dir / "a.dds");
    const std::string png = test::ReadFile(dir / "a.png");
    std::string hugeTga = test::ReadFile(dir / "a.tga");
    hugeTga[12] = char(100000 & 0xFF), hugeTga[13] = char(100000 >> 8 & 0xFF);  // 16 bits: 34,464
    hugeTga[14] = hugeTga[12], hugeTga[15] = hugeTga[13];
    std::string hugeDds = dds;
    test::Put32(hugeDds, 12, 100000);
    test::Put32(hugeDds, 16, 100000);
    struct Case {
        const char* name;
        std::string data;
        const char* format;
        ImageProblem problem;
    };
    const Case cases[] = {
        {"DDS cut short", dds.substr(0, 300), "DDS", ImageProblem::Damaged},
        {"PNG cut short", png.substr(0, png.size() / 2), "PNG", ImageProblem::Damaged},
        {"DDS header only", dds.substr(0, 100), "DDS", ImageProblem::Damaged},
        {"DDS claiming 100000 x 100000", hugeDds, "DDS", ImageProblem::TooLarge},
        {"TGA claiming 34464 x 34464", hugeTga, "TGA", ImageProblem::TooLarge},
        {"not a picture", "hello", "PNG", ImageProblem::Damaged},
        {"DDS of an unknown compression", test::DdsHeader("BC7X", 4, 4) + std::string(16, '\0'), "DDS", ImageProblem::Unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDecodedImage decoded = DecodeImage(c.data, c.format);
        EXPECT_EQ(decoded.Problem, c.problem);
        EXPECT_TRUE(decoded.Image.Rgba.empty());
    }
}

}  // namespace
}  // namespace qov
