// DDS, the textures of most games: uncompressed RGB(A) with any masks, and
// the block-compressed BC1 (DXT1), BC2 (DXT3), BC3 (DXT5), BC4, BC5, BC6H
// and BC7. Only the largest mipmap level is decoded. A format we do not
// read is named, by its DXGI number or FourCC.

#include "content/pictures/ImageDecode.h"

#include "platform/ImageBytes.h"
#include "content/pictures/Bptc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qov {
namespace {

// One named offset per header field, counted from the file's start.
constexpr size_t kMagicSize = 4;                // "DDS "
constexpr size_t kHeaderSizeField = 4;          // 124
constexpr size_t kHeightField = 12;
constexpr size_t kWidthField = 16;
constexpr size_t kPixelFormatFlagsField = 80;
constexpr size_t kFourCcField = 84;
constexpr size_t kBitCountField = 88;
constexpr size_t kRedMaskField = 92;
constexpr size_t kGreenMaskField = 96;
constexpr size_t kBlueMaskField = 100;
constexpr size_t kAlphaMaskField = 104;
constexpr size_t kDataStart = 128;
constexpr size_t kDxgiFormatField = 128;        // with the "DX10" header
constexpr size_t kDx10DataStart = 148;

constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kAlphaPixels = 0x1;
constexpr uint32_t kFourCcFlag = 0x4;
constexpr uint32_t kRgbFlag = 0x40;
constexpr uint32_t kLuminanceFlag = 0x20000;
constexpr uint32_t kAlphaOnlyFlag = 0x2;

using image::Little32;

constexpr uint32_t FourCc(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) | (uint32_t(uint8_t(text[1])) << 8) | (uint32_t(uint8_t(text[2])) << 16)
           | (uint32_t(uint8_t(text[3])) << 24);
}

enum class Block { None, Bc1, Bc2, Bc3, Bc4, Bc5, Bc6hUnsigned, Bc6hSigned, Bc7 };

size_t BlockBytes(Block b)
{
    return b == Block::Bc1 || b == Block::Bc4 ? 8 : 16;
}

// 5 or 6 bits to 8, as the hardware does.
uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }

// A block's pixels are made as RGBA words whose bytes lie in memory as
// the picture's do, and copied into it a row of four at a time.
static_assert(std::endian::native == std::endian::little);
using BlockPixels = std::array<uint32_t, 16>;

constexpr uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

// The colour half of a block: two RGB565 end points and 2-bit indices
// (its bytes 4 to 7). `fourAlways`: BC2 and BC3 never use the three-colour
// mode, and take their alpha from the other half (`alpha` 0, the palette's
// colours then without it).
std::array<uint32_t, 4> ColourPalette(const unsigned char* block, bool fourAlways, uint32_t alpha)
{
    const uint32_t c0 = uint32_t(block[0]) | (uint32_t(block[1]) << 8);
    const uint32_t c1 = uint32_t(block[2]) | (uint32_t(block[3]) << 8);
    const uint32_t r0 = Expand5(c0 >> 11), g0 = Expand6((c0 >> 5) & 63), b0 = Expand5(c0 & 31);
    const uint32_t r1 = Expand5(c1 >> 11), g1 = Expand6((c1 >> 5) & 63), b1 = Expand5(c1 & 31);
    std::array<uint32_t, 4> palette = {Pack(r0, g0, b0, alpha), Pack(r1, g1, b1, alpha)};
    if (c0 > c1 || fourAlways) {
        // Two thirds of one end and one of the other, rounded.
        palette[2] = Pack((2 * r0 + r1 + 1) / 3, (2 * g0 + g1 + 1) / 3, (2 * b0 + b1 + 1) / 3, alpha);
        palette[3] = Pack((r0 + 2 * r1 + 1) / 3, (g0 + 2 * g1 + 1) / 3, (b0 + 2 * b1 + 1) / 3, alpha);
    } else {
        palette[2] = Pack((r0 + r1 + 1) / 2, (g0 + g1 + 1) / 2, (b0 + b1 + 1) / 2, alpha);
        palette[3] = 0;
    }
    return palette;
}

uint32_t ColourIndices(const unsigned char* block)
{
    return uint32_t(block[4]) | (uint32_t(block[5]) << 8) | (uint32_t(block[6]) << 16) | (uint32_t(block[7]) << 24);
}

// An interpolated 8-bit channel (BC3's alpha, BC4, each half of BC5): its
// eight values, each shifted by `shift` bits, and its 3-bit indices.
struct Channel {
    std::array<uint32_t, 8> values;
    uint64_t indices;
    uint32_t operator[](size_t i) const { return values[(indices >> (3 * i)) & 7]; }
};

