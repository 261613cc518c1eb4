#pragma once
// Small pictures made byte by byte, for the tests and the fuzzers' seeds:
// sound ones of each format the preview reads, and ones made to hurt a
// decoder. Nothing here depends on a codec.

#include <cstdint>
#include <string>
#include <string_view>

namespace qov::test {

inline std::string Big16(uint32_t v)
{
    return {char((v >> 8) & 0xFF), char(v & 0xFF)};
}

inline std::string Big32(uint32_t v)
{
    return Big16(v >> 16) + Big16(v & 0xFFFF);
}

inline std::string Little16(uint32_t v)
{
    return {char(v & 0xFF), char((v >> 8) & 0xFF)};
}

inline std::string Little32(uint32_t v)
{
    return Little16(v & 0xFFFF) + Little16(v >> 16);
}

// --- JPEG --------------------------------------------------------------

// A JPEG segment: its marker, its length, its bytes.
inline std::string JpegSegment(uint8_t marker, const std::string& bytes)
{
    return std::string{char(0xFF), char(marker)} + Big16(uint32_t(bytes.size() + 2)) + bytes;
}

// The start of a grey JPEG (`marker`: C0 baseline, C2 progressive) of
// `width` × `height`, with its quantisation table.
inline std::string JpegFrame(uint8_t marker, uint32_t width, uint32_t height)
{
    return std::string("\xFF\xD8", 2) + JpegSegment(0xDB, std::string(1, '\0') + std::string(64, '\x01'))
           + JpegSegment(marker, std::string(1, 8) + Big16(height) + Big16(width) + std::string("\x01\x01\x11\x00", 4));
}

// A Huffman table whose counts add up to more than the 256 symbols a table
// can have: a decoder that believes them writes past its tables.
inline std::string JpegHuffmanOverflow()
{
    std::string counts(16, '\0');
    counts[14] = char(100);
    counts[15] = char(200);
    std::string out = JpegFrame(0xC0, 16, 16) + JpegSegment(0xC4, std::string(1, '\0') + counts + std::string(300, '\x05'));
    out += JpegSegment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) + std::string(64, '\x55') + "\xFF\xD9";
    return out;
}

// A progressive grey JPEG of `side` × `side` and `scans` empty scans, each
// a pass over the whole picture for a decoder: 10 KB for a thousand.
inline std::string JpegOfManyScans(int scans, uint32_t side)
{
    std::string out = JpegFrame(0xC2, side, side);
    // A DC table of one symbol (0: no difference).
    std::string counts(16, '\0');
    counts[0] = 1;
    out += JpegSegment(0xC4, std::string(1, '\0') + counts + std::string(1, '\0'));
    for (int i = 0; i < scans; ++i)
        out += JpegSegment(0xDA, std::string("\x01\x01\x00\x00\x00\x00", 6));
    return out + "\xFF\xD9";
}

// --- PNG ---------------------------------------------------------------

inline uint32_t Crc32(std::string_view bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline std::string PngChunk(const std::string& type, const std::string& data)
{
    return Big32(uint32_t(data.size())) + type + data + Big32(Crc32(type + data));
}

inline std::string PngStart(uint32_t width, uint32_t height, int depth)
{
    return std::string("\x89PNG\r\n\x1a\n", 8)
           + PngChunk("IHDR", Big32(width) + Big32(height) + std::string{char(depth), 6, 0, 0, 0});
}

// Bits of a deflate stream, least significant first.
class DeflateBits {
public:
    void Put(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (bits_ % 8 == 0)
                bytes_.push_back('\0');
            bytes_.back() = char(bytes_.back() | (((value >> i) & 1) << (bits_ % 8)));
            ++bits_;
        }
    }
    // A Huffman code: its bits from the most significant.
    void PutCode(uint32_t code, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            Put((code >> i) & 1, 1);
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
    size_t bits_ = 0;
};

// A PNG of `width` × `height`, `depth` bits of RGBA, whose data is
// `compressed` bytes of a zlib stream that inflates to 258 times as much
// and more, and never ends.
inline std::string PngBomb(uint32_t width, uint32_t height, int depth, size_t compressed)
{
    DeflateBits deflate;
    deflate.Put(0, 1);         // not the last block
    deflate.Put(1, 2);         // fixed codes
    deflate.PutCode(0x30, 8);  // a zero
    while (deflate.Bytes().size() < compressed) {
        deflate.PutCode(0xC5, 8);  // 258 bytes more...
        deflate.PutCode(0, 5);     // ...from one back
    }
    return PngStart(width, height, depth) + PngChunk("IDAT", std::string("\x78\x01", 2) + deflate.Bytes())
           + PngChunk("IEND", "");
}

// A sound PNG of `width` × `height` RGBA (at most 64 KiB of it), all
// transparent black, stored without compression; with `rows` less than
// `height`, a whole file whose data ends after that many rows.
inline std::string PngPlain(uint32_t width, uint32_t height, uint32_t rows = UINT32_MAX)
{
    // Each row: filter 0, then its pixels.
    const std::string raw(size_t(rows < height ? rows : height) * (1 + width * 4), '\0');
    uint32_t a = 1;
    uint32_t b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t length = uint32_t(raw.size());
    const std::string stored = std::string(1, char(1)) + Little16(length) + Little16(~length & 0xFFFF);
    return PngStart(width, height, 8)
           + PngChunk("IDAT", std::string("\x78\x01", 2) + stored + raw + Big32((b << 16) | a)) + PngChunk("IEND", "");
}

// --- GIF ---------------------------------------------------------------

// One transparent pixel.
inline std::string GifPixel()
{
    return std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00"
                       "\x21\xF9\x04\x01\x00\x00\x00\x00"
                       "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B",
                       43);
}

