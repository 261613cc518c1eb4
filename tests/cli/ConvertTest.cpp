// Files not in their entries' formats, converted by `qov replace` and
// `qov pack --like`: pictures into the textures they replace (the same DDS
// pixel format, size and mipmap count, header kept; TGA of the same kind),
// UTF-8 texts into the archive's code page; refusals write nothing, and
// --raw converts nothing. The textures are ImageMagick's
// (tests/data/textures/make.sh).

#include "archive/Analysis.h"
#include "archive/EntryPath.h"
#include "platform/ImageCodec.h"
#include "platform/Problem.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"
#include "tests/cli/CliSupport.h"
#include "tests/support/Pictures.h"
#include "tests/support/TestSupport.h"
#include "content/ExportConvert.h"
#include "content/EntryConvert.h"
#include "content/pictures/ImageDecode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace qov {
namespace {

using test::Entry;
using test::Qov;
using test::TempDir;

std::string Texture(const std::string& name)
{
    const char* data = std::getenv("QOV_TEST_DATA");
    return test::ReadFile(std::string(data ? data : "tests/data") + "/textures/" + name);
}

TImage Decoded(const std::string& bytes, const std::string& format)
{
    const TDecodedImage d = DecodeImage(bytes, format);
    EXPECT_EQ(d.Problem, ImageProblem::None) << format;
    return d.Image;
}

// PSNR of `b` against `a` over the channels in `channels` ("rgba", "rgb",
// "rg"; "k": alpha of one bit, 0 or 255, and colours only where `a` is
// opaque).
double Psnr(const TImage& a, const TImage& b, const std::string& channels)
{
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    if (a.Rgba.size() != b.Rgba.size())
        return 0;
    const bool oneBit = channels.find('k') != std::string::npos;
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < a.Rgba.size(); i += 4)
        for (char channel : channels) {
            double d = 0;
            if (channel == 'k')
                d = (a.Rgba[i + 3] >= 128 ? 255.0 : 0.0) - double(b.Rgba[i + 3]);
            else if (oneBit && a.Rgba[i + 3] < 128)
                continue;
            else
                d = double(a.Rgba[i + std::string("rgba").find(channel)]) - double(b.Rgba[i + std::string("rgba").find(channel)]);
            sum += d * d;
            ++count;
        }
    const double mse = sum / double(count);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The textures of a game, each replaced by a PNG of its picture.
struct TextureCase {
    const char* Entry;     // its name, and the file it is made from
    std::string Original;  // the texture's bytes
    const char* Png;       // the picture put in its place
    const char* Channels;  // what the format keeps (Psnr)
    double Floor;          // the least PSNR, in dB, the round trip keeps
    const char* Said;      // what the command says it made
};

// A BC5 texture (which ImageMagick does not write): the BC3 one's header
// with the FourCC "ATI2", whose blocks are as large.
std::string Bc5Texture()
{
    std::string dds = Texture("dxt5-mips.dds");
    std::copy_n("ATI2", 4, dds.begin() + 84);
    return dds;
}

std::vector<TextureCase> TextureCases()
{
    return {
        {"dxt1-mips.dds", Texture("dxt1-mips.dds"), "pic64.png", "rgbk", 34, "DXT1 DDS, 64 x 64, 7 mipmap levels"},
        {"dxt1.dds", Texture("dxt1.dds"), "pic60.png", "rgb", 30, "DXT1 DDS, 60 x 36, 1 level"},
        {"dxt5-mips.dds", Texture("dxt5-mips.dds"), "pic64.png", "rgba", 32, "DXT5 DDS, 64 x 64, 7 mipmap levels"},
        {"bc5.dds", Bc5Texture(), "pic64.png", "rg", 40, "BC5 DDS, 64 x 64, 7 mipmap levels"},
        {"argb-mips.dds", Texture("argb-mips.dds"), "pic64.png", "rgba", 99, "A8R8G8B8 DDS, 64 x 64, 7 mipmap levels"},
        {"rgb.dds", Texture("rgb.dds"), "pic60.png", "rgb", 99, "R8G8B8 DDS, 60 x 36, 1 level"},
        {"bottom-up.tga", Texture("bottom-up.tga"), "pic64.png", "rgba", 99, "32-bit TGA, 64 x 64"},
        {"top-down.tga", Texture("top-down.tga"), "pic60.png", "rgb", 99, "24-bit TGA, 60 x 36"},
        {"rle.tga", Texture("rle.tga"), "pic64.png", "rgba", 99, "32-bit TGA, 64 x 64, run-length coded"},
    };
}

TEST(Convert, PicturesBecomeTexturesOfTheEntrysOwnFormatSizeAndMipmaps)
{
    TempDir dir;
    const std::vector<TextureCase> cases = TextureCases();
    std::vector<TPackEntry> entries;
    for (const TextureCase& c : cases)
        entries.push_back(Entry(std::string("tex\\") + c.Entry, c.Original));
    WriteArchive(dir / "a.qov", 1, entries);
    test::WriteFile(dir / "pic64.png", Texture("pic64.png"));
    test::WriteFile(dir / "pic60.png", Texture("pic60.png"));

    // All at once: one archive written with every texture converted.
    std::vector<std::string> args = {"replace", "-q", dir / "a.qov", "-o", dir / "b.qov"};
    for (const TextureCase& c : cases) {
        args.push_back(std::string("tex/") + c.Entry);
        args.push_back(dir / c.Png);
    }
    const test::QovResult r = Qov(args);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const TextureCase& c : cases) {
        SCOPED_TRACE(c.Entry);
        EXPECT_NE(r.err.find(c.Said), std::string::npos) << r.err;
        const std::string made = Qov({"cat", dir / "b.qov", std::string("tex/") + c.Entry}).out;
        const bool dds = made.substr(0, 4) == "DDS ";
        // The header as it was, and as many bytes: the same format, size
        // and levels, each level whole.
        const size_t header = dds ? (made.substr(84, 4) == "DX10" ? 148 : 128) : 18;
        EXPECT_EQ(made.substr(0, header), c.Original.substr(0, header));
        if (dds || std::string(c.Entry) != "rle.tga") {
            EXPECT_EQ(made.size(), c.Original.size());
        }
        const TImage picture = Decoded(Texture(c.Png), "PNG");
        const double psnr = Psnr(picture, Decoded(made, dds ? "DDS" : "TGA"), c.Channels);
        EXPECT_GE(psnr, c.Floor);
    }
}

