#pragma once
// BMP, read by our own code where the system has no library for it:
// uncompressed pictures of 1, 4, 8, 16, 24 and 32 bits a pixel (with
// colour masks too), and the run-length coded 4- and 8-bit ones.

#include "platform/ImageCodec.h"

#include <string_view>

namespace qov {

TDecodedImage DecodeBmp(std::string_view data, const TImageLimits& limits, const TWork& work = {});

}  // namespace qov
