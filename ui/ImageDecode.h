#pragma once
// Pictures a game keeps its images in, decoded to pixels without any
// toolkit: PNG, JPEG, BMP, GIF (its first frame), TGA (with or without its
// footer, run-length coded or not), PSD (its merged image) and DDS
// (uncompressed, BC1 to BC5). Both windows only show the pixels.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

struct TImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgba;  // 4 bytes a pixel, rows from the top
};

// The most pixels an image may have to be decoded: 64 Mi, 256 MiB of pixels.
// A header claiming more is refused before anything is allocated.
inline constexpr int64_t kMaxImagePixels = int64_t(64) << 20;

// Why an image could not be decoded.
enum class ImageProblem { None, Damaged, TooLarge, Unsupported };

struct TDecodedImage {
    TImage Image;
    ImageProblem Problem = ImageProblem::None;
    int ClaimedWidth = 0;   // TooLarge: what the header claims
    int ClaimedHeight = 0;
};

// Decodes `data`, a picture in `format` ("PNG", "TGA", "DDS", ... as
// KindOf names it).
TDecodedImage DecodeImage(std::string_view data, const std::string& format);

// DDS alone, for the formats stb does not read.
TDecodedImage DecodeDds(std::string_view data);

}  // namespace qov
