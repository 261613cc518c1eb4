#include "platform/ImageCodec.h"

#include "platform/ImageBytes.h"
#include "platform/ImageCodecSystem.h"

#include <algorithm>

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
    int64_t compressed = 0;
    for (size_t at = kPngChunkStart; data.size() - at >= 12;) {
        const uint32_t length = Big32(data, at);
        const std::string_view type = data.substr(at + 4, 4);
        if (type == "IDAT")
            compressed += length;
        if (type == "IEND" || length > data.size() - at - 12)
            break;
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
        if (marker == 0xD9)  // the end
            break;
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
    // The picture decoded, and, unless one scan holds every component,
    // every coefficient until the last scan.
    const int64_t decoded = Area(header.Width, header.Height, components);
    header.Working = kCodecOverhead + decoded + (progressive || scans > 1 ? coefficients : 0);
    return header;
}

// --- GIF ---------------------------------------------------------------

TImageHeader GifHeader(std::string_view data)
{
    constexpr size_t kScreenEnd = 13;
    if (data.size() < kScreenEnd || (data.substr(0, 6) != "GIF87a" && data.substr(0, 6) != "GIF89a"))
        return Problem(ImageProblem::Damaged);
    TImageHeader header;
    const uint32_t screenFlags = Byte(data, 10);
    size_t at = kScreenEnd + (screenFlags & 0x80 ? 3 * (size_t(2) << (screenFlags & 7)) : 0);
    // To the first picture, past the extensions before it.
    while (at < data.size()) {
        const uint32_t record = Byte(data, at);
        if (record == 0x21) {
            at += 2;
            while (at < data.size() && Byte(data, at) != 0)
                at += Byte(data, at) + 1;
            ++at;
            continue;
        }
        if (record != 0x2C || data.size() - at < 10)
            return Problem(ImageProblem::Damaged);
        // The canvas is the logical screen; a picture reaching past it (or
        // a screen of no size) widens it.
        header.Width = std::max<int64_t>(Little16(data, 6), int64_t(Little16(data, at + 1)) + Little16(data, at + 5));
        header.Height = std::max<int64_t>(Little16(data, 8), int64_t(Little16(data, at + 3)) + Little16(data, at + 7));
        header.FrameLeft = Little16(data, at + 1);
        header.FrameTop = Little16(data, at + 3);
        header.FrameWidth = Little16(data, at + 5);
        header.FrameHeight = Little16(data, at + 7);
        if (header.FrameWidth == 0 || header.FrameHeight == 0)
            return Problem(ImageProblem::Damaged);
        // Only the first frame is wanted: a codec is given the bytes up to
        // its end, so that one that reads every frame cannot be made to
        // hold thousands.
        const uint32_t frameFlags = Byte(data, at + 9);
        at += 10 + (frameFlags & 0x80 ? 3 * (size_t(2) << (frameFlags & 7)) : 0) + 1;
        while (at < data.size() && Byte(data, at) != 0)
            at += Byte(data, at) + 1;
        header.DataEnd = std::min(at + 1, data.size());
        header.Working = kCodecOverhead + Area(header.Width, header.Height, 4) + int64_t(header.DataEnd);
        return header;
    }
    return Problem(ImageProblem::Damaged);
}

// --- BMP ---------------------------------------------------------------

TImageHeader BmpHeader(std::string_view data)
{
    if (data.size() < 26 || data.substr(0, 2) != "BM")
        return Problem(ImageProblem::Damaged);
    TImageHeader header;
    const uint32_t infoSize = Little32(data, 14);
    if (infoSize == 12) {
        header.Width = Little16(data, 18);
        header.Height = Little16(data, 20);
    } else if (infoSize >= 16 && data.size() >= 34) {
        header.Width = int32_t(Little32(data, 18));
        const int32_t height = int32_t(Little32(data, 22));
        header.Height = height < 0 ? -int64_t(height) : height;
    } else {
        return Problem(ImageProblem::Unsupported);
    }
    header.Working = kCodecOverhead + Area(header.Width, header.Height, 4);
    return header;
}

// --- WebP --------------------------------------------------------------

TImageHeader WebPHeader(std::string_view data)
{
    if (data.size() < 32 || data.substr(0, 4) != "RIFF" || data.substr(8, 4) != "WEBP")
        return Problem(ImageProblem::Damaged);
    TImageHeader header;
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
    TDecodedImage out = DecodeAdmittedImage(data, format, header, limits, work);
    if (out.Problem == ImageProblem::None && (out.Image.Width != header.Width || out.Image.Height != header.Height))
        return ImageFailure(ImageProblem::Damaged);
    if (out.Problem != ImageProblem::None)
        out.Image = {};
    return out;
}

}  // namespace qov
