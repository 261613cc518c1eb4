// BC7 and BC6H blocks, decoded as the Direct3D 11 block compression formats
// describe them: a mode in the lowest bits, then partition, endpoints and
// indices; colours interpolated between each subset's two endpoints with
// 6-bit weights.

#include "content/pictures/Bptc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

namespace qov::bptc {
namespace {

// The 128 bits of a block, read from the lowest up. Reads past the end give
// zeros (no mode reads past it; the guard is for safety's sake).
class TBits {
public:
    explicit TBits(const unsigned char* block)
    {
        for (int i = 0; i < 8; ++i) {
            low_ |= uint64_t(block[i]) << (8 * i);
            high_ |= uint64_t(block[8 + i]) << (8 * i);
        }
    }

    // The next `count` bits (at most 32).
    uint32_t Read(int count)
    {
        if (count == 0)
            return 0;
        uint64_t value = 0;
        if (at_ >= 128)
            value = 0;
        else if (at_ >= 64)
            value = high_ >> (at_ - 64);
        else
            value = (low_ >> at_) | (at_ > 0 ? high_ << (64 - at_) : 0);
        at_ += count;
        return uint32_t(value & ((uint64_t(1) << count) - 1));
    }

    void Field(uint32_t& value, int count) { value = Read(count); }

private:
    uint64_t low_ = 0;
    uint64_t high_ = 0;
    int at_ = 0;
};

// Which subset each pixel of a block belongs to, for each of the 64
// partitions of two subsets and of three.
constexpr const char* kTwoSubsets[64] = {
    "0011001100110011", "0001000100010001", "0111011101110111", "0001001100110111",
    "0000000100010011", "0011011101111111", "0001001101111111", "0000000100110111",
    "0000000000010011", "0011011111111111", "0000000101111111", "0000000000010111",
    "0001011111111111", "0000000011111111", "0000111111111111", "0000000000001111",
    "0000100011101111", "0111000100000000", "0000000010001110", "0111001100010000",
    "0011000100000000", "0000100011001110", "0000000010001100", "0111001100110001",
    "0011000100010000", "0000100010001100", "0110011001100110", "0011011001101100",
    "0001011111101000", "0000111111110000", "0111000110001110", "0011100110011100",
    "0101010101010101", "0000111100001111", "0101101001011010", "0011001111001100",
    "0011110000111100", "0101010110101010", "0110100101101001", "0101101010100101",
    "0111001111001110", "0001001111001000", "0011001001001100", "0011101111011100",
    "0110100110010110", "0011110011000011", "0110011010011001", "0000011001100000",
    "0100111001000000", "0010011100100000", "0000001001110010", "0000010011100100",
    "0110110010010011", "0011011011001001", "0110001110011100", "0011100111000110",
    "0110110011001001", "0110001100111001", "0111111010000001", "0001100011100111",
    "0000111100110011", "0011001111110000", "0010001011101110", "0100010001110111",
};
constexpr const char* kThreeSubsets[64] = {
    "0011001102212222", "0001001122112221", "0000200122112211", "0222002200110111",
    "0000000011221122", "0011001100220022", "0022002211111111", "0011001122112211",
    "0000000011112222", "0000111111112222", "0000111122222222", "0012001200120012",
    "0112011201120112", "0122012201220122", "0011011211221222", "0011200122002220",
    "0001001101121122", "0111001120012200", "0000112211221122", "0022002200221111",
    "0111011102220222", "0001000122212221", "0000001101220122", "0000110022102210",
    "0122012200110000", "0012001211222222", "0110122112210110", "0000011012211221",
    "0022110211020022", "0110011020022222", "0011012201220011", "0000200022112221",
    "0000000211221222", "0222002200120011", "0011001200220222", "0120012001200120",
    "0000111122220000", "0120120120120120", "0120201212010120", "0011220011220011",
    "0011112222000011", "0101010122222222", "0000000021212121", "0022112200221122",
    "0022001100220011", "0220122102201221", "0101222222220101", "0000212121212121",
    "0101010101012222", "0222011102220111", "0002111200021112", "0000211221122112",
    "0222011101110222", "0002111211120002", "0110011001102222", "0000000021122112",
    "0110011022222222", "0022001100110022", "0022112211220022", "0000000000002112",
    "0002000100020001", "0222122202221222", "0101222222222222", "0111201122012220",
};

// The pixel whose index is stored one bit short (its top bit is zero) in
// the second subset of two, and in the second and third of three; the
// first subset's is always pixel 0.
constexpr uint8_t kAnchorOfTwo[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2,  2,  8,  8,  15, 2,  8,  2,  2,
    8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6,  6,  2,  6,  8,  15, 15, 2,  2,
    15, 15, 15, 15, 15, 2,  2,  15,
};
constexpr uint8_t kSecondAnchorOfThree[64] = {
    3, 3,  15, 15, 8,  3,  15, 15, 8,  8,  6,  6,  6,  5,  3,  3,  3, 3,  8, 15, 3,  3,  6,  10, 5, 8,  8,  6,
    8, 5,  15, 15, 8,  15, 3,  5,  6,  10, 8,  15, 15, 3,  15, 5,  15, 15, 15, 15, 3, 15, 5, 5,  5,  8,  5,  10,
    5, 10, 8,  13, 15, 12, 3,  3,
};
constexpr uint8_t kThirdAnchorOfThree[64] = {
    15, 8,  8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3,  15, 8,  15, 8,  3, 15, 6, 10,
    15, 15, 10, 8,  15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15, 3,  6,  6,  8,  15, 3,  15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 3,  15, 15, 8,
};

int SubsetOf(int subsets, uint32_t partition, int pixel)
{
    if (subsets == 2)
        return kTwoSubsets[partition][pixel] - '0';
    if (subsets == 3)
        return kThreeSubsets[partition][pixel] - '0';
    return 0;
}

bool IsAnchor(int subsets, uint32_t partition, int pixel)
{
    return pixel == 0 || (subsets == 2 && pixel == kAnchorOfTwo[partition])
           || (subsets == 3 && (pixel == kSecondAnchorOfThree[partition] || pixel == kThirdAnchorOfThree[partition]));
}

// The weights (of 64) of the second endpoint for 2-, 3- and 4-bit indices.
constexpr uint8_t kWeights2[4] = {0, 21, 43, 64};
constexpr uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

constexpr int Weight(int indexBits, uint32_t index)
{
    return indexBits == 2 ? kWeights2[index & 3] : indexBits == 3 ? kWeights3[index & 7] : kWeights4[index & 15];
}

int Interpolate(int first, int second, int weight)
{
    return ((64 - weight) * first + weight * second + 32) >> 6;
}

// The indices of a block's 16 pixels, each `bits` wide but an anchor's one
// bit less.
std::array<uint32_t, 16> ReadIndices(TBits& bits, int indexBits, int subsets, uint32_t partition)
{
    std::array<uint32_t, 16> indices{};
    for (int i = 0; i < 16; ++i)
        indices[size_t(i)] = bits.Read(indexBits - (IsAnchor(subsets, partition, i) ? 1 : 0));
    return indices;
}

struct TBc7Mode {
    int subsets;
    int partitionBits;
    int rotationBits;
    int selectorBits;   // chooses which index set the colour takes
    int colourBits;
    int alphaBits;      // 0: opaque
    int endpointPBits;  // a low bit of its own for each endpoint
    int sharedPBits;    // one for both endpoints of a subset
    int indexBits;
    int secondaryIndexBits;
};

constexpr TBc7Mode kBc7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// An endpoint channel of `bits` (5 to 8) as 8 bits: its top bits repeated
// below it.
constexpr int Expand(uint32_t value, int bits)
{
    const uint32_t high = value << (8 - bits);
    return int(high | (high >> bits));
}

// A BC7 block's fields as they are stored: end points without their
// P-bits, the P-bits (a shared one twice), the indices.
struct TBc7Fields {
    int mode = 0;
    uint32_t partition = 0;
    uint32_t rotation = 0;
    uint32_t selector = 0;
    uint32_t ends[3][2][4] = {};  // [subset][endpoint][channel]
    uint32_t pBits[3][2] = {};
    uint32_t primary[16] = {};
    uint32_t secondary[16] = {};
};

// Every field of a block of mode `f.mode` after its mode bits, in the
// order they are stored; `io.Field(value, bits)` reads or writes each.
template <class TIo>
void Bc7Fields(TIo& io, TBc7Fields& f)
{
    const TBc7Mode& m = kBc7Modes[f.mode];
    io.Field(f.partition, m.partitionBits);
    io.Field(f.rotation, m.rotationBits);
    io.Field(f.selector, m.selectorBits);
    // Each channel, subset by subset.
    const int channels = m.alphaBits > 0 ? 4 : 3;
    for (int c = 0; c < channels; ++c)
        for (int s = 0; s < m.subsets; ++s)
            for (int e = 0; e < 2; ++e)
                io.Field(f.ends[s][e][c], c < 3 ? m.colourBits : m.alphaBits);
    for (int s = 0; s < m.subsets; ++s) {
        if (m.sharedPBits) {
            io.Field(f.pBits[s][0], 1);
            f.pBits[s][1] = f.pBits[s][0];
        } else if (m.endpointPBits) {
            io.Field(f.pBits[s][0], 1);
            io.Field(f.pBits[s][1], 1);
        }
    }
    for (int i = 0; i < 16; ++i)
        io.Field(f.primary[i], m.indexBits - (IsAnchor(m.subsets, f.partition, i) ? 1 : 0));
    if (m.secondaryIndexBits)
        for (int i = 0; i < 16; ++i)
            io.Field(f.secondary[i], m.secondaryIndexBits - (i == 0 ? 1 : 0));
}

// An end point's channel as 8 bits, from its stored value and P-bit.
int EndpointColour(const TBc7Mode& m, int channel, uint32_t stored, uint32_t pBit)
{
    if (channel == 3 && m.alphaBits == 0)
        return 255;
    const int bits = channel < 3 ? m.colourBits : m.alphaBits;
    if (m.endpointPBits || m.sharedPBits)
        return Expand((stored << 1) | pBit, bits + 1);
    return Expand(stored, bits);
}

void Bc7Pixels(const TBc7Fields& f, TBlockPixels& out)
{
    const TBc7Mode& m = kBc7Modes[f.mode];
    int colours[3][2][4] = {};
    for (int s = 0; s < m.subsets; ++s)
        for (int e = 0; e < 2; ++e)
            for (int c = 0; c < 4; ++c)
                colours[s][e][c] = EndpointColour(m, c, f.ends[s][e][c], f.pBits[s][e]);
    for (int i = 0; i < 16; ++i) {
        const int s = SubsetOf(m.subsets, f.partition, i);
        int colourWeight = Weight(m.indexBits, f.primary[i]);
        int alphaWeight = colourWeight;
        if (m.secondaryIndexBits) {
            const int other = Weight(m.secondaryIndexBits, f.secondary[i]);
            if (f.selector)
                colourWeight = other;
            else
                alphaWeight = other;
        }
        std::array<uint8_t, 4> pixel{};
        for (int c = 0; c < 4; ++c)
            pixel[size_t(c)] =
                uint8_t(Interpolate(colours[s][0][c], colours[s][1][c], c < 3 ? colourWeight : alphaWeight));
        if (f.rotation > 0)
            std::swap(pixel[3], pixel[f.rotation - 1]);
        out[size_t(i)] = pixel;
    }
}

}  // namespace

void DecodeBc7(const unsigned char* block, TBlockPixels& out)
{
    int mode = 0;
    while (mode < 8 && !(block[0] & (1 << mode)))
        ++mode;
    if (mode == 8) {
        // The reserved mode: transparent black.
        for (auto& pixel : out)
            pixel = {0, 0, 0, 0};
        return;
    }
    TBits bits(block);
    bits.Read(mode + 1);
    TBc7Fields fields;
    fields.mode = mode;
    Bc7Fields(bits, fields);
    Bc7Pixels(fields, out);
}

namespace {

// A BC6H mode: its number (2 or 5 bits), whether endpoints after the first
// are stored as differences from it, the bits of each endpoint (and of
// each difference, by channel), and where its fields lie, lowest bit first:
// `r1[4:0]` is bits 4 down to 0 of red of endpoint 1; `r0[10:15]` bits 10
// up to 15.
struct TBc6Mode {
    uint32_t number;
    bool transformed;
    bool twoSubsets;
    int endpointBits;
    int deltaBits[3];
    const char* layout;
};

constexpr TBc6Mode kBc6Modes[] = {
    {0, true, true, 10, {5, 5, 5},
     "m[1:0],g2[4],b2[4],b3[4],r0[9:0],g0[9:0],b0[9:0],r1[4:0],g3[4],g2[3:0],g1[4:0],b3[0],g3[3:0],b1[4:0],b3[1],"
     "b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {1, true, true, 7, {6, 6, 6},
     "m[1:0],g2[5],g3[4],g3[5],r0[6:0],b3[0],b3[1],b2[4],g0[6:0],b2[5],b3[2],g2[4],b0[6:0],b3[3],b3[5],b3[4],"
     "r1[5:0],g2[3:0],g1[5:0],g3[3:0],b1[5:0],b2[3:0],r2[5:0],r3[5:0]"},
    {2, true, true, 11, {5, 4, 4},
     "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[4:0],r0[10],g2[3:0],g1[3:0],g0[10],b3[0],g3[3:0],b1[3:0],b0[10],b3[1],"
     "b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {6, true, true, 11, {4, 5, 4},
     "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[3:0],r0[10],g3[4],g2[3:0],g1[4:0],g0[10],g3[3:0],b1[3:0],b0[10],b3[1],"
     "b2[3:0],r2[3:0],b3[0],b3[2],r3[3:0],g2[4],b3[3]"},
    {10, true, true, 11, {4, 4, 5},
     "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[3:0],r0[10],b2[4],g2[3:0],g1[3:0],g0[10],b3[0],g3[3:0],b1[4:0],b0[10],"
     "b2[3:0],r2[3:0],b3[1],b3[2],r3[3:0],b3[4],b3[3]"},
    {14, true, true, 9, {5, 5, 5},
     "m[4:0],r0[8:0],b2[4],g0[8:0],g2[4],b0[8:0],b3[4],r1[4:0],g3[4],g2[3:0],g1[4:0],b3[0],g3[3:0],b1[4:0],b3[1],"
     "b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {18, true, true, 8, {6, 5, 5},
     "m[4:0],r0[7:0],g3[4],b2[4],g0[7:0],b3[2],g2[4],b0[7:0],b3[3],b3[4],r1[5:0],g2[3:0],g1[4:0],b3[0],g3[3:0],"
     "b1[4:0],b3[1],b2[3:0],r2[5:0],r3[5:0]"},
    {22, true, true, 8, {5, 6, 5},
     "m[4:0],r0[7:0],b3[0],b2[4],g0[7:0],g2[5],g2[4],b0[7:0],g3[5],b3[4],r1[4:0],g3[4],g2[3:0],g1[5:0],g3[3:0],"
     "b1[4:0],b3[1],b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {26, true, true, 8, {5, 5, 6},
     "m[4:0],r0[7:0],b3[1],b2[4],g0[7:0],b2[5],g2[4],b0[7:0],b3[5],b3[4],r1[4:0],g3[4],g2[3:0],g1[4:0],b3[0],"
     "g3[3:0],b1[5:0],b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {30, false, true, 6, {6, 6, 6},
     "m[4:0],r0[5:0],g3[4],b3[0],b3[1],b2[4],g0[5:0],g2[5],b2[5],b3[2],g2[4],b0[5:0],g3[5],b3[3],b3[5],b3[4],"
     "r1[5:0],g2[3:0],g1[5:0],g3[3:0],b1[5:0],b2[3:0],r2[5:0],r3[5:0]"},
    {3, false, false, 10, {10, 10, 10}, "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[9:0],g1[9:0],b1[9:0]"},
    {7, true, false, 11, {9, 9, 9}, "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[8:0],r0[10],g1[8:0],g0[10],b1[8:0],b0[10]"},
    {11, true, false, 12, {8, 8, 8},
     "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[7:0],r0[10:11],g1[7:0],g0[10:11],b1[7:0],b0[10:11]"},
    {15, true, false, 16, {4, 4, 4},
     "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[3:0],r0[10:15],g1[3:0],g0[10:15],b1[3:0],b0[10:15]"},
};
constexpr size_t kBc6ModeCount = std::size(kBc6Modes);

// Where each bit of a mode's fields goes: the value (channel × 4 + endpoint,
// or -1 for the mode's own bits) and the bit of it.
struct TBitPlace {
    int8_t value;
    int8_t bit;
};

std::vector<TBitPlace> ParseLayout(std::string_view layout)
{
    std::vector<TBitPlace> places;
    size_t at = 0;
    const auto number = [&] {
        int n = 0;
        while (at < layout.size() && layout[at] >= '0' && layout[at] <= '9')
            n = n * 10 + (layout[at++] - '0');
        return n;
    };
    while (at < layout.size()) {
        const char name = layout[at++];
        int value = -1;
        if (name != 'm') {
            const int channel = name == 'r' ? 0 : name == 'g' ? 1 : 2;
            value = channel * 4 + (layout[at++] - '0');
        }
        ++at;  // '['
        const int from = number();
        int to = from;
        if (layout[at] == ':') {
            ++at;
            to = number();
        }
        ++at;  // ']'
        const int step = from >= to ? -1 : 1;
        // "[a:b]" with a >= b: b..a, lowest first; with a < b, a..b reversed.
        if (step < 0)
            for (int b = to; b <= from; ++b)
                places.push_back({int8_t(value), int8_t(b)});
        else
            for (int b = to; b >= from; --b)
                places.push_back({int8_t(value), int8_t(b)});
        if (at < layout.size() && layout[at] == ',')
            ++at;
    }
    return places;
}

const std::vector<TBitPlace>& LayoutOf(size_t mode)
{
    static const auto layouts = [] {
        std::array<std::vector<TBitPlace>, kBc6ModeCount> all;
        for (size_t i = 0; i < kBc6ModeCount; ++i)
            all[i] = ParseLayout(kBc6Modes[i].layout);
        return all;
    }();
    return layouts[mode];
}

int SignExtend(int value, int bits)
{
    const int sign = 1 << (bits - 1);
    value &= (1 << bits) - 1;
    return (value ^ sign) - sign;
}

int Unquantize(int x, int bits, bool isSigned)
{
    if (!isSigned) {
        if (bits >= 15 || x == 0)
            return x;
        if (x == (1 << bits) - 1)
            return 0xFFFF;
        return ((x << 15) + 0x4000) >> (bits - 1);
    }
    if (bits >= 16)
        return x;
    const bool negative = x < 0;
    if (negative)
        x = -x;
    int unquantized = 0;
    if (x == 0)
        unquantized = 0;
    else if (x >= (1 << (bits - 1)) - 1)
        unquantized = 0x7FFF;
    else
        unquantized = ((x << 15) + 0x4000) >> (bits - 1);
    return negative ? -unquantized : unquantized;
}

// An interpolated value as the bits of a half-precision float.
uint16_t FinishHalf(int value, bool isSigned)
{
    if (!isSigned)
        return uint16_t((value * 31) >> 6);
    return value < 0 ? uint16_t((((-value) * 31) >> 5) | 0x8000) : uint16_t((value * 31) >> 5);
}

float HalfToFloat(uint16_t half)
{
    const int exponent = (half >> 10) & 31;
    const int mantissa = half & 1023;
    float value = 0;
    if (exponent == 0)
        value = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? 0.0f : INFINITY;  // NaN shown black
    else
        value = std::ldexp(float(mantissa | 1024), exponent - 25);
    return (half & 0x8000) ? -value : value;
}

}  // namespace

void DecodeBc6hHalves(const unsigned char* block, bool isSigned, TBlockHalves& out)
{
    const uint32_t low2 = block[0] & 3;
    const uint32_t number = low2 < 2 ? low2 : block[0] & 31;
    size_t mode = 0;
    while (mode < kBc6ModeCount && kBc6Modes[mode].number != number)
        ++mode;
    if (mode == kBc6ModeCount) {
        // A reserved mode: black.
        for (auto& pixel : out)
            pixel = {0, 0, 0};
        return;
    }
    const TBc6Mode& m = kBc6Modes[mode];
    TBits bits(block);
    int values[12] = {};  // channel × 4 + endpoint
    for (const TBitPlace& place : LayoutOf(mode)) {
        const uint32_t bit = bits.Read(1);
        if (place.value >= 0)
            values[place.value] |= int(bit) << place.bit;
    }
    const int subsets = m.twoSubsets ? 2 : 1;
    const uint32_t partition = m.twoSubsets ? bits.Read(5) : 0;
    const int endpoints = subsets * 2;
    const int mask = (1 << m.endpointBits) - 1;
    for (int c = 0; c < 3; ++c) {
        int* v = values + c * 4;
        if (isSigned)
            v[0] = SignExtend(v[0], m.endpointBits);
        for (int e = 1; e < endpoints; ++e) {
            if (m.transformed) {
                v[e] = (v[0] + SignExtend(v[e], m.deltaBits[c])) & mask;
                if (isSigned)
                    v[e] = SignExtend(v[e], m.endpointBits);
            } else if (isSigned) {
                v[e] = SignExtend(v[e], m.endpointBits);
            }
        }
        for (int e = 0; e < endpoints; ++e)
            v[e] = Unquantize(v[e], m.endpointBits, isSigned);
    }
    const int indexBits = subsets == 2 ? 3 : 4;
    const std::array<uint32_t, 16> indices = ReadIndices(bits, indexBits, subsets, partition);
    for (int i = 0; i < 16; ++i) {
        const int s = SubsetOf(subsets, partition, i);
        const int weight = Weight(indexBits, indices[size_t(i)]);
        for (int c = 0; c < 3; ++c)
            out[size_t(i)][size_t(c)] =
                FinishHalf(Interpolate(values[c * 4 + s * 2], values[c * 4 + s * 2 + 1], weight), isSigned);
    }
}

uint8_t ToneMapHalf(uint16_t half)
{
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> bytes(65536);
        for (size_t h = 0; h < bytes.size(); ++h) {
            const float value = HalfToFloat(uint16_t(h));
            if (!(value > 0)) {
                bytes[h] = 0;
                continue;
            }
            const double mapped = std::isinf(value) ? 1.0 : double(value) / (1.0 + double(value));
            const double encoded = mapped <= 0.0031308 ? 12.92 * mapped : 1.055 * std::pow(mapped, 1 / 2.4) - 0.055;
            bytes[h] = uint8_t(std::lround(std::clamp(encoded, 0.0, 1.0) * 255));
        }
        return bytes;
    }();
    return table[half];
}

