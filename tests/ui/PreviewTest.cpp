// What a preview makes of an entry's bytes, and reading an entry's data as
// the export writes it.

#include "archive/Analysis.h"
#include "archive/EntryData.h"
#include "archive/Writer.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"
#include "ui/Design.h"
#include "ui/Preview.h"
#include "ui/Texts.h"

#include <gtest/gtest.h>
#include <vector>

namespace qov {
namespace {

using test::Entry;

TEST(Preview, EveryLineEndingIsALineAndAnImageFitsItsRoom)
{
    EXPECT_EQ(PreviewText("a\r\nb\nc\rd\r\r\ne", "UTF-8"), "a\nb\nc\nd\n\ne");
    EXPECT_EQ(PreviewText(*TextCodec("GBK").FromUtf8("第一行\r\n第二行"), "GBK"), "第一行\n第二行");

    struct Case {
        const char* name;
        int width, height, roomWidth, roomHeight;
        TImageScale expected;
    };
    const Case cases[] = {
        {"small: enlarged a whole number of times, sharp", 16, 8, 100, 100, {96, 48, true}},
        {"as large as the room", 100, 50, 100, 50, {100, 50, true}},
        {"large: scaled down smoothly", 400, 200, 100, 100, {100, 50, false}},
        {"no room", 10, 10, 0, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TImageScale got = FitImage(c.width, c.height, c.roomWidth, c.roomHeight);
        EXPECT_EQ(got.Width, c.expected.Width);
        EXPECT_EQ(got.Height, c.expected.Height);
        EXPECT_EQ(got.Sharp, c.expected.Sharp);
    }
    // A picture larger than the preview keeps is reduced by whole pixels:
    // 5 × 3 to a side of 2, by 3, to 2 × 1. Its left block: two opaque
    // whites and seven clear reds weigh as white, a third opaque; its right
    // one (the last two columns) only clear pixels, whose colour then counts.
    TImage picture;
    picture.Width = 5;
    picture.Height = 3;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool white = x == 0 && y < 2;
            const std::vector<uint8_t> pixel = white ? std::vector<uint8_t>{255, 255, 255, 255} : std::vector<uint8_t>{200, 0, 0, 0};
            picture.Rgba.insert(picture.Rgba.end(), pixel.begin(), pixel.end());
        }
    ReduceToFit(picture, 2);
    EXPECT_EQ(picture.Width, 2);
    EXPECT_EQ(picture.Height, 1);
    EXPECT_EQ(picture.Rgba, (std::vector<uint8_t>{255, 255, 255, 57, 200, 0, 0, 0}));
    TImage fits = picture;
    ReduceToFit(fits, 2);
    EXPECT_EQ(fits.Rgba, picture.Rgba);

    // A window is moved (and if need be shrunk) into the work area.
    const TPlace inside = PlaceInside({1800, 900, 640, 480}, {0, 0, 1920, 1040});
    EXPECT_EQ(inside.X, 1920 - 640);
    EXPECT_EQ(inside.Y, 1040 - 480);
    const TPlace shrunk = PlaceInside({-50, -50, 2000, 480}, {0, 0, 1024, 728});
    EXPECT_EQ(shrunk.X, 0);
    EXPECT_EQ(shrunk.Y, 0);
    EXPECT_EQ(shrunk.Width, 1024);
    // The find box: above the window's right end, or beside it when the
    // window stands at the top; never over the tree.
    const TPlace above = FindBoxPlace({144, 147, 560, 410}, 330, 100, {0, 0, 1920, 1040});
    EXPECT_EQ(above.X, 144 + 560 - 330);
    EXPECT_EQ(above.Y, 47);
    const TPlace beside = FindBoxPlace({0, 20, 560, 410}, 330, 100, {0, 0, 1920, 1040});
    EXPECT_EQ(beside.X, 560);
    EXPECT_EQ(beside.Y, 20);
}

// The preview opens beside the main window (outer frame 560 × 420 at
// 100, 100 unless said), inside the work area; a remembered place is kept
// while its middle is on a screen.
TEST(Preview, PlaceBesideTheWindowOrWhereItWasLeft)
{
    struct Case {
        const char* name;
        TPlace owner;
        TArea area;
        std::optional<TPlace> remembered;
        std::vector<TArea> screens;
        TPlace expected;
    };
    const TPlace owner{100, 100, 560, 420};
    const TArea wide{0, 0, 1920, 1040};
    const Case cases[] = {
        {"right", owner, wide, std::nullopt, {wide}, {660, 100, 480, 420}},
        {"right, moved up into the area", {100, 700, 560, 420}, wide, std::nullopt, {wide}, {660, 620, 480, 420}},
        {"below: no room on the right", {700, 100, 560, 420}, {0, 0, 1200, 1040}, std::nullopt, {}, {700, 520, 480, 420}},
        {"squeezed on the right, the larger share", {100, 100, 560, 420}, {0, 0, 1060, 700}, std::nullopt, {},
         {660, 100, 400, 420}},
        {"squeezed below", {0, 0, 560, 420}, {0, 0, 600, 760}, std::nullopt, {}, {0, 420, 480, 340}},
        {"squeezed to the least, over the window", {0, 0, 900, 700}, {0, 0, 1000, 760}, std::nullopt, {},
         {680, 0, 320, 420}},
        {"remembered, on the second screen", owner, wide, TPlace{2000, 50, 500, 400}, {wide, {1920, 0, 3840, 1040}},
         {2000, 50, 500, 400}},
        {"remembered, half off its screen: moved in", owner, wide, TPlace{1600, 50, 500, 400}, {wide},
         {1420, 50, 500, 400}},
        {"remembered on a screen unplugged since", owner, wide, TPlace{2000, 50, 500, 400}, {wide},
         {660, 100, 480, 420}},
        {"remembered smaller than the least: grown to it", owner, wide, TPlace{700, 50, 200, 100}, {wide},
         {700, 50, 320, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPlace got = PreviewPlace(c.owner, 480, 420, {0, 0, 320, 240}, c.area, c.remembered, c.screens);
        EXPECT_EQ(got.X, c.expected.X);
        EXPECT_EQ(got.Y, c.expected.Y);
        EXPECT_EQ(got.Width, c.expected.Width);
        EXPECT_EQ(got.Height, c.expected.Height);
    }
    // Remembered as text, read back; anything else is no place.
    const TPlace back = PlaceFromText(PlaceText({-1920, 20, 640, 480})).value_or(TPlace{});
    EXPECT_EQ(PlaceText(back), "-1920,20,640,480");
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "1,2,0,4", "a,b,c,d", "1,2,3,4 ", "1,2,-3,4", "9999999999,0,1,1"})
        EXPECT_FALSE(PlaceFromText(bad)) << bad;
}

// At each scale, narrow or wide: the summary's line fits where it stands
// (beside the buttons when there is room, else below them across the
// window), at the height its text takes; nothing overlaps or leaves the
// client area, and the content keeps the room below.
TEST(Preview, TheLayoutHoldsTheSummaryAtEveryScale)
{
    struct Case {
        int designedWidth;  // the client's width, in 96-dpi pixels: 0 the least
        bool fit, readAs;
        int designedLine;   // the summary's widest line
        bool beside;
    };
    const Case cases[] = {
        {0, true, false, 340, false}, {0, false, true, 340, false}, {0, false, false, 340, true},
        {480, true, false, 340, true}, {480, false, true, 340, false}, {900, false, true, 340, true},
        {480, false, true, 1200, false},  // a long name wraps across the window
    };
    const auto overlap = [](const TArea& a, const TArea& b) {
        return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
    };
    for (const int dpi : {96, 120, 144, 192})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(dpi) + " dpi, " + std::to_string(c.designedWidth) + " wide, line "
                         + std::to_string(c.designedLine) + (c.fit ? ", fit" : "") + (c.readAs ? ", read as" : ""));
            const int width = c.designedWidth ? Scaled(c.designedWidth, dpi) : PreviewLeastClientWidth(dpi);
            const int height = PreviewLeastClientHeight(dpi);
            const int line = Scaled(c.designedLine, dpi);
            const int lineHeight = Scaled(14, dpi);
            // Three lines, each wrapped as often as the width asks.
            const auto textHeight = [&](int w) { return 3 * lineHeight * ((line + w - 1) / std::max(w, 1)); };
            const TPreviewLayout layout = PreviewLayout(dpi, width, height, c.fit, c.readAs, line, textHeight);
            const TArea& summary = layout.Summary;
            EXPECT_EQ(summary.Top == Scaled(kDesignedPreview.Margin, dpi), c.beside);
            const bool fits = c.designedLine <= kDesignedPreview.SummaryMinWidth;
            if (fits) {
                EXPECT_GE(summary.Right - summary.Left, line) << "the summary's line wraps";
            }
            EXPECT_GE(summary.Bottom - summary.Top, textHeight(summary.Right - summary.Left)) << "the summary is cut";
            std::vector<TArea> shown{summary, layout.Content};
            if (c.fit)
                shown.push_back(layout.Fit);
            if (c.readAs)
                shown.insert(shown.end(), {layout.AsText, layout.Encoding});
            for (size_t i = 0; i < shown.size(); ++i) {
                EXPECT_TRUE(shown[i].Left >= 0 && shown[i].Top >= 0 && shown[i].Right <= width && shown[i].Bottom <= height)
                    << "control " << i << " leaves the client area";
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE(overlap(shown[i], shown[j])) << "controls " << i << " and " << j << " overlap";
            }
            if (fits) {
                EXPECT_GE(layout.Content.Bottom - layout.Content.Top, height / 3) << "the content has no room";
            }
        }
}

