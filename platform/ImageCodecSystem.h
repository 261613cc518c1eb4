#pragma once
// Between the shared half of the picture codecs and each system's own: our
// code reads what a picture declares (its size, what decoding it takes)
// before any codec of the system sees a byte of it, and the limits are
// applied to that, once, for every system.

#include "platform/ImageCodec.h"

#include <cstdint>
#include <string_view>

namespace qov {

struct TImageHeader {
    ImageProblem Problem = ImageProblem::None;  // what the header alone tells: Damaged, Unsupported
    int64_t Width = 0;    // of the picture as decoded (a GIF's canvas)
    int64_t Height = 0;
    int64_t Working = 0;  // the most a codec needs besides the pixels
    // Where the picture's first frame lies on it (a GIF's may lie inside
    // its canvas); all of it otherwise.
    int64_t FrameLeft = 0;
    int64_t FrameTop = 0;
    int64_t FrameWidth = 0;
    int64_t FrameHeight = 0;
    // The bytes a codec is to be given (a GIF's first frame and what comes
    // before it); all of them when 0.
    size_t DataEnd = 0;
    // False when the file is cut short (even by its last byte: a PNG's
    // last chunk, a JPEG's end marker, a GIF's trailer) or broken in its
    // structure (a checksum, a length): Damaged, whatever a codec would
    // make of it, once its size is admitted. Codecs differ in what they
    // make up for a missing end (grey rows, transparent ones, nothing):
    // this is decided here, alike for every system.
    bool Whole = true;
};

// The bytes an uncompressed BMP's pixels take: rows of `bits` a pixel,
// each padded to four bytes but the last; sides of up to 32 bits (no
// side or no bits, nothing; a huge claim, INT64_MAX).
inline int64_t BmpPixelBytes(int64_t width, int64_t height, uint32_t bits)
{
    if (width <= 0 || height <= 0 || bits == 0)
        return 0;
    const int64_t rowBits = width * int64_t(bits);
    const int64_t stride = (rowBits + 31) / 32 * 4;
    if (height - 1 > INT64_MAX / 2 / stride)
        return INT64_MAX;
    return stride * (height - 1) + (rowBits + 7) / 8;
}

// The most scans a JPEG may have: a progressive picture takes a pass over
// all of itself for each, real ones have about ten, and a picture with
// hundreds is an attack.
inline constexpr int kMaxJpegScans = 100;

// What `data`, a picture in `format`, declares. Bounded by the data's
// length; allocates nothing.
TImageHeader ReadImageHeader(std::string_view data, std::string_view format);

// The system's codec, on a picture whose header was read and admitted by
// the limits: decodes exactly header.Width × header.Height pixels, or says
// why not (Damaged when the codec finds another size).
TDecodedImage DecodeAdmittedImage(std::string_view data, std::string_view format, const TImageHeader& header,
                                  const TImageLimits& limits, const TWork& work);

}  // namespace qov
