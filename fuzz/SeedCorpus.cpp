// qov-fuzz-seeds DIR [images|texts|patches]: small archives made with our writer,
// as starting points; or, with "images", pictures and texts made byte by
// byte, each behind the byte that tells the image fuzzer what it is; or,
// with "texts", texts in each code page and hostile bytes, each behind the
// byte that tells the codec fuzzer its code page; or, with "patches",
// patches our writer makes between small archives.

#include "archive/Patch.h"
#include "archive/Writer.h"
#include "platform/TextCodec.h"
#include "tests/support/Pictures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace qov;

namespace {

// The image fuzzer's seeds: the byte choosing the reader (its order of
// formats; the last is text), then the bytes.
int WriteImageSeeds(const std::string& dir)
{
    using namespace test;
    constexpr char Tga = 0, Dds = 1, Bmp = 2, Png = 3, Jpeg = 4, Gif = 5, WebP = 6, Text = 7;
    const TextCodec gbk("GBK");
    std::string tgaMapped = TgaHeader(1, 3, 2, 8, 0x20);
    tgaMapped[1] = 1;                                  // a colour map...
    tgaMapped.replace(5, 2, Little16(4));             // ...of four entries...
    tgaMapped[7] = 24;                                 // ...of 24 bits
    tgaMapped += std::string(12, '\x40') + std::string("\x00\x01\x02\x03\x02\x01", 6);
    std::string bmp24(54, '\0');
    bmp24.replace(0, 2, "BM");
    bmp24.replace(10, 4, Little32(54));
    bmp24.replace(14, 4, Little32(40));
    bmp24.replace(18, 4, Little32(3));
    bmp24.replace(22, 4, Little32(uint32_t(-2)));      // rows from the top
    bmp24[26] = 1;
    bmp24[28] = 24;
    bmp24 += std::string(24, '\x7F');
    std::string bmp16 = bmp24.substr(0, 54) + Little32(0xF800) + Little32(0x7E0) + Little32(0x1F) + std::string(16, '\x33');
    bmp16[28] = 16;
    bmp16.replace(30, 4, Little32(3));                 // masks
    bmp16.replace(10, 4, Little32(66));
    const std::vector<std::string> seeds = {
        Tga + TgaHeader(2, 2, 2, 24, 0) + std::string(12, '\x10'),
        Tga + TgaHeader(10, 4, 2, 32, 0x28) + std::string("\x83\x01\x02\x03\x04\x01", 6) + std::string(8, '\x09'),
        Tga + TgaHeader(3, 2, 2, 8, 0x10) + std::string("\x00\x40\x80\xFF", 4),
        Tga + tgaMapped,
        Dds + DdsHeader("DXT1", 4, 4) + std::string(8, '\x55'),
        Dds + DdsHeader("DXT5", 8, 4) + std::string(32, '\xA5'),
        Dds + DdsHeader("ATI2", 4, 4) + std::string(16, '\x0F'),
        // BC7 blocks of modes 6 and 1, BC6H of modes 3 (signed) and 0.
        Dds + Dx10Header(98, 8, 4) + std::string("\x40\xC3\x1F\x77\x00\xFF\x12\x34\x56\x78\x9A\xBC\xDE\xF0\x11\x22", 16)
            + std::string("\x02\x80\x3F\xC0\x55\xAA\x0F\xF0\x33\xCC\x5A\xA5\x99\x66\x00\xFF", 16),
        Dds + Dx10Header(96, 4, 4) + std::string("\x03\x00\xF8\xFF\x01\x80\x7F\x00\x10\x20\x30\x40\x50\x60\x70\x80", 16),
        Dds + Dx10Header(95, 4, 4) + std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16),
        Bmp + bmp24,
        Bmp + bmp16,
        Bmp + Rle4Bmp(),
        Png + PngPlain(3, 2),
        Jpeg + JpegFrame(0xC0, 8, 8) + JpegSegment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) + "\xFF\xD9",
        Jpeg + JpegOfManyScans(3, 16),
        Jpeg + JpegHuffmanOverflow(),
        Gif + GifPixel(),
        WebP + std::string("RIFF\x1a\x00\x00\x00WEBPVP8L\x0d\x00\x00\x00\x2f\x00\x00\x00\x10\x07\x10\x11\x11\x88\x88\xfe\x07\x00", 34),
        Text + std::string("名字 = 值\r\n第二行\n"),
        Text + *gbk.FromUtf8("第一章\r\n说明"),
        Text + std::string("\xFF\xFEh\0i\0", 6),
        Text + std::string("bytes\0\x01\x02\xFF", 9),
    };
    int n = 0;
    for (const std::string& seed : seeds)
        std::ofstream(dir + "/image" + std::to_string(n++), std::ios::binary) << seed;
    return 0;
}

// The codec fuzzer's seeds: the byte choosing the code page (the order of
// TextCodec::KnownNames()), then bytes that are both a name in it and a text.
int WriteTextSeeds(const std::string& dir)
{
    // Characters of one to four bytes in each code page, the double-byte
    // ones whose second byte is a backslash, and the escapes' own range.
    const std::vector<std::string> texts = {
        "data\\icons/a.png",
        "资源\\乗誠表許.txt",
        "第一章\r\n说明：“引号”、€ ¥",
        "ｱｲｳ 表示 ソ能",
        "臺灣 許功蓋",
        "é ğ 𠀀 😀",
        "\uF741\uF7FF\uF780",
    };
    const std::vector<std::string> raw = {
        std::string("\x81", 1),                // a lead byte at the end
        std::string("\x81\x30\x81", 3),      // a four-byte sequence cut short
        std::string("\x80\xFF\xA0\xFE\xFE", 5),
        std::string("a\0b\x1B[31m\x7F\xC2\x9B", 10),
        std::string("\xEF\xBB\xBF\xED\xA0\x80\xF4\x90\x80\x80\xC0\xAF", 13),  // BOM, a surrogate, past U+10FFFF, overlong
    };
    int n = 0;
    const std::vector<std::string>& names = TextCodec::KnownNames();
    for (size_t page = 0; page < names.size(); ++page) {
        const TextCodec codec(names[page]);
        const auto write = [&](const std::string& bytes) {
            std::ofstream(dir + "/text" + std::to_string(n++), std::ios::binary) << char(page) << bytes;
        };
        for (const std::string& text : texts) {
            write(text);
            if (auto encoded = codec.FromUtf8(text))
                write(*encoded);
        }
        for (const std::string& bytes : raw)
            write(bytes);
    }
    return 0;
}

}  // namespace