Channel ChannelBlock(const unsigned char* block, int shift)
{
    const uint32_t a0 = block[0];
    const uint32_t a1 = block[1];
    Channel c;
    c.values[0] = a0 << shift;
    c.values[1] = a1 << shift;
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i)
            c.values[i + 1] = (((7 - i) * a0 + i * a1 + 3) / 7) << shift;
    } else {
        for (uint32_t i = 1; i < 5; ++i)
            c.values[i + 1] = (((5 - i) * a0 + i * a1 + 2) / 5) << shift;
        c.values[6] = 0;
        c.values[7] = 255u << shift;
    }
    c.indices = 0;
    for (int i = 0; i < 6; ++i)
        c.indices |= uint64_t(block[2 + i]) << (8 * i);
    return c;
}

template <Block kind>
void DecodeBlock(const unsigned char* block, BlockPixels& px)
{
    if constexpr (kind == Block::Bc1) {
        const std::array<uint32_t, 4> palette = ColourPalette(block, false, 255);
        const uint32_t indices = ColourIndices(block);
        for (size_t i = 0; i < 16; ++i)
            px[i] = palette[(indices >> (2 * i)) & 3];
    } else if constexpr (kind == Block::Bc2) {
        const std::array<uint32_t, 4> palette = ColourPalette(block + 8, true, 0);
        const uint32_t indices = ColourIndices(block + 8);
        for (size_t i = 0; i < 16; ++i) {
            const uint32_t nibble = (block[i / 2] >> (4 * (i % 2))) & 15;
            px[i] = palette[(indices >> (2 * i)) & 3] | ((nibble * 17) << 24);
        }
    } else if constexpr (kind == Block::Bc3) {
        const Channel alpha = ChannelBlock(block, 24);
        const std::array<uint32_t, 4> palette = ColourPalette(block + 8, true, 0);
        const uint32_t indices = ColourIndices(block + 8);
        for (size_t i = 0; i < 16; ++i)
            px[i] = palette[(indices >> (2 * i)) & 3] | alpha[i];
    } else if constexpr (kind == Block::Bc4) {
        const Channel grey = ChannelBlock(block, 0);
        for (size_t i = 0; i < 16; ++i)
            px[i] = grey[i] * 0x010101u | 0xFF000000u;
    } else if constexpr (kind == Block::Bc5) {
        const Channel red = ChannelBlock(block, 0);
        const Channel green = ChannelBlock(block + 8, 8);
        for (size_t i = 0; i < 16; ++i)
            px[i] = red[i] | green[i] | 0xFF000000u;
    } else {
        bptc::TBlockPixels pixels;
        if constexpr (kind == Block::Bc7)
            bptc::DecodeBc7(block, pixels);
        else
            bptc::DecodeBc6h(block, kind == Block::Bc6hSigned, pixels);
        for (size_t i = 0; i < 16; ++i)
            px[i] = Pack(pixels[i][0], pixels[i][1], pixels[i][2], pixels[i][3]);
    }
}

// The rows of blocks from `first` to `end` of the largest level, each
// block decoded and copied into `rgba` (`width` wide, from the top of the
// row of blocks `first`), a row of its pixels at a time, the rows and
// columns outside the picture left out. A stop is heard between rows of
// blocks when `work` is given.
template <Block kind>
void DecodeBlocks(const unsigned char* bytes, size_t width, size_t height, size_t first, size_t end, uint8_t* rgba,
                  const TWork* work)
{
    const size_t blocksWide = (width + 3) / 4;
    const size_t blockBytes = BlockBytes(kind);
    BlockPixels px;
    for (size_t by = first; by < end; ++by) {
        if (work)
            work->CheckStop();
        const size_t rows = std::min<size_t>(4, height - by * 4);
        for (size_t bx = 0; bx < blocksWide; ++bx) {
            DecodeBlock<kind>(bytes + (by * blocksWide + bx) * blockBytes, px);
            const size_t columns = std::min<size_t>(4, width - bx * 4);
            uint8_t* at = rgba + ((by - first) * 4 * width + bx * 4) * 4;
            if (columns == 4) {
                for (size_t row = 0; row < rows; ++row)
                    std::memcpy(at + row * width * 4, &px[row * 4], 16);
            } else {
                for (size_t row = 0; row < rows; ++row)
                    std::memcpy(at + row * width * 4, &px[row * 4], columns * 4);
            }
        }
    }
}