void DecodeBc6h(const unsigned char* block, bool isSigned, TBlockPixels& out)
{
    TBlockHalves halves;
    DecodeBc6hHalves(block, isSigned, halves);
    for (size_t i = 0; i < 16; ++i)
        out[i] = {ToneMapHalf(halves[i][0]), ToneMapHalf(halves[i][1]), ToneMapHalf(halves[i][2]), 255};
}

// --- BC7 encoding ----------------------------------------------------------

namespace {

// A block's 16 pixels as numbers, R, G, B, A.
using TPixels = std::array<std::array<int, 4>, 16>;

// The pixels of one subset, by number.
struct TPixelSet {
    uint8_t at[16] = {};
    int count = 0;
};

TPixelSet AllPixels()
{
    TPixelSet all;
    for (int i = 0; i < 16; ++i)
        all.at[all.count++] = uint8_t(i);
    return all;
}

// How one subset's end points are kept: the bits of colour and of alpha,
// the P-bits, the bits of its indices. Which channels it holds (colour,
// alpha, or all four) is the fitting functions' `First` and `Count`.
struct TShape {
    int colourBits;
    int alphaBits;
    enum { kNoP, kSharedP, kOwnP } pBits;
    int indexBits;
    bool pBitsSet = false;  // P-bits of 1: alpha 255 exactly, for opaque blocks

