// BC7 and BC6H, which ImageMagick does not write: blocks put together field
// by field, as the block formats lay them out, with end points and indices
// whose colours are worked out by hand in each case.

#include "tests/support/Pictures.h"
#include "content/pictures/Bptc.h"
#include "content/pictures/ImageDecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace qov {
namespace {

using test::TBlockWriter;

// A BC7 mode's bits: `mode` zeros, then a one.
TBlockWriter Bc7(int mode)
{
    TBlockWriter block;
    block.Put(1u << mode, mode + 1);
    return block;
}

std::string Whole(const TBlockWriter& block)
{
    EXPECT_EQ(block.Bits(), 128) << "a block is 128 bits";
    return block.Bytes();
}

using Pixel = std::array<int, 4>;

struct Bc7Case {
    const char* name;
    std::string block;
    std::vector<std::pair<int, Pixel>> pixels;  // pixel number, its RGBA
};

std::vector<Bc7Case> Bc7Cases()
{
    std::vector<Bc7Case> cases;
    {
        // Three subsets of partition 0 (pixels 0, 1: first; 2, 3: second;
        // 9, 15: third; anchors 0, 3, 15). Each subset goes from black to
        // one primary at 4 bits; endpoint 1's P-bit (1) lands in every
        // channel, so its other channels are 1 of 31 (8 of 255).
        TBlockWriter b = Bc7(0);
        b.Put(0, 4);
        for (int channel = 0; channel < 3; ++channel)
            for (int subset = 0; subset < 3; ++subset)
                b.Put(0, 4).Put(subset == channel ? 15 : 0, 4);
        b.Repeat(0b10, 2, 3);  // P-bits: endpoint 0, endpoint 1 of each subset
        // Indices at their most: 7, but 3 for the anchors (2 bits).
        for (int i = 0; i < 16; ++i)
            b.Put(i == 0 || i == 3 || i == 15 ? 3 : 7, i == 0 || i == 3 || i == 15 ? 2 : 3);
        // Weight 27 of 64: 255 -> 108, 8 -> 3.
        cases.push_back({"mode 0", Whole(b),
                         {{0, {108, 3, 3, 255}}, {1, {255, 8, 8, 255}}, {2, {8, 255, 8, 255}}, {3, {3, 108, 3, 255}},
                          {9, {8, 8, 255, 255}}, {15, {3, 3, 108, 255}}}});
    }
    {
        // Partition 13: the upper two rows the first subset, the lower two
        // the second (anchor 15). Shared P-bits: 1 for the first subset,
        // 0 for the second.
        TBlockWriter b = Bc7(1);
        b.Put(13, 6);
        b.Put(63, 6).Put(0, 6).Put(0, 6).Put(0, 6);  // red
        b.Put(0, 6).Put(0, 6).Put(0, 6).Put(0, 6);   // green
        b.Put(0, 6).Put(0, 6).Put(0, 6).Put(63, 6);  // blue
        b.Put(1, 1).Put(0, 1);
        for (int i = 0; i < 16; ++i)
            b.Put(i == 5 ? 4 : i == 8 ? 7 : i == 15 ? 3 : 0, i == 0 || i == 15 ? 2 : 3);
        // First subset: (255, 2, 2) to (2, 2, 2); second: black to (0, 0, 253).
        cases.push_back({"mode 1", Whole(b),
                         {{0, {255, 2, 2, 255}}, {5, {109, 2, 2, 255}}, {8, {0, 0, 253, 255}},
                          {15, {0, 0, 107, 255}}, {12, {0, 0, 0, 255}}}});
    }
    {
        // Partition 0 of three subsets, 5-bit end points, no P-bits: white
        // from black; red; blue.
        TBlockWriter b = Bc7(2);
        b.Put(0, 6);
        b.Put(0, 5).Put(31, 5).Put(31, 5).Put(31, 5).Put(0, 5).Put(0, 5);  // red
        b.Put(0, 5).Put(31, 5).Put(0, 5).Put(0, 5).Put(0, 5).Put(0, 5);    // green
        b.Put(0, 5).Put(31, 5).Put(0, 5).Put(0, 5).Put(31, 5).Put(31, 5);  // blue
        for (int i = 0; i < 16; ++i)
            b.Put(i == 0 || i == 3 || i == 15 ? 1 : i == 1 ? 2 : 3, i == 0 || i == 3 || i == 15 ? 1 : 2);
        cases.push_back({"mode 2", Whole(b),
                         {{0, {84, 84, 84, 255}}, {1, {171, 171, 171, 255}}, {2, {255, 0, 0, 255}},
                          {12, {0, 0, 255, 255}}}});
    }
    {
        // Partition 0 of two (columns 0, 1 and 2, 3; anchor 15), 7-bit end
        // points with a P-bit each: white to black; black to (1, 255, 1).
        TBlockWriter b = Bc7(3);
        b.Put(0, 6);
        b.Put(127, 7).Put(0, 7).Put(0, 7).Put(0, 7);    // red
        b.Put(127, 7).Put(0, 7).Put(0, 7).Put(127, 7);  // green
        b.Put(127, 7).Put(0, 7).Put(0, 7).Put(0, 7);    // blue
        b.Put(0b1001, 4);
        for (int i = 0; i < 16; ++i)
            b.Put(i == 1 ? 1 : i == 15 ? 1 : i == 0 ? 0 : 3, i == 0 || i == 15 ? 1 : 2);
        cases.push_back({"mode 3", Whole(b),
                         {{0, {255, 255, 255, 255}}, {1, {171, 171, 171, 255}}, {2, {1, 255, 1, 255}},
                          {15, {0, 84, 0, 255}}}});
    }
    {
        // One subset; the index selector set: colour from the 3-bit
        // indices, alpha from the 2-bit ones. Black to white, alpha 0 to 255.
        TBlockWriter b = Bc7(4);
        b.Put(0, 2).Put(1, 1);
        b.Repeat(0b1111100000, 10, 3).Put(0b111111000000, 12);
        for (int i = 0; i < 16; ++i)
            b.Put(i == 0 ? 0 : 2, i == 0 ? 1 : 2);
        for (int i = 0; i < 16; ++i)
            b.Put(i == 0 ? 3 : 7, i == 0 ? 2 : 3);
        cases.push_back({"mode 4", Whole(b), {{0, {108, 108, 108, 0}}, {1, {255, 255, 255, 171}}}});
    }
    {
        // Rotation 1: alpha and red change places after interpolation.
        // Colour black to white, alpha 255 to 0.
        TBlockWriter b = Bc7(5);
        b.Put(1, 2);
        b.Repeat(0b11111110000000, 14, 3).Put(255, 8).Put(0, 8);
        for (int i = 0; i < 16; ++i)
            b.Put(i == 0 ? 1 : 3, i == 0 ? 1 : 2);
        for (int i = 0; i < 16; ++i)
            b.Put(i == 0 ? 0 : 1, i == 0 ? 1 : 2);
        cases.push_back({"mode 5", Whole(b), {{0, {255, 84, 84, 84}}, {1, {171, 255, 255, 255}}}});
    }
    {
        // One subset, RGBA from 0 to 255 (P-bits 0 and 1), 4-bit indices:
        // pixel i takes index i.
        TBlockWriter b = Bc7(6);
        b.Repeat(0b11111110000000, 14, 4).Put(0b10, 2);
        for (int i = 0; i < 16; ++i)
            b.Put(uint32_t(i), i == 0 ? 3 : 4);
        cases.push_back({"mode 6", Whole(b),
                         {{0, {0, 0, 0, 0}}, {1, {16, 16, 16, 16}}, {8, {135, 135, 135, 135}},
                          {15, {255, 255, 255, 255}}}});
    }
    {
        // Partition 13 (rows 0, 1 and 2, 3; anchor 15), 5-bit RGBA end
        // points with a P-bit each: opaque red (green and blue 1 of 63) to
        // nothing; nothing to blue of alpha 125.
        TBlockWriter b = Bc7(7);
        b.Put(13, 6);
        b.Put(31, 5).Put(0, 5).Put(0, 5).Put(0, 5);   // red
        b.Put(0, 5).Put(0, 5).Put(0, 5).Put(0, 5);    // green
        b.Put(0, 5).Put(0, 5).Put(0, 5).Put(31, 5);   // blue
        b.Put(31, 5).Put(0, 5).Put(0, 5).Put(15, 5);  // alpha
        b.Put(0b1001, 4);
        for (int i = 0; i < 16; ++i)
            b.Put(i == 4 ? 2 : i == 12 ? 3 : i == 15 ? 1 : 0, i == 0 || i == 15 ? 1 : 2);
        cases.push_back({"mode 7", Whole(b),
                         {{0, {255, 4, 4, 255}}, {4, {84, 1, 1, 84}}, {12, {4, 4, 255, 125}},
                          {15, {1, 1, 84, 41}}}});
    }
    cases.push_back({"the reserved mode", std::string(16, '\0'), {{0, {0, 0, 0, 0}}, {15, {0, 0, 0, 0}}}});
    return cases;
}

TEST(Bptc, Bc7BlocksOfEachModeGiveTheColoursTheirFieldsSay)
{
    for (const Bc7Case& c : Bc7Cases()) {
        SCOPED_TRACE(c.name);
        bptc::TBlockPixels pixels{};
        bptc::DecodeBc7(reinterpret_cast<const unsigned char*>(c.block.data()), pixels);
        for (const auto& [at, expected] : c.pixels) {
            const auto& p = pixels[size_t(at)];
            EXPECT_EQ((Pixel{p[0], p[1], p[2], p[3]}), expected) << "pixel " << at;
        }
    }
}

using test::Dx10Header;

// A BC7 texture of 5 × 6 pixels is four blocks, cut at the edges; its
// other mip levels after them do not matter.
TEST(Bptc, Bc7TexturesAreReadThroughTheDx10Header)
{
    const std::vector<Bc7Case> cases = Bc7Cases();
    const std::string mode6 = cases[6].block;
    const std::string mode5 = cases[5].block;
    const std::string dds = Dx10Header(98, 5, 6) + mode6 + mode5 + mode5 + mode6 + mode6 + std::string(16, 'x');
    const TDecodedImage decoded = DecodeImage(dds, "DDS");
    ASSERT_EQ(decoded.Problem, ImageProblem::None);
    ASSERT_EQ(decoded.Image.Width, 5);
    ASSERT_EQ(decoded.Image.Height, 6);
    const auto at = [&](int x, int y) {
        const uint8_t* p = decoded.Image.Rgba.data() + (size_t(y) * 5 + size_t(x)) * 4;
        return Pixel{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(1, 0), (Pixel{16, 16, 16, 16}));     // mode 6, pixel 1
    EXPECT_EQ(at(4, 0), (Pixel{255, 84, 84, 84}));    // mode 5, pixel 0
    EXPECT_EQ(at(0, 4), (Pixel{255, 84, 84, 84}));    // mode 5, pixel 0
    EXPECT_EQ(at(4, 4), (Pixel{0, 0, 0, 0}));         // mode 6, pixel 0 of the last block
    EXPECT_EQ(at(3, 3), (Pixel{255, 255, 255, 255}));  // mode 6, pixel 15

    EXPECT_EQ(DecodeImage(dds.substr(0, 148 + 4 * 16 - 1), "DDS").Problem, ImageProblem::Damaged);
}

// --- Encoding: pictures of 16 × 16 pixels through the encoder and back
// through the decoder above.

using TPicture = std::vector<std::array<uint8_t, 4>>;  // 16 × 16, rows from the top

// A picture from a function of the pixel's place.
template <class F>
TPicture Picture(F colourAt)
{
    TPicture picture(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            picture[size_t(y * 16 + x)] = colourAt(x, y);
    return picture;
}

// Numbers of no pattern, the same on every run.
struct TNoise {
    uint32_t state;
    uint8_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return uint8_t(state >> 24);
    }
};

struct TRoundTrip {
    const char* name;
    TPicture picture;
    double floor;            // PSNR over the four channels
    std::vector<int> modes;  // those the blocks may take
    bool alphaKept = true;   // alpha of 0 and 255 comes back as it was
};

std::vector<TRoundTrip> RoundTrips()
{
    TNoise noise{7};
    const auto c8 = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
    std::vector<TRoundTrip> rows;
    rows.push_back({"noise", Picture([&](int, int) {
                        return std::array<uint8_t, 4>{noise.Next(), noise.Next(), noise.Next(), 255};
                    }),
                    17, {1, 3, 5, 6}});
    // A flat colour per block, of any parity in each channel.
    std::vector<std::array<uint8_t, 4>> flats;
    for (int b = 0; b < 16; ++b)
        flats.push_back({noise.Next(), noise.Next(), noise.Next(), 255});
    rows.push_back({"flat blocks", Picture([&](int x, int y) { return flats[size_t(y / 4 * 4 + x / 4)]; }), 50,
                    {1, 3, 5, 6}});
    rows.push_back({"a gradient", Picture([&](int x, int y) {
                        return std::array<uint8_t, 4>{c8(x * 16), c8(255 - y * 12), c8(x * 5 + y * 7), 255};
                    }),
                    37, {1, 3, 5, 6}});
    // Two ramps of other colours either side of a straight edge: no line
    // through a block's colours where the edge crosses it.
    rows.push_back({"sharp edges", Picture([&](int x, int y) {
                        return x * 3 > y * 2 + 5 ? std::array<uint8_t, 4>{c8(200 - x * 10), 30, c8(40 + x * 3), 255}
                                                 : std::array<uint8_t, 4>{20, c8(90 + x * 8), 230, 255};
                    }),
                    46, {1, 3, 5, 6}});
    // Four colours a block, two on each side of a split that is one of the
    // format's partitions (a different one in each block): no one line
    // through them, but a line for each side.
    const char* const splits[16] = {
        "0000000011111111", "0111000100000000", "0000111111110000", "0111001111001110",
        "0011011101111111", "0011011111111111", "0000111100001111", "0000111100110011",
        "0001000100010001", "0011000100000000", "0011110011000011", "0110110010010011",
        "0001001100110111", "0110011001100110", "0101010110101010", "0100010001110111",
    };
    std::vector<std::array<uint8_t, 4>> fours;
    for (int k = 0; k < 64; ++k)
        fours.push_back({noise.Next(), noise.Next(), noise.Next(), 255});
    rows.push_back({"two sides of a partition", Picture([&](int x, int y) {
                        const int b = y / 4 * 4 + x / 4, i = y % 4 * 4 + x % 4;
                        const int side = splits[b][i] - '0';
                        return fours[size_t(b * 4 + side * 2 + ((i * 5) >> 2 & 1))];
                    }),
                    50, {1, 3, 5, 6}});
    // Red across, green down, blue its own: no line through the colours.
    rows.push_back({"channels apart", Picture([&](int x, int y) {
                        return std::array<uint8_t, 4>{c8(x * 17), c8(y * 17), uint8_t((x ^ y) & 1 ? 230 : 20), 255};
                    }),
                    27, {1, 3, 5, 6}});
    rows.push_back({"an alpha ramp", Picture([&](int x, int y) {
                        return std::array<uint8_t, 4>{c8(40 + x * 10), c8(200 - y * 8), 90, c8(y * 17)};
                    }),
                    48, {5, 6, 7}});
    rows.push_back({"noisy alpha", Picture([&](int x, int) {
                        return std::array<uint8_t, 4>{c8(x * 16), 128, 64, noise.Next()};
                    }),
                    28, {5, 6, 7}, false});
    // Holes of nothing in an opaque picture, along a diagonal edge, and
    // the colour changing across them.
    rows.push_back({"punch-through alpha", Picture([&](int x, int y) {
                        const bool hole = (x + y) % 7 < 3;
                        return std::array<uint8_t, 4>{c8(x * 16), c8(y * 16), 100, uint8_t(hole ? 0 : 255)};
                    }),
                    28, {5, 6, 7}});
    // Holes anywhere in noise: the alpha of each pixel still to the bit,
    // whatever the colours lose for it.
    rows.push_back({"noise cut out", Picture([&](int, int) {
                        return std::array<uint8_t, 4>{noise.Next(), noise.Next(), noise.Next(),
                                                      uint8_t(noise.Next() & 1 ? 255 : 0)};
                    }),
                    14, {5, 6, 7}});
    return rows;
}

// Every block decodes to what it was made from, within each picture's
// floor; an opaque picture stays opaque and holes stay holes to the bit;
// each block is of a mode meant for it, and every mode the encoder uses
// turns up somewhere.
TEST(Bptc, Bc7EncodingComesBackThroughTheDecoder)
{
    std::set<int> seen;
    for (const TRoundTrip& row : RoundTrips()) {
        SCOPED_TRACE(row.name);
        double squares = 0;
        int alphaOff = 0;
        for (int by = 0; by < 4; ++by)
            for (int bx = 0; bx < 4; ++bx) {
                unsigned char rgba[64];
                for (int i = 0; i < 16; ++i)
                    std::copy_n(row.picture[size_t((by * 4 + i / 4) * 16 + bx * 4 + i % 4)].data(), 4, rgba + 4 * i);
                unsigned char block[16];
                bptc::EncodeBc7(rgba, block);
                int mode = 0;
                while (mode < 8 && !(block[0] & (1 << mode)))
                    ++mode;
                seen.insert(mode);
                EXPECT_NE(std::find(row.modes.begin(), row.modes.end(), mode), row.modes.end())
                    << "block " << bx << ", " << by << " is of mode " << mode;
                bptc::TBlockPixels out{};
                bptc::DecodeBc7(block, out);
                for (int i = 0; i < 16; ++i) {
                    for (int c = 0; c < 4; ++c) {
                        const double d = double(rgba[4 * i + c]) - double(out[size_t(i)][size_t(c)]);
                        squares += d * d;
                    }
                    const int alpha = rgba[4 * i + 3];
                    if (row.alphaKept && (alpha == 0 || alpha == 255) && out[size_t(i)][3] != alpha)
                        ++alphaOff;
                }
            }
        const double psnr = 10 * std::log10(255.0 * 255.0 * 256 * 4 / std::max(squares, 1e-9));
        EXPECT_GE(psnr, row.floor);
        EXPECT_EQ(alphaOff, 0) << "pixels wholly opaque or transparent that are no longer";
    }
    for (const int mode : {1, 3, 5, 6, 7})
        EXPECT_TRUE(seen.count(mode)) << "mode " << mode << " is never chosen";
}

// BC6H as half-precision floats, before tone mapping.
struct Bc6Case {
    const char* name;
    bool isSigned;
    std::string block;
    std::vector<std::pair<int, std::array<uint16_t, 3>>> pixels;
};

TEST(Bptc, Bc6hBlocksGiveTheHalfFloatsTheirFieldsSay)
{
    std::vector<Bc6Case> cases;
    {
        // Mode 3: one subset, 10-bit end points as they are, 0 to 1023.
        TBlockWriter b;
        b.Put(3, 5).Repeat(0, 10, 3).Repeat(1023, 10, 3);
        for (int i = 0; i < 16; ++i)
            b.Put(i == 0 ? 0 : i == 1 ? 15 : 8, i == 0 ? 3 : 4);
        // 1023 unquantizes to 65535, whose half is 0x7BFF (65504); weight
        // 34 gives 34815 and the half 0x41DF.
        cases.push_back({"mode 3, unsigned", false, Whole(b),
                         {{0, {0, 0, 0}}, {1, {0x7BFF, 0x7BFF, 0x7BFF}}, {2, {0x41DF, 0x41DF, 0x41DF}}}});
    }
    {
        // The same mode signed: -1 (10 bits all set) to 511, the most.
        TBlockWriter b;
        b.Put(3, 5).Repeat(1023, 10, 3).Repeat(511, 10, 3);
        for (int i = 0; i < 16; ++i)
            b.Put(i == 0 ? 0 : 15, i == 0 ? 3 : 4);
        // -1 unquantizes to -96, the half 0x805D; 511 to 32767, 0x7BFF.
        cases.push_back({"mode 3, signed", true, Whole(b),
                         {{0, {0x805D, 0x805D, 0x805D}}, {1, {0x7BFF, 0x7BFF, 0x7BFF}}}});
    }
    {
        // Mode 7: 11-bit first end point (its top bit apart), the second
        // a 9-bit difference from it: 100 and 100 - 1.
        TBlockWriter b;
        b.Put(7, 5).Repeat(100, 10, 3);
        for (int c = 0; c < 3; ++c)
            b.Put(0x1FF, 9).Put(0, 1);
        for (int i = 0; i < 16; ++i)
            b.Put(i == 0 ? 0 : 15, i == 0 ? 3 : 4);
        // 100 unquantizes to 3216 (the half 0x0615), 99 to 3184 (0x0606).
        cases.push_back({"mode 7, a negative difference", false, Whole(b),
                         {{0, {0x0615, 0x0615, 0x0615}}, {1, {0x0606, 0x0606, 0x0606}}}});
    }
    cases.push_back({"a reserved mode", false, Whole(TBlockWriter().Put(19, 5).Repeat(0xFFFF, 16, 7).Put(0x7FF, 11)),
                     {{0, {0, 0, 0}}, {15, {0, 0, 0}}}});
    for (const Bc6Case& c : cases) {
        SCOPED_TRACE(c.name);
        bptc::TBlockHalves halves{};
        bptc::DecodeBc6hHalves(reinterpret_cast<const unsigned char*>(c.block.data()), c.isSigned, halves);
        for (const auto& [at, expected] : c.pixels)
            EXPECT_EQ(halves[size_t(at)], expected) << "pixel " << at;
    }
}

TEST(Bptc, HalfFloatsAreToneMappedForTheScreen)
{
    struct Case {
        uint16_t half;
        int byte;
    };
    // 0 and below black, 1.0 as 0.5 of linear light (sRGB 188), the
    // largest half white, and growing in between.
    for (const Case& c : {Case{0x0000, 0}, Case{0x8000, 0}, Case{0xBC00, 0}, Case{0x3C00, 188}, Case{0x7BFF, 255},
                          Case{0x7C00, 255}, Case{0x7E00, 0}}) {
        SCOPED_TRACE(c.half);
        EXPECT_EQ(bptc::ToneMapHalf(c.half), c.byte);
    }
    EXPECT_LT(bptc::ToneMapHalf(0x3800), bptc::ToneMapHalf(0x3C00));
    EXPECT_LT(bptc::ToneMapHalf(0x3C00), bptc::ToneMapHalf(0x4000));
}

std::string FourCcNumber(uint32_t number)
{
    return test::DdsHeader("XXXX", 4, 4).replace(84, 4, test::Little32(number));
}

// What the preview cannot read is named by what the file calls it.
TEST(Bptc, FormatsNotReadAreNamed)
{
    struct Case {
        const char* name;
        std::string header;
        const char* named;
    };
    const Case cases[] = {
        {"a DXGI format with a name", Dx10Header(10, 4, 4), "R16G16B16A16_FLOAT (DXGI 10)"},
        {"a DXGI number unknown", Dx10Header(200, 4, 4), "DXGI 200"},
        {"a FourCC", test::DdsHeader("ETC1", 4, 4), "FourCC \"ETC1\""},
        {"an older Direct3D number", FourCcNumber(113), "A16B16G16R16F (D3DFMT 113)"},
        {"a FourCC of odd bytes", test::DdsHeader("\x1b[2J", 4, 4), "FourCC 0x4A325B1B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDecodedImage decoded = DecodeImage(c.header + std::string(64, '\0'), "DDS");
        EXPECT_EQ(decoded.Problem, ImageProblem::Unsupported);
        EXPECT_EQ(decoded.UnsupportedFormat, c.named);
    }
}

}  // namespace
}  // namespace qov