void DecodeBlockRows(Block block, const unsigned char* bytes, size_t width, size_t height, size_t first, size_t end,
                     uint8_t* rgba, const TWork* work)
{
    switch (block) {
    case Block::Bc1: return DecodeBlocks<Block::Bc1>(bytes, width, height, first, end, rgba, work);
    case Block::Bc2: return DecodeBlocks<Block::Bc2>(bytes, width, height, first, end, rgba, work);
    case Block::Bc3: return DecodeBlocks<Block::Bc3>(bytes, width, height, first, end, rgba, work);
    case Block::Bc4: return DecodeBlocks<Block::Bc4>(bytes, width, height, first, end, rgba, work);
    case Block::Bc5: return DecodeBlocks<Block::Bc5>(bytes, width, height, first, end, rgba, work);
    case Block::Bc6hUnsigned: return DecodeBlocks<Block::Bc6hUnsigned>(bytes, width, height, first, end, rgba, work);
    case Block::Bc6hSigned: return DecodeBlocks<Block::Bc6hSigned>(bytes, width, height, first, end, rgba, work);
    case Block::Bc7: return DecodeBlocks<Block::Bc7>(bytes, width, height, first, end, rgba, work);
    case Block::None: return;
    }
}

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

using image::MaskedChannel;

// How the largest level's pixels are stored.
struct PixelFormat {
    size_t start = kDataStart;  // where they begin
    Block block = Block::None;  // block-compressed, or else masked:
    uint32_t bits = 0;
    std::array<uint32_t, 4> masks{};  // r, g, b, a
    uint32_t flags = 0;
    std::string unsupported;  // a format not read, named
};

// The DXGI formats a texture may come in that we do not read, by name.
const char* DxgiName(uint32_t dxgi)
{
    switch (dxgi) {
    case 2: return "R32G32B32A32_FLOAT";
    case 6: return "R32G32B32_FLOAT";
    case 10: return "R16G16B16A16_FLOAT";
    case 11: return "R16G16B16A16_UNORM";
    case 24: return "R10G10B10A2_UNORM";
    case 26: return "R11G11B10_FLOAT";
    case 34: return "R16G16_FLOAT";
    case 35: return "R16G16_UNORM";
    case 41: return "R32_FLOAT";
    case 49: return "R8G8_UNORM";
    case 54: return "R16_FLOAT";
    case 56: return "R16_UNORM";
    case 61: return "R8_UNORM";
    case 65: return "A8_UNORM";
    case 67: return "R9G9B9E5_SHAREDEXP";
    case 81: return "BC4_SNORM";
    case 84: return "BC5_SNORM";
    case 85: return "B5G6R5_UNORM";
    case 86: return "B5G5R5A1_UNORM";
    case 115: return "B4G4R4A4_UNORM";
    default: return nullptr;
    }
}

// The older Direct3D formats a FourCC field may hold as a number.
const char* D3dFormatName(uint32_t number)
{
    switch (number) {
    case 36: return "A16B16G16R16";
    case 110: return "Q16W16V16U16";
    case 111: return "R16F";
    case 112: return "G16R16F";
    case 113: return "A16B16G16R16F";
    case 114: return "R32F";
    case 115: return "G32R32F";
    case 116: return "A32B32G32R32F";
    default: return nullptr;
    }
}

std::string DxgiFormatText(uint32_t dxgi)
{
    const char* name = DxgiName(dxgi);
    const std::string number = "DXGI " + std::to_string(dxgi);
    return name ? std::string(name) + " (" + number + ")" : number;
}

// A FourCC as its four characters when they are letters, digits or spaces
// (it comes from the file, so nothing else is printed), else its number.
std::string FourCcText(uint32_t fourCc)
{
    if (const char* name = D3dFormatName(fourCc))
        return std::string(name) + " (D3DFMT " + std::to_string(fourCc) + ")";
    std::string text;
    for (int i = 0; i < 4; ++i)
        text.push_back(char((fourCc >> (8 * i)) & 0xFF));
    const auto plain = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
    };
    if (std::all_of(text.begin(), text.end(), plain))
        return "FourCC \"" + text + "\"";
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", unsigned(fourCc));
    return std::string("FourCC ") + hex;
}

