// Damaged pictures given for a texture entry, made from sound ones
// (tests/data/pictures/make.sh): cut short, a checksum or a length broken,
// no size or a huge one. Each system's codecs must come to the same
// outcome for each, in the preview and in the conversion alike: refused
// as damaged (or too large), never a half-empty picture taken as whole.

#include "platform/Problem.h"
#include "platform/TextCodec.h"
#include "tests/support/Pictures.h"
#include "tests/support/TestSupport.h"
#include "content/EntryConvert.h"
#include "content/pictures/ImageDecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

namespace qov {
namespace {

std::string Picture(const std::string& name)
{
    const char* data = std::getenv("QOV_TEST_DATA");
    return test::ReadFile(std::string(data ? data : "tests/data") + "/pictures/" + name);
}

uint32_t Get32(const std::string& s, size_t at, bool big)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(s[at + i])) << (big ? 8 * (3 - i) : 8 * i);
    return v;
}

// `bytes` in place of those at `at`.
std::string Put(std::string s, size_t at, const std::string& bytes)
{
    if (at > s.size() || s.size() - at < bytes.size()) {
        ADD_FAILURE() << "no room at " << at;
        return s;
    }
    std::copy(bytes.begin(), bytes.end(), s.begin() + std::ptrdiff_t(at));
    return s;
}

std::string Put32(const std::string& s, size_t at, uint32_t v, bool big)
{
    return Put(s, at, big ? test::Big32(v) : test::Little32(v));
}

std::string Put16(const std::string& s, size_t at, uint32_t v, bool big)
{
    return Put(s, at, big ? test::Big16(v) : test::Little16(v));
}

std::string Cut(std::string s, size_t size)
{
    s.resize(size);
    return s;
}

// --- PNG: chunks found by type, and their checksums made right again ---

size_t PngChunk(const std::string& png, const std::string& type)
{
    for (size_t at = 8; at + 8 <= png.size(); at += 12 + Get32(png, at, true))
        if (png.compare(at + 4, 4, type) == 0)
            return at;
    ADD_FAILURE() << "no " << type << " chunk";
    return 8;
}

std::string WithCrc(std::string png, const std::string& type)
{
    const size_t at = PngChunk(png, type);
    const uint32_t length = Get32(png, at, true);
    return Put32(png, at + 8 + length, test::Crc32(std::string_view(png).substr(at + 4, 4 + length)), true);
}

// The IHDR's size, its checksum right.
std::string PngSized(const std::string& png, uint32_t width, uint32_t height)
{
    return WithCrc(Put32(Put32(png, 16, width, true), 20, height, true), "IHDR");
}

// The compressed image data cut to `keep` of its bytes, in whole chunks
// with right checksums: the stream ends before the picture's last row.
std::string PngDataEndsEarly(const std::string& png, double keep)
{
    const size_t at = PngChunk(png, "IDAT");
    const uint32_t length = Get32(png, at, true);
    const auto kept = uint32_t(length * keep);
    std::string out = png.substr(0, at) + test::PngChunk("IDAT", png.substr(at + 8, kept));
    return out + png.substr(at + 12 + length);
}

// --- JPEG, GIF -----------------------------------------------------------

size_t JpegMarker(const std::string& jpeg, uint8_t marker)
{
    const size_t at = jpeg.find(std::string{char(0xFF), char(marker)});
    EXPECT_NE(at, std::string::npos) << "no marker " << int(marker);
    return at == std::string::npos ? 2 : at;
}

std::string JpegSized(const std::string& jpeg, uint32_t width, uint32_t height)
{
    const size_t at = JpegMarker(jpeg, 0xC0) + 5;
    return Put16(Put16(jpeg, at, height, true), at + 2, width, true);
}

