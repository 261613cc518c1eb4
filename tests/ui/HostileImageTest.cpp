// Pictures made to hurt a decoder, through the decoding seam the preview
// uses, on each system's codecs: each is refused (damaged, or too large
// with the size it claims) or decoded within the limits, never a crash,
// and a decode stops when asked.

#include "platform/ImageCodec.h"
#include "ui/ImageDecode.h"
#include "ui/Preview.h"
#include "ui/Texts.h"

#include <gtest/gtest.h>

#include <string>

namespace qov {
namespace {

std::string Big16(uint32_t v)
{
    return {char(v >> 8), char(v & 0xFF)};
}

std::string Big32(uint32_t v)
{
    return Big16(v >> 16) + Big16(v & 0xFFFF);
}

// A JPEG segment: its marker, its length, its bytes.
std::string Segment(uint8_t marker, const std::string& bytes)
{
    return std::string{char(0xFF), char(marker)} + Big16(uint32_t(bytes.size() + 2)) + bytes;
}

// A grey JPEG's frame (`marker`: C0 baseline, C2 progressive) of
// `width` × `height`, with its quantisation table.
std::string JpegFrame(uint8_t marker, uint32_t width, uint32_t height)
{
    return std::string("\xFF\xD8", 2) + Segment(0xDB, std::string(1, '\0') + std::string(64, '\x01'))
           + Segment(marker, std::string(1, 8) + Big16(height) + Big16(width) + std::string("\x01\x01\x11\x00", 4));
}

// A Huffman table whose counts add up to more than the 256 symbols a table
// can have: a decoder that believes them writes past its tables.
std::string JpegHuffmanOverflow()
{
    std::string counts(16, '\0');
    counts[14] = char(100);
    counts[15] = char(200);
    std::string out = JpegFrame(0xC0, 16, 16) + Segment(0xC4, std::string(1, '\0') + counts + std::string(300, '\x05'));
    out += Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) + std::string(64, '\x55') + "\xFF\xD9";
    return out;
}

// A progressive JPEG of `scans` empty scans, each a pass over the whole
// picture for a decoder: 10 KB that would hold one for a long time.
std::string JpegOfManyScans(int scans, uint32_t side)
{
    std::string out = JpegFrame(0xC2, side, side);
    // A DC table of one symbol (0: no difference).
    std::string counts(16, '\0');
    counts[0] = 1;
    out += Segment(0xC4, std::string(1, '\0') + counts + std::string(1, '\0'));
    for (int i = 0; i < scans; ++i)
        out += Segment(0xDA, std::string("\x01\x01\x00\x00\x00\x00", 6));
    return out + "\xFF\xD9";
}

// Bits of a deflate stream, least significant first.
class BitWriter {
public:
    void Put(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (bits_ % 8 == 0)
                bytes_.push_back('\0');
            bytes_.back() = char(bytes_.back() | (((value >> i) & 1) << (bits_ % 8)));
            ++bits_;
        }
    }
    // A Huffman code: its bits from the most significant.
    void PutCode(uint32_t code, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            Put((code >> i) & 1, 1);
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
    size_t bits_ = 0;
};

uint32_t Crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string PngChunk(const std::string& type, const std::string& data)
{
    return Big32(uint32_t(data.size())) + type + data + Big32(Crc32(type + data));
}

// A PNG of `width` × `height`, `depth` bits of RGBA, whose data is
// `compressed` bytes of a zlib stream that inflates to 258 times as much
// and more.
std::string PngBomb(uint32_t width, uint32_t height, int depth, size_t compressed)
{
    BitWriter deflate;
    deflate.Put(0, 1);  // not the last block
    deflate.Put(1, 2);  // fixed codes
    deflate.PutCode(0x30, 8);  // a zero
    while (deflate.Bytes().size() < compressed) {
        deflate.PutCode(0xC5, 8);  // 258 bytes more...
        deflate.PutCode(0, 5);     // ...from one back
    }
    const std::string ihdr = Big32(width) + Big32(height) + std::string{char(depth), 6, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr)
           + PngChunk("IDAT", std::string("\x78\x01", 2) + deflate.Bytes()) + PngChunk("IEND", "");
}

// A sound PNG of `width` × `height` RGBA, all transparent black, stored
// without compression.
std::string PngPlain(uint32_t width, uint32_t height)
{
    const std::string raw(size_t(height) * (1 + width * 4), '\0');  // each row: filter 0, then its pixels
    uint32_t a = 1;
    uint32_t b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t length = uint32_t(raw.size());
    const std::string stored = std::string{char(1), char(length & 0xFF), char(length >> 8), char(~length & 0xFF),
                                           char((~length >> 8) & 0xFF)};
    const std::string ihdr = Big32(width) + Big32(height) + std::string{8, 6, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr)
           + PngChunk("IDAT", std::string("\x78\x01", 2) + stored + raw + Big32((b << 16) | a)) + PngChunk("IEND", "");
}

// A DDS header claiming `width` × `height`.
std::string DdsOf(uint32_t width, uint32_t height)
{
    std::string h(128 + 16, '\0');
    const auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    h.replace(0, 4, "DDS ");
    put(4, 124);
    put(12, height);
    put(16, width);
    put(76, 32);
    put(80, 0x4);
    h.replace(84, 4, "DXT1");
    return h;
}

TEST(HostileImages, AreRefusedOrBoundedAndNeverCrash)
{
    struct Case {
        const char* name;
        std::string data;
        const char* format;
        ImageProblem problem;
        std::string message;  // the preview's line
    };
    const Case cases[] = {
        {"a Huffman table of 300 symbols", JpegHuffmanOverflow(), "JPEG", ImageProblem::Damaged, kPreviewDamagedImage},
        {"1,000 empty scans", JpegOfManyScans(1000, 2048), "JPEG", ImageProblem::Damaged, kPreviewDamagedImage},
        {"a 1 × 1 PNG inflating to 300 MB", PngBomb(1, 1, 8, 2 << 20), "PNG", ImageProblem::Damaged, kPreviewDamagedImage},
        {"8192 × 8192 at 16 bits: its codec's memory besides the pixels",
         PngBomb(8192, 8192, 16, 1 << 20), "PNG", ImageProblem::TooLarge, TooLargeImageText(8192, 8192)},
        {"a DDS of 2^32 - 1 by 2^31 pixels", DdsOf(0xFFFFFFFFu, 0x80000000u), "DDS", ImageProblem::TooLarge,
         TooLargeImageText(4294967295, 2147483648)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPreview preview;
        preview.Kind = TPreviewKind::Image;
        preview.Format = c.format;
        preview.Data = c.data;
        DecodePreviewImage(preview);
        EXPECT_TRUE(preview.Image.Rgba.empty());
        EXPECT_EQ(preview.ImageProblem, c.message);
        // The bytes stay, to be shown instead.
        EXPECT_EQ(preview.Data, c.data);

        const TDecodedImage decoded = DecodeImage(c.data, c.format);
        EXPECT_EQ(decoded.Problem, c.problem);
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
        TImageLimits limits;
        limits.StopRequested = [] { return true; };
        const TDecodedImage stopped = DecodeImage(data, format, limits);
        EXPECT_EQ(stopped.Problem, ImageProblem::Stopped);
        EXPECT_TRUE(stopped.Image.Rgba.empty());
    }
}

}  // namespace
}  // namespace qov
