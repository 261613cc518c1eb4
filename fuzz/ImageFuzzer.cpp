// What the preview makes of an entry's bytes: our TGA, DDS and BMP readers,
// what our code reads of a picture before a system codec sees it and the
// codecs behind it (within small limits), and the text detection. A
// picture comes out whole, of the size it says, or not at all (and the
// same compared a row at a time); a text comes out as UTF-8.
//
// The first byte chooses what the rest is read as.

#include "platform/ImageCodec.h"
#include "platform/Unicode.h"
#include "content/pictures/ImageDecode.h"
#include "ui/Preview.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

using namespace qov;

namespace {

const char* const kFormats[] = {"TGA", "DDS", "BMP", "PNG", "JPEG", "GIF", "WEBP"};

void CheckText(std::string_view bytes, bool truncated)
{
    std::string format;
    const TPreviewKind kind = KindOf("a.txt", bytes, "GBK", truncated, format);
    if (kind == TPreviewKind::Text && format.empty())
        std::abort();
    for (const std::string& encoding : {format.empty() ? std::string("GBK") : format, std::string("UTF-16BE")}) {
        const std::string text = PreviewText(bytes, encoding);
        // Valid UTF-8 throughout, one line ending.
        for (size_t i = 0; i < text.size();) {
            char32_t c = 0;
            const size_t length = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : Utf8SequenceAt(text.substr(i), c);
            if (length == 0 || text[i] == '\r')
                std::abort();
            i += length;
        }
    }
    if (HexLineCount(bytes) > 0 && HexLine(bytes, HexLineCount(bytes) - 1).empty())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t choice = data[0] % (std::size(kFormats) + 1);
    if (choice == std::size(kFormats)) {
        CheckText(bytes, data[0] & 0x80);
        return 0;
    }
    // Small limits keep each run short; the arithmetic that judges a size
    // is the same whatever they are.
    TImageLimits limits;
    limits.MaxPixels = int64_t(1) << 16;
    limits.MaxBytes = int64_t(16) << 20;
    const TDecodedImage decoded = DecodeImage(bytes, kFormats[choice], limits);
    const TImage& image = decoded.Image;
    if (decoded.Problem == ImageProblem::None) {
        if (image.Width <= 0 || image.Height <= 0 || int64_t(image.Width) * image.Height > limits.MaxPixels
            || image.Rgba.size() != size_t(image.Width) * size_t(image.Height) * 4)
            std::abort();
        // Compared a row at a time, as a converted form is with its entry:
        // a picture decodes to its own pixels, and a texture's rows (made a
        // row of blocks at a time) are those it decodes to whole.
        const std::string format = kFormats[choice];
        if (format == "TGA" || format == "DDS") {
            ImageProblem problem = ImageProblem::Damaged;
            const std::unique_ptr<TImageRows> rows = ImageRows(bytes, format, problem);
            if (!rows || rows->Width() != image.Width || rows->Height() != image.Height)
                std::abort();
            const size_t row = size_t(image.Width) * 4;
            for (int y = 0; y < image.Height; ++y)
                if (std::memcmp(rows->Row(y), image.Rgba.data() + size_t(y) * row, row) != 0)
                    std::abort();
        } else {
            TWholeImageRows rows(image);
            if (!SameSystemImage(bytes, format, rows))
                std::abort();
        }
    } else if (!image.Rgba.empty()
               || (decoded.Problem != ImageProblem::TooLarge && (decoded.ClaimedWidth || decoded.ClaimedHeight))) {
        std::abort();
    }
    return 0;
}
