// What a preview makes of an entry's bytes, and reading an entry's data as
// the export writes it.

#include "archive/Analysis.h"
#include "archive/EntryData.h"
#include "archive/Writer.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"
#include "ui/Preview.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

using test::Entry;

TEST(Preview, KindOfTellsImagesTextAndBytesApart)
{
    struct Case {
        const char* name;
        std::string entryName;
        std::string data;
        TPreviewKind kind;
        std::string format;
    };
    const std::string gbk = *TextCodec("GBK").FromUtf8("角色对白：你好，世界。\r\n");
    const Case cases[] = {
        {"PNG", "a.bin", std::string("\x89PNG\r\n\x1a\n\0\0", 10), TPreviewKind::Image, "PNG"},
        {"JPEG", "a", "\xFF\xD8\xFF\xE0", TPreviewKind::Image, "JPEG"},
        {"GIF", "a", "GIF89a..", TPreviewKind::Image, "GIF"},
        {"BMP", "a", "BM\x36\0", TPreviewKind::Image, "BMP"},
        {"DDS", "a", "DDS |", TPreviewKind::Image, "DDS"},
        {"WebP", "a", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), TPreviewKind::Image, "WEBP"},
        {"TGA by its name", "ui\\LOGO.TGA", std::string("\0\0\x02\0", 4), TPreviewKind::Image, "TGA"},
        {"UTF-8 with a BOM", "a", "\xEF\xBB\xBFhello", TPreviewKind::Text, "UTF-8"},
        {"UTF-16 with a BOM", "a", std::string("\xFF\xFEh\0i\0", 6), TPreviewKind::Text, "UTF-16LE"},
        {"UTF-8 without one", "a", "名字 = 值\n", TPreviewKind::Text, "UTF-8"},
        {"GBK", "a", gbk, TPreviewKind::Text, "GBK"},
        {"a NUL byte", "a.txt", std::string("ab\0cd", 5), TPreviewKind::Bytes, ""},
        {"many control bytes", "a", "\x01\x02\x03\x04text", TPreviewKind::Bytes, ""},
        {"not GBK either", "a", "\x80\x80\x80\x80\xFF\xFF\xFF\xFF\x80", TPreviewKind::Bytes, ""},
        {"nothing", "a", "", TPreviewKind::Bytes, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string format = "stale";
        EXPECT_EQ(KindOf(c.entryName, c.data, format), c.kind);
        EXPECT_EQ(format, c.format);
    }
    // A text cut inside its last character is still text.
    const std::string cut = gbk.substr(0, gbk.size() - 3);
    std::string format;
    EXPECT_EQ(KindOf("a", cut.substr(0, cut.size() - 1), format), TPreviewKind::Text);
}

TEST(Preview, TextIsReadInTheChosenCodePage)
{
    const std::string gbk = *TextCodec("GBK").FromUtf8("中文");
    EXPECT_EQ(PreviewText(gbk, "GBK"), "中文");
    EXPECT_EQ(PreviewText("\xEF\xBB\xBFok", "UTF-8"), "ok");
    EXPECT_EQ(PreviewText(std::string("\xFF\xFE-N\x87\x65", 6), "UTF-16LE"), "中文");
    EXPECT_EQ(PreviewText(std::string("\x4E\x2D\x65\x87", 4), "UTF-16BE"), "中文");
    // Read as the wrong page it is still text, never an error.
    EXPECT_FALSE(PreviewText(gbk, "UTF-8").empty());
    for (const std::string& name : PreviewEncodings())
        EXPECT_NO_THROW(PreviewText(gbk, name)) << name;
}

TEST(Preview, HexLinesAndSummary)
{
    const std::string data = "0123456789abcdef\x01QOV";
    ASSERT_EQ(HexLineCount(data), 2u);
    EXPECT_EQ(HexLine(data, 0), "00000000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  |0123456789abcdef|");
    EXPECT_EQ(HexLine(data, 1), "00000010  01 51 4f 56                                       |.QOV|");

    TPreview preview;
    preview.Name = "ui\\bad\x1bname.txt";
    preview.Size = 20'000'000;
    preview.Offset = 1234;
    preview.Key = 0xA5;
    preview.Data = std::string(size_t(kPreviewBytes), 'x');
    preview.Truncated = true;
    EXPECT_EQ(PreviewSummary(preview), "ui\\bad\\x1bname.txt\n大小：20,000,000 字节　位置：1,234　密钥：0xA5\n"
                                       "只显示了开头的 16,777,216 字节。");
    EXPECT_EQ(ImageSizeText("PNG", 640, 480), "图片：PNG，640 × 480 像素");
}

TEST(Preview, EntryDataIsUnscrambledAndStopsWhereAsked)
{
    test::TempDir dir;
    std::string longData;
    for (int i = 0; i < 3000; ++i)
        longData.push_back(char(i * 7));
    WriteArchive(dir / "a.qov", 1, {Entry("long", longData, 0xE1), Entry("short", "abc", 0x11)});
    TArchiveState state;
    ASSERT_EQ(AnalyseArchive(dir / "a.qov", state).Outcome, AnalysisOutcome::Success);

    struct Case {
        const char* name;
        int32_t index;
        int64_t most;
        std::string data;
        bool truncated;
    };
    const Case cases[] = {
        {"whole", 0, 1 << 20, longData, false},
        {"inside the scrambled head", 0, 7, longData.substr(0, 7), true},
        {"past the head", 0, 2500, longData.substr(0, 2500), true},
        {"shorter than the head", 1, 1 << 20, "abc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string got;
        const EntryReadResult result = ReadEntryData(state, c.index, c.most, [&](const unsigned char* d, size_t n) {
            got.append(reinterpret_cast<const char*>(d), n);
        });
        EXPECT_EQ(got, c.data);
        EXPECT_EQ(result.Truncated, c.truncated);
        EXPECT_EQ(result.Read, int64_t(c.data.size()));
        EXPECT_EQ(result.Damage, EntryDamage::None);
    }
}

}  // namespace
}  // namespace qov
