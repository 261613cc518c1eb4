// What an entry is, by its bytes and its name: the rule the preview shows
// and the conversions follow.

#include "content/Kind.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace qov {
namespace {

// Each case passes an entry name, its bytes, a fallback code page and a cut flag to KindOf, then
// checks both answers: the returned kind and the format name written through the last argument.
TEST(Kind, ImagesTextAndBytesAreToldApart)
{
    struct Case {
        const char* name;
        std::string entryName;
        std::string data;
        TPreviewKind kind;
        // Empty for Bytes, the one kind that has no format name.
        std::string format;
        // Says that the data is only the start of a longer entry, so half a character at its end
        // is no evidence against text. The same cut GBK bytes are expected as Text with this set
        // and as Bytes without it.
        bool truncated = false;
    };
    const TextCodec gbkCodec("GBK");
    // Six characters of two bytes each, 12 bytes with no ASCII among them. The cut cases drop the
    // last byte and so end in a lone lead byte.
    const std::string pureGbk = *gbkCodec.FromUtf8("你好，世界。");
    const std::string gbk = *gbkCodec.FromUtf8("角色对白：你好，世界。\r\nID=1\r\n");
    std::string blob;
    // A fixed sequence, the same on every run: the cast keeps the low eight bits, so i = 0 gives
    // 0x00 and i = 1 gives 989, stored as 0xDD.
    for (int i = 0; i < 4096; ++i)
        blob.push_back(char((i * 7919) >> 3));
    const Case cases[] = {
        {"PNG", "a.bin", std::string("\x89PNG\r\n\x1a\n\0\0", 10), TPreviewKind::Image, "PNG"},
        {"JPEG", "a", "\xFF\xD8\xFF\xE0", TPreviewKind::Image, "JPEG"},
        {"GIF", "a", "GIF89a..", TPreviewKind::Image, "GIF"},
        {"BMP", "a", "BM\x36\0", TPreviewKind::Image, "BMP"},
        {"DDS", "a", "DDS |", TPreviewKind::Image, "DDS"},
        // Not previewed as a picture: its bytes are shown.
        {"PSD", "a.psd", std::string("8BPS\0\x01\0\0\0\0\0\0\0\x03", 14), TPreviewKind::Bytes, ""},
        {"WebP", "a", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), TPreviewKind::Image, "WEBP"},
        {"TGA by its name", "ui\\LOGO.TGA", std::string("\0\0\x02\0", 4), TPreviewKind::Image, "TGA"},
        {"UTF-8 with a BOM", "a", "\xEF\xBB\xBFhello", TPreviewKind::Text, "UTF-8"},
        {"UTF-16 LE with a BOM", "a", std::string("\xFF\xFEh\0i\0", 6), TPreviewKind::Text, "UTF-16LE"},
        {"UTF-16 BE with a BOM", "a", std::string("\xFE\xFF\0h\0i", 6), TPreviewKind::Text, "UTF-16BE"},
        {"UTF-8, LF", "a", "名字 = 值\n", TPreviewKind::Text, "UTF-8"},
        {"UTF-8 after ASCII", "a.txt", "hello 你好\n", TPreviewKind::Text, "UTF-8"},
        {"UTF-8, CR LF", "a", "说明\r\n第二行\r\n", TPreviewKind::Text, "UTF-8"},
        {"UTF-8 cut inside its last character", "a", std::string("说明说明").substr(0, 11), TPreviewKind::Text, "UTF-8", true},
        {"GBK, Chinese only", "第一章.txt", pureGbk, TPreviewKind::Text, "GBK"},
        {"GBK with some ASCII", "a", gbk, TPreviewKind::Text, "GBK"},
        {"GBK cut inside its last character", "a", pureGbk.substr(0, pureGbk.size() - 1), TPreviewKind::Text, "GBK", true},
        {"GBK, cut, but not said to be", "a", pureGbk.substr(0, pureGbk.size() - 1), TPreviewKind::Bytes, ""},
        {"BIG5, the archive's code page", "a", *TextCodec("BIG5").FromUtf8("繁體中文"), TPreviewKind::Text, "BIG5"},
        {"a NUL byte", "a.txt", std::string("ab\0cd", 5), TPreviewKind::Bytes, ""},
        {"many control bytes", "a", "\x01\x02\x03\x04text", TPreviewKind::Bytes, ""},
        {"not GBK either", "a", "\x80\x80\x80\x80\xFF\xFF\xFF\xFF\x80", TPreviewKind::Bytes, ""},
        {"a binary blob", "a.bin", blob, TPreviewKind::Bytes, ""},
        {"an empty file", "a.txt", "", TPreviewKind::Text, "UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A leftover value, so that a KindOf that leaves format untouched fails, also where an
        // empty name is expected.
        std::string format = "stale";
        // The code page follows from the case's label: one containing "BIG5" gets BIG5, any other
        // GBK. Rewording a label can therefore change what is tested.
        const std::string codePage = std::string(c.name).find("BIG5") != std::string::npos ? "BIG5" : "GBK";
        EXPECT_EQ(KindOf(c.entryName, c.data, codePage, c.truncated, format), c.kind);
        EXPECT_EQ(format, c.format);
    }
}

}  // namespace
}  // namespace qov
