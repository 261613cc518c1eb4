#pragma once
// Pictures written in a game's own formats, each like an entry's present
// one: a DDS of the same pixel format (FourCC or DXGI format), size and
// mipmap count (no more than the full chain its size has: a header
// claiming more gets the count written), its header kept as it was
// otherwise (BC1 to BC5 by Debian's stb_dxt,
// BC7 by our own encoder in content/pictures/Bptc, uncompressed by the masks); a TGA
// of the same kind (bits, orientation, run-length coded or not). Mipmaps are made again from the
// picture: each level the one above it halved, every 2 × 2 pixels averaged,
// colours weighed by their alpha. The averages are taken on the stored
// values, as if they were linear light (an sRGB texture comes out a little
// darker in its small levels than a gamma-aware filter would make it).
//
// Given the whole DDS it replaces, a picture edited from it loses nothing
// where it was not edited: each 4 × 4 block of the largest level (each
// pixel of an uncompressed one) whose pixels are the original's decoded
// ones keeps the original's bytes, and so does each block of a smaller
// level none of whose pixels is made from a pixel that changed (the 2 × 2
// averages reach no further); only the rest is encoded. A picture that
// changed nothing gives back the original's bytes.

#include "archive/Conversion.h"
#include "platform/ImageCodec.h"

#include <optional>
#include <string>
#include <string_view>

namespace qov {

// What a picture entry is, read from its header.
struct TPictureKind {
    TConversion::TKind Container = TConversion::TKind::Dds;  // Dds or Tga
    std::string Format;       // "DXT1", "BC5", "A8R8G8B8", "TGA"...
    int Width = 0;
    int Height = 0;
    int Levels = 1;           // DDS: mipmap levels, the largest included (no more than its size has)
    int Bits = 0;             // TGA: bits a pixel
    bool RunLength = false;   // TGA
    bool Writable = false;    // we write pictures of this kind
    // DDS: the bytes its header and every level take, as its header says
    // (INT64_MAX when that is past counting).
    int64_t Bytes = 0;
};

// The header of a DDS or TGA needs no more bytes than this.
inline constexpr size_t kPictureHeaderBytes = 256;

// The kind of `original`, a DDS (by its magic) or else a TGA (a header that
// makes sense: the caller knows by its name that it is one): nothing when it
// is neither. Only its header is read; kPictureHeaderBytes suffice.
std::optional<TPictureKind> PictureKindOf(std::string_view original);

// `image` written like `original`: its header; and of a DDS that is whole
// (exactly its header's Bytes, decoded within `limits`) the blocks `image`
// left as they were, as above. Any other DDS (cut short, longer, too large
// to decode, or only its header) has every block encoded from `image`.
// Raises a ProblemError (Path: `path`) when the sizes differ
// (PictureSizeDiffers) or the kind is not one we write
// (PictureFormatNotWritten); WorkStopped when `work` asks it to stop.
TConverted EncodeLike(std::string_view original, const TImage& image, const std::string& path,
                      const TWork& work = {}, const TImageLimits& limits = {});

}  // namespace qov
