#pragma once
// Where a TGA's 18-byte header keeps its fields, for what reads a TGA's
// header to tell what it is and what writes one like it.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qov::image {

constexpr size_t kTgaIdLengthField = 0;
constexpr size_t kTgaMapTypeField = 1;
constexpr size_t kTgaTypeField = 2;
constexpr size_t kTgaMapFirstField = 3;
constexpr size_t kTgaMapLengthField = 5;
constexpr size_t kTgaMapEntryBitsField = 7;
constexpr size_t kTgaWidthField = 12;
constexpr size_t kTgaHeightField = 14;
constexpr size_t kTgaBitsField = 16;
constexpr size_t kTgaDescriptorField = 17;
constexpr size_t kTgaHeaderSize = 18;
// The image type: one of three kinds, plus kTgaRunLength when run-length coded.
constexpr uint8_t kTgaMapped = 1;
constexpr uint8_t kTgaTrueColour = 2;
constexpr uint8_t kTgaGrey = 3;
constexpr uint8_t kTgaRunLength = 8;
// The descriptor: alpha bits, then the orientation.
constexpr uint8_t kTgaAlphaBitsMask = 0x0F;
constexpr uint8_t kTgaRightToLeft = 0x10;
constexpr uint8_t kTgaTopDown = 0x20;
constexpr std::string_view kTgaFooterSignature("TRUEVISION-XFILE.\0", 18);

}  // namespace qov::image
