#pragma once
// The two block formats of Direct3D 11 textures: BC7 (eight modes of 8-bit
// colour and alpha) and BC6H (high dynamic range colour, signed or not).
// Each 16-byte block holds a 4 × 4 square of pixels; a block of a reserved
// mode decodes to the colour the format gives it.

#include <array>
#include <cstdint>

namespace qov::bptc {

// 16 pixels, rows from the top, 4 bytes each (R, G, B, A).
using TBlockPixels = std::array<std::array<uint8_t, 4>, 16>;

void DecodeBc7(const unsigned char* block, TBlockPixels& out);

// 16 pixels (64 bytes, R, G, B, A, rows from the top) as one BC7 block:
// an opaque block in mode 1, 3, 5 or 6, one with alpha in 5, 6 or 7,
// whichever comes closest of those tried.
void EncodeBc7(const unsigned char* rgba, unsigned char* block);

// BC6H's colours are half-precision floats, linear light; `out` has them
// tone-mapped (c / (1 + c), negatives black) and encoded as sRGB, alpha 255.
void DecodeBc6h(const unsigned char* block, bool isSigned, TBlockPixels& out);

// The half-precision float bits of one BC6H block's pixels, before tone
// mapping: R, G, B of each.
using TBlockHalves = std::array<std::array<uint16_t, 3>, 16>;
void DecodeBc6hHalves(const unsigned char* block, bool isSigned, TBlockHalves& out);

// A half-precision float (its 16 bits) as 8 bits for the screen.
uint8_t ToneMapHalf(uint16_t half);

}  // namespace qov::bptc