// Where a GIF's first picture's descriptor begins.
size_t GifFrame(const std::string& gif)
{
    const auto byte = [&](size_t at) { return uint32_t(static_cast<unsigned char>(gif[at])); };
    size_t at = 13 + (byte(10) & 0x80 ? 3 * (size_t(2) << (byte(10) & 7)) : 0);
    while (at < gif.size() && byte(at) == 0x21) {
        at += 2;
        while (at < gif.size() && byte(at) != 0)
            at += byte(at) + 1;
        ++at;
    }
    EXPECT_EQ(byte(at), 0x2Cu);
    return at;
}

// The first picture's compressed data cut after its first block, the
// blocks closed there and the file too: fewer pixels than the frame holds.
std::string GifShortFrame(const std::string& gif)
{
    const size_t frame = GifFrame(gif);
    const uint32_t flags = static_cast<unsigned char>(gif[frame + 9]);
    const size_t data = frame + 10 + (flags & 0x80 ? 3 * (size_t(2) << (flags & 7)) : 0) + 1;
    const size_t first = static_cast<unsigned char>(gif[data]);
    return gif.substr(0, data + 1 + first / 2) + std::string(1, '\0') + ";";
}

// --- The table -----------------------------------------------------------

struct Damage {
    const char* name;
    std::function<std::string(const std::string&)> make;
    ImageProblem outcome;
};

struct Sound {
    const char* name;
    std::string data;
    const char* format;
    std::vector<Damage> damages;
};

std::function<std::string(const std::string&)> CutAt(double share)
{
    return [share](const std::string& s) { return Cut(s, size_t(double(s.size()) * share)); };
}

std::function<std::string(const std::string&)> CutBy(size_t bytes)
{
    return [bytes](const std::string& s) { return Cut(s, s.size() - bytes); };
}

const auto kAsItIs = [](const std::string& s) { return s; };
constexpr ImageProblem kDamaged = ImageProblem::Damaged;
constexpr ImageProblem kTooLarge = ImageProblem::TooLarge;