// BC7, under the DX10 header, which is kept; closer than mode 6 alone
// comes (33.8 dB).
TEST(Convert, PicturesBecomeBc7)
{
    TempDir dir;
    std::string bc7 = Texture("dxt5-mips.dds");
    std::copy_n("DX10", 4, bc7.begin() + 84);
    bc7.insert(bc7.begin() + 128, 20, '\0');
    test::Put32(bc7, 128, 98);
    test::Put32(bc7, 140, 1);
    WriteArchive(dir / "a.qov", 1, {Entry("t.dds", bc7)});
    test::WriteFile(dir / "pic64.png", Texture("pic64.png"));
    const test::QovResult r = Qov({"replace", "-q", dir / "a.qov", "t.dds", dir / "pic64.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("BC7 DDS, 64 x 64, 7 mipmap levels"), std::string::npos) << r.err;
    const std::string made = Qov({"cat", dir / "a.qov", "t.dds"}).out;
    EXPECT_EQ(made.substr(0, 148), bc7.substr(0, 148));
    EXPECT_EQ(made.size(), bc7.size());
    const TDecodedImage decoded = DecodeDds(made);
    if (decoded.Problem == ImageProblem::Unsupported)
        GTEST_SKIP() << "our reader does not read BC7";
    ASSERT_EQ(decoded.Problem, ImageProblem::None);
    EXPECT_GE(Psnr(Decoded(Texture("pic64.png"), "PNG"), decoded.Image, "rgba"), 35);
}

TEST(Convert, MipmapsAreThePictureHalvedWithAlphaWeighingColours)
{
    // A 4 × 4 picture: the left half opaque red, the right half transparent
    // green. Its 2 × 2 level keeps the colours apart; its 1 × 1 level is red
    // at half alpha (the green, being transparent, counts for nothing).
    TempDir dir;
    std::string header = Texture("argb-mips.dds").substr(0, 128);
    test::Put32(header, 12, 4);
    test::Put32(header, 16, 4);
    test::Put32(header, 28, 3);
    std::string original = header + std::string((16 + 4 + 1) * 4, '\0');
    WriteArchive(dir / "a.qov", 1, {Entry("m.dds", original)});
    // The picture as a TGA (our own reader's, which every system has).
    std::string tga("\0\0\x02\0\0\0\0\0\0\0\0\0\x04\0\x04\0\x20\x28", 18);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            tga += x < 2 ? std::string("\0\0\xFF\xFF", 4) : std::string("\0\xFF\0\0", 4);
    test::WriteFile(dir / "m.tga", tga);
    ASSERT_EQ(Qov({"replace", "-q", dir / "a.qov", "m.dds", dir / "m.tga"}).code, 0);
    const std::string made = Qov({"cat", dir / "a.qov", "m.dds"}).out;
    ASSERT_EQ(made.size(), original.size());
    const auto pixel = [&](size_t i) { return test::Get32(made, 128 + 4 * i); };
    EXPECT_EQ(pixel(16), 0xFFFF0000u);              // level 2, left: red, opaque
    EXPECT_EQ(pixel(17) & 0xFF000000u, 0u);         // right: transparent
    EXPECT_EQ(pixel(17) & 0x00FFFFFFu, 0x00FF00u);  // still green
    EXPECT_EQ(pixel(20), 0x80FF0000u);              // level 3: red at half alpha
}

// A header may claim more levels than its size has (40, or 2^32 - 1): the
// full chain is written, down to 1 x 1, and the header says as many.
TEST(Convert, MipmapCountsPastTheFullChainAreCutToIt)
{
    struct Case {
        uint32_t Width, Height, Claimed;
        int Levels;
    };
    const Case cases[] = {{4, 4, 3, 3}, {4, 4, 40, 3}, {4, 4, 0xFFFFFFFF, 3}, {8, 2, 40, 4}, {1, 1, 40, 1}, {4, 4, 2, 2}};
    const auto nameOf = [](size_t i) { return std::string("t").append(std::to_string(i)).append(".dds"); };
    TempDir dir;
    std::vector<TPackEntry> entries;
    std::vector<std::string> args = {"replace", "-q", dir / "a.qov"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::string header = Texture("argb-mips.dds").substr(0, 128);
        test::Put32(header, 12, c.Height);
        test::Put32(header, 16, c.Width);
        test::Put32(header, 28, c.Claimed);
        const std::string name = nameOf(i);
        entries.push_back(Entry(name, header + std::string(c.Width * c.Height * 4, '\0')));
        test::WriteFile(dir / (name + ".tga"),
                        test::TgaHeader(2, c.Width, c.Height, 32, 0x28) + std::string(c.Width * c.Height * 4, '\x7F'));
        args.insert(args.end(), {name, dir / (name + ".tga")});
    }
    WriteArchive(dir / "a.qov", 1, entries);
    const test::QovResult r = Qov(args);
    ASSERT_EQ(r.code, 0) << r.err;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + ", " + std::to_string(c.Claimed));
        const std::string made = Qov({"cat", dir / "a.qov", nameOf(i)}).out;
        size_t bytes = 128;
        for (int level = 0; level < c.Levels; ++level)
            bytes += size_t(std::max(1u, c.Width >> level)) * std::max(1u, c.Height >> level) * 4;
        EXPECT_EQ(made.size(), bytes);
        ASSERT_GE(made.size(), 128u);
        EXPECT_EQ(test::Get32(made, 28), std::min(c.Claimed, uint32_t(c.Levels)));
        const std::string said = nameOf(i) + ".tga: converted to A8R8G8B8 DDS, "
                                 + std::to_string(c.Width) + " x " + std::to_string(c.Height) + ", "
                                 + std::to_string(c.Levels) + (c.Levels == 1 ? " level\n" : " mipmap levels\n");
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    }
}

