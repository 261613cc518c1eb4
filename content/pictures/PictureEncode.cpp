/*
 * Writes an edited picture back in the container, format, size and level count of the file it came
 * from. PictureKindOf and EncodeLike both begin with ReadDds or ReadTga, which parse the header
 * and decide whether that kind can be written; EncodeLike throws a ProblemError if not, or if the
 * size differs. For a DDS the original is decoded again and compared with the picture, and the
 * stored bytes are copied wherever no changed pixel reaches, because encoding a block again loses
 * quality. That copying rests on the output having the same offsets as the original, level by
 * level. A TGA is written anew row by row, with its header, name, orientation and run-length
 * choice kept.
 */
#include "content/pictures/PictureEncode.h"

#include "content/Kind.h"
#include "content/pictures/Bptc.h"
#include "content/pictures/ImageDecode.h"
#include "content/pictures/TgaHeader.h"
#include "platform/ImageBytes.h"
#include "platform/Problem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>

namespace qov {
namespace {

using image::Little16;
using image::Little32;

// --- DDS: where its header keeps what is written again ------------------

constexpr size_t kDdsHeaderFlagsField = 8;
constexpr size_t kDdsHeightField = 12;
constexpr size_t kDdsWidthField = 16;
constexpr size_t kDdsMipCountField = 28;
constexpr size_t kDdsPixelFlagsField = 80;
constexpr size_t kDdsFourCcField = 84;
constexpr size_t kDdsBitCountField = 88;
constexpr size_t kDdsMasksField = 92;  // red, green, blue, alpha
constexpr size_t kDdsCaps2Field = 112;
constexpr size_t kDdsHeaderEnd = 128;
// The second header begins where a DDS without one has its first pixels, so these fields mean
// something only after the FourCC was seen to be DX10.
constexpr size_t kDx10FormatField = 128;
constexpr size_t kDx10MiscField = 136;
constexpr size_t kDx10ArrayField = 140;
constexpr size_t kDx10HeaderEnd = 148;

constexpr uint32_t kMipCountFlag = 0x20000;
constexpr uint32_t kAlphaPixelsFlag = 0x1;
constexpr uint32_t kAlphaOnlyFlag = 0x2;
constexpr uint32_t kFourCcFlag = 0x4;
constexpr uint32_t kRgbFlag = 0x40;
// The same number as kMipCountFlag but for another field: this one is tested in the pixel format's
// flags at 80, the other in the header's flags at 8.
constexpr uint32_t kLuminanceFlag = 0x20000;
constexpr uint32_t kCubeMapCaps = 0x200;
constexpr uint32_t kVolumeCaps = 0x200000;
constexpr uint32_t kDx10CubeMisc = 0x4;

// The first character goes in the lowest byte, as Little32 reads it from the file: "DXT1" is
// 0x31545844. The array reference takes a literal of exactly four characters and its terminator.
// Going through uint8_t keeps a negative char from spreading its sign over the higher bytes.
constexpr uint32_t FourCc(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) | (uint32_t(uint8_t(text[1])) << 8) | (uint32_t(uint8_t(text[2])) << 16)
           | (uint32_t(uint8_t(text[3])) << 24);
}

// There is no BC6H here, as ReadDds refuses it; None stands for pixels stored by masks.
enum class Block { None, Bc1, Bc2, Bc3, Bc4, Bc5, Bc7 };

// What ReadDds found and the encoders follow. Kind2 decides which fields count: with None the
// pixels are described by Bits and Masks, otherwise by the block format alone. HeaderEnd is where
// the largest level starts, 128 or, with the DX10 header, 148.
struct DdsLayout {
    TPictureKind Kind;
    size_t HeaderEnd = kDdsHeaderEnd;
    Block Kind2 = Block::None;
    uint32_t Bits = 0;                // uncompressed: bits a pixel...
    std::array<uint32_t, 4> Masks{};  // ...and where each channel is
    bool Luminance = false;
    bool AlphaOnly = false;
};

// None would answer 16 as well, so callers test for it first, as LevelBytes and EncodeDds do.
size_t BlockBytes(Block b)
{
    return b == Block::Bc1 || b == Block::Bc4 ? 8 : 16;
}

std::string FourCcText(uint32_t fourCc)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((fourCc >> (8 * i)) & 0xFF);
        // The text comes from the file, so a byte outside printable ASCII becomes a question mark.
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is not, they fail the second.
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

// The name of an uncompressed layout, as DirectX's D3DFMT names it, or of
// its bits and masks.
std::string MaskedName(uint32_t bits, const std::array<uint32_t, 4>& m)
{
    struct Known {
        uint32_t bits;
        std::array<uint32_t, 4> masks;
        const char* name;
    };
    static const Known known[] = {
        {32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, "A8R8G8B8"}, {32, {0xFF0000, 0xFF00, 0xFF, 0}, "X8R8G8B8"},
        {32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, "A8B8G8R8"}, {32, {0xFF, 0xFF00, 0xFF0000, 0}, "X8B8G8R8"},
        {24, {0xFF0000, 0xFF00, 0xFF, 0}, "R8G8B8"},            {16, {0xF800, 0x7E0, 0x1F, 0}, "R5G6B5"},
        {16, {0x7C00, 0x3E0, 0x1F, 0x8000}, "A1R5G5B5"},        {16, {0x7C00, 0x3E0, 0x1F, 0}, "X1R5G5B5"},
        {16, {0xF00, 0xF0, 0xF, 0xF000}, "A4R4G4B4"},
    };
    // Bits and all four masks must match exactly, so the alpha mask has to be cleared beforehand
    // when the header's flags do not claim alpha; otherwise an X8R8G8B8 with a leftover mask would
    // get the wrong name.
    for (const Known& k : known)
        if (k.bits == bits && k.masks == m)
            return k.name;
    return std::to_string(bits) + "-bit RGB";
}

// The bytes a level of `width` × `height` takes: its blocks, or its pixels
// without any padding.
uint64_t LevelBytes(const DdsLayout& d, int width, int height)
{
    // Sides are rounded up to whole blocks: a BC1 level of 10 × 6 takes 3 × 2 blocks of 8 bytes,
    // 48 in all. The sides are widened to 64 bits before they are added to or multiplied.
    if (d.Kind2 != Block::None)
        return ((uint64_t(width) + 3) / 4) * ((uint64_t(height) + 3) / 4) * BlockBytes(d.Kind2);
    return uint64_t(width) * uint64_t(height) * (d.Bits / 8);
}

// The bytes of the header and of every level; INT64_MAX past that (each
// level, of sides under 2^31, is under 2^64, but not their sum).
int64_t DdsBytes(const DdsLayout& d)
{
    uint64_t bytes = d.HeaderEnd;
    int width = d.Kind.Width, height = d.Kind.Height;
    for (int i = 0; i < d.Kind.Levels; ++i) {
        const uint64_t level = LevelBytes(d, width, height);
        // Written as a subtraction because the sum itself could wrap. It holds since `bytes` never
        // passes INT64_MAX: a level that would take it there returns first.
        if (level > uint64_t(INT64_MAX) - bytes)
            return INT64_MAX;
        bytes += level;
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    return int64_t(std::min<uint64_t>(bytes, INT64_MAX));
}

// Reads the layout of a DDS whose magic was seen. Nothing when its header
// is cut short.
std::optional<DdsLayout> ReadDds(std::string_view data)
{
    if (data.size() < kDdsHeaderEnd)
        return std::nullopt;
    DdsLayout d;
    // A reference into `d`, so what is set through `k` below is part of every layout returned, the
    // refused ones too.
    TPictureKind& k = d.Kind;
    k.Container = TConversion::TKind::Dds;
    // Capped because the field has 32 unsigned bits and the layout keeps an int; a huge claim
    // would otherwise turn negative.
    k.Height = int(std::min<uint32_t>(Little32(data, kDdsHeightField), INT32_MAX));
    k.Width = int(std::min<uint32_t>(Little32(data, kDdsWidthField), INT32_MAX));
    // The levels claimed, but no more than the size has.
    const uint32_t mips = Little32(data, kDdsMipCountField);
    // A count above 1 is believed even without its flag, and a flag with a count of 0 means one
    // level. For 1024 × 512 the upper bound is 11, so a header claiming 40 gives 11.
    k.Levels = (Little32(data, kDdsHeaderFlagsField) & kMipCountFlag) || mips > 1
                   ? int(std::clamp<int64_t>(mips, 1, MaxMipLevels(k.Width, k.Height)))
                   : 1;
    const uint32_t flags = Little32(data, kDdsPixelFlagsField);
    const uint32_t fourCc = Little32(data, kDdsFourCcField);
    const uint32_t caps2 = Little32(data, kDdsCaps2Field);
    k.Writable = true;
    // A refusal still returns a layout, with its name and size, so that PictureKindOf can describe
    // the picture and EncodeLike can name the format it will not write. Bytes is not worked out
    // for it.
    const auto refuse = [&](std::string name) {
        k.Format = std::move(name);
        k.Writable = false;
        return d;
    };
    // The FourCC flag goes first: with it the bit count and masks of the header are not read, and
    // the layout comes from the FourCC or the DXGI number.
    if (flags & kFourCcFlag) {
        uint32_t dxgi = 0;
        if (fourCc == FourCc("DX10")) {
            if (data.size() < kDx10HeaderEnd)
                return std::nullopt;
            d.HeaderEnd = kDx10HeaderEnd;
            dxgi = Little32(data, kDx10FormatField);
            // DdsBytes and EncodeDds know a single chain of levels. An array, a cube map or a
            // volume holds more pixels than that, so each is turned away before a format is
            // chosen.
            if (Little32(data, kDx10ArrayField) > 1)
                return refuse("texture array");
            if (Little32(data, kDx10MiscField) & kDx10CubeMisc)
                return refuse("cube map");
        }
        if (caps2 & kCubeMapCaps)
            return refuse("cube map");
        if (caps2 & kVolumeCaps)
            return refuse("volume texture");
        const auto set = [&](Block b, const char* name) {
            d.Kind2 = b;
            k.Format = name;
        };
        const auto masked = [&](const char* name, std::array<uint32_t, 4> masks) {
            d.Bits = 32;
            d.Masks = masks;
            k.Format = name;
        };
        // `dxgi` stays 0 unless the DX10 header was read, which is how the name is chosen: the
        // same blocks are called BC1 with that header and DXT1 without it. The typeless numbers,
        // such as 70, are not matched and end in the refusal by number.
        if (fourCc == FourCc("DXT1") || dxgi == 71 || dxgi == 72)
            set(Block::Bc1, dxgi ? "BC1" : "DXT1");
        else if (fourCc == FourCc("DXT2") || fourCc == FourCc("DXT3") || dxgi == 74 || dxgi == 75)
            set(Block::Bc2, dxgi ? "BC2" : fourCc == FourCc("DXT2") ? "DXT2" : "DXT3");
        else if (fourCc == FourCc("DXT4") || fourCc == FourCc("DXT5") || dxgi == 77 || dxgi == 78)
            set(Block::Bc3, dxgi ? "BC3" : fourCc == FourCc("DXT4") ? "DXT4" : "DXT5");
        else if (fourCc == FourCc("ATI1") || fourCc == FourCc("BC4U") || dxgi == 80)
            set(Block::Bc4, "BC4");
        else if (fourCc == FourCc("ATI2") || fourCc == FourCc("BC5U") || dxgi == 83)
            set(Block::Bc5, "BC5");
        else if (dxgi == 28 || dxgi == 29)
            masked("R8G8B8A8", {0xFF, 0xFF00, 0xFF0000, 0xFF000000});
        else if (dxgi == 87 || dxgi == 91)
            masked("B8G8R8A8", {0xFF0000, 0xFF00, 0xFF, 0xFF000000});
        else if (dxgi == 88 || dxgi == 93)
            masked("B8G8R8X8", {0xFF0000, 0xFF00, 0xFF, 0});
        else if (dxgi == 98 || dxgi == 99)
            set(Block::Bc7, "BC7");
        else if (dxgi == 95 || dxgi == 96)
            return refuse("BC6H");
        else if (dxgi)
            return refuse("DXGI format " + std::to_string(dxgi));
        else
            return refuse("FourCC " + FourCcText(fourCc));
        // Has to come after the format is set, since the size of a level depends on Kind2 or Bits.
        k.Bytes = DdsBytes(d);
        return d;
    }
    if (caps2 & (kCubeMapCaps | kVolumeCaps))
        return refuse(caps2 & kCubeMapCaps ? "cube map" : "volume texture");
    if (!(flags & (kRgbFlag | kLuminanceFlag | kAlphaOnlyFlag)))
        return refuse("DDS pixel format " + std::to_string(flags));
    d.Bits = Little32(data, kDdsBitCountField);
    for (size_t i = 0; i < 4; ++i)
        d.Masks[i] = Little32(data, kDdsMasksField + 4 * i);
    // The mask field may hold anything when the flags claim no alpha. Clearing it makes ToMask
    // write nothing for alpha and lets MaskedName find the X formats.
    if (!(flags & (kAlphaPixelsFlag | kAlphaOnlyFlag)))
        d.Masks[3] = 0;
    d.Luminance = (flags & kLuminanceFlag) != 0;
    // With the RGB flag also set the colours count, and the pixel is written by all its masks.
    // DecodePixels draws the same line, which keeps reading and writing in step.
    d.AlphaOnly = (flags & kAlphaOnlyFlag) && !(flags & kRgbFlag);
    if (d.Bits != 8 && d.Bits != 16 && d.Bits != 24 && d.Bits != 32)
        return refuse(std::to_string(d.Bits) + "-bit DDS");
    k.Format = d.Luminance ? (d.Masks[3] ? "A8L8" : "L8") : d.AlphaOnly ? "A8" : MaskedName(d.Bits, d.Masks);
    k.Bytes = DdsBytes(d);
    return d;
}

// --- Mipmaps ------------------------------------------------------------

// A level halved from one of `width` × `height` (a side of 1 stays 1): each
// of its pixels made of the 2 × 2 below it, or fewer where a side is 1; an
// odd side's last column or row goes into none. `each(to, from, count)` is
// given each pixel's index and those of the pixels it is made of. The one
// place this reach is known: the averages and what an edit touches both
// follow it.
template <class Each>
std::pair<int, int> Halving(int width, int height, Each&& each)
{
    // For 5 × 1 this gives 2 × 1, with steps of 2 and 1: pixel 0 is made of columns 0 and 1, pixel
    // 1 of columns 2 and 3, and column 4 of nothing. The callers size their buffers by the same
    // max(1, side / 2), so a change here must be made there too.
    const int wide = std::max(1, width / 2);
    const int high = std::max(1, height / 2);
    const int stepX = width > 1 ? 2 : 1;
    const int stepY = height > 1 ? 2 : 1;
    size_t from[4];
    for (int y = 0; y < high; ++y) {
        for (int x = 0; x < wide; ++x) {
            size_t count = 0;
            for (int dy = 0; dy < stepY; ++dy)
                for (int dx = 0; dx < stepX; ++dx)
                    from[count++] = size_t(y * stepY + dy) * size_t(width) + size_t(x * stepX + dx);
            each(size_t(y) * size_t(wide) + size_t(x), from, count);
        }
    }
    return {wide, high};
}

// `from` halved: each pixel the average of those it is made of, colours
// weighed by their alpha.
TImage Halved(const TImage& from)
{
    TImage to;
    to.Width = std::max(1, from.Width / 2);
    to.Height = std::max(1, from.Height / 2);
    to.Rgba.resize(size_t(to.Width) * size_t(to.Height) * 4);
    Halving(from.Width, from.Height, [&](size_t at, const size_t* source, size_t count) {
        // Two sums are kept because the weighted one says nothing when all the pixels are
        // transparent. Four pixels add at most 4 × 255 × 255 = 260100, well within 32 bits.
        uint32_t sum[3] = {0, 0, 0}, plain[3] = {0, 0, 0}, alpha = 0;
        for (size_t s = 0; s < count; ++s) {
            const uint8_t* p = &from.Rgba[source[s] * 4];
            for (int c = 0; c < 3; ++c) {
                sum[c] += uint32_t(p[c]) * p[3];
                plain[c] += p[c];
            }
            alpha += p[3];
        }
        // One opaque red pixel and three transparent ones give alpha (255 + 2) / 4 = 64, but red
        // stays 255: the colour hidden under transparent pixels does not bleed in. With no alpha
        // at all the plain average is used, which also avoids dividing by zero. The added halves
        // round to nearest.
        const uint32_t n = uint32_t(count);
        uint8_t* q = &to.Rgba[at * 4];
        for (int c = 0; c < 3; ++c)
            q[c] = uint8_t(alpha ? (sum[c] + alpha / 2) / alpha : (plain[c] + n / 2) / n);
        q[3] = uint8_t((alpha + n / 2) / n);
    });
    return to;
}

// --- What an edit changed -------------------------------------------------

// One flag a pixel of a level: whether it is made (in the end) from a pixel
// of the largest level that the picture changed.
struct TChanges {
    int Width = 0;
    int Height = 0;
    // Width × Height flags, rows from the top, each 0 or 1; EncodeDds searches for the value 1.
    std::vector<uint8_t> Changed;

    // Of the level below, halved as the picture is.
    TChanges Halved() const
    {
        TChanges to;
        to.Changed.assign(size_t(std::max(1, Width / 2)) * size_t(std::max(1, Height / 2)), 0);
        std::tie(to.Width, to.Height) = Halving(Width, Height, [&](size_t at, const size_t* source, size_t count) {
            // One changed source pixel is enough to mark the pixel made from it. The set may be
            // larger than what really differs after rounding, but never smaller, so no outdated
            // pixel is kept. A change confined to an odd side's last column marks nothing below,
            // as the average does not use it either.
            for (size_t s = 0; s < count; ++s)
                to.Changed[at] |= Changed[source[s]];
        });
        return to;
    }

    // Whether any pixel of block (bx, by) is; past the level's edge a block
    // repeats its last pixels, which are in it.
    bool BlockChanged(int bx, int by) const
    {
        // The bounds stop at the level's edge: with a width of 6, block 1 looks at columns 4 and 5
        // only.
        for (int y = by * 4; y < std::min(by * 4 + 4, Height); ++y)
            for (int x = bx * 4; x < std::min(bx * 4 + 4, Width); ++x)
                if (Changed[size_t(y) * size_t(Width) + size_t(x)])
                    return true;
        return false;
    }
};

// --- Blocks -------------------------------------------------------------

// The 4 × 4 pixels at block (bx, by), edges repeated past the picture.
void GatherBlock(const TImage& image, int bx, int by, unsigned char (&out)[64])
{
    for (int i = 0; i < 16; ++i) {
        // With a width of 6, block 1 takes columns 4, 5, 5, 5. Repeating the edge keeps foreign
        // colours out of the fit for pixels that are never shown.
        const int x = std::min(bx * 4 + i % 4, image.Width - 1);
        const int y = std::min(by * 4 + i / 4, image.Height - 1);
        std::memcpy(out + 4 * i, &image.Rgba[(size_t(y) * size_t(image.Width) + size_t(x)) * 4], 4);
    }
}

// The squared distance, alpha left out. It is used for comparing, so no root is needed, and its
// largest value, 3 × 255 × 255, fits an int.
int Distance(const unsigned char* p, const std::array<int, 3>& c)
{
    const int r = p[0] - c[0], g = p[1] - c[1], b = p[2] - c[2];
    return r * r + g * g + b * b;
}

std::array<int, 3> From565(uint32_t c)
{
    // The top bits are repeated in the low ones so that the full range is reached: red 31 becomes
    // 248 | 7 = 255, green 32 becomes 128 | 2 = 130. It must agree with Expand5 and Expand6 of the
    // decoder, or indices would be chosen for colours nobody sees.
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return {int((r << 3) | (r >> 2)), int((g << 2) | (g >> 4)), int((b << 3) | (b >> 2))};
}

// A BC1 block with transparent pixels (alpha under half): the three-colour
// mode, whose fourth index is transparent black. The colours are fitted to
// the opaque pixels alone.
void Bc1WithHoles(unsigned char* dest, unsigned char (&px)[64])
{
    uint32_t sum[3] = {0, 0, 0}, opaque = 0;
    for (int i = 0; i < 16; ++i)
        if (px[4 * i + 3] >= 128) {
            for (int c = 0; c < 3; ++c)
                sum[c] += px[4 * i + c];
            ++opaque;
        }
    // Without an opaque pixel there is no mean to take, and the division below would be by zero.
    // Both end points 0 select the three-colour mode, and indices of all ones are 3 for each
    // pixel, hence transparent black.
    if (opaque == 0) {
        std::memset(dest, 0, 4);
        std::memset(dest + 4, 0xFF, 4);
        return;
    }
    // The fit needs sixteen colours, so each hole gets the mean of the opaque pixels, which pulls
    // the end points aside less than its hidden colour might. The copy leaves `px` as it was.
    unsigned char filled[64];
    std::memcpy(filled, px, sizeof filled);
    for (int i = 0; i < 16; ++i)
        if (px[4 * i + 3] < 128)
            for (int c = 0; c < 3; ++c)
                filled[4 * i + c] = uint8_t(sum[c] / opaque);
    unsigned char fitted[8];
    stb_compress_dxt_block(fitted, filled, 0, STB_DXT_HIGHQUAL);
    // Just the end points of the fit are used. Its indices are dropped, because they refer to a
    // palette of four colours and to the order before the swap.
    uint32_t c0 = fitted[0] | (uint32_t(fitted[1]) << 8);
    uint32_t c1 = fitted[2] | (uint32_t(fitted[3]) << 8);
    if (c0 > c1)
        std::swap(c0, c1);  // c0 <= c1: three colours and transparent
    const std::array<int, 3> e0 = From565(c0), e1 = From565(c1);
    const std::array<std::array<int, 3>, 3> palette = {
        e0, e1, std::array<int, 3>{(e0[0] + e1[0] + 1) / 2, (e0[1] + e1[1] + 1) / 2, (e0[2] + e1[2] + 1) / 2}};
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        // Index 3 is the hole. An opaque pixel never gets it: it starts at 0 and moves to 1 or 2
        // only when strictly nearer, so ties keep the lower index.
        uint32_t index = 3;
        if (px[4 * i + 3] >= 128) {
            index = 0;
            for (uint32_t k = 1; k < 3; ++k)
                if (Distance(px + 4 * i, palette[k]) < Distance(px + 4 * i, palette[index]))
                    index = k;
        }
        indices |= index << (2 * i);
    }
    const unsigned char out[8] = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
                                  uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
    std::memcpy(dest, out, 8);
}

// `dest` must have room for BlockBytes(kind) bytes. Each case has to follow the layout the
// matching DecodeBlock reads, with pixel 0 in the lowest bits.
void EncodeBlock(Block kind, unsigned char (&px)[64], unsigned char* dest)
{
    switch (kind) {
    case Block::Bc1: {
        // One pixel with alpha under 128 is enough to give up the four-colour palette, as that
        // mode has no transparent index.
        bool holes = false;
        for (int i = 0; i < 16; ++i)
            holes = holes || px[4 * i + 3] < 128;
        if (holes)
            Bc1WithHoles(dest, px);
        else
            stb_compress_dxt_block(dest, px, 0, STB_DXT_HIGHQUAL);
        break;
    }
    case Block::Bc2: {
        // Alpha as 4-bit values, then the colours (always four of them).
        for (int i = 0; i < 8; ++i) {
            // Rounded to the nearest of 16 steps: alpha 128 gives (1920 + 127) / 255 = 8, which
            // the decoder reads back as 8 × 17 = 136. The even pixel takes the low half of the
            // byte.
            const int lo = (px[4 * (2 * i) + 3] * 15 + 127) / 255;
            const int hi = (px[4 * (2 * i + 1) + 3] * 15 + 127) / 255;
            dest[i] = uint8_t(lo | (hi << 4));
        }
        stb_compress_dxt_block(dest + 8, px, 0, STB_DXT_HIGHQUAL);
        break;
    }
    // With its alpha argument set, stb_dxt writes all 16 bytes, the alpha half first and then the
    // colours.
    case Block::Bc3: stb_compress_dxt_block(dest, px, 1, STB_DXT_HIGHQUAL); break;
    case Block::Bc4: {
        // BC4 has a single channel, so green, blue and alpha are not stored; red stands for the
        // grey.
        unsigned char red[16];
        for (int i = 0; i < 16; ++i)
            red[i] = px[4 * i];
        stb_compress_bc4_block(dest, red);
        break;
    }
    case Block::Bc5: {
        // stb_dxt wants the two channels interleaved, red then green for each pixel; blue and
        // alpha have no place in BC5.
        unsigned char rg[32];
        for (int i = 0; i < 16; ++i)
            rg[2 * i] = px[4 * i], rg[2 * i + 1] = px[4 * i + 1];
        stb_compress_bc5_block(dest, rg);
        break;
    }
    case Block::Bc7: bptc::EncodeBc7(px, dest); break;
    case Block::None: break;
    }
}

// --- Uncompressed -------------------------------------------------------

uint32_t ToMask(uint32_t value, uint32_t mask)
{
    // An absent channel adds no bits. The loop below also depends on this return, since it looks
    // for a bit that is set.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    // The largest value the mask holds; 255 maps to it and 0 to 0. For 128 in the mask 0x7E0 the
    // shift is 5 and the maximum 63, so (8064 + 127) / 255 = 32 lands as 0x400. The product needs
    // 64 bits because a mask may be 32 bits wide.
    const uint64_t max = mask >> shift;
    return uint32_t(((uint64_t(value) * max + 127) / 255) << shift) & mask;
}

// `image`'s pixels after `out`; those `changes` has unchanged (when it has
// any) copied from `kept`, which holds the original's bytes laid out as
// `out` is.
void EncodeMasked(const DdsLayout& d, const TImage& image, std::string& out, const TChanges* changes,
                  const char* kept, const TWork& work)
{
    const size_t step = d.Bits / 8;
    const size_t count = size_t(image.Width) * size_t(image.Height);
    // Also the level's offset in `kept`: `out` already holds the header and the larger levels,
    // just as the original does. Writing anything else before this call would make the copies
    // below take the wrong pixels.
    const size_t start = out.size();
    out.resize(start + count * step);
    for (size_t i = 0; i < count; ++i) {
        if (i % size_t(image.Width) == 0)
            work.CheckStop();
        if (changes && !changes->Changed[i]) {
            std::memcpy(out.data() + start + i * step, kept + start + i * step, step);
            continue;
        }
        const uint8_t* p = &image.Rgba[i * 4];
        uint32_t pixel;
        if (d.Luminance) {
            // The weights add up to 1000, so a pixel that is grey already keeps its value exactly:
            // (1000 × v + 500) / 1000 is v. The result goes through the red mask, the one the
            // decoder spreads over all three colours.
            const uint32_t grey = (p[0] * 299u + p[1] * 587u + p[2] * 114u + 500) / 1000;
            pixel = ToMask(grey, d.Masks[0]) | ToMask(p[3], d.Masks[3]);
        } else if (d.AlphaOnly) {
            pixel = ToMask(p[3], d.Masks[3]);
        } else {
            pixel = ToMask(p[0], d.Masks[0]) | ToMask(p[1], d.Masks[1]) | ToMask(p[2], d.Masks[2])
                    | ToMask(p[3], d.Masks[3]);
        }
        // Lowest byte first whatever the machine's byte order, the way DecodePixels puts the pixel
        // together again.
        for (size_t b = 0; b < step; ++b)
            out[start + i * step + b] = char((pixel >> (8 * b)) & 0xFF);
    }
}

// Never returns, so callers go on after their test as if the sizes agreed.
[[noreturn]] void RefuseSize(const std::string& path, const TImage& image, const TPictureKind& kind)
{
    throw ProblemError({.Reason = TReason::PictureSizeDiffers, .Path = path, .Width = image.Width,
                        .Height = image.Height, .EntryWidth = kind.Width, .EntryHeight = kind.Height});
}

[[noreturn]] void RefuseFormat(const std::string& path, const TPictureKind& kind)
{
    throw ProblemError({.Reason = TReason::PictureFormatNotWritten, .Path = path, .Text = kind.Format});
}

// What `image` changed of `original`'s largest level, decoded: nothing
// when `original` cannot tell (not exactly as long as its header says, or
// not decoded within `limits`).
std::optional<TChanges> ChangesFrom(std::string_view original, const DdsLayout& d, const TImage& image,
                                    const TImageLimits& limits, const TWork& work)
{
    // The exact length guarantees that each level's bytes exist at the offsets EncodeDds copies
    // from. A file cut short or with something after its levels is therefore encoded in full.
    if (int64_t(original.size()) != d.Kind.Bytes)
        return std::nullopt;
    const TDecodedImage was = DecodeDds(original, limits, work);
    if (was.Problem != ImageProblem::None || was.Image.Width != image.Width || was.Image.Height != image.Height)
        return std::nullopt;
    TChanges changes;
    changes.Width = image.Width;
    changes.Height = image.Height;
    changes.Changed.resize(size_t(image.Width) * size_t(image.Height));
    // Pixels are compared as decoded, not as stored, so an edit undone by hand counts as no
    // change. The comparison yields 0 or 1, which the flags rely on.
    for (size_t i = 0; i < changes.Changed.size(); ++i)
        changes.Changed[i] = std::memcmp(&image.Rgba[4 * i], &was.Image.Rgba[4 * i], 4) != 0;
    return changes;
}

TConverted EncodeDds(std::string_view original, const DdsLayout& d, const TImage& image,
                     const TImageLimits& limits, const TWork& work)
{
    TConverted out;
    out.What = {.Kind = TConversion::TKind::Dds, .Format = d.Kind.Format, .Width = d.Kind.Width,
                .Height = d.Kind.Height, .Levels = d.Kind.Levels};
    std::optional<TChanges> changes = ChangesFrom(original, d, image, limits, work);
    // With no pixel changed the original is returned byte for byte, smaller levels included, even
    // if those were not made by halving.
    if (changes && std::find(changes->Changed.begin(), changes->Changed.end(), 1) == changes->Changed.end()) {
        out.Data.assign(original);
        return out;
    }
    // Laid out as what is written, level by level.
    const char* kept = changes ? original.data() : nullptr;
    // The header as it was: the same size, format and levels; but a count
    // of levels past what the size has becomes the count written.
    out.Data.assign(original.substr(0, d.HeaderEnd));
    if (Little32(out.Data, kDdsMipCountField) > uint32_t(d.Kind.Levels))
        for (size_t b = 0; b < 4; ++b)
            out.Data[kDdsMipCountField + b] = char((uint32_t(d.Kind.Levels) >> (8 * b)) & 0xFF);
    // The picture itself, then each level halved from the one before.
    TImage halved;
    const TImage* level = &image;
    for (int i = 0; i < d.Kind.Levels; ++i) {
        if (i > 0) {
            // The new level is complete before it replaces `halved`, so it does not matter that
            // `level` may point at `halved` itself. The flags are halved in the same step to stay
            // in line with the pixels.
            halved = Halved(*level);
            level = &halved;
            if (changes)
                changes = changes->Halved();
        }
        // Null when the original could not be compared; then each pixel or block of the level is
        // encoded and `kept` is not touched.
        const TChanges* unchanged = changes ? &*changes : nullptr;
        if (d.Kind2 == Block::None) {
            EncodeMasked(d, *level, out.Data, unchanged, kept, work);
            continue;
        }
        const int wide = (level->Width + 3) / 4, high = (level->Height + 3) / 4;
        const size_t bytes = BlockBytes(d.Kind2);
        // An offset rather than a pointer, as it is used in both the output and the original. It
        // moves on with each block, also when one is copied, so the two stay aligned.
        size_t at = out.Data.size();
        out.Data.resize(at + size_t(wide) * size_t(high) * bytes);
        unsigned char px[64];
        for (int by = 0; by < high; ++by) {
            work.CheckStop();
            for (int bx = 0; bx < wide; ++bx, at += bytes) {
                if (unchanged && !unchanged->BlockChanged(bx, by)) {
                    std::memcpy(out.Data.data() + at, kept + at, bytes);
                    continue;
                }
                GatherBlock(*level, bx, by, px);
                EncodeBlock(d.Kind2, px, reinterpret_cast<unsigned char*>(out.Data.data() + at));
            }
        }
    }
    return out;
}

// --- TGA ----------------------------------------------------------------

using namespace image;  // the TGA header's fields

std::optional<TPictureKind> ReadTga(std::string_view data)
{
    // Has to come first: the header fields below are read at fixed positions with no length check
    // of their own.
    if (!LooksLikeTga(data))
        return std::nullopt;
    TPictureKind k;
    k.Container = TConversion::TKind::Tga;
    const uint8_t type = uint8_t(data[kTgaTypeField]);
    k.Width = int(Little16(data, kTgaWidthField));
    k.Height = int(Little16(data, kTgaHeightField));
    k.Bits = uint8_t(data[kTgaBitsField]);
    k.RunLength = (type & kTgaRunLength) != 0;
    // The low three bits give the kind without the run-length bit, so types 2 and 10 are both true
    // colour.
    const uint8_t kind = type & 7;
    k.Format = "TGA";
    // EncodeTga relies on these pairs: true colour has 3 or 4 bytes a pixel and grey exactly one.
    // Other depths would need packing it does not do.
    k.Writable = (kind == 2 && (k.Bits == 24 || k.Bits == 32)) || (kind == 3 && k.Bits == 8);
    if (!k.Writable)
        k.Format = kind == 1 ? "colour-mapped TGA" : std::to_string(k.Bits) + "-bit TGA";
    return k;
}

TConverted EncodeTga(std::string_view original, const TPictureKind& k, const TImage& image, const TWork& work)
{
    // Read as unsigned bytes, so that a name longer than 127 does not give a negative length.
    const auto* head = reinterpret_cast<const unsigned char*>(original.data());
    const uint8_t descriptor = head[kTgaDescriptorField];
    const size_t idLength = head[kTgaIdLengthField];
    const bool grey = (head[kTgaTypeField] & ~kTgaRunLength) == kTgaGrey;
    TConverted out;
    out.What = {.Kind = TConversion::TKind::Tga, .Format = "TGA", .Width = k.Width, .Height = k.Height,
                .Bits = k.Bits, .RunLength = k.RunLength};
    std::string& data = out.Data;
    // The header as it was, but for a colour map, which a true-colour
    // picture does not need; its name kept when it is whole.
    data.assign(original.substr(0, kTgaHeaderSize));
    const bool nameWhole = original.size() >= kTgaHeaderSize + idLength;
    // When the file ends inside the name, the length becomes 0 so that the pixels are looked for
    // right behind the header, where they will be. The colour map's type and its five bytes from 3
    // to 7 are cleared for the same reason.
    data[kTgaIdLengthField] = char(nameWhole ? idLength : 0);
    std::fill(data.begin() + kTgaMapTypeField, data.begin() + kTgaMapTypeField + 1, '\0');
    std::fill(data.begin() + 3, data.begin() + 8, '\0');
    if (nameWhole)
        data.append(original.substr(kTgaHeaderSize, idLength));

    const size_t bytes = size_t(k.Bits / 8);
    const bool topDown = (descriptor & kTgaTopDown) != 0;
    const bool rightToLeft = (descriptor & kTgaRightToLeft) != 0;
    std::string row(size_t(k.Width) * bytes, '\0');
    for (int r = 0; r < k.Height; ++r) {
        work.CheckStop();
        // Without the top-down bit the file starts with the bottom row: for a height of 4, row 0
        // of the file is row 3 of the picture. The descriptor is kept, so rows and columns must be
        // written in the order it states.
        const int y = topDown ? r : k.Height - 1 - r;
        for (int c = 0; c < k.Width; ++c) {
            const int x = rightToLeft ? k.Width - 1 - c : c;
            const uint8_t* p = &image.Rgba[(size_t(y) * size_t(k.Width) + size_t(x)) * 4];
            char* q = &row[size_t(c) * bytes];
            if (grey) {
                q[0] = char((p[0] * 299u + p[1] * 587u + p[2] * 114u + 500) / 1000);
                continue;
            }
            // TGA stores blue first, the reverse of the picture's order.
            q[0] = char(p[2]), q[1] = char(p[1]), q[2] = char(p[0]);
            if (bytes == 4)
                q[3] = char(p[3]);
        }
        if (!k.RunLength) {
            data += row;
            continue;
        }
        // Packets of up to 128 pixels, within the row: a pixel repeated, or
        // pixels as they are.
        const auto same = [&](int a, int b) {
            // Compares the bytes to be written, so pixels that differ only in an alpha the file
            // does not hold still form a run.
            return std::memcmp(&row[size_t(a) * bytes], &row[size_t(b) * bytes], bytes) == 0;
        };
        int c = 0;
        while (c < k.Width) {
            int run = 1;
            while (c + run < k.Width && run < 128 && same(c, c + run))
                ++run;
            if (run > 1) {
                // The high bit marks a run and the other seven hold its length less one: 5 pixels
                // give 0x84, and 128, the most, give 0xFF.
                data += char(0x80 | (run - 1));
                data.append(row, size_t(c) * bytes, bytes);
                c += run;
                continue;
            }
            int plain = 1;
            // Stops before a pixel that equals its successor, leaving it to start a run. For A B B
            // the plain packet holds A alone, and the next turn writes B as a run of 2.
            while (c + plain < k.Width && plain < 128 && !(c + plain + 1 < k.Width && same(c + plain, c + plain + 1)))
                ++plain;
            data += char(plain - 1);
            data.append(row, size_t(c) * bytes, size_t(plain) * bytes);
            c += plain;
        }
    }
    // A footer when the original had one; no extension area.
    if (original.size() >= kTgaHeaderSize + 26 && original.substr(original.size() - 18) == kTgaFooterSignature)
        data += std::string(8, '\0') + std::string(kTgaFooterSignature);
    return out;
}

}  // namespace

