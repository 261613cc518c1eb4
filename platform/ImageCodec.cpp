#include "platform/ImageCodec.h"

#include "platform/ImageBytes.h"
#include "platform/ImageCodecSystem.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace qov {
namespace {

// What a codec needs besides the pixels and the big buffers counted below.
// Each format counts what a codec may hold of the picture as it is stored
// or decoded before handing it out: some keep all of it.
constexpr int64_t kCodecOverhead = int64_t(4) << 20;

using image::Big16;
using image::Big32;
using image::Byte;
using image::Little16;
using image::Little32;

// `width` × `height` × `each`, or more than any limit when that is huge
// (the sides are up to 32 bits each and not yet checked).
int64_t Area(int64_t width, int64_t height, int64_t each)
{
    constexpr int64_t kHuge = int64_t(1) << 50;
    if (width <= 0 || height <= 0)
        return 0;
    if (width > kHuge / height / each)
        return kHuge;
    return width * height * each;
}

TImageHeader Problem(ImageProblem problem)
{
    TImageHeader header;
    header.Problem = problem;
    return header;
}

// The CRC-32 that checks a PNG's chunks, eight bytes a step: table k
// gives the CRC of a byte followed by k zero bytes.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;
constexpr CrcTables kCrcTables = [] {
    CrcTables tables{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (size_t k = 1; k < 8; ++k)
            tables[k][n] = tables[0][tables[k - 1][n] & 0xFF] ^ (tables[k - 1][n] >> 8);
    return tables;
}();

uint32_t Crc32(std::string_view bytes)
{
    const auto& t = kCrcTables;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t left = bytes.size();
    uint32_t crc = 0xFFFFFFFFu;
    for (; left >= 8; left -= 8, p += 8) {
        const uint32_t low = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^ t[3][p[4]]
              ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; left > 0; --left, ++p)
        crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// --- PNG ---------------------------------------------------------------

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr size_t kPngChunkStart = 8;
constexpr size_t kPngWidthField = 16;  // in the IHDR chunk, which comes first
constexpr size_t kPngHeightField = 20;
constexpr size_t kPngDepthField = 24;
constexpr size_t kPngColourField = 25;
constexpr size_t kPngFirstChunkEnd = 33;

TImageHeader PngHeader(std::string_view data)
{
    if (data.size() < kPngFirstChunkEnd || data.substr(0, 8) != kPngSignature || Big32(data, 8) != 13
        || data.substr(12, 4) != "IHDR")
        return Problem(ImageProblem::Damaged);
    TImageHeader header;
    header.Width = Big32(data, kPngWidthField);
    header.Height = Big32(data, kPngHeightField);
    const uint32_t depth = Byte(data, kPngDepthField);
    const uint32_t colour = Byte(data, kPngColourField);
    const int channels = colour == 0 || colour == 3 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
    if (channels == 0 || (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16))
        return Problem(ImageProblem::Damaged);
    // The picture as stored, a filter byte before each row: what a codec
    // holding all of it takes, and about the most its compressed data can
    // be (the simplest encoders, with fixed codes only, add an eighth).
    // Much more data than that is no picture's: an attack that would have
    // a codec inflate it.
    const int64_t stored = Area((header.Width * depth * channels + 7) / 8 + 1, header.Height, 1);
    header.Working = stored + kCodecOverhead;
    // Every chunk whole and as its checksum says, up to the last (IEND).
    int64_t compressed = 0;
    header.Whole = false;
    for (size_t at = kPngChunkStart; data.size() - at >= 12;) {
        const uint32_t length = Big32(data, at);
        if (length > data.size() - at - 12)
            break;
        const std::string_view type = data.substr(at + 4, 4);
        if (Crc32(data.substr(at + 4, 4 + size_t(length))) != Big32(data, at + 8 + length))
            break;
        if (type == "IDAT")
            compressed += length;
        if (type == "IEND") {
            header.Whole = true;
            break;
        }
        at += size_t(length) + 12;
    }
    if (compressed > stored + stored / 8 + (int64_t(64) << 10))
        return Problem(ImageProblem::Damaged);
    return header;
}

// --- JPEG --------------------------------------------------------------

bool IsStartOfFrame(uint32_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

TImageHeader JpegHeader(std::string_view data)
{
    if (data.size() < 4 || Byte(data, 0) != 0xFF || Byte(data, 1) != 0xD8)
        return Problem(ImageProblem::Damaged);
    TImageHeader header;
    bool frame = false;
    bool progressive = false;
    int scans = 0;
    int components = 0;
    int64_t coefficients = 0;
    bool ended = false;  // the end marker was met
    size_t at = 2;
    while (at < data.size()) {
        // To the next marker, past any bytes that are none (as decoders
        // do) and the fill bytes before it.
        if (Byte(data, at) != 0xFF) {
            ++at;
            continue;
        }
        while (at < data.size() && Byte(data, at) == 0xFF)
            ++at;
        if (at >= data.size())
            break;
        const uint32_t marker = Byte(data, at++);
        if (marker == 0xD9) {  // the end
            ended = true;
            break;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;  // a marker with no segment
        if (data.size() - at < 2)
            break;
        const size_t length = Big16(data, at);
        if (length < 2 || length > data.size() - at)
            break;
        const std::string_view segment = data.substr(at + 2, length - 2);
        at += length;
        if (IsStartOfFrame(marker) && !frame) {
            if (segment.size() < 6)
                return Problem(ImageProblem::Damaged);
            frame = true;
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            header.Height = Big16(segment, 1);
            header.Width = Big16(segment, 3);
            components = int(Byte(segment, 5));
            if (components == 0 || segment.size() < 6 + size_t(components) * 3)
                return Problem(ImageProblem::Damaged);
            uint32_t maxH = 1;
            uint32_t maxV = 1;
            for (int c = 0; c < components; ++c) {
                const uint32_t factors = Byte(segment, 7 + size_t(c) * 3);
                if ((factors >> 4) == 0 || (factors & 15) == 0)
                    return Problem(ImageProblem::Damaged);
                maxH = std::max(maxH, factors >> 4);
                maxV = std::max(maxV, factors & 15);
            }
            // Every coefficient of every component, two bytes each, whole
            // blocks of whole rows of units.
            for (int c = 0; c < components; ++c) {
                const uint32_t factors = Byte(segment, 7 + size_t(c) * 3);
                const int64_t wide = (header.Width * (factors >> 4) + maxH * 8 - 1) / (maxH * 8) + maxH;
                const int64_t high = (header.Height * (factors & 15) + maxV * 8 - 1) / (maxV * 8) + maxV;
                coefficients += wide * high * 64 * 2;
            }
        } else if (marker == 0xDA) {
            if (++scans > kMaxJpegScans)
                return Problem(ImageProblem::Damaged);
            // The scan's data runs to the next marker that is not a restart.
            while (at + 1 < data.size()) {
                if (Byte(data, at) == 0xFF) {
                    const uint32_t next = Byte(data, at + 1);
                    if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7))
                        break;
                }
                ++at;
            }
        }
    }
    if (!frame)
        return Problem(ImageProblem::Damaged);
    // A file cut short, or a segment whose length runs past its end, has
    // no end marker.
    header.Whole = ended;
    // The picture decoded, and, unless one scan holds every component,
    // every coefficient until the last scan.
    const int64_t decoded = Area(header.Width, header.Height, components);
    header.Working = kCodecOverhead + decoded + (progressive || scans > 1 ? coefficients : 0);
    return header;
}

// --- GIF ---------------------------------------------------------------

// Past the data sub-blocks that start at `at`, and the empty one that ends
// them; nothing when the file ends first.
std::optional<size_t> PastGifBlocks(std::string_view data, size_t at)
{
    while (at < data.size() && Byte(data, at) != 0)
        at += Byte(data, at) + 1;
    if (at >= data.size())
        return std::nullopt;
    return at + 1;
}

// The size of a colour table whose flags byte is `flags`.
size_t GifColourTable(uint32_t flags)
{
    return flags & 0x80 ? 3 * (size_t(2) << (flags & 7)) : 0;
}

constexpr uint32_t kGifExtension = 0x21;
constexpr uint32_t kGifPicture = 0x2C;
constexpr uint32_t kGifTrailer = 0x3B;
constexpr size_t kGifDescriptorSize = 10;

TImageHeader GifHeader(std::string_view data)
{
    constexpr size_t kScreenEnd = 13;
    if (data.size() < kScreenEnd || (data.substr(0, 6) != "GIF87a" && data.substr(0, 6) != "GIF89a"))
        return Problem(ImageProblem::Damaged);
    TImageHeader header;
    // Records one after another up to the trailer: extensions, and
    // pictures (a descriptor, a colour table, a byte, then their data).
    // Only the first picture is decoded, but a file cut short anywhere is
    // not whole.
    bool framed = false;
    header.Whole = false;
    size_t at = kScreenEnd + GifColourTable(Byte(data, 10));
    while (at < data.size()) {
        const uint32_t record = Byte(data, at);
        if (record == kGifTrailer) {
            header.Whole = true;
            break;
        }
        std::optional<size_t> next;
        if (record == kGifExtension)
            next = PastGifBlocks(data, at + 2);
        else if (record == kGifPicture && data.size() - at >= kGifDescriptorSize)
            next = PastGifBlocks(data, at + kGifDescriptorSize + GifColourTable(Byte(data, at + 9)) + 1);
        else
            break;
        if (record == kGifPicture && !framed) {
            framed = true;
            // The canvas is the logical screen; a picture reaching past
            // it (or a screen of no size) widens it.
            header.Width = std::max<int64_t>(Little16(data, 6), int64_t(Little16(data, at + 1)) + Little16(data, at + 5));
            header.Height = std::max<int64_t>(Little16(data, 8), int64_t(Little16(data, at + 3)) + Little16(data, at + 7));
            header.FrameLeft = Little16(data, at + 1);
            header.FrameTop = Little16(data, at + 3);
            header.FrameWidth = Little16(data, at + 5);
            header.FrameHeight = Little16(data, at + 7);
            if (header.FrameWidth == 0 || header.FrameHeight == 0)
                return Problem(ImageProblem::Damaged);
            // Only the first frame is wanted: a codec is given the bytes
            // up to its end, so that one that reads every frame cannot be
            // made to hold thousands.
            header.DataEnd = next.value_or(data.size());
            header.Working = kCodecOverhead + Area(header.Width, header.Height, 4) + int64_t(header.DataEnd);
        }
        if (!next)
            break;
        at = *next;
    }
    if (!framed)
        return Problem(ImageProblem::Damaged);
    return header;
}

// --- BMP ---------------------------------------------------------------

constexpr uint32_t kBmpRle8 = 1;
constexpr uint32_t kBmpRle4 = 2;

// Whether the runs from `at` reach their end-of-picture mark inside the
// file (the runs may leave pixels out, but must be whole).
bool BmpRunsEnd(std::string_view data, size_t at, bool four)
{
    while (at < data.size() && data.size() - at >= 2) {
        const uint32_t count = Byte(data, at);
        const uint32_t value = Byte(data, at + 1);
        at += 2;
        if (count > 0 || value == 0)  // a run, or the end of a row
            continue;
        if (value == 1)  // the end of the picture
            return true;
        if (value == 2) {  // a move
            at += 2;
            continue;
        }
        // `value` indices as they are, padded to two bytes.
        const size_t length = four ? (value + 1) / 2 : value;
        at += (length + 1) / 2 * 2;
    }
    return false;
}

TImageHeader BmpHeader(std::string_view data)
{
    if (data.size() < 26 || data.substr(0, 2) != "BM")
        return Problem(ImageProblem::Damaged);
    TImageHeader header;
    const uint32_t infoSize = Little32(data, 14);
    uint32_t bits = 0;
    uint32_t compression = 0;
    if (infoSize == 12) {
        header.Width = Little16(data, 18);
        header.Height = Little16(data, 20);
        bits = Little16(data, 24);
    } else if (infoSize >= 16 && data.size() >= 34) {
        header.Width = int32_t(Little32(data, 18));
        const int32_t height = int32_t(Little32(data, 22));
        header.Height = height < 0 ? -int64_t(height) : height;
        bits = Little16(data, 28);
        compression = Little32(data, 30);
    } else {
        return Problem(ImageProblem::Unsupported);
    }
    header.Working = kCodecOverhead + Area(header.Width, header.Height, 4);
    // The pixels whole: every row, or the runs to their end.
    const size_t start = Little32(data, 10);
    if (start >= data.size())
        header.Whole = false;
    else if (compression == kBmpRle8 || compression == kBmpRle4)
        header.Whole = BmpRunsEnd(data, start, compression == kBmpRle4);
    else
        header.Whole = BmpPixelBytes(header.Width, header.Height, bits) <= int64_t(data.size() - start);
    return header;
}

// --- WebP --------------------------------------------------------------

TImageHeader WebPHeader(std::string_view data)
{
    if (data.size() < 32 || data.substr(0, 4) != "RIFF" || data.substr(8, 4) != "WEBP")
        return Problem(ImageProblem::Damaged);
    TImageHeader header;
    // The file holds all the RIFF container says, and each chunk lies in it.
    const uint64_t riffEnd = uint64_t(Little32(data, 4)) + 8;
    header.Whole = riffEnd <= data.size();
    for (uint64_t at = 12; header.Whole && at < riffEnd;) {
        if (riffEnd - at < 8) {
            header.Whole = false;
            break;
        }
        const uint64_t size = Little32(data, size_t(at) + 4);
        header.Whole = size <= riffEnd - at - 8;
        at += 8 + size + (size & 1);  // each chunk padded to an even size
    }
    const std::string_view chunk = data.substr(12, 4);
    const size_t payload = 20;
    if (chunk == "VP8 ") {
        if (Byte(data, payload + 3) != 0x9D || Byte(data, payload + 4) != 0x01 || Byte(data, payload + 5) != 0x2A)
            return Problem(ImageProblem::Damaged);
        header.Width = Little16(data, payload + 6) & 0x3FFF;
        header.Height = Little16(data, payload + 8) & 0x3FFF;
        header.Working = kCodecOverhead + header.Width * 64;
    } else if (chunk == "VP8L") {
        if (Byte(data, payload) != 0x2F)
            return Problem(ImageProblem::Damaged);
        const uint32_t bits = Little32(data, payload + 1);
        header.Width = (bits & 0x3FFF) + 1;
        header.Height = ((bits >> 14) & 0x3FFF) + 1;
        // A lossless picture is decoded into a frame of its own first.
        header.Working = kCodecOverhead + Area(header.Width, header.Height, 4);
    } else if (chunk == "VP8X") {
        const uint32_t flags = Byte(data, payload);
        if (flags & 0x02)  // an animation
            return Problem(ImageProblem::Unsupported);
        header.Width = int64_t(Little32(data, payload + 4) & 0xFFFFFF) + 1;
        header.Height = int64_t(Little32(data, payload + 7) & 0xFFFFFF) + 1;
        header.Working = kCodecOverhead + Area(header.Width, header.Height, 4);
    } else {
        return Problem(ImageProblem::Damaged);
    }
    return header;
}

}  // namespace

ImageProblem TImageLimits::Admit(int64_t width, int64_t height, int64_t working) const
{
    if (width <= 0 || height <= 0)
        return ImageProblem::Damaged;
    // Each side alone first, so that the product cannot overflow.
    if (width > MaxPixels || height > MaxPixels || width * height > MaxPixels)
        return ImageProblem::TooLarge;
    if (working < 0 || working > MaxBytes || width * height * 4 > MaxBytes - working)
        return ImageProblem::TooLarge;
    return ImageProblem::None;
}

TDecodedImage ImageFailure(ImageProblem problem, int64_t width, int64_t height)
{
    TDecodedImage out;
    out.Problem = problem;
    if (problem == ImageProblem::TooLarge) {
        out.ClaimedWidth = width;
        out.ClaimedHeight = height;
    }
    return out;
}

TImageHeader ReadImageHeader(std::string_view data, std::string_view format)
{
    TImageHeader header = format == "PNG"    ? PngHeader(data)
                          : format == "JPEG" ? JpegHeader(data)
                          : format == "GIF"  ? GifHeader(data)
                          : format == "BMP"  ? BmpHeader(data)
                          : format == "WEBP" ? WebPHeader(data)
                                             : Problem(ImageProblem::Unsupported);
    if (header.FrameWidth == 0) {
        header.FrameWidth = header.Width;
        header.FrameHeight = header.Height;
    }
    return header;
}

TDecodedImage DecodeSystemImage(std::string_view data, std::string_view format, const TImageLimits& limits,
                                const TWork& work)
{
    if (!SystemDecodesImage(format))
        return ImageFailure(ImageProblem::Unsupported);
    const TImageHeader header = ReadImageHeader(data, format);
    if (header.Problem != ImageProblem::None)
        return ImageFailure(header.Problem);
    if (const ImageProblem admitted = limits.Admit(header.Width, header.Height, header.Working);
        admitted != ImageProblem::None)
        return ImageFailure(admitted, header.Width, header.Height);
    if (!header.Whole)
        return ImageFailure(ImageProblem::Damaged);
    TDecodedImage out = DecodeAdmittedImage(data, format, header, limits, work);
    if (out.Problem == ImageProblem::None && !out.Compared
        && (out.Image.Width != header.Width || out.Image.Height != header.Height))
        return ImageFailure(ImageProblem::Damaged);
    if (out.Problem != ImageProblem::None)
        out.Image = {};
    return out;
}

bool SameSystemImage(std::string_view data, std::string_view format, TImageRows& pixels, const TWork& work)
{
    TImageLimits limits;
    limits.Against = &pixels;
    const TDecodedImage decoded = DecodeSystemImage(data, format, limits, work);
    if (decoded.Problem != ImageProblem::None)
        return false;
    if (decoded.Compared)
        return decoded.Same;
    const TImage& image = decoded.Image;
    if (image.Width != pixels.Width() || image.Height != pixels.Height())
        return false;
    const size_t row = size_t(image.Width) * 4;
    for (int y = 0; y < image.Height; ++y)
        if (std::memcmp(image.Rgba.data() + size_t(y) * row, pixels.Row(y), row) != 0)
            return false;
    return true;
}

}  // namespace qov