TEST(Convert, RefusalsWriteNothing)
{
    TempDir dir;
    // A BC6H texture, which we do not write: the DX10 header, DXGI format 95.
    std::string bc6 = Texture("dxt5-mips.dds");
    std::copy_n("DX10", 4, bc6.begin() + 84);
    bc6.insert(bc6.begin() + 128, 20, '\0');
    test::Put32(bc6, 128, 95);
    WriteArchive(dir / "a.qov", 1,
                 {Entry("a.dds", Texture("dxt1-mips.dds")), Entry("b.dds", Texture("dxt5-mips.dds")),
                  Entry("s.txt", test::Gbk("你好\r\n")), Entry("c.dds", bc6)});
    const std::string before = test::ReadFile(dir / "a.qov");
    test::WriteFile(dir / "pic64.png", Texture("pic64.png"));
    test::WriteFile(dir / "wrong.png", Texture("wrong.png"));
    test::WriteFile(dir / "bad.txt", "你好\n世界😀\n");

    struct Case {
        std::string Name, File, Said;
    };
    const Case cases[] = {
        {"b.dds", "wrong.png", "a picture of 32 x 32 pixels; the entry's is 64 x 64"},
        {"s.txt", "bad.txt", "line 2, column 3: U+1F600 has no place in the GBK code page"},
        {"c.dds", "pic64.png", "BC6H picture, which qov does not write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        // The first file is sound: nothing is written for it either.
        const test::QovResult r = Qov({"replace", "-q", dir / "a.qov", "a.dds", dir / "pic64.png", c.Name,
                                       dir / c.File, "-o", dir / "new.qov"});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.Said), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.File), std::string::npos) << r.err;
        EXPECT_FALSE(test::Exists(dir / "new.qov"));
    }
    EXPECT_EQ(test::ReadFile(dir / "a.qov"), before);
}

