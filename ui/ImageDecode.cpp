#include "ui/ImageDecode.h"

#include <cstring>
#include <memory>

#include <stb_image.h>

namespace qov {

TDecodedImage DecodeImage(std::string_view data, const std::string& format)
{
    if (format == "DDS")
        return DecodeDds(data);
    TDecodedImage out;
    if (format == "WEBP" || data.size() > size_t(INT32_MAX)) {
        out.Problem = ImageProblem::Unsupported;
        return out;
    }
    const auto* bytes = reinterpret_cast<const stbi_uc*>(data.data());
    const int length = int(data.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    // The size the header claims is looked at before any pixel is made.
    if (!stbi_info_from_memory(bytes, length, &width, &height, &channels) || width <= 0 || height <= 0) {
        out.Problem = ImageProblem::Damaged;
        return out;
    }
    if (int64_t(width) * height > kMaxImagePixels) {
        out.Problem = ImageProblem::TooLarge;
        out.ClaimedWidth = width;
        out.ClaimedHeight = height;
        return out;
    }
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(bytes, length, &width, &height, &channels, 4), stbi_image_free);
    if (!pixels) {
        out.Problem = ImageProblem::Damaged;
        return out;
    }
    out.Image.Width = width;
    out.Image.Height = height;
    out.Image.Rgba.assign(pixels.get(), pixels.get() + size_t(width) * size_t(height) * 4);
    return out;
}

}  // namespace qov
