#pragma once
// Pictures in the common formats (PNG, JPEG, GIF, BMP, and WebP where the
// system reads it), decoded by the system's own maintained codecs: libpng,
// libjpeg-turbo, giflib and libwebp here, the Windows Imaging Component on
// Windows. Pictures come from archives and are not to be trusted: every
// decode is bounded before it allocates (the pixels and the codec's own
// working memory), and can be stopped between rows.

#include "platform/Work.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

struct TImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgba;  // 4 bytes a pixel, not premultiplied, rows from the top
};

// Pixels handed out a row at a time, from the top, each row asked for once
// and in order: Row(y) is Width() × 4 bytes of RGBA, good until the next
// call. Row makes nothing that may fail (no allocation, no stop heard): it
// is called from inside a codec.
class TImageRows {
public:
    virtual ~TImageRows() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual const uint8_t* Row(int y) = 0;
};

// The rows of a picture held whole.
class TWholeImageRows final : public TImageRows {
public:
    explicit TWholeImageRows(const TImage& image) : image_(image) {}
    int Width() const override { return image_.Width; }
    int Height() const override { return image_.Height; }
    const uint8_t* Row(int y) override { return image_.Rgba.data() + size_t(y) * size_t(image_.Width) * 4; }

private:
    const TImage& image_;
};

// Why a picture could not be decoded.
enum class ImageProblem {
    None,
    Damaged,      // not a picture of its format, or cut short
    TooLarge,     // more pixels, or more memory, than the limits allow
    Unsupported,  // a kind of picture this system does not read
};

struct TDecodedImage {
    TImage Image;  // empty unless Problem is None
    ImageProblem Problem = ImageProblem::None;
    int64_t ClaimedWidth = 0;  // TooLarge: what the picture claims
    int64_t ClaimedHeight = 0;
    // Unsupported: the kind of picture, named as its file names it, when
    // known ("BC6H_SF16 (DXGI 96)", "FourCC \"ATC \""); from the file, but
    // only of letters, digits and a few signs.
    std::string UnsupportedFormat;
    // With TImageLimits::Against, when the codec compared the rows as it
    // made them (Image is then empty): whether every pixel was alike. A
    // codec stops at the first row that differs.
    bool Compared = false;
    bool Same = false;
};

// The most pixels an image may have to be decoded: 64 Mi, 256 MiB of pixels.
// A header claiming more is refused before anything is allocated.
inline constexpr int64_t kMaxImagePixels = int64_t(64) << 20;

struct TImageLimits {
    // The most pixels a picture may have.
    int64_t MaxPixels = kMaxImagePixels;
    // The most memory a decode may take: its pixels (4 bytes each) and what
    // the codec needs besides. A picture that would need more is TooLarge.
    int64_t MaxBytes = int64_t(384) << 20;
    // Pixels known already, which the picture's are only compared with
    // (whether a converted form is untouched), never shown or kept: a codec
    // may compare each row as it is made instead of keeping them all
    // (Compared, Same), and leave out a check that another one covers. So
    // far a PNG's deflate checksum (Adler-32): each chunk's CRC, checked
    // before any codec sees the file, covers its compressed bytes, and
    // intact ones inflate to the same pixels whatever the checksum says. A
    // picture whose pixels differ is decoded again, with every check, when
    // it is converted. Use SameSystemImage.
    TImageRows* Against = nullptr;

    // A picture of `width` × `height` whose codec needs `working` bytes
    // besides its pixels: None when it may be decoded, TooLarge when it
    // is too large, Damaged when a side is not above zero.
    ImageProblem Admit(int64_t width, int64_t height, int64_t working = 0) const;
};

// The formats of the system's codecs, by the names the preview gives them.
bool SystemDecodesImage(std::string_view format);
// Decodes `data`, a picture in `format` ("PNG", "JPEG", "GIF", "BMP",
// "WEBP"). A format the system lacks is Unsupported. A stop `work` asks for
// is heard between rows (and between a codec's passes): WorkStopped.
TDecodedImage DecodeSystemImage(std::string_view data, std::string_view format, const TImageLimits& limits,
                                const TWork& work = {});

// Whether `data`, a picture in `format`, decodes to exactly `pixels`: as
// DecodeSystemImage decodes it (within the default limits), the rows
// compared as they are made where the codec can, so that neither picture
// is ever held whole. False when it is no whole picture of its format, or differs.
// `pixels` are asked for each row once, in order, and may be made as they
// are asked for.
bool SameSystemImage(std::string_view data, std::string_view format, TImageRows& pixels, const TWork& work = {});

// `image` as a PNG file, by the system's encoder (libpng; WIC on Windows):
// 8 bits a channel, alpha kept (left out when every pixel is opaque). A
// stop `work` asks for is heard between rows: WorkStopped. Raises
// std::runtime_error when the encoder fails.
std::string EncodePng(const TImage& image, const TWork& work = {});

// A decode that ended in `problem`, with the size the picture claims.
TDecodedImage ImageFailure(ImageProblem problem, int64_t width = 0, int64_t height = 0);

}  // namespace qov