TEST(Convert, TextsTakeTheCodePageLineEndsAndByteOrderMarkOfTheirEntry)
{
    TempDir dir;
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string Name;      // the entry's
        std::string Original;  // the entry's text
        std::string File;      // the UTF-8 file put in its place
        std::string Expected;  // the entry's new data
    };
    const Case cases[] = {
        // CR LF kept; the file's own byte order mark dropped.
        {"crlf.txt", test::Gbk("旧的\r\n第二行\r\n"), bom + "新的\n剧本\n", test::Gbk("新的\r\n剧本\r\n")},
        // The entry's byte order mark kept; LF kept.
        {"bom.txt", bom + test::Gbk("旧的\n"), "新的\r\n一行", bom + test::Gbk("新的\n一行")},
        // ASCII text with the entry's line ends.
        {"ascii.txt", test::Gbk("旧的\r\n"), "plain\nascii\n", "plain\r\nascii\r\n"},
    };
    std::vector<TPackEntry> entries;
    for (const Case& c : cases)
        entries.push_back(Entry(c.Name, c.Original));
    // Texts that are not in the code page go in as they are: UTF-8 already,
    // and bytes.
    entries.push_back(Entry("utf8.txt", "已是 UTF-8\n"));
    entries.push_back(Entry("bytes.bin", std::string("\x01\x02\0\xFF", 4)));
    WriteArchive(dir / "a.qov", 1, entries);
    std::vector<std::string> args = {"replace", "-q", dir / "a.qov"};
    for (const Case& c : cases) {
        test::WriteFile(dir / c.Name, c.File);
        args.insert(args.end(), {c.Name, dir / c.Name});
    }
    test::WriteFile(dir / "u", "新的 UTF-8\n");
    args.insert(args.end(), {"utf8.txt", dir / "u", "bytes.bin", dir / "u"});
    const test::QovResult r = Qov(args);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const Case& c : cases)
        EXPECT_EQ(Qov({"cat", dir / "a.qov", c.Name}).out, c.Expected) << c.Name;
    EXPECT_EQ(Qov({"cat", dir / "a.qov", "utf8.txt"}).out, "新的 UTF-8\n");
    EXPECT_EQ(Qov({"cat", dir / "a.qov", "bytes.bin"}).out, "新的 UTF-8\n");
}