// Reads the pixel format of a header already checked to be whole.
ImageProblem ReadPixelFormat(std::string_view data, PixelFormat& format)
{
    format.flags = Little32(data, kPixelFormatFlagsField);
    const uint32_t flags = format.flags;
    const uint32_t fourCc = Little32(data, kFourCcField);
    if (flags & kFourCcFlag) {
        uint32_t dxgi = 0;
        if (fourCc == FourCc("DX10")) {
            if (data.size() < kDx10DataStart)
                return ImageProblem::Damaged;
            dxgi = Little32(data, kDxgiFormatField);
            format.start = kDx10DataStart;
        }
        // Typeless ones (70, 73, ...) read as their unsigned kind.
        if (fourCc == FourCc("DXT1") || (dxgi >= 70 && dxgi <= 72))
            format.block = Block::Bc1;
        else if (fourCc == FourCc("DXT2") || fourCc == FourCc("DXT3") || (dxgi >= 73 && dxgi <= 75))
            format.block = Block::Bc2;
        else if (fourCc == FourCc("DXT4") || fourCc == FourCc("DXT5") || (dxgi >= 76 && dxgi <= 78))
            format.block = Block::Bc3;
        else if (fourCc == FourCc("ATI1") || fourCc == FourCc("BC4U") || dxgi == 79 || dxgi == 80)
            format.block = Block::Bc4;
        else if (fourCc == FourCc("ATI2") || fourCc == FourCc("BC5U") || dxgi == 82 || dxgi == 83)
            format.block = Block::Bc5;
        else if (dxgi == 94 || dxgi == 95)
            format.block = Block::Bc6hUnsigned;
        else if (dxgi == 96)
            format.block = Block::Bc6hSigned;
        else if (dxgi >= 97 && dxgi <= 99)
            format.block = Block::Bc7;
        else if (dxgi == 28 || dxgi == 29) {  // R8G8B8A8
            format.bits = 32;
            format.masks = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
        } else if (dxgi == 87 || dxgi == 91) {  // B8G8R8A8
            format.bits = 32;
            format.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
        } else if (dxgi == 88 || dxgi == 93) {  // B8G8R8X8
            format.bits = 32;
            format.masks = {0xFF0000, 0xFF00, 0xFF, 0};
        } else {
            format.unsupported = fourCc == FourCc("DX10") ? DxgiFormatText(dxgi) : FourCcText(fourCc);
            return ImageProblem::Unsupported;
        }
        return ImageProblem::None;
    }
    if (!(flags & (kRgbFlag | kLuminanceFlag | kAlphaOnlyFlag))) {
        char text[48];
        std::snprintf(text, sizeof text, "DDS pixel format flags 0x%X", unsigned(flags));
        format.unsupported = text;
        return ImageProblem::Unsupported;
    }
    format.bits = Little32(data, kBitCountField);
    format.masks = {Little32(data, kRedMaskField), Little32(data, kGreenMaskField), Little32(data, kBlueMaskField),
                    (flags & (kAlphaPixels | kAlphaOnlyFlag)) ? Little32(data, kAlphaMaskField) : 0};
    if (format.bits != 8 && format.bits != 16 && format.bits != 24 && format.bits != 32) {
        format.unsupported = std::to_string(format.bits) + "-bit RGB";
        return ImageProblem::Unsupported;
    }
    return ImageProblem::None;
}

// Decodes `bytes`, which hold at least the largest level, into `image`
// (sized already).
void DecodePixels(const unsigned char* bytes, const PixelFormat& format, TImage& image, const TWork& work)
{
    // Copied out of the structures: the pixels are written byte by byte, and
    // the compiler must then assume any of those fields may have changed.
    const size_t width = size_t(image.Width);
    const size_t height = size_t(image.Height);
    const Block block = format.block;
    uint8_t* const rgba = image.Rgba.data();
    const auto put = [=](size_t x, size_t y, const Rgba& c) {
        uint8_t* p = rgba + (y * width + x) * 4;
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    };
    if (block != Block::None)
        return DecodeBlockRows(block, bytes, width, height, 0, (height + 3) / 4, rgba, &work);
    const size_t step = format.bits / 8;
    const std::array<uint32_t, 4> masks = format.masks;
    const bool grey = (format.flags & kLuminanceFlag) != 0;
    const bool alphaOnly = (format.flags & kAlphaOnlyFlag) && !(format.flags & kRgbFlag);
    for (size_t i = 0; i < width * height; ++i) {
        if (i % width == 0)
            work.CheckStop();
        uint32_t pixel = 0;
        for (size_t b = 0; b < step; ++b)
            pixel |= uint32_t(bytes[i * step + b]) << (8 * b);
        Rgba c{MaskedChannel(pixel, masks[0]), MaskedChannel(pixel, masks[1]), MaskedChannel(pixel, masks[2]),
               masks[3] ? MaskedChannel(pixel, masks[3]) : uint8_t(255)};
        if (grey)
            c.g = c.b = c.r;
        else if (alphaOnly)
            c.r = c.g = c.b = 0;
        put(i % width, i / width, c);
    }
}

}  // namespace