// The patch fuzzer's seeds: a patch changing, adding and removing entries,
// one adding at the start and after a name met twice, and one of no change.
int WritePatchSeeds(const std::string& dir)
{
    const auto entry = [](const char* name, std::string data, uint8_t key) {
        TPackEntry e;
        e.Name = name;
        e.Data = std::move(data);
        e.Key = key;
        return e;
    };
    const std::vector<TPackEntry> original = {entry("a.txt", "a", 1), entry("t\\b.txt", "b original text", 2),
                                              entry("c.dds", std::string(40, 'c'), 3), entry("t/b.txt", "twice", 4)};
    const std::vector<std::vector<TPackEntry>> modified = {
        {entry("a.txt", "a", 1), entry("t\\b.txt", "b translated", 5), entry("n\\new.txt", "new", 6),
         entry("t/b.txt", "twice", 4)},
        {entry("first.txt", "first", 7), entry("a.txt", "a", 1), entry("t\\b.txt", "b original text", 2),
         entry("c.dds", std::string(40, 'c'), 3), entry("t/b.txt", "twice changed", 4), entry("t/b.txt", "thrice", 8)},
        original,
    };
    const std::string work = dir + "/.patch-seeds";
    std::filesystem::create_directories(work);
    WriteArchive(work + "/original.qov", 0x1234, original);
    int n = 0;
    for (const auto& entries : modified) {
        WriteArchive(work + "/modified.qov", 0x4321, entries);
        CreatePatch(work + "/original.qov", work + "/modified.qov", dir + "/patch" + std::to_string(n++) + ".qovpatch",
                    {}, {});
    }
    std::filesystem::remove_all(work);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[2]) == "patches")
        return WritePatchSeeds(argv[1]);
    if (argc == 3 && std::string(argv[2]) == "images")
        return WriteImageSeeds(argv[1]);
    if (argc == 3 && std::string(argv[2]) == "texts")
        return WriteTextSeeds(argv[1]);
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    const TextCodec gbk("GBK");
    const auto entry = [](std::string name, std::string data, uint8_t key) {
        TPackEntry e;
        e.Name = std::move(name);
        e.Data = std::move(data);
        e.Key = key;
        return e;
    };
    const std::vector<std::vector<TPackEntry>> seeds = {
        {},
        {entry("a.txt", "hello", 1)},
        {entry("dir\\sub\\file.bin", std::string(40, 'x'), 0x5A), entry("dir\\other", "", 7)},
        {entry(*gbk.FromUtf8("资源\\乗誠.png"), std::string(25, '\x01'), 0xFF), entry("a\\b\\", "z", 3)},
        {entry("..\\up", "u", 1), entry("", "e", 2), entry("same", "1", 3), entry("same", "22", 4)},
        {entry(std::string(255, 'n'), "long", 9), entry("x/y\\z", std::string(1030, 'q'), 11)},
        // Names that meet the links the export fuzzer's folder holds.
        {entry("d.txt", "over a link", 1), entry("h.txt", "over a hard link", 2), entry("a\\b.txt", "through", 3),
         entry("abs\\v.txt", "through", 4), entry("a", "onto a link", 5)},
        {entry("f", "file", 1), entry("f\\g", "below a file", 2), entry("e\\g", "folder", 3), entry("e", "onto", 4)},
        // What the converting export converts, in several folders (so
        // several threads at once): textures, texts in the code page, one
        // that does not read in it, a damaged texture, a converted name
        // taken by an entry, one at a link in the export folder.
        {entry("tex\\a.dds", test::DdsHeader("DXT1", 4, 4) + std::string(8, '\x55'), 1),
         entry("tex\\b.dds", test::DdsHeader("DXT5", 8, 4) + std::string(32, '\xA5'), 2),
         entry("ui\\c.tga", test::TgaHeader(2, 2, 2, 24, 0) + std::string(12, '\x10'), 3),
         entry("t1\\a.txt", *gbk.FromUtf8("第一章\r\n说明"), 4), entry("t2\\b.ini", *gbk.FromUtf8("名字=值\n"), 5),
         entry("t3\\c.txt", *gbk.FromUtf8("表許乗\r\n"), 6), entry("t4\\d.txt", "\x81\x20no GBK", 7),
         entry("t5\\e.txt", "UTF-8 \xE5\x90\x8D", 8), entry("tex\\d.dds", test::DdsHeader("DXT1", 64, 64), 9),
         entry("tex\\a.dds.png", "taken", 10), entry("l.dds", test::DdsHeader("DXT1", 4, 4) + std::string(8, '\x0F'), 11)},
    };
    int n = 0;
    for (const auto& entries : seeds) {
        const std::string bytes = BuildArchive(0x12345678u * uint32_t(n + 1), entries);
        std::ofstream(dir + "/seed" + std::to_string(n++) + ".qov", std::ios::binary) << bytes;
    }
    return 0;
}
