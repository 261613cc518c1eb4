#pragma once
// The QOV file layout. All integers are little-endian; positions are absolute.
//
//   header      16 bytes at 0
//   names       one record per entry from offset 16: length byte, then the name
//   directory   at the header's position D: 4 unread bytes, then one 16-byte
//               record per entry
//   data        wherever the directory records point

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qov {

// Header
inline constexpr int64_t kHeaderSize = 16;
inline constexpr size_t kSignatureField = 0;          // "QO\0\0", compared as one 32-bit value
inline constexpr size_t kEntryCountField = 4;         // signed 32-bit
inline constexpr size_t kNameKeyField = 8;            // 32-bit
inline constexpr size_t kDirectoryPositionField = 12; // signed 32-bit
inline constexpr uint32_t kSignature = 0x00004F51;

// Name records
inline constexpr int64_t kNamesStart = 16;
inline constexpr size_t kNameLengthFieldSize = 1;
inline constexpr size_t kMaxNameLength = 255;
inline constexpr size_t kNameWordSize = 4;

// Directory
inline constexpr int64_t kDirectoryLeadSize = 4;      // not read
inline constexpr int64_t kDirectoryRecordSize = 16;
inline constexpr size_t kDataPositionField = 0;       // signed 32-bit
inline constexpr size_t kDataSizeField = 4;           // signed 32-bit
inline constexpr size_t kDataKeyField = 8;            // one byte; the 7 after it are not read

// Data
inline constexpr int64_t kHeadSize = 20;              // bytes scrambled with the entry's key

// Largest value a position or size field can hold.
inline constexpr int64_t kMaxPosition = INT32_MAX;

inline uint32_t LoadLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreLE32(unsigned char* p, uint32_t value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

// Both scrambles are their own inverse.

// Each whole 4-byte word of the name is xored with the key (key byte 0 on
// name byte 0); the last length % 4 bytes are left as they are.
void ScrambleName(unsigned char* name, size_t length, uint32_t key);

// The first min(length, 20) bytes are xored with the key.
void ScrambleHead(unsigned char* data, size_t length, uint8_t key);

// FNV-1a of `bytes`, from `hash`.
uint32_t Fnv1a(std::string_view bytes, uint32_t hash = 2166136261u);

// The data key the packer gives an entry: the low byte of FNV-1a of its
// stored name. Nothing reads a key but the head's scramble, so any key
// reads back; this one makes a pack of one folder always the same.
inline uint8_t DataKeyOfName(std::string_view stored)
{
    return static_cast<uint8_t>(Fnv1a(stored));
}

}  // namespace qov