// Text keeps its tabs and lines; every other control character shows as its
// picture, NUL included, and what follows it is still there.
TEST(Preview, ControlCharactersAreShownAsMarks)
{
    EXPECT_EQ(PreviewText(std::string("a\0b\tc\r\nd\x1b[0m\x7f\x01\x1f", 15), "UTF-8"),
              "a␀b\tc\nd␛[0m␡␁␟");
    EXPECT_EQ(PreviewText(std::string("\0\0x\0", 4), "UTF-16LE"), "␀x");
    EXPECT_EQ(VisibleControls("名字\f值"), "名字␌值");
    // Text and bytes each turn into the other.
    EXPECT_EQ(TextBytesToggleCaption(false), kPreviewAsText);
    EXPECT_EQ(TextBytesToggleCaption(true), kPreviewAsBytes);
}

TEST(Preview, SizesInBytesAndTheirUnit)
{
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 字节"},
        {1023, "1,023 字节"},
        {1024, "1,024 字节 (1.0 KB)"},
        {1234567, "1,234,567 字节 (1.2 MB)"},
        {1048575, "1,048,575 字节 (1.0 MB)"},
        {(uint64_t(5) << 30) + (uint64_t(1) << 29), "5,905,580,032 字节 (5.5 GB)"},
        {uint64_t(3) << 50, "3,377,699,720,527,872 字节 (3,072.0 TB)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ByteSizeText(c.bytes), c.text) << c.bytes;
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
    preview.Name = "ui/sub\\bad\x1bname.txt";
    preview.Size = 20'000'000;
    preview.Offset = 1234;
    preview.Key = 0xA5;
    preview.Data = std::string(size_t(kPreviewBytes), 'x');
    preview.Truncated = true;
    // The name with this system's separators, its control characters escaped.
#ifdef _WIN32
    const std::string name = "ui\\sub\\bad\\x1bname.txt";
#else
    const std::string name = "ui/sub/bad\\x1bname.txt";
#endif
    EXPECT_EQ(PreviewSummary(preview), name + "\n大小：20,000,000 字节 (19.1 MB)　位置：1,234　密钥：0xA5\n"
                                              "只显示了开头的 16,777,216 字节。");
    EXPECT_EQ(ImageSizeText("PNG", 640, 480), "图片：PNG，640 × 480 像素");
}

// What the window shows of each preview, decided once for both views: the
// content and what is offered beside it, a picture's problem worded only
// here (the decoder hands back its code), its pixels premultiplied.
TEST(Preview, WhatThePreviewShowsIsDecidedOnce)
{
    using Shows = TPreviewContent::TShows;
    const auto base = [] {
        TPreview preview;
        preview.Name = "a.dds";
        preview.Size = 300;
        preview.CodePage = "BIG5";
        preview.Data = "bytes";
        return preview;
    };
    const auto image = [&](std::optional<TProblem> problem) {
        TPreview preview = base();
        preview.Kind = TPreviewKind::Image;
        preview.Format = "DDS";
        preview.PictureProblem = problem;
        return preview;
    };
    TPreview problem = base();
    problem.Kind = TPreviewKind::Problem;
    problem.Problem = kPreviewDamaged;
    TPreview decoding = image({});
    decoding.Decoding = true;
    TPreview tooLarge = image(TProblem{.Reason = TReason::PictureTooLarge, .Width = 70000, .Height = 2});
    TPreview cutShort = image(TProblem{.Reason = TReason::PictureTooLarge});
    cutShort.Truncated = true;
    cutShort.Size = 200'000'000;
    TPreview unsupported = image(TProblem{.Reason = TReason::PictureUnsupported, .Text = "FourCC \"ATC \""});
    TPreview picture = image({});
    picture.Image = {2, 1, {10, 20, 30, 255, 200, 100, 50, 255}};
    picture.PictureWidth = 4;
    picture.PictureHeight = 2;
    TPreview text = base();
    text.Kind = TPreviewKind::Text;
    text.Format = "GBK";
    TPreview bytes = base();
    struct Case {
        const char* name;
        TPreview preview;
        Shows shows;
        std::string line;  // the summary's line after PreviewSummary's, or the message
        bool readAs;
        std::string codePage;
    };
    const Case cases[] = {
        {"an entry that cannot be read", problem, Shows::Message, kPreviewDamaged, false, "BIG5"},
        {"a picture decoding", decoding, Shows::Message, kPreviewDecoding, false, "BIG5"},
        {"a damaged picture", image(TProblem{.Reason = TReason::PictureDamaged}), Shows::Bytes, "这张图片已损坏或不完整，下面显示的是它的字节。",
         false, "BIG5"},
        {"too many pixels", tooLarge, Shows::Bytes, "这张图片太大（70,000 × 2 像素），不予显示；下面显示的是它的字节。",
         false, "BIG5"},
        {"a file too large to try", cutShort, Shows::Bytes,
         "这张图片太大（200,000,000 字节），不予显示；下面显示的是它的开头。", false, "BIG5"},
        {"a kind not read", unsupported, Shows::Bytes, "不支持的格式：FourCC \"ATC \"，下面显示的是它的字节。", false,
         "BIG5"},
        {"a kind not named", image(TProblem{.Reason = TReason::PictureUnsupported}), Shows::Bytes, kPreviewUnreadableImage, false, "BIG5"},
        {"no pixels and no code (the decode failed)", image({}), Shows::Bytes, kPreviewUnreadableImage,
         false, "BIG5"},
        {"a picture", picture, Shows::Picture, "图片：DDS，4 × 2 像素", false, "BIG5"},
        {"text", text, Shows::Text, "", true, "GBK"},
        {"bytes", bytes, Shows::Bytes, "", true, "BIG5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPreview preview = c.preview;
        const std::string summary = PreviewSummary(preview);
        const TPreviewContent content = PreviewContent(preview, TPixelOrder::Rgba);
        EXPECT_EQ(content.Shows, c.shows);
        if (c.shows == Shows::Message) {
            EXPECT_EQ(content.Message, c.line);
            EXPECT_EQ(content.Summary, summary);
        } else {
            EXPECT_EQ(content.Summary, c.line.empty() ? summary : summary + "\n" + c.line);
        }
        EXPECT_EQ(content.ReadAs, c.readAs);
        EXPECT_EQ(content.CodePage, c.codePage);
        // The pixels move to what is shown; none is left behind in the preview.
        EXPECT_EQ(content.Picture.Rgba.empty(), c.shows != Shows::Picture);
        EXPECT_TRUE(preview.Image.Rgba.empty());
    }
}

TEST(Preview, PixelsArePremultipliedInTheViewsOrder)
{
    struct Case {
        TPixelOrder order;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
        bool transparent;
    };
    const std::vector<uint8_t> opaque = {10, 20, 30, 255, 255, 0, 128, 255};
    const std::vector<uint8_t> mixed = {200, 100, 50, 128, 255, 255, 255, 0, 255, 1, 3, 255};
    const Case cases[] = {
        {TPixelOrder::Rgba, opaque, opaque, false},
        {TPixelOrder::Bgra, opaque, {30, 20, 10, 255, 128, 0, 255, 255}, false},
        // (c × a + 127) / 255: half alpha halves, rounded; no alpha is black.
        {TPixelOrder::Rgba, mixed, {100, 50, 25, 128, 0, 0, 0, 0, 255, 1, 3, 255}, true},
        {TPixelOrder::Bgra, mixed, {25, 50, 100, 128, 0, 0, 0, 0, 3, 1, 255, 255}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order == TPixelOrder::Rgba ? "RGBA" : "BGRA");
        TImage image{int(c.in.size() / 4), 1, c.in};
        EXPECT_EQ(Premultiply(image, c.order), c.transparent);
        EXPECT_EQ(image.Rgba, c.out);
    }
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