// A text holds characters, not the escapes that stand for a name's bytes:
// a character of U+F700 to U+F7FF in a user's text is written as its code
// page writes that very character, or refused as any other it has no place
// for, the same for every code page; and an export reads it back as itself.
TEST(Convert, EscapeRangeCharactersOfATextAreCharactersInEveryCodePage)
{
    struct Case {
        const char* Page;
        char32_t Character;
        std::string Bytes;  // empty: refused
    };
    const Case cases[] = {
        {"GBK", 0xF780, ""},
        {"GBK", 0xF781, ""},
        {"GBK", 0xF7FF, ""},
        {"SHIFT_JIS", 0xF780, ""},
        {"SHIFT_JIS", 0xF781, ""},
        {"SHIFT_JIS", 0xF7FF, ""},
        {"BIG5", 0xF780, "\xC7\xD3"},
        {"BIG5", 0xF781, "\xC7\xD4"},
        {"BIG5", 0xF7FF, "\xC8\xB5"},
        {"GB18030", 0xF780, "\x83\x39\xD8\x37"},
        {"GB18030", 0xF781, "\x83\x39\xD8\x38"},
        {"GB18030", 0xF7FF, "\x83\x39\xE5\x34"},
    };
    for (const Case& c : cases) {
        char code[16];
        std::snprintf(code, sizeof code, " U+%04X", unsigned(c.Character));
        SCOPED_TRACE(c.Page + std::string(code));
        std::unique_ptr<TextCodec> codec;
        try {
            codec = std::make_unique<TextCodec>(c.Page);
        } catch (const std::invalid_argument&) {
            continue;  // GB18030 where Windows is Wine
        }
        std::string character;
        AppendUtf8(character, c.Character);
        // Beside 中, so that no UTF-8 reader takes the bytes for its own.
        const std::string text = "ab\n中" + character + "\n";
        const std::string zhong = *codec->FromUtf8("中");
        if (c.Bytes.empty()) {
            try {
                const std::string made = EncodeTextLike("old\r\n", text, *codec, "f.txt");
                ADD_FAILURE() << "written as " << ::testing::PrintToString(made);
            } catch (const ProblemError& e) {
                EXPECT_EQ(e.Problem().Reason, TReason::TextNotInCodePage);
                EXPECT_EQ(e.Problem().Number, 2);
                EXPECT_EQ(e.Problem().Detail, 2);
                EXPECT_EQ(e.Problem().Character, c.Character);
            }
            continue;
        }
        const std::string made = EncodeTextLike("old\r\n", text, *codec, "f.txt");
        EXPECT_EQ(made, "ab\r\n" + zhong + c.Bytes + "\r\n");
        const TExportConversion back = TExportConverter(c.Page).Convert("f.txt", made, true, {});
        EXPECT_EQ(back.Outcome, TExportConversion::Converted);
        EXPECT_EQ(back.Bytes, "ab\r\n中" + character + "\r\n");
    }
}

