// TGA, the other picture format of games: colour-mapped, true-colour and
// grey pictures, plain or run-length coded, in any of the four
// orientations; a footer, when there is one, changes nothing.

#include "content/pictures/ImageDecode.h"
#include "content/pictures/TgaHeader.h"

#include "platform/ImageBytes.h"

#include <algorithm>

namespace qov {
namespace {

using namespace image;  // the header's fields, Little16

struct Colour {
    uint8_t R = 0, G = 0, B = 0, A = 255;
};

uint8_t Expand5(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }

// A colour of `bits` (15, 16, 24 or 32) as stored: blue first.
Colour FromStored(const unsigned char* p, uint32_t bits, bool alphaBit)
{
    switch (bits) {
    case 15:
    case 16: {
        const uint32_t v = p[0] | (uint32_t(p[1]) << 8);
        return {Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31),
                uint8_t(alphaBit && bits == 16 && !(v & 0x8000) ? 0 : 255)};
    }
    case 24: return {p[2], p[1], p[0], 255};
    default: return {p[2], p[1], p[0], p[3]};
    }
}

}  // namespace

TDecodedImage DecodeTga(std::string_view data, const TImageLimits& limits, const TWork& work)
{
    if (data.size() < kTgaHeaderSize)
        return ImageFailure(ImageProblem::Damaged);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const uint8_t type = bytes[kTgaTypeField];
    const uint8_t kind = type & ~kTgaRunLength;
    const bool runs = (type & kTgaRunLength) != 0;
    const uint32_t bits = bytes[kTgaBitsField];
    const uint8_t descriptor = bytes[kTgaDescriptorField];
    const bool hasMap = bytes[kTgaMapTypeField] == 1;
    const uint32_t mapFirst = Little16(data, kTgaMapFirstField);
    const uint32_t mapLength = Little16(data, kTgaMapLengthField);
    const uint32_t mapBits = bytes[kTgaMapEntryBitsField];
    const int64_t width = Little16(data, kTgaWidthField);
    const int64_t height = Little16(data, kTgaHeightField);

    const bool knownMap = mapBits == 15 || mapBits == 16 || mapBits == 24 || mapBits == 32;
    const bool known = (kind == kTgaMapped && hasMap && knownMap && (bits == 8 || bits == 16))
                       || (kind == kTgaTrueColour && (bits == 15 || bits == 16 || bits == 24 || bits == 32))
                       || (kind == kTgaGrey && (bits == 8 || bits == 16));
    if (kind < kTgaMapped || kind > kTgaGrey || bytes[kTgaMapTypeField] > 1)
        return ImageFailure(ImageProblem::Damaged);
    if (!known)
        return ImageFailure(ImageProblem::Unsupported);
    if (const ImageProblem admitted = limits.Admit(width, height); admitted != ImageProblem::None)
        return ImageFailure(admitted, width, height);

    // Past the picture's name and its colour map (which a picture of
    // another kind may carry too, and which is then passed over).
    const bool alphaBit = (descriptor & kTgaAlphaBitsMask) != 0;
    size_t at = kTgaHeaderSize + bytes[kTgaIdLengthField];
    const size_t mapEntry = (mapBits + 7) / 8;
    std::vector<Colour> map;
    if (hasMap) {
        if (mapLength * mapEntry > data.size() - std::min(at, data.size()))
            return ImageFailure(ImageProblem::Damaged);
        if (kind == kTgaMapped) {
            for (uint32_t i = 0; i < mapLength; ++i)
                map.push_back(FromStored(bytes + at + i * mapEntry, mapBits, alphaBit));
        }
        at += mapLength * mapEntry;
    }
    const size_t pixelBytes = (bits + 7) / 8;
    const size_t count = size_t(width * height);
    if (at > data.size() || (!runs && count * pixelBytes > data.size() - at))
        return ImageFailure(ImageProblem::Damaged);

    const auto colourOf = [&](const unsigned char* p) -> Colour {
        switch (kind) {
        case kTgaMapped: {
            const uint32_t index = bits == 8 ? p[0] : p[0] | (uint32_t(p[1]) << 8);
            return index >= mapFirst && index - mapFirst < map.size() ? map[index - mapFirst] : Colour{};
        }
        case kTgaGrey: return {p[0], p[0], p[0], bits == 16 ? p[1] : uint8_t(255)};
        default: return FromStored(p, bits, alphaBit);
        }
    };

    TDecodedImage out;
    TImage& image = out.Image;
    image.Width = int(width);
    image.Height = int(height);
    image.Rgba.assign(count * 4, 0);
    const bool topDown = (descriptor & kTgaTopDown) != 0;
    const bool rightToLeft = (descriptor & kTgaRightToLeft) != 0;
    size_t done = 0;
    size_t nextRow = 0;  // a stop is listened for at each row's start
    const auto put = [&](const Colour& c) {
        const size_t row = done / size_t(width);
        const size_t column = done % size_t(width);
        const size_t y = topDown ? row : size_t(height) - 1 - row;
        const size_t x = rightToLeft ? size_t(width) - 1 - column : column;
        uint8_t* p = &image.Rgba[(y * size_t(width) + x) * 4];
        p[0] = c.R, p[1] = c.G, p[2] = c.B, p[3] = c.A;
        ++done;
    };
    while (done < count) {
        if (done >= nextRow) {
            work.CheckStop();
            nextRow = (done / size_t(width) + 1) * size_t(width);
        }
        if (!runs) {
            put(colourOf(bytes + at));
            at += pixelBytes;
            continue;
        }
        // A packet: one colour repeated, or colours as they are; it may
        // run on into the next row.
        if (at >= data.size())
            return ImageFailure(ImageProblem::Damaged);
        const unsigned char header = bytes[at++];
        const size_t length = std::min<size_t>((header & 0x7F) + 1, count - done);
        const bool repeated = (header & 0x80) != 0;
        if ((repeated ? pixelBytes : length * pixelBytes) > data.size() - at)
            return ImageFailure(ImageProblem::Damaged);
        if (repeated) {
            const Colour c = colourOf(bytes + at);
            at += pixelBytes;
            for (size_t i = 0; i < length; ++i)
                put(c);
        } else {
            for (size_t i = 0; i < length; ++i, at += pixelBytes)
                put(colourOf(bytes + at));
        }
    }
    // Many writers leave a 32-bit picture's alpha bits uncounted and its
    // alpha all zero: such a picture is opaque, not invisible.
    if (!alphaBit && (bits == 32 || (kind == kTgaMapped && mapBits == 32))) {
        bool allZero = true;
        for (size_t i = 3; i < image.Rgba.size() && allZero; i += 4)
            allZero = image.Rgba[i] == 0;
        if (allZero)
            for (size_t i = 3; i < image.Rgba.size(); i += 4)
                image.Rgba[i] = 255;
    }
    return out;
}

}  // namespace qov