    int BitsOf(int channel) const { return channel == 3 ? alphaBits : colourBits; }
};

TShape ShapeOf(const TBc7Mode& m)
{
    return {m.colourBits, m.alphaBits,
            m.sharedPBits     ? TShape::kSharedP
            : m.endpointPBits ? TShape::kOwnP
                              : TShape::kNoP,
            m.indexBits};
}

constexpr int Apart(int a, int b)
{
    return a > b ? a - b : b - a;
}

// For each 8-bit value, the nearest that `bits` bits hold (5 to 8), with a
// P-bit of 0 or 1 below them or none: what is stored, and its colour.
struct TQuantized {
    uint8_t stored[256];
    uint8_t colour[256];
};

constexpr TQuantized MakeQuantized(int bits, int pBit)
{
    TQuantized table{};
    const int total = pBit < 0 ? bits : bits + 1;
    for (int v = 0; v < 256; ++v) {
        const int scaled = (v * ((1 << total) - 1) + 127) / 255;
        const int guess = pBit < 0 ? scaled : (scaled - pBit + 1) / 2;
        int best = -1, bestColour = 0;
        for (int q = guess - 1; q <= guess + 1; ++q) {
            if (q < 0 || q >= (1 << bits))
                continue;
            const int colour = pBit < 0 ? Expand(uint32_t(q), bits) : Expand(uint32_t((q << 1) | pBit), total);
            if (best < 0 || Apart(colour, v) < Apart(bestColour, v))
                best = q, bestColour = colour;
        }
        table.stored[v] = uint8_t(best);
        table.colour[v] = uint8_t(bestColour);
    }
    return table;
}

// [bits - 5][no P-bit, P-bit 0, P-bit 1] (8 bits have no P-bit)
constexpr std::array<std::array<TQuantized, 3>, 4> kQuantized = [] {
    std::array<std::array<TQuantized, 3>, 4> all{};
    for (int bits = 5; bits <= 8; ++bits)
        for (int p = -1; p <= (bits < 8 ? 1 : -1); ++p)
            all[size_t(bits - 5)][size_t(p + 1)] = MakeQuantized(bits, p);
    return all;
}();

const TQuantized& QuantizedFor(int bits, int pBit)
{
    return kQuantized[size_t(bits - 5)][size_t(pBit + 1)];
}

// For a place along the end points' line (0 to 64), the index of the
// nearest weight, by index bits (2 to 4).
constexpr std::array<std::array<uint8_t, 65>, 5> kNearestIndex = [] {
    std::array<std::array<uint8_t, 65>, 5> all{};
    for (int bits = 2; bits <= 4; ++bits)
        for (int t = 0; t <= 64; ++t) {
            int best = 0;
            for (int k = 1; k < (1 << bits); ++k)
                if (Apart(Weight(bits, uint32_t(k)), t) < Apart(Weight(bits, uint32_t(best)), t))
                    best = k;
            all[size_t(bits)][size_t(t)] = uint8_t(best);
        }
    return all;
}();

// A subset's end points: as stored, their P-bits, as 8-bit colours.
struct TEnds {
    uint32_t stored[2][4] = {};
    uint32_t pBits[2] = {};
    int colour[2][4] = {};
};

struct TSubsetFit {
    TEnds ends;
    uint8_t index[16] = {};  // by pixel number; only the subset's own count
    int64_t error = INT64_MAX;
};

// End points asked for, channels 0 to 255.
using TFloatEnds = float[2][4];

// The end points in the shape's bits, with the P-bits nearest them.
template <int First, int Count>
TEnds QuantizeEnds(const TFloatEnds& ends, const TShape& shape)
{
    TEnds out;
    int wanted[2][4] = {};
    for (int e = 0; e < 2; ++e)
        for (int c = First; c < First + Count; ++c)
            wanted[e][c] = std::clamp(int(ends[e][c] + 0.5f), 0, 255);
    // How far each end point lies from what it asks, with each P-bit; an
    // alpha of none or all is kept whatever the colour would rather have.
    int distance[2][2] = {};
    if (shape.pBits != TShape::kNoP && !shape.pBitsSet)
        for (int e = 0; e < 2; ++e)
            for (int p = 0; p < 2; ++p)
                for (int c = First; c < First + Count; ++c) {
                    const int d = QuantizedFor(shape.BitsOf(c), p).colour[wanted[e][c]] - wanted[e][c];
                    const bool held = c == 3 && (wanted[e][c] == 0 || wanted[e][c] == 255);
                    distance[e][p] += held && d != 0 ? 1 << 20 : d * d;
                }
    int pBits[2] = {-1, -1};
    if (shape.pBitsSet) {
        pBits[0] = pBits[1] = 1;
    } else if (shape.pBits == TShape::kOwnP) {
        for (int e = 0; e < 2; ++e)
            pBits[e] = distance[e][1] < distance[e][0] ? 1 : 0;
    } else if (shape.pBits == TShape::kSharedP) {
        pBits[0] = pBits[1] = distance[0][1] + distance[1][1] < distance[0][0] + distance[1][0] ? 1 : 0;
    }
    for (int e = 0; e < 2; ++e) {
        out.pBits[e] = uint32_t(std::max(pBits[e], 0));
        for (int c = First; c < First + Count; ++c) {
            const TQuantized& q = QuantizedFor(shape.BitsOf(c), pBits[e]);
            out.stored[e][c] = q.stored[wanted[e][c]];
            out.colour[e][c] = q.colour[wanted[e][c]];
        }
    }
    return out;
}

// Each pixel's index: the weight nearest its place along the line between
// the end points; the sum of the squared differences from the colours
// those give.
template <int First, int Count>
int64_t AssignIndices(const TPixels& px, const TPixelSet& set, const TShape& shape, const TEnds& ends, uint8_t* index)
{
    const int n = 1 << shape.indexBits;
    int palette[16][4];
    for (int k = 0; k < n; ++k)
        for (int c = First; c < First + Count; ++c)
            palette[k][c] = Interpolate(ends.colour[0][c], ends.colour[1][c], Weight(shape.indexBits, uint32_t(k)));
    int along[4] = {};
    int length = 0;
    for (int c = First; c < First + Count; ++c) {
        along[c] = ends.colour[1][c] - ends.colour[0][c];
        length += along[c] * along[c];
    }
    const uint8_t* nearest = kNearestIndex[size_t(shape.indexBits)].data();
    int64_t error = 0;
    for (int j = 0; j < set.count; ++j) {
        const std::array<int, 4>& p = px[set.at[j]];
        int dot = 0;
        for (int c = First; c < First + Count; ++c)
            dot += (p[size_t(c)] - ends.colour[0][c]) * along[c];
        const int place = length == 0 || dot <= 0 ? 0 : dot >= length ? 64 : (dot * 64 + length / 2) / length;
        const int k = nearest[place];
        int d = 0;
        for (int c = First; c < First + Count; ++c)
            d += (p[size_t(c)] - palette[k][c]) * (p[size_t(c)] - palette[k][c]);
        index[set.at[j]] = uint8_t(k);
        error += d;
    }
    return error;
}

// The ends of the line that best fits the subset's pixels (their principal
// axis through their mean), where the pixels' spread along it ends.
template <int First, int Count>
void PrincipalEnds(const TPixels& px, const TPixelSet& set, TFloatEnds& ends)
{
    constexpr int last = First + Count;
    float mean[4] = {};
    for (int j = 0; j < set.count; ++j)
        for (int c = First; c < last; ++c)
            mean[c] += float(px[set.at[j]][size_t(c)]);
    for (int c = First; c < last; ++c)
        mean[c] /= float(set.count);
    float cov[4][4] = {};
    for (int j = 0; j < set.count; ++j) {
        float d[4] = {};
        for (int c = First; c < last; ++c)
            d[c] = float(px[set.at[j]][size_t(c)]) - mean[c];
        for (int a = First; a < last; ++a)
            for (int b = First; b < last; ++b)
                cov[a][b] += d[a] * d[b];
    }
    // Power iteration from the channel that varies most.
    int widest = First;
    for (int c = First; c < last; ++c)
        if (cov[c][c] > cov[widest][widest])
            widest = c;
    float axis[4] = {};
    for (int c = First; c < last; ++c)
        axis[c] = cov[widest][c];
    for (int step = 0; step < 4 && Count > 1; ++step) {
        float next[4] = {};
        float size = 0;
        for (int a = First; a < last; ++a) {
            for (int b = First; b < last; ++b)
                next[a] += cov[a][b] * axis[b];
            size = std::max(size, std::abs(next[a]));
        }
        if (size == 0)
            break;
        for (int a = First; a < last; ++a)
            axis[a] = next[a] / size;
    }
    float norm = 0;
    for (int c = First; c < last; ++c)
        norm += axis[c] * axis[c];
    float low = 0, high = 0;
    if (norm > 0) {
        low = INFINITY, high = -INFINITY;
        for (int j = 0; j < set.count; ++j) {
            float t = 0;
            for (int c = First; c < last; ++c)
                t += (float(px[set.at[j]][size_t(c)]) - mean[c]) * axis[c];
            low = std::min(low, t);
            high = std::max(high, t);
        }
        low /= norm, high /= norm;
    }
    for (int c = First; c < last; ++c) {
        ends[0][c] = std::clamp(mean[c] + low * axis[c], 0.0f, 255.0f);
        ends[1][c] = std::clamp(mean[c] + high * axis[c], 0.0f, 255.0f);
    }
}

// The end points that make the pixels' indices fit them best (least
// squares); false when the indices do not tell them apart.
template <int First, int Count>
bool EndsForIndices(const TPixels& px, const TPixelSet& set, const TShape& shape, const uint8_t* index,
                    TFloatEnds& ends)
{
    float aa = 0, ab = 0, bb = 0, pa[4] = {}, pb[4] = {};
    for (int j = 0; j < set.count; ++j) {
        const float w = float(Weight(shape.indexBits, index[set.at[j]])) / 64.0f;
        aa += (1 - w) * (1 - w), ab += (1 - w) * w, bb += w * w;
        for (int c = First; c < First + Count; ++c) {
            pa[c] += (1 - w) * float(px[set.at[j]][size_t(c)]);
            pb[c] += w * float(px[set.at[j]][size_t(c)]);
        }
    }
    const float det = aa * bb - ab * ab;
    if (det < 1e-3f)
        return false;
    for (int c = First; c < First + Count; ++c) {
        ends[0][c] = std::clamp((bb * pa[c] - ab * pb[c]) / det, 0.0f, 255.0f);
        ends[1][c] = std::clamp((aa * pb[c] - ab * pa[c]) / det, 0.0f, 255.0f);
    }
    return true;
}

// The subset fitted from end points first guessed: quantized, indices
// given, then end points again from those indices while they come closer.
template <int First, int Count>
TSubsetFit FitSubset(const TPixels& px, const TPixelSet& set, const TShape& shape, const TFloatEnds& guess)
{
    TSubsetFit best;
    best.ends = QuantizeEnds<First, Count>(guess, shape);
    best.error = AssignIndices<First, Count>(px, set, shape, best.ends, best.index);
    constexpr int kRounds = 2;
    for (int round = 0; round < kRounds && best.error > 0; ++round) {
        TFloatEnds ends;
        if (!EndsForIndices<First, Count>(px, set, shape, best.index, ends))
            break;
        TSubsetFit fit;
        fit.ends = QuantizeEnds<First, Count>(ends, shape);
        fit.error = AssignIndices<First, Count>(px, set, shape, fit.ends, fit.index);
        if (fit.error >= best.error)
            break;
        best = fit;
    }
    return best;
}

int AnchorOf(int subsets, uint32_t partition, int subset)
{
    if (subset == 0)
        return 0;
    if (subsets == 2)
        return kAnchorOfTwo[partition];
    return subset == 1 ? kSecondAnchorOfThree[partition] : kThirdAnchorOfThree[partition];
}

// A subset's fit into a block's fields. The first pixel of each subset
// takes an index one bit short, its top bit zero: where the fit gave it the
// upper half, the end points change places and the indices turn round.
void PutSubset(int first, int count, const TShape& shape, const TPixelSet& set, int anchor, const TSubsetFit& fit,
               uint32_t (&ends)[2][4], uint32_t (&pBits)[2], uint32_t (&indices)[16])
{
    const int n = 1 << shape.indexBits;
    const bool swap = fit.index[anchor] >= n / 2;
    for (int e = 0; e < 2; ++e) {
        const int from = swap ? 1 - e : e;
        for (int c = first; c < first + count; ++c)
            ends[e][c] = fit.ends.stored[from][c];
        pBits[e] = fit.ends.pBits[from];
    }
    for (int j = 0; j < set.count; ++j)
        indices[set.at[j]] = swap ? uint32_t(n - 1 - fit.index[set.at[j]]) : fit.index[set.at[j]];
}

struct TCandidate {
    TBc7Fields fields;
    int64_t error = INT64_MAX;
};

// A block of mode 1, 3, 6 or 7 (one set of indices for all channels; the
// colour alone where the mode has no alpha) from its subsets' first
// guesses.
template <int Count>
TCandidate EncodeJoint(const TPixels& px, int mode, uint32_t partition, const TPixelSet* sets,
                       const TFloatEnds* guesses, bool opaque)
{
    const TBc7Mode& m = kBc7Modes[mode];
    TShape shape = ShapeOf(m);
    shape.pBitsSet = opaque && m.alphaBits > 0;
    TCandidate out;
    out.fields.mode = mode;
    out.fields.partition = partition;
    out.error = 0;
    for (int s = 0; s < m.subsets; ++s) {
        const TSubsetFit fit = FitSubset<0, Count>(px, sets[s], shape, guesses[s]);
        out.error += fit.error;
        PutSubset(0, Count, shape, sets[s], AnchorOf(m.subsets, partition, s), fit, out.fields.ends[s],
                  out.fields.pBits[s], out.fields.primary);
    }
    return out;
}

// A block of mode 5: colour and alpha with indices of their own, alpha
// first changing places with the channel `rotation` names.
TCandidate EncodeMode5(TPixels px, uint32_t rotation)
{
    if (rotation > 0)
        for (auto& p : px)
            std::swap(p[3], p[rotation - 1]);
    TCandidate out;
    out.fields.mode = 5;
    out.fields.rotation = rotation;
    const TPixelSet all = AllPixels();
    const TShape shape = ShapeOf(kBc7Modes[5]);
    const TShape alphaShape{shape.colourBits, shape.alphaBits, shape.pBits, kBc7Modes[5].secondaryIndexBits};
    TFloatEnds guess;
    PrincipalEnds<0, 3>(px, all, guess);
    PrincipalEnds<3, 1>(px, all, guess);
    const TSubsetFit colour = FitSubset<0, 3>(px, all, shape, guess);
    const TSubsetFit alpha = FitSubset<3, 1>(px, all, alphaShape, guess);
    out.error = colour.error + alpha.error;
    PutSubset(0, 3, shape, all, 0, colour, out.fields.ends[0], out.fields.pBits[0], out.fields.primary);
    PutSubset(3, 1, alphaShape, all, 0, alpha, out.fields.ends[0], out.fields.pBits[0], out.fields.secondary);
    return out;
}

// Which subset of two each pixel is in: bit i set for the second.
constexpr std::array<uint16_t, 64> kSecondOfTwo = [] {
    std::array<uint16_t, 64> masks{};
    for (size_t p = 0; p < 64; ++p)
        for (int i = 0; i < 16; ++i)
            if (kTwoSubsets[p][i] == '1')
                masks[p] = uint16_t(masks[p] | (1u << i));
    return masks;
}();

// The partition of two subsets whose pixels lie nearest a line through
// each subset's mean along the block's own principal axis (from `ends`): a
// quick guess at the one that fits best.
template <int Count>
uint32_t LikelyPartition(const TPixels& px, const TFloatEnds& ends)
{
    float axis[4] = {};
    float norm = 0;
    for (int c = 0; c < Count; ++c) {
        axis[c] = ends[1][c] - ends[0][c];
        norm += axis[c] * axis[c];
    }
    norm = norm > 0 ? std::sqrt(norm) : 1;
    // Per pixel: its channels, its squared length, its place on the axis
    // and that squared.
    constexpr int kWidth = Count + 3;
    float terms[16][kWidth] = {};
    float total[kWidth] = {};
    for (int i = 0; i < 16; ++i) {
        float length = 0, along = 0;
        for (int c = 0; c < Count; ++c) {
            const float v = float(px[size_t(i)][size_t(c)]);
            terms[i][c] = v;
            length += v * v;
            along += v * axis[c] / norm;
        }
        terms[i][Count] = length;
        terms[i][Count + 1] = along;
        terms[i][Count + 2] = along * along;
        for (int k = 0; k < kWidth; ++k)
            total[k] += terms[i][k];
    }
    const auto spread = [&](const float* sums, int n) {
        float squares = 0;
        for (int c = 0; c < Count; ++c)
            squares += sums[c] * sums[c];
        const float variance = sums[Count] - squares / float(n);
        const float alongAxis = sums[Count + 2] - sums[Count + 1] * sums[Count + 1] / float(n);
        return variance - alongAxis;
    };
    uint32_t best = 0;
    float bestSpread = INFINITY;
    for (uint32_t p = 0; p < 64; ++p) {
        float second[kWidth] = {};
        for (unsigned mask = kSecondOfTwo[p]; mask; mask &= mask - 1)
            for (int k = 0; k < kWidth; ++k)
                second[k] += terms[std::countr_zero(mask)][k];
        float first[kWidth] = {};
        for (int k = 0; k < kWidth; ++k)
            first[k] = total[k] - second[k];
        const int n = std::popcount(kSecondOfTwo[p]);
        const float s = spread(first, 16 - n) + spread(second, n);
        if (s < bestSpread)
            bestSpread = s, best = p;
    }
    return best;
}

// The rotation of mode 5 likely to fit best: the one whose channel kept
// apart leaves the other three nearest their own principal axis.
uint32_t LikelyRotation(const TPixels& px)
{
    float mean[4] = {};
    for (const auto& p : px)
        for (int c = 0; c < 4; ++c)
            mean[c] += float(p[size_t(c)]) / 16;
    float cov[4][4] = {};
    for (const auto& p : px)
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                cov[a][b] += (float(p[size_t(a)]) - mean[a]) * (float(p[size_t(b)]) - mean[b]);
    uint32_t best = 0;
    float bestRest = INFINITY;
    for (int apart = 3; apart >= 0; --apart) {
        int others[3], n = 0;
        for (int c = 0; c < 4; ++c)
            if (c != apart)
                others[n++] = c;
        // The largest eigenvalue of the three's covariance, by power
        // iteration: their spread along the axis.
        float axis[3] = {1, 1, 1};
        for (int step = 0; step < 4; ++step) {
            float next[3] = {};
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    next[a] += cov[others[a]][others[b]] * axis[b];
            const float size = std::max({std::abs(next[0]), std::abs(next[1]), std::abs(next[2])});
            if (size == 0)
                break;
            for (int a = 0; a < 3; ++a)
                axis[a] = next[a] / size;
        }
        float norm = 0, along = 0, spread = 0;
        for (int a = 0; a < 3; ++a) {
            norm += axis[a] * axis[a];
            spread += cov[others[a]][others[a]];
            for (int b = 0; b < 3; ++b)
                along += axis[a] * cov[others[a]][others[b]] * axis[b];
        }
        const float rest = spread - (norm > 0 ? along / norm : 0);
        if (rest < bestRest)
            bestRest = rest, best = apart == 3 ? 0 : uint32_t(apart + 1);
    }
    return best;
}

class TBitsOut {
public:
    explicit TBitsOut(unsigned char* block) : block_(block) { std::fill(block, block + 16, 0); }