// Describes kinds that cannot be written too, with Writable false. Nothing is returned for a DDS
// cut short; it is not tried as a TGA.
std::optional<TPictureKind> PictureKindOf(std::string_view original)
{
    if (original.substr(0, 4) == "DDS ") {
        const auto d = ReadDds(original);
        return d ? std::optional<TPictureKind>(d->Kind) : std::nullopt;
    }
    return ReadTga(original);
}

TConverted EncodeLike(std::string_view original, const TImage& image, const std::string& path, const TWork& work,
                      const TImageLimits& limits)
{
    if (original.substr(0, 4) == "DDS ") {
        const auto d = ReadDds(original);
        if (!d)
            throw ProblemError({.Reason = TReason::PictureFormatNotWritten, .Path = path, .Text = "DDS"});
        // The format is judged before the size, so a picture that fails both is reported by its
        // format. Both tests must pass before encoding: the encoders index the image by the
        // header's size and assume a layout they know.
        if (!d->Kind.Writable)
            RefuseFormat(path, d->Kind);
        if (image.Width != d->Kind.Width || image.Height != d->Kind.Height)
            RefuseSize(path, image, d->Kind);
        return EncodeDds(original, *d, image, limits, work);
    }
    const auto k = ReadTga(original);
    if (!k)
        throw ProblemError({.Reason = TReason::PictureFormatNotWritten, .Path = path, .Text = "TGA"});
    if (!k->Writable)
        RefuseFormat(path, *k);
    if (image.Width != k->Width || image.Height != k->Height)
        RefuseSize(path, image, *k);
    return EncodeTga(original, *k, image, work);
}

}  // namespace qov