// --- DDS ---------------------------------------------------------------

// A DDS header of `width` × `height` compressed as `fourCc` ("DXT1", ...).
inline std::string DdsHeader(const char* fourCc, uint32_t width, uint32_t height)
{
    std::string h(128, '\0');
    h.replace(0, 4, "DDS ");
    h.replace(4, 4, Little32(124));
    h.replace(12, 4, Little32(height));
    h.replace(16, 4, Little32(width));
    h.replace(76, 4, Little32(32));
    h.replace(80, 4, Little32(0x4));
    h.replace(84, 4, fourCc);
    return h;
}

// The same with the "DX10" header after it, of DXGI format `dxgi`.
inline std::string Dx10Header(uint32_t dxgi, uint32_t width, uint32_t height)
{
    return DdsHeader("DX10", width, height) + Little32(dxgi) + Little32(3) + std::string(12, '\0');
}

// A 16-byte compressed block (BC7, BC6H) written from its lowest bit up.
class TBlockWriter {
public:
    TBlockWriter& Put(uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i, ++at_)
            if ((value >> i & 1) && at_ < 128)
                bytes_[size_t(at_ / 8)] = char(bytes_[size_t(at_ / 8)] | (1 << (at_ % 8)));
        return *this;
    }
    // The same value `times` times over.
    TBlockWriter& Repeat(uint32_t value, int bits, int times)
    {
        for (int i = 0; i < times; ++i)
            Put(value, bits);
        return *this;
    }
    int Bits() const { return at_; }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_ = std::string(16, '\0');
    int at_ = 0;
};

// --- TGA ---------------------------------------------------------------

// A TGA header: `type` (2 true colour, 10 run-length coded, ...), `bits`
// a pixel, the `descriptor` byte (alpha bits, orientation).
inline std::string TgaHeader(uint8_t type, uint32_t width, uint32_t height, uint8_t bits, uint8_t descriptor)
{
    std::string h(18, '\0');
    h[2] = char(type);
    h.replace(12, 2, Little16(width));
    h.replace(14, 2, Little16(height));
    h[16] = char(bits);
    h[17] = char(descriptor);
    return h;
}

// --- BMP ---------------------------------------------------------------

// A run-length coded 4-bit BMP, 6 × 2: a run of two alternating colours,
// then three colours as they are and a run of one.
inline std::string Rle4Bmp()
{
    std::string bmp(14 + 40 + 16 * 4, '\0');
    bmp.replace(0, 2, "BM");
    bmp.replace(14, 4, Little32(40));
    bmp.replace(18, 4, Little32(6));
    bmp.replace(22, 4, Little32(2));
    bmp[26] = 1;
    bmp[28] = 4;
    bmp.replace(30, 4, Little32(2));
    for (int i = 0; i < 16; ++i) {
        bmp[size_t(54 + i * 4)] = char(i * 16);
        bmp[size_t(55 + i * 4)] = char(255 - i * 16);
        bmp[size_t(56 + i * 4)] = char(i * 5);
    }
    bmp.replace(10, 4, Little32(uint32_t(bmp.size())));
    bmp += std::string("\x06\x12\x00\x00", 4);          // 1 2 1 2 1 2, end of row
    bmp += std::string("\x00\x05\x34\x56\x70\x00", 6);  // 3 4 5 6 7, as they are
    bmp += std::string("\x01\xF0\x00\x00\x00\x01", 6);  // 15; end of row, of picture
    bmp.replace(2, 4, Little32(uint32_t(bmp.size())));
    return bmp;
}

}  // namespace qov::test
