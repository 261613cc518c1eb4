// BC7 and BC6H blocks, decoded as the Direct3D 11 block compression formats
// describe them: a mode in the lowest bits, then partition, endpoints and
// indices; colours interpolated between each subset's two endpoints with
// 6-bit weights.

#include "ui/Bptc.h"

#include <algorithm>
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

int Weight(int indexBits, uint32_t index)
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
int Expand(uint32_t value, int bits)
{
    const uint32_t high = value << (8 - bits);
    return int(high | (high >> bits));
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
    const TBc7Mode& m = kBc7Modes[mode];
    TBits bits(block);
    bits.Read(mode + 1);
    const uint32_t partition = bits.Read(m.partitionBits);
    const uint32_t rotation = bits.Read(m.rotationBits);
    const uint32_t selector = bits.Read(m.selectorBits);

    // [subset][endpoint][channel], as stored: each channel, subset by subset.
    uint32_t ends[3][2][4] = {};
    const int channels = m.alphaBits > 0 ? 4 : 3;
    for (int c = 0; c < channels; ++c)
        for (int s = 0; s < m.subsets; ++s)
            for (int e = 0; e < 2; ++e)
                ends[s][e][c] = bits.Read(c < 3 ? m.colourBits : m.alphaBits);
    int precision[4] = {m.colourBits, m.colourBits, m.colourBits, m.alphaBits};
    if (m.endpointPBits || m.sharedPBits) {
        for (int s = 0; s < m.subsets; ++s) {
            const uint32_t shared = m.sharedPBits ? bits.Read(1) : 0;
            for (int e = 0; e < 2; ++e) {
                const uint32_t p = m.endpointPBits ? bits.Read(1) : shared;
                for (int c = 0; c < channels; ++c)
                    ends[s][e][c] = (ends[s][e][c] << 1) | p;
            }
        }
        for (int c = 0; c < channels; ++c)
            ++precision[c];
    }
    int colours[3][2][4] = {};
    for (int s = 0; s < m.subsets; ++s)
        for (int e = 0; e < 2; ++e)
            for (int c = 0; c < 4; ++c)
                colours[s][e][c] = c < channels ? Expand(ends[s][e][c], precision[c]) : 255;

    const std::array<uint32_t, 16> primary = ReadIndices(bits, m.indexBits, m.subsets, partition);
    std::array<uint32_t, 16> secondary{};
    if (m.secondaryIndexBits)
        secondary = ReadIndices(bits, m.secondaryIndexBits, 1, 0);

    for (int i = 0; i < 16; ++i) {
        const int s = SubsetOf(m.subsets, partition, i);
        int colourWeight = Weight(m.indexBits, primary[size_t(i)]);
        int alphaWeight = colourWeight;
        if (m.secondaryIndexBits) {
            const int other = Weight(m.secondaryIndexBits, secondary[size_t(i)]);
            if (selector)
                colourWeight = other;
            else
                alphaWeight = other;
        }
        std::array<uint8_t, 4> pixel{};
        for (int c = 0; c < 4; ++c)
            pixel[size_t(c)] =
                uint8_t(Interpolate(colours[s][0][c], colours[s][1][c], c < 3 ? colourWeight : alphaWeight));
        if (rotation > 0)
            std::swap(pixel[3], pixel[rotation - 1]);
        out[size_t(i)] = pixel;
    }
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

}  // namespace qov::bptc
