#include "ui/ImageDecode.h"

namespace qov {

TDecodedImage DecodeImage(std::string_view data, const std::string& format, const TImageLimits& limits)
{
    if (format == "DDS")
        return DecodeDds(data, limits);
    if (format == "TGA")
        return DecodeTga(data, limits);
    return DecodeSystemImage(data, format, limits);
}

}  // namespace qov