// A file for a text entry in the code page that is neither UTF-8 nor a text
// in that code page is refused, named by its first byte that is not UTF-8;
// one in the code page already goes in as it is.
TEST(Convert, ATextNeitherUtf8NorInTheCodePageIsRefused)
{
    TempDir dir;
    const std::string bom = "\xEF\xBB\xBF";
    WriteArchive(dir / "a.qov", 1, {Entry("s.txt", test::Gbk("旧的\r\n"))});
    const std::string before = test::ReadFile(dir / "a.qov");
    struct Case {
        const char* Why;
        std::string File;
        std::string Said;  // empty: goes in as it is
    };
    const std::string either = " is not UTF-8, and the file is no text in the GBK code page either";
    const Case cases[] = {
        {"UTF-8 with a stray byte", "第一行\n第二\xFF行\n", "line 2, column 3: the byte 0xFF" + either},
        {"UTF-8 cut inside its last character", "你好\r\n世\xE7\x95", "line 2, column 2: the byte 0xE7" + either},
        {"after a byte order mark of its own", bom + "好\xFF", "line 1, column 2: the byte 0xFF" + either},
        {"Latin-1", "caf\xE9\n", "line 1, column 4: the byte 0xE9" + either},
        {"GBK with a byte GBK does not read", test::Gbk("第一行\n") + "\xFF", "line 1, column 1: the byte 0xB5" + either},
        {"GBK", test::Gbk("第一行\r\n第二行"), ""},
        {"GBK after a byte order mark", bom + test::Gbk("第一行"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        test::WriteFile(dir / "f.txt", c.File);
        const test::QovResult r = Qov({"replace", "-q", dir / "a.qov", "s.txt", dir / "f.txt", "-o", dir / "new.qov"});
        if (c.Said.empty()) {
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(Qov({"cat", dir / "new.qov", "s.txt"}).out, c.File);
            std::remove((dir / "new.qov").c_str());
            continue;
        }
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("f.txt: " + c.Said), std::string::npos) << r.err;
        EXPECT_FALSE(test::Exists(dir / "new.qov"));
    }
    EXPECT_EQ(test::ReadFile(dir / "a.qov"), before);
}

TEST(Convert, RawPutsTheFilesBytesInUnchanged)
{
    TempDir dir;
    WriteArchive(dir / "a.qov", 1, {Entry("a.dds", Texture("dxt1-mips.dds")), Entry("s.txt", test::Gbk("你好"))});
    test::WriteFile(dir / "pic64.png", Texture("pic64.png"));
    test::WriteFile(dir / "s.txt", "世界😀");
    const test::QovResult r = Qov({"replace", "-q", "--raw", dir / "a.qov", "a.dds", dir / "pic64.png", "s.txt",
                                   dir / "s.txt"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Qov({"cat", dir / "a.qov", "a.dds"}).out, Texture("pic64.png"));
    EXPECT_EQ(Qov({"cat", dir / "a.qov", "s.txt"}).out, "世界😀");
}

TEST(Convert, PackLikeConvertsAnExportedFolderBack)
{
    TempDir dir;
    const std::string dds = Texture("dxt5-mips.dds");
    WriteArchive(dir / "a.qov", 0x1234,
                 {Entry("tex\\a.dds", dds, 0x31), Entry("s.txt", test::Gbk("旧的\r\n"), 0x32),
                  Entry("tex\\b.dds", Texture("dxt1.dds"), 0x33), Entry("keep.bin", "same", 0x34)});
    // As `extract --convert` leaves it: the texture as NAME.png, the text as
    // UTF-8; another texture as it was.
    test::MakeTree(dir / "work", {{"tex/a.dds.png", Texture("pic64.png")},
                                  {"s.txt", "新的\n"},
                                  {"tex/b.dds", Texture("dxt1.dds")},
                                  {"keep.bin", "same"}});
    const test::QovResult r = Qov({"pack", "-q", "--like", dir / "a.qov", dir / "work", dir / "b.qov"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("a.dds.png: converted to DXT5 DDS, 64 x 64, 7 mipmap levels"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("s.txt: converted to text in GBK"), std::string::npos) << r.err;
    EXPECT_EQ(test::Names(dir / "b.qov"), test::Names(dir / "a.qov"));
    TArchiveState before, after;
    ASSERT_TRUE(AnalyseArchive(dir / "a.qov", before).Succeeded());
    ASSERT_TRUE(AnalyseArchive(dir / "b.qov", after).Succeeded());
    for (size_t i = 0; i < before.EntryList.size(); ++i)
        EXPECT_EQ(after.EntryList[i].Key, before.EntryList[i].Key);
    const std::string made = Qov({"cat", dir / "b.qov", "tex/a.dds"}).out;
    EXPECT_EQ(made.substr(0, 128), dds.substr(0, 128));
    EXPECT_EQ(made.size(), dds.size());
    EXPECT_EQ(Qov({"cat", dir / "b.qov", "s.txt"}).out, test::Gbk("新的\r\n"));
    EXPECT_EQ(Qov({"cat", dir / "b.qov", "tex/b.dds"}).out, Texture("dxt1.dds"));

    // A picture of another size: refused, named, and nothing written.
    test::WriteFile(dir / "work/tex/a.dds.png", Texture("wrong.png"));
    const test::QovResult refused = Qov({"pack", "-q", "--like", dir / "a.qov", dir / "work", dir / "c.qov"});
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("tex/a.dds.png: a picture of 32 x 32 pixels"), std::string::npos) << refused.err;
    EXPECT_FALSE(test::Exists(dir / "c.qov"));
}

// An entry whose data lies outside its archive cannot tell what a file
// given for it is to become: a file that would be converted for it is
// refused, naming the entry and its damage, and nothing is written; one
// in an entry's format already goes in as it is.
TEST(Convert, AFileForADamagedEntryIsRefusedNamingTheEntry)
{
    TempDir dir;
    std::string model = BuildArchive(1, {Entry("tex\\a.dds", Texture("dxt5-mips.dds")),
                                               Entry("tex\\b.dds", Texture("dxt1.dds")), Entry("keep.bin", "same")});
    test::Put32(model, test::Get32(model, 12) + 4, uint32_t(model.size()));  // tex\a.dds's data past the end
    test::WriteFile(dir / "a.qov", model);
    const std::string said = "it is for entry 0 \"" + WithNativeSeparators("tex/a.dds")
                             + "\", which is damaged (data runs past the end of the file)";
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;  // the folder packed, besides the files of the other entries
        std::string refused;  // the file named, or nothing when packed
    };
    const Case cases[] = {
        {"NAME.png for the texture NAME", {{"tex/a.dds.png", Texture("pic64.png")}}, "tex/a.dds.png"},
        {"a picture named NAME", {{"tex/a.dds", Texture("pic64.png")}}, "tex/a.dds"},
        {"a texture named NAME", {{"tex/a.dds", Texture("dxt1-mips.dds")}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(test::PathOf(dir / "work"));
        auto files = c.files;
        files.insert({{"tex/b.dds", Texture("dxt1.dds")}, {"keep.bin", "same"}});
        test::MakeTree(dir / "work", files);
        std::filesystem::remove(test::PathOf(dir / "b.qov"));
        const test::QovResult r = Qov({"pack", "-q", "--like", dir / "a.qov", dir / "work", dir / "b.qov"});
        if (c.refused.empty()) {
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(test::Names(dir / "b.qov"), test::Names(dir / "a.qov"));
            EXPECT_EQ(Qov({"cat", dir / "b.qov", "tex/a.dds"}).out, Texture("dxt1-mips.dds"));
            continue;
        }
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("qov: " + c.refused + ": " + said), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing written: 1 file cannot be put in the archive"), std::string::npos) << r.err;
        EXPECT_FALSE(test::Exists(dir / "b.qov"));
    }
    // The same for replace, which may give a damaged entry new data (the
    // entry named by its number: it was named on the command line).
    test::WriteFile(dir / "pic64.png", Texture("pic64.png"));
    const test::QovResult r = Qov({"replace", "-q", dir / "a.qov", "tex/a.dds", dir / "pic64.png"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("pic64.png: it is for entry 0, which is damaged (data runs past the end of the file)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(test::ReadFile(dir / "a.qov"), model);
}

// A label retouched in an exported texture and put back: every block the
// label does not cover, at every level, is the texture's own to the byte,
// however many times it goes round; the label's own blocks are encoded.
TEST(Convert, ARetouchedLabelLeavesTheRestOfATextureAsItWas)
{
    TempDir dir;
    const std::string dds = Texture("dxt5-mips.dds");  // ImageMagick's: 64 x 64, 7 levels, 16-byte blocks
    WriteArchive(dir / "a.qov", 1, {Entry("tex\\hero.dds", dds)});
    // The label: pixels 9 to 29 across, 41 to 43 down, over blocks 2 to 7
    // across and row 10 of the largest level.
    const int left = 9, right = 29, top = 41, bottom = 43;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove_all(test::PathOf(dir / "out"));
        const test::QovResult exported = Qov({"extract", "--convert", "-q", dir / "a.qov", dir / "out"});
        ASSERT_EQ(exported.code, 0) << exported.err;
        TImage picture = Decoded(test::ReadFile(dir / "out/tex/hero.dds.png"), "PNG");
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                uint8_t* p = &picture.Rgba[(size_t(y) * 64 + size_t(x)) * 4];
                p[0] = 250, p[1] = 20, p[2] = 20, p[3] = 255;
            }
        test::WriteFile(dir / "out/tex/hero.dds.png", EncodePng(picture));
        const test::QovResult r = Qov({"replace", "-q", dir / "a.qov", "tex/hero.dds", dir / "out/tex/hero.dds.png"});
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string made = Qov({"cat", dir / "a.qov", "tex/hero.dds"}).out;
        ASSERT_EQ(made.size(), dds.size());
        EXPECT_EQ(made.substr(0, 128), dds.substr(0, 128));
        size_t at = 128, differing = 0;
        for (int level = 0, side = 64; level < 7; ++level, side /= 2) {
            const int blocks = (side + 3) / 4;
            for (int by = 0; by < blocks; ++by)
                for (int bx = 0; bx < blocks; ++bx, at += 16) {
                    // The pixels of the largest level this block is made from.
                    const int scale = 4 << level;
                    const bool covers = bx * scale <= right && (bx + 1) * scale > left && by * scale <= bottom
                                        && (by + 1) * scale > top;
                    const bool same = made.compare(at, 16, dds, at, 16) == 0;
                    differing += !same;
                    if (!covers && !same)
                        ADD_FAILURE() << "level " << level << ", block " << bx << "," << by << " changed";
                }
        }
        EXPECT_GT(differing, 0u);
    }
}

}  // namespace
}  // namespace qov
