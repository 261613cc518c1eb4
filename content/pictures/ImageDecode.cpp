/*
 * Routes a picture to the decoder of its format, DDS and TGA to their own and the rest to the
 * system's, and turns a failed result into a problem that can be reported.
 */
#include "content/pictures/ImageDecode.h"

namespace qov {

TDecodedImage DecodeImage(std::string_view data, const std::string& format, const TImageLimits& limits,
                          const TWork& work)
{
    if (format == "DDS")
        return DecodeDds(data, limits, work);
    if (format == "TGA")
        return DecodeTga(data, limits, work);
    return DecodeSystemImage(data, format, limits, work);
}

TProblem PictureProblem(const TDecodedImage& decoded)
{
    switch (decoded.Problem) {
    case ImageProblem::TooLarge:
        return {.Reason = TReason::PictureTooLarge, .Width = decoded.ClaimedWidth, .Height = decoded.ClaimedHeight};
    case ImageProblem::Unsupported: return {.Reason = TReason::PictureUnsupported, .Text = decoded.UnsupportedFormat};
    // ImageProblem::None lands here too, so ask only about a picture that failed.
    default: return {.Reason = TReason::PictureDamaged};
    }
}

}  // namespace qov
