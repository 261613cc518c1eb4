// extract --convert: textures written as PNG, legacy-code-page texts as
// UTF-8, everything else as it is; what cannot be converted is written as
// it is and named. Each picture is made byte by byte with pixels known, and
// its PNG read back.

#include "tests/cli/CliSupport.h"
#include "tests/support/Pictures.h"
#include "tests/support/TestSupport.h"
#include "platform/TextCodec.h"
#include "content/pictures/ImageDecode.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

namespace qov {
namespace {

using test::Entry;
using test::Little16;
using test::Little32;
using test::TempDir;
using Pixel = std::array<int, 4>;

std::string Bgra(const Pixel& p)
{
    return {char(p[2]), char(p[1]), char(p[0]), char(p[3])};
}

// Four pixels of a 2 × 2 picture, rows from the top.
const Pixel kRed{255, 0, 0, 255};
const Pixel kGreen{0, 255, 0, 128};
const Pixel kBlue{0, 0, 255, 64};
const Pixel kGrey{10, 20, 30, 255};

// An uncompressed 32-bit DDS with masks, `levels` mipmap levels after it.
std::string MaskedDds(int levels)
{
    std::string h = test::DdsHeader("XXXX", 2, 2);
    h.replace(28, 4, Little32(uint32_t(levels)));
    h.replace(80, 4, Little32(0x41));  // RGB, alpha
    h.replace(84, 4, Little32(0));
    h.replace(88, 4, Little32(32));
    h.replace(92, 16, Little32(0xFF0000) + Little32(0xFF00) + Little32(0xFF) + Little32(0xFF000000));
    std::string data = h + Bgra(kRed) + Bgra(kGreen) + Bgra(kBlue) + Bgra(kGrey);
    for (int level = 1; level < levels; ++level)
        data += Bgra({1, 2, 3, 4});
    return data;
}

// BC1's colour half: red and blue end points, pixels 0 to 3 of the top row
// taking indices 0 to 3 (red, blue, two thirds red, one third red).
std::string Bc1Colours()
{
    return Little16(0xF800) + Little16(0x001F) + Little32(0xE4);
}

// An 8-bit channel block: 255 to 0, pixels 0 to 3 taking indices 0 to 3
// (255, 0, 219, 182), the rest 0.
std::string ChannelBlock()
{
    return std::string{char(255), char(0)} + Little16(0x688) + Little32(0);
}

std::string Bc7Mode6()
{
    // One subset, RGBA 0 to 255, pixel i taking index i of 16.
    test::TBlockWriter b;
    b.Put(1 << 6, 7).Repeat(0b11111110000000, 14, 4).Put(0b10, 2);
    for (int i = 0; i < 16; ++i)
        b.Put(uint32_t(i), i == 0 ? 3 : 4);
    return b.Bytes();
}

std::string Tga(uint8_t type, uint8_t descriptor, const std::string& pixels)
{
    return test::TgaHeader(type, 2, 2, 32, descriptor) + pixels;
}

struct Picture {
    const char* name;
    std::string data;
    int width;
    int height;
    std::vector<Pixel> topRow;  // the first pixels of the top row
    std::vector<Pixel> secondRow = {};
};

std::vector<Picture> Pictures()
{
    const Pixel red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    const std::vector<Pixel> bc1Row = {red, blue, {170, 0, 85, 255}, {85, 0, 170, 255}};
    return {
        {"tex/bc1.dds", test::DdsHeader("DXT1", 4, 4) + Bc1Colours(), 4, 4, bc1Row},
        {"tex/bc1-mipmapped.dds", test::DdsHeader("DXT1", 4, 4) + Bc1Colours() + std::string(16, '\x55'), 4, 4, bc1Row},
        {"tex/bc3.dds", test::DdsHeader("DXT5", 4, 4) + ChannelBlock() + Bc1Colours(), 4, 4,
         {red, {0, 0, 255, 0}, {170, 0, 85, 219}, {85, 0, 170, 182}}},
        {"tex/bc5.dds", test::DdsHeader("ATI2", 4, 4) + ChannelBlock() + std::string(8, '\0'), 4, 4,
         {red, {0, 0, 0, 255}, {219, 0, 0, 255}, {182, 0, 0, 255}}},
        {"tex/bc7.dds", test::Dx10Header(98, 4, 4) + Bc7Mode6(), 4, 4,
         {{0, 0, 0, 0}, {16, 16, 16, 16}, {36, 36, 36, 36}, {52, 52, 52, 52}}},
        {"tex/masked.dds", MaskedDds(1), 2, 2, {kRed, kGreen}, {kBlue, kGrey}},
        {"tex/masked-mipmapped.dds", MaskedDds(2), 2, 2, {kRed, kGreen}, {kBlue, kGrey}},
        // Rows from the bottom (the default), from the top, and run-length
        // coded: a run of two reds, then two pixels as they are.
        {"ui/bottom-up.tga", Tga(2, 0x08, Bgra(kBlue) + Bgra(kGrey) + Bgra(kRed) + Bgra(kGreen)), 2, 2,
         {kRed, kGreen}, {kBlue, kGrey}},
        {"ui/top-down.TGA", Tga(2, 0x28, Bgra(kRed) + Bgra(kGreen) + Bgra(kBlue) + Bgra(kGrey)), 2, 2,
         {kRed, kGreen}, {kBlue, kGrey}},
        {"ui/rle.tga", Tga(10, 0x28, "\x81" + Bgra(kRed) + "\x01" + Bgra(kBlue) + Bgra(kGrey)), 2, 2, {kRed, kRed},
         {kBlue, kGrey}},
    };
}

Pixel At(const TImage& image, int x, int y)
{
    const uint8_t* p = image.Rgba.data() + (size_t(y) * size_t(image.Width) + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(ExtractConvert, TexturesBecomePngsTextsUtf8AndTheRestStaysAsItIs)
{
    TempDir dir;
    std::vector<TPackEntry> entries;
    for (const Picture& picture : Pictures())
        entries.push_back(Entry(picture.name, picture.data));
    const std::string gbk = test::Gbk("你好，世界\r\n第二行\n");
    const std::string png = test::PngPlain(3, 2);
    entries.push_back(Entry("text/script.txt", gbk));
    entries.push_back(Entry("text/utf8.txt", "h\xC3\xA9llo\n"));
    entries.push_back(Entry("text/empty.txt", ""));
    entries.push_back(Entry("icon.png", png));
    entries.push_back(Entry("data.bin", std::string("\x00\x01\x02\xFF", 4)));
    entries.push_back(Entry("broken.dds", "DDS \x7C\x00\x00\x00 cut short"));
    entries.push_back(Entry("float.dds", test::Dx10Header(10, 4, 4) + std::string(128, '\0')));
    test::WriteFile(dir / "a.qov", BuildArchive(9, entries));

    const test::QovResult r = test::Qov({"extract", "--convert", "-q", dir / "a.qov", dir / "out"});
    EXPECT_EQ(r.code, kExitIncomplete) << r.err;
    const auto files = test::FilesBelow(dir / "out");

    for (const Picture& picture : Pictures()) {
        SCOPED_TRACE(picture.name);
        EXPECT_EQ(files.count(picture.name), 0u) << "written as it was";
        const auto found = files.find(std::string(picture.name) + ".png");
        ASSERT_NE(found, files.end());
        const TDecodedImage decoded = DecodeImage(found->second, "PNG");
        ASSERT_EQ(decoded.Problem, ImageProblem::None);
        ASSERT_EQ(decoded.Image.Width, picture.width);
        ASSERT_EQ(decoded.Image.Height, picture.height);
        for (size_t x = 0; x < picture.topRow.size(); ++x)
            EXPECT_EQ(At(decoded.Image, int(x), 0), picture.topRow[x]) << "top row, pixel " << x;
        for (size_t x = 0; x < picture.secondRow.size(); ++x)
            EXPECT_EQ(At(decoded.Image, int(x), 1), picture.secondRow[x]) << "second row, pixel " << x;
    }
    // The text as UTF-8, its line endings as they were, no byte order mark.
    EXPECT_EQ(files.at("text/script.txt"), "你好，世界\r\n第二行\n");
    // The rest as it was.
    EXPECT_EQ(files.at("text/utf8.txt"), "h\xC3\xA9llo\n");
    EXPECT_EQ(files.at("text/empty.txt"), "");
    EXPECT_EQ(files.at("icon.png"), png);
    EXPECT_EQ(files.at("data.bin"), std::string("\x00\x01\x02\xFF", 4));
    // Pictures that cannot be converted: as they were, and named.
    EXPECT_EQ(files.at("broken.dds"), "DDS \x7C\x00\x00\x00 cut short");
    EXPECT_EQ(files.count("float.dds"), 1u);
    EXPECT_EQ(files.count("float.dds.png") + files.count("broken.dds.png"), 0u);
    EXPECT_NE(r.err.find("written as it is: entry 15 \"broken.dds\": damaged"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\"float.dds\": format not read: R16G16B16A16_FLOAT (DXGI 10)"), std::string::npos) << r.err;
}

// A text whose start reads in its code page but whose rest does not is
// written as it is; --encoding chooses the code page texts are read in.
TEST(ExtractConvert, TextsAreConvertedWhenTheyReadWhollyInTheirCodePage)
{
    TempDir dir;
    const std::string big5 = "\xA4\xA4\xA4\xE5\n";  // 中文 in Big5
    const std::string broken = "\xA4\xA4" + std::string(2 << 20, 'a') + "\x81\x20";
    test::WriteFile(dir / "a.qov", BuildArchive(9, {Entry("big5.txt", big5), Entry("broken.txt", broken)}));

    const test::QovResult r = test::Qov({"extract", "--convert", "-q", "--encoding", "Big5", dir / "a.qov", dir / "out"});
    EXPECT_EQ(r.code, kExitIncomplete) << r.err;
    const auto files = test::FilesBelow(dir / "out");
    EXPECT_EQ(files.at("big5.txt"), "中文\n");
    EXPECT_EQ(files.at("broken.txt"), broken);
    EXPECT_NE(r.err.find("\"broken.txt\": text not wholly in BIG5"), std::string::npos) << r.err;

    // Without --convert, nothing is converted.
    const test::QovResult plain = test::Qov({"extract", "-q", "--encoding", "Big5", dir / "a.qov", dir / "plain"});
    EXPECT_EQ(plain.code, kExitOk) << plain.err;
    EXPECT_EQ(test::FilesBelow(dir / "plain").at("big5.txt"), big5);
}

// An entry's own name is never taken by another's converted file: the
// texture whose converted name an entry has is written as it is, and named.
TEST(ExtractConvert, AConvertedNameThatIsAnEntrysOwnKeepsBoth)
{
    TempDir dir;
    const std::string texture = Pictures().front().data;
    const std::string png = test::PngPlain(3, 2);
    // The entry of that name after the texture, and before it.
    test::WriteFile(dir / "a.qov", BuildArchive(9, {Entry("a.dds", texture), Entry("a.dds.png", png),
                                                    Entry("sub\\b.dds.png", "not a picture"), Entry("sub/b.dds", texture),
                                                    Entry("c.dds", texture)}));
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const std::string out = dir / (std::string("out") + jobs);
        const test::QovResult r = test::Qov({"extract", "--convert", "-q", "-j", jobs, dir / "a.qov", out});
        EXPECT_EQ(r.code, kExitIncomplete) << r.err;
        const auto files = test::FilesBelow(out);
        EXPECT_EQ(files.size(), 5u);
        EXPECT_EQ(files.at("a.dds"), texture);
        EXPECT_EQ(files.at("a.dds.png"), png);
        EXPECT_EQ(files.at("sub/b.dds"), texture);
        EXPECT_EQ(files.at("sub/b.dds.png"), "not a picture");
        EXPECT_EQ(files.count("c.dds.png"), 1u);
        EXPECT_NE(r.err.find("written as it is: entry 0 \"a.dds\": its converted name \"a.dds.png\" is another entry's"),
                  std::string::npos) << r.err;
        // (The folder's separator as this system shows it.)
        EXPECT_NE(r.err.find("entry 3 \"sub"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("b.dds\": its converted name \"b.dds.png\" is another entry's"), std::string::npos) << r.err;
    }
}

// Texts in a few folders go to several threads at once, all converting with
// the one codec of their code page.
TEST(ExtractConvert, TextsInSeveralFoldersConvertOnSeveralThreads)
{
    TempDir dir;
    for (const char* page : {"GBK", "BIG5", "SHIFT_JIS"}) {
        SCOPED_TRACE(page);
        const TextCodec codec(page);
        std::vector<TPackEntry> entries;
        std::map<std::string, std::string> expected;
        for (int n = 0; n < 8; ++n) {
            const std::string text = (page == std::string("SHIFT_JIS") ? "日本語 " : "中文 ") + std::to_string(n) + "\r\n";
            const std::string name = "d0" + std::to_string(n) + "/t00" + std::to_string(n) + ".txt";
            entries.push_back(Entry(name, *codec.FromUtf8(text)));
            expected[name] = text;
        }
        const std::string archive = dir / (std::string(page) + ".qov");
        test::WriteFile(archive, BuildArchive(9, entries));
        for (int round = 0; round < 3; ++round) {
            const std::string out = dir / (std::string(page) + std::to_string(round));
            const test::QovResult r = test::Qov({"extract", "--convert", "-q", "-j", "8", "--encoding", page, archive, out});
            ASSERT_EQ(r.code, kExitOk) << r.err;
            ASSERT_EQ(test::FilesBelow(out), expected);
        }
    }
}

}  // namespace
}  // namespace qov
