#include "platform/posix/Bmp.h"

#include "platform/ImageBytes.h"
#include "platform/ImageCodecSystem.h"

#include <algorithm>
#include <array>

namespace qov {
namespace {

// One named offset per header field, counted from the file's start.
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kDataOffsetField = 10;
constexpr size_t kInfoSizeField = 14;
// The old 12-byte header: sides of 16 bits.
constexpr size_t kCoreWidthField = 18;
constexpr size_t kCoreHeightField = 20;
constexpr size_t kCoreBitsField = 24;
// The 40-byte header and those that grew from it.
constexpr size_t kWidthField = 18;
constexpr size_t kHeightField = 22;
constexpr size_t kBitsField = 28;
constexpr size_t kCompressionField = 30;
constexpr size_t kColoursUsedField = 46;
constexpr size_t kRedMaskField = 54;  // in the header from 52 bytes on, after a 40-byte one otherwise
constexpr size_t kAlphaMaskField = 66;

constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kOs2HeaderSize = 64;

constexpr uint32_t kPlain = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

using image::Little16;
using image::Little32;

struct Colour {
    uint8_t R = 0, G = 0, B = 0, A = 255;
};

using image::MaskedChannel;

struct Layout {
    int64_t Width = 0;
    int64_t Height = 0;     // of the picture, above zero
    bool TopDown = false;   // rows stored from the top
    uint32_t Bits = 0;
    uint32_t Compression = kPlain;
    std::array<uint32_t, 4> Masks{};  // r, g, b, a
    std::vector<Colour> Palette;
    size_t DataStart = 0;
};

void Put(TImage& image, const Layout& layout, int64_t row, int64_t x, const Colour& c)
{
    const int64_t y = layout.TopDown ? row : layout.Height - 1 - row;
    uint8_t* p = &image.Rgba[size_t(y * layout.Width + x) * 4];
    p[0] = c.R, p[1] = c.G, p[2] = c.B, p[3] = c.A;
}

Colour FromPalette(const Layout& layout, uint32_t index)
{
    return index < layout.Palette.size() ? layout.Palette[index] : Colour{};
}

// Uncompressed rows, padded to four bytes each.
ImageProblem DecodeRows(std::string_view data, const Layout& layout, const TWork& work, TImage& image)
{
    const int64_t stride = (layout.Width * layout.Bits + 31) / 32 * 4;
    if (int64_t(data.size()) - int64_t(layout.DataStart) < BmpPixelBytes(layout.Width, layout.Height, layout.Bits))
        return ImageProblem::Damaged;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data()) + layout.DataStart;
    for (int64_t row = 0; row < layout.Height; ++row) {
        work.CheckStop();
        const unsigned char* in = bytes + row * stride;
        for (int64_t x = 0; x < layout.Width; ++x) {
            Colour c;
            switch (layout.Bits) {
            case 1:
            case 2:
            case 4:
            case 8: {
                const int64_t bit = x * layout.Bits;
                const uint32_t byte = in[bit / 8];
                const uint32_t index = (byte >> (8 - layout.Bits - bit % 8)) & ((1u << layout.Bits) - 1);
                c = FromPalette(layout, index);
                break;
            }
            case 24: c = {in[x * 3 + 2], in[x * 3 + 1], in[x * 3], 255}; break;
            default: {
                const uint32_t pixel = layout.Bits == 16 ? uint32_t(in[x * 2] | (in[x * 2 + 1] << 8))
                                                         : uint32_t(in[x * 4]) | (uint32_t(in[x * 4 + 1]) << 8)
                                                               | (uint32_t(in[x * 4 + 2]) << 16) | (uint32_t(in[x * 4 + 3]) << 24);
                c = {MaskedChannel(pixel, layout.Masks[0]), MaskedChannel(pixel, layout.Masks[1]), MaskedChannel(pixel, layout.Masks[2]),
                     layout.Masks[3] ? MaskedChannel(pixel, layout.Masks[3]) : uint8_t(255)};
                break;
            }
            }
            Put(image, layout, row, x, c);
        }
    }
    return ImageProblem::None;
}

// Run-length coded 8- or 4-bit indices. Pixels the runs skip stay
// transparent; runs past a row's end are cut there. (That the runs reach
// their end-of-picture mark was checked with the header.)
ImageProblem DecodeRuns(std::string_view data, const Layout& layout, const TWork& work, TImage& image)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const bool four = layout.Compression == kRle4;
    size_t at = layout.DataStart;
    int64_t x = 0;
    int64_t row = 0;
    const auto put = [&](uint32_t index) {
        if (x < layout.Width && row < layout.Height)
            Put(image, layout, row, x, FromPalette(layout, index));
        ++x;
    };
    while (row < layout.Height && at + 2 <= data.size()) {
        const uint32_t count = bytes[at];
        const uint32_t value = bytes[at + 1];
        at += 2;
        if (count > 0) {
            for (uint32_t i = 0; i < count && x < layout.Width; ++i)
                put(four ? (i % 2 ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of the row
            x = 0;
            ++row;
            work.CheckStop();
        } else if (value == 1) {  // end of the picture
            break;
        } else if (value == 2) {  // a move right and up
            if (at + 2 > data.size())
                return ImageProblem::Damaged;
            x += bytes[at];
            row += bytes[at + 1];
            at += 2;
        } else {  // `value` indices as they are, padded to two bytes
            const size_t length = four ? (value + 1) / 2 : value;
            if (at + length > data.size())
                return ImageProblem::Damaged;
            for (uint32_t i = 0; i < value && x < layout.Width; ++i)
                put(four ? (i % 2 ? bytes[at + i / 2] & 15 : bytes[at + i / 2] >> 4) : bytes[at + i]);
            at += (length + 1) / 2 * 2;
        }
    }
    return ImageProblem::None;
}

}  // namespace

TDecodedImage DecodeBmp(std::string_view data, const TImageLimits& limits, const TWork& work)
{
    if (data.size() < kFileHeaderSize + 4 || data.substr(0, 2) != "BM")
        return ImageFailure(ImageProblem::Damaged);
    const uint32_t infoSize = Little32(data, kInfoSizeField);
    if (infoSize < kCoreHeaderSize || infoSize > data.size() - kFileHeaderSize)
        return ImageFailure(ImageProblem::Damaged);
    Layout layout;
    layout.DataStart = Little32(data, kDataOffsetField);
    size_t paletteStart = kFileHeaderSize + infoSize;
    size_t paletteEntry = 4;
    uint32_t coloursUsed = 0;
    if (infoSize == kCoreHeaderSize) {
        layout.Width = Little16(data, kCoreWidthField);
        layout.Height = Little16(data, kCoreHeightField);
        layout.Bits = Little16(data, kCoreBitsField);
        paletteEntry = 3;
    } else if (infoSize >= kInfoHeaderSize) {
        layout.Width = int32_t(Little32(data, kWidthField));
        const int32_t height = int32_t(Little32(data, kHeightField));
        layout.TopDown = height < 0;
        layout.Height = height < 0 ? -int64_t(height) : height;
        layout.Bits = Little16(data, kBitsField);
        layout.Compression = Little32(data, kCompressionField);
        coloursUsed = Little32(data, kColoursUsedField);
        // OS/2's header numbers its compressions otherwise past the
        // run-length ones.
        if (infoSize == kOs2HeaderSize && layout.Compression > kRle4)
            return ImageFailure(ImageProblem::Unsupported);
        if (layout.Compression == kBitFields || layout.Compression == kAlphaBitFields) {
            // The masks: in the header when it is large enough, after it otherwise.
            const size_t masks = layout.Compression == kAlphaBitFields ? 4 : 3;
            if (infoSize == kInfoHeaderSize)
                paletteStart += masks * 4;
            if (kRedMaskField + masks * 4 > data.size())
                return ImageFailure(ImageProblem::Damaged);
            for (size_t i = 0; i < masks; ++i)
                layout.Masks[i] = Little32(data, kRedMaskField + i * 4);
        }
        if (infoSize >= kAlphaMaskField + 4 - kFileHeaderSize && layout.Compression != kPlain)
            layout.Masks[3] = Little32(data, kAlphaMaskField);
    } else {
        return ImageFailure(ImageProblem::Unsupported);
    }
    if (layout.Width <= 0 || layout.Height <= 0)
        return ImageFailure(ImageProblem::Damaged);

    const uint32_t c = layout.Compression;
    const uint32_t bits = layout.Bits;
    const bool indexed = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    const bool known = (c == kPlain && (indexed || bits == 16 || bits == 24 || bits == 32))
                       || ((c == kBitFields || c == kAlphaBitFields) && (bits == 16 || bits == 32))
                       || (c == kRle8 && bits == 8) || (c == kRle4 && bits == 4);
    if (!known)
        return ImageFailure(ImageProblem::Unsupported);
    if (c == kPlain && bits == 16)
        layout.Masks = {0x7C00, 0x3E0, 0x1F, 0};
    else if (c == kPlain && bits == 32)
        layout.Masks = {0xFF0000, 0xFF00, 0xFF, 0};
    if (const ImageProblem admitted = limits.Admit(layout.Width, layout.Height); admitted != ImageProblem::None)
        return ImageFailure(admitted, layout.Width, layout.Height);

    if (indexed) {
        const size_t most = size_t(1) << bits;
        size_t count = coloursUsed > 0 && coloursUsed < most ? coloursUsed : most;
        // A palette cut short by the data that follows it (or the file's
        // end) has the entries that are there.
        const size_t end = std::min(data.size(), layout.DataStart > paletteStart ? size_t(layout.DataStart) : data.size());
        count = std::min(count, end > paletteStart ? (end - paletteStart) / paletteEntry : 0);
        for (size_t i = 0; i < count; ++i) {
            const size_t at = paletteStart + i * paletteEntry;
            layout.Palette.push_back({uint8_t(data[at + 2]), uint8_t(data[at + 1]), uint8_t(data[at]), 255});
        }
    }
    if (layout.DataStart >= data.size())
        return ImageFailure(ImageProblem::Damaged);

    TDecodedImage out;
    out.Image.Width = int(layout.Width);
    out.Image.Height = int(layout.Height);
    out.Image.Rgba.assign(size_t(layout.Width * layout.Height) * 4, 0);
    out.Problem = c == kRle8 || c == kRle4 ? DecodeRuns(data, layout, work, out.Image)
                                           : DecodeRows(data, layout, work, out.Image);
    if (out.Problem != ImageProblem::None)
        out.Image = {};
    return out;
}

}  // namespace qov
