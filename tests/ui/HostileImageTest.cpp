// Pictures made to hurt a decoder, through the decoding seam the preview
// uses, on each system's codecs: each is refused (damaged, or too large
// with the size it claims) or decoded within the limits, never a crash,
// and a decode stops when asked.

#include "platform/ImageCodec.h"
#include "tests/support/Pictures.h"
#include "content/pictures/ImageDecode.h"
#include "ui/Preview.h"
#include "ui/Texts.h"

#include <gtest/gtest.h>

#include <string>

namespace qov {
namespace {

using namespace test;

// A DDS claiming `width` × `height`, with a block of data.
std::string DdsOf(uint32_t width, uint32_t height)
{
    return DdsHeader("DXT1", width, height) + std::string(16, '\0');
}

TEST(HostileImages, AreRefusedOrBoundedAndNeverCrash)
{
    const std::string kDamaged = "这张图片已损坏或不完整，下面显示的是它的字节。";
    struct Case {
        const char* name;
        std::string data;
        const char* format;
        TReason problem;
        std::string message;  // the preview's line
    };
    const Case cases[] = {
        {"a Huffman table of 300 symbols", JpegHuffmanOverflow(), "JPEG", TReason::PictureDamaged, kDamaged},
        {"1,000 empty scans", JpegOfManyScans(1000, 2048), "JPEG", TReason::PictureDamaged, kDamaged},
        {"a 1 × 1 PNG inflating to 300 MB", PngBomb(1, 1, 8, 2 << 20), "PNG", TReason::PictureDamaged, kDamaged},
        {"8192 × 8192 at 16 bits: its codec's memory besides the pixels",
         PngBomb(8192, 8192, 16, 1 << 20), "PNG", TReason::PictureTooLarge,
         "这张图片太大（8,192 × 8,192 像素），不予显示；下面显示的是它的字节。"},
        {"a DDS of 2^32 - 1 by 2^31 pixels", DdsOf(0xFFFFFFFFu, 0x80000000u), "DDS", TReason::PictureTooLarge,
         "这张图片太大（4,294,967,295 × 2,147,483,648 像素），不予显示；下面显示的是它的字节。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPreview preview;
        preview.Kind = TPreviewKind::Image;
        preview.Format = c.format;
        preview.Data = c.data;
        DecodePreviewImage(preview);
        EXPECT_TRUE(preview.Image.Rgba.empty());
        ASSERT_TRUE(preview.PictureProblem.has_value());
        EXPECT_EQ(preview.PictureProblem->Reason, c.problem);
        TPreview shown = preview;
        const TPreviewContent content = PreviewContent(shown, TPixelOrder::Rgba);
        EXPECT_EQ(content.Shows, TPreviewContent::TShows::Bytes);
        EXPECT_TRUE(content.Summary.ends_with("\n" + c.message)) << content.Summary;
        // The bytes stay, to be shown instead.
        EXPECT_EQ(preview.Data, c.data);

        const TDecodedImage decoded = DecodeImage(c.data, c.format);
        EXPECT_EQ(PictureProblem(decoded).Reason, c.problem);
    }
}

TEST(HostileImages, ADecodeStopsWhenAsked)
{
    // Within the limits (100 scans, a sound PNG): decoded, or stopped
    // before the first row when a stop is asked for at once.
    const std::string scans = JpegOfManyScans(100, 512);
    const std::pair<std::string, const char*> pictures[] = {
        {scans, "JPEG"}, {PngPlain(64, 64), "PNG"}, {DdsOf(64, 64) + std::string(2048, '\0'), "DDS"}};
    for (const auto& [data, format] : pictures) {
        SCOPED_TRACE(format);
        EXPECT_EQ(DecodeImage(data, format).Problem, ImageProblem::None);
        TWork work;
        work.StopRequested = [] { return true; };
        EXPECT_THROW(DecodeImage(data, format, {}, work), WorkStopped);
    }
}

}  // namespace
}  // namespace qov