    void Field(uint32_t& value, int count) { Put(value, count); }
    void Put(uint32_t value, int count)
    {
        for (int b = 0; b < count; ++b, ++at_)
            if ((value >> b) & 1)
                block_[at_ / 8] = uint8_t(block_[at_ / 8] | (1 << (at_ % 8)));
    }

private:
    unsigned char* block_;
    int at_ = 0;
};

// Below this error (the sum of squares over the block) mode 6 alone is
// kept.
constexpr int64_t kGoodEnough = 16;

}  // namespace

void EncodeBc7(const unsigned char* rgba, unsigned char* block)
{
    TPixels px;
    bool opaque = true;
    bool cutOut = true;  // alpha of none or all, which is kept as it is
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 4; ++c)
            px[size_t(i)][size_t(c)] = rgba[4 * i + c];
        opaque = opaque && rgba[4 * i + 3] == 255;
        cutOut = cutOut && (rgba[4 * i + 3] == 0 || rgba[4 * i + 3] == 255);
    }
    cutOut = cutOut && !opaque;
    TCandidate best;
    const auto keep = [&](const TCandidate& c) {
        if (c.error >= best.error)
            return;
        if (cutOut) {
            TBlockPixels decoded;
            Bc7Pixels(c.fields, decoded);
            for (int i = 0; i < 16; ++i)
                if (decoded[size_t(i)][3] != px[size_t(i)][3])
                    return;
        }
        best = c;
    };
    const TPixelSet all = AllPixels();
    TFloatEnds whole;
    PrincipalEnds<0, 4>(px, all, whole);
    keep(EncodeJoint<4>(px, 6, 0, &all, &whole, opaque));
    if (best.error > kGoodEnough) {
        // Two subsets, the partition guessed from the block's own axis.
        const uint32_t partition = opaque ? LikelyPartition<3>(px, whole) : LikelyPartition<4>(px, whole);
        TPixelSet sets[2];
        for (int i = 0; i < 16; ++i) {
            TPixelSet& set = sets[(kSecondOfTwo[partition] >> i) & 1];
            set.at[set.count++] = uint8_t(i);
        }
        TFloatEnds guesses[2];
        if (opaque) {
            for (int s = 0; s < 2; ++s)
                PrincipalEnds<0, 3>(px, sets[s], guesses[s]);
            keep(EncodeJoint<3>(px, 1, partition, sets, guesses, true));
            keep(EncodeJoint<3>(px, 3, partition, sets, guesses, true));
        } else {
            for (int s = 0; s < 2; ++s)
                PrincipalEnds<0, 4>(px, sets[s], guesses[s]);
            keep(EncodeJoint<4>(px, 7, partition, sets, guesses, false));
        }
        // Colour and alpha apart, or a colour channel in alpha's place.
        const uint32_t rotation = LikelyRotation(px);
        keep(EncodeMode5(px, rotation));
        // Alpha apart has its own end points, 0 and 255, for a block cut
        // out: the one that keeps it whatever the colours.
        if (cutOut && rotation != 0)
            keep(EncodeMode5(px, 0));
    }
    TBitsOut bits(block);
    bits.Put(1u << best.fields.mode, best.fields.mode + 1);
    Bc7Fields(bits, best.fields);
}

}  // namespace qov::bptc