int MaxMipLevels(int64_t width, int64_t height)
{
    int levels = 1;
    for (int64_t side = std::max(width, height); side > 1; side /= 2)
        ++levels;
    return levels;
}

namespace {

// A texture's largest level as the header says it lies, checked to be in
// `data`: or why it cannot be decoded (`out`'s Problem, None otherwise).
struct LargestLevel {
    PixelFormat format;
    uint32_t width = 0;
    uint32_t height = 0;
};

LargestLevel ReadLargestLevel(std::string_view data, const TImageLimits& limits, TDecodedImage& out)
{
    LargestLevel level;
    out.Problem = ImageProblem::Damaged;
    if (data.size() < kDataStart || data.substr(0, kMagicSize) != "DDS " || Little32(data, kHeaderSizeField) != kHeaderSize)
        return level;
    level.height = Little32(data, kHeightField);
    level.width = Little32(data, kWidthField);
    if (const ImageProblem admitted = limits.Admit(level.width, level.height); admitted != ImageProblem::None) {
        out = ImageFailure(admitted, level.width, level.height);
        return level;
    }
    PixelFormat& format = level.format;
    out.Problem = ReadPixelFormat(data, format);
    if (out.Problem != ImageProblem::None) {
        out.UnsupportedFormat = format.unsupported;
        return level;
    }
    // The bytes the largest level needs, checked before the pixels are made.
    const size_t needed = format.block != Block::None
                              ? ((size_t(level.width) + 3) / 4) * ((size_t(level.height) + 3) / 4) * BlockBytes(format.block)
                              : size_t(level.width) * level.height * (format.bits / 8);
    if (data.size() - format.start < needed)
        out.Problem = ImageProblem::Damaged;
    return level;
}

// A block-compressed level a row of blocks at a time, as its rows are
// asked for: four rows of pixels held, no more.
class BlockRows final : public TImageRows {
public:
    BlockRows(std::string_view data, const LargestLevel& level)
        : bytes_(reinterpret_cast<const unsigned char*>(data.data()) + level.format.start), block_(level.format.block),
          width_(level.width), height_(level.height), band_(size_t(level.width) * 4 * 4)
    {
    }
    int Width() const override { return int(width_); }
    int Height() const override { return int(height_); }
    const uint8_t* Row(int y) override
    {
        const size_t blockRow = size_t(y) / 4;
        if (blockRow != decoded_) {
            DecodeBlockRows(block_, bytes_, width_, height_, blockRow, blockRow + 1, band_.data(), nullptr);
            decoded_ = blockRow;
        }
        return band_.data() + size_t(y) % 4 * width_ * 4;
    }

private:
    const unsigned char* bytes_;
    Block block_;
    size_t width_;
    size_t height_;
    std::vector<uint8_t> band_;
    size_t decoded_ = SIZE_MAX;
};

// The rows of a picture decoded whole, held.
class HeldRows final : public TImageRows {
public:
    explicit HeldRows(TImage image) : image_(std::move(image)), rows_(image_) {}
    int Width() const override { return rows_.Width(); }
    int Height() const override { return rows_.Height(); }
    const uint8_t* Row(int y) override { return rows_.Row(y); }

private:
    TImage image_;
    TWholeImageRows rows_;
};

}  // namespace

TDecodedImage DecodeDds(std::string_view data, const TImageLimits& limits, const TWork& work)
{
    TDecodedImage out;
    const LargestLevel level = ReadLargestLevel(data, limits, out);
    if (out.Problem != ImageProblem::None)
        return out;
    out.Image.Width = int(level.width);
    out.Image.Height = int(level.height);
    out.Image.Rgba.assign(size_t(level.width) * level.height * 4, 0);
    DecodePixels(reinterpret_cast<const unsigned char*>(data.data()) + level.format.start, level.format, out.Image, work);
    return out;
}

std::unique_ptr<TImageRows> ImageRows(std::string_view data, const std::string& format, ImageProblem& problem,
                                      const TWork& work)
{
    if (format == "DDS") {
        TDecodedImage out;
        const LargestLevel level = ReadLargestLevel(data, {}, out);
        problem = out.Problem;
        if (problem != ImageProblem::None)
            return nullptr;
        if (level.format.block != Block::None)
            return std::make_unique<BlockRows>(data, level);
    }
    TDecodedImage decoded = DecodeImage(data, format, {}, work);
    problem = decoded.Problem;
    if (problem != ImageProblem::None)
        return nullptr;
    return std::make_unique<HeldRows>(std::move(decoded.Image));
}

}  // namespace qov