std::vector<Sound> Table()
{
    const auto cuts = [](std::vector<Damage> more) {
        std::vector<Damage> all = {{"as it is", kAsItIs, ImageProblem::None},
                                   {"cut at a quarter", CutAt(0.25), kDamaged},
                                   {"cut at half", CutAt(0.5), kDamaged},
                                   {"cut at three quarters", CutAt(0.75), kDamaged},
                                   {"without its last byte", CutBy(1), kDamaged}};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const auto png = [] {
        return std::vector<Damage>{
            {"without its end chunk", CutBy(12), kDamaged},
            {"its compressed data cut at half, in whole chunks",
             [](const std::string& s) { return PngDataEndsEarly(s, 0.5); }, kDamaged},
            {"its compressed data short of a few bytes, in whole chunks",
             [](const std::string& s) { return PngDataEndsEarly(s, 0.99); }, kDamaged},
            {"the data chunk's checksum broken",
             [](const std::string& s) {
                 std::string out = s;
                 const size_t at = PngChunk(s, "IDAT");
                 out[at + 8 + Get32(s, at, true)] ^= 1;
                 return out;
             },
             kDamaged},
            {"a byte of the data changed, its checksum left",
             [](const std::string& s) {
                 std::string out = s;
                 out[PngChunk(s, "IDAT") + 40] ^= 0x10;
                 return out;
             },
             kDamaged},
            {"the header chunk's checksum broken",
             [](const std::string& s) {
                 std::string out = s;
                 out[29] ^= 1;
                 return out;
             },
             kDamaged},
            {"the data chunk's length one more",
             [](const std::string& s) {
                 const size_t at = PngChunk(s, "IDAT");
                 return Put32(s, at, Get32(s, at, true) + 1, true);
             },
             kDamaged},
            {"the data chunk's length one less",
             [](const std::string& s) {
                 const size_t at = PngChunk(s, "IDAT");
                 return Put32(s, at, Get32(s, at, true) - 1, true);
             },
             kDamaged},
            {"the data chunk's length past the file",
             [](const std::string& s) { return Put32(s, PngChunk(s, "IDAT"), 0x7FFFFFF0u, true); }, kDamaged},
            {"0 pixels wide", [](const std::string& s) { return PngSized(s, 0, 36); }, kDamaged},
            {"61 pixels wide", [](const std::string& s) { return PngSized(s, 61, 36); }, kDamaged},
            {"claiming 2^31 - 1 by 2^31 - 1 pixels",
             [](const std::string& s) { return PngSized(s, 0x7FFFFFFF, 0x7FFFFFFF); }, kTooLarge},
        };
    };
    return {
        {"plain.png", Picture("plain.png"), "PNG", cuts(png())},
        {"interlaced.png", Picture("interlaced.png"), "PNG", cuts(png())},
        // Rows stored as they are, in a whole stream: its data ends early,
        // not cut short.
        {"a PNG of stored rows", test::PngPlain(60, 36), "PNG",
         {{"as it is", kAsItIs, ImageProblem::None},
          {"its data ending after 18 of its 36 rows, its stream and chunks whole",
           [](const std::string&) { return test::PngPlain(60, 36, 18); }, kDamaged},
          {"its data ending a row short", [](const std::string&) { return test::PngPlain(60, 36, 35); }, kDamaged}}},
        {"baseline.jpg", Picture("baseline.jpg"), "JPEG",
         cuts({{"without its end marker", CutBy(2), kDamaged},
               {"a table's length past the file",
                [](const std::string& s) { return Put16(s, JpegMarker(s, 0xC4) + 2, 0xFFFF, true); }, kDamaged},
               {"0 pixels wide", [](const std::string& s) { return JpegSized(s, 0, 36); }, kDamaged},
               {"claiming 65,535 by 65,535 pixels", [](const std::string& s) { return JpegSized(s, 65535, 65535); },
                kTooLarge}})},
        {"progressive.jpg", Picture("progressive.jpg"), "JPEG",
         cuts({{"without its end marker", CutBy(2), kDamaged}, {"cut at nine tenths", CutAt(0.9), kDamaged}})},
        {"plain.gif", Picture("plain.gif"), "GIF",
         cuts({{"its picture's data short, its blocks closed", GifShortFrame, kDamaged},
               {"a picture of 0 by 36 pixels",
                [](const std::string& s) { return Put16(s, GifFrame(s) + 5, 0, false); }, kDamaged},
               {"claiming a 65,535 by 65,535 screen",
                [](const std::string& s) { return Put16(Put16(s, 6, 65535, false), 8, 65535, false); }, kTooLarge}})},
        {"interlaced.gif", Picture("interlaced.gif"), "GIF",
         cuts({{"its picture's data short, its blocks closed", GifShortFrame, kDamaged}})},
        {"lossy.webp", Picture("lossy.webp"), "WEBP",
         cuts({{"its RIFF size past the file",
                [](const std::string& s) { return Put32(s, 4, Get32(s, 4, false) + 2, false); }, kDamaged},
               {"its frame's size past the file",
                [](const std::string& s) { return Put32(s, 16, Get32(s, 16, false) + 2, false); }, kDamaged},
               {"0 pixels wide", [](const std::string& s) { return Put16(s, 26, 0, false); }, kDamaged},
               {"claiming 16,383 by 16,383 pixels",
                [](const std::string& s) { return Put16(Put16(s, 26, 16383, false), 28, 16383, false); }, kTooLarge}})},
        {"lossless.webp", Picture("lossless.webp"), "WEBP", cuts({})},
        {"plain.bmp", Picture("plain.bmp"), "BMP",
         cuts({{"0 rows high", [](const std::string& s) { return Put32(s, 22, 0, false); }, kDamaged},
               {"claiming 100,000 by 100,000 pixels",
                [](const std::string& s) { return Put32(Put32(s, 18, 100000, false), 22, 100000, false); },
                kTooLarge}})},
        {"rle8.bmp", Picture("rle8.bmp"), "BMP", cuts({{"without its end-of-picture mark", CutBy(2), kDamaged}})},
        // (A TGA of no size is not told for one: it has no signature.)
        {"rle.tga", Picture("rle.tga"), "TGA",
         cuts({{"claiming 65,535 by 65,535 pixels",
                [](const std::string& s) { return Put16(Put16(s, 12, 65535, false), 14, 65535, false); }, kTooLarge}})},
    };
}

TEST(DamagedPictures, AreRefusedAlikeByEverySystemsCodecs)
{
    const TextCodec codec("GBK");
    const TFileConverter converter(codec);
    // A DXT1 texture of the pictures' size, for the conversion.
    const std::string texture = test::DdsHeader("DXT1", 60, 36) + std::string(15 * 9 * 8, '\0');
    const auto original = [&](int64_t most) { return texture.substr(0, size_t(most)); };
    for (const Sound& sound : Table()) {
        // A system without the codec (WebP on an older Windows, or under
        // Wine) reads none of them.
        const bool read = std::string(sound.format) == "TGA" || SystemDecodesImage(sound.format);
        for (const Damage& damage : sound.damages) {
            SCOPED_TRACE(std::string(sound.name) + ", " + damage.name);
            const std::string data = damage.make(sound.data);
            const ImageProblem outcome = read ? damage.outcome : ImageProblem::Unsupported;
            const TDecodedImage decoded = DecodeImage(data, sound.format);
            EXPECT_EQ(int(decoded.Problem), int(outcome));
            // Given for a texture entry: converted, or refused for what the
            // decode found.
            try {
                const auto made = converter.Convert("t.dds", data, "given.file", original, {});
                EXPECT_TRUE(made.has_value());
                EXPECT_EQ(int(outcome), int(ImageProblem::None));
            } catch (const ProblemError& e) {
                // The reason an export gives for such an entry too.
                const TReason reason = outcome == kTooLarge                    ? TReason::PictureTooLarge
                                       : outcome == ImageProblem::Unsupported ? TReason::PictureUnsupported
                                                                              : TReason::PictureDamaged;
                EXPECT_EQ(int(e.Problem().Reason), int(reason));
                EXPECT_EQ(int(PictureProblem(decoded).Reason), int(reason));
                EXPECT_EQ(e.Problem().Path, "given.file");
            }
        }
    }
}

// As the working folder asks of a converted form: whether a picture
// decodes to given pixels, its rows compared as they come where the codec
// can (a PNG that is not interlaced). A sound picture does to its own, and
// not to them with one byte of the first or the last pixel changed, nor to
// a picture a column narrower; a damaged one never does.
TEST(DamagedPictures, NeverDecodeToTheSoundOnesPixels)
{
    for (const Sound& sound : Table()) {
        if (!SystemDecodesImage(sound.format))
            continue;
        SCOPED_TRACE(sound.name);
        const TDecodedImage decoded = DecodeImage(sound.data, sound.format);
        ASSERT_EQ(int(decoded.Problem), int(ImageProblem::None));
        const TImage& pixels = decoded.Image;
        const auto same = [&](const std::string& data, const TImage& image) {
            TWholeImageRows rows(image);
            return SameSystemImage(data, sound.format, rows);
        };
        EXPECT_TRUE(same(sound.data, pixels));
        const size_t last = pixels.Rgba.size() - 4;
        for (const size_t at : {size_t(0), size_t(1), last + 2, last + 3}) {
            TImage other = pixels;
            other.Rgba[at] ^= 1;
            EXPECT_FALSE(same(sound.data, other)) << "byte " << at;
        }
        TImage narrower = pixels;
        narrower.Width -= 1;
        narrower.Rgba.resize(size_t(narrower.Width) * size_t(narrower.Height) * 4);
        EXPECT_FALSE(same(sound.data, narrower));
        for (const Damage& damage : sound.damages) {
            if (damage.outcome == ImageProblem::None)
                continue;
            SCOPED_TRACE(damage.name);
            EXPECT_FALSE(same(damage.make(sound.data), pixels));
        }
    }
}

}  // namespace
}  // namespace qov
