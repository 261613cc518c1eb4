// qov-psnr PICTURE TEXTURE [rgb|rgba]: how close TEXTURE (a DDS or TGA, read
// by our own readers; or any picture the system reads) is to PICTURE, as
// PSNR in dB over the channels named (rgb by default). For bench/psnr.sh.

#include "content/pictures/ImageDecode.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string Read(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string FormatOf(const std::string& data, const std::string& path)
{
    if (data.rfind("DDS ", 0) == 0)
        return "DDS";
    if (data.rfind("\x89PNG", 0) == 0)
        return "PNG";
    return path.size() > 4 && path.substr(path.size() - 4) == ".tga" ? "TGA" : "BMP";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: qov-psnr PICTURE TEXTURE [rgb|rgba]\n");
        return 2;
    }
    const std::string channels = argc > 3 ? argv[3] : "rgb";
    qov::TImage images[2];
    for (int i = 0; i < 2; ++i) {
        const std::string data = Read(argv[1 + i]);
        const qov::TDecodedImage d = qov::DecodeImage(data, FormatOf(data, argv[1 + i]));
        if (d.Problem != qov::ImageProblem::None) {
            std::fprintf(stderr, "qov-psnr: %s: cannot be read\n", argv[1 + i]);
            return 2;
        }
        images[i] = d.Image;
    }
    if (images[0].Width != images[1].Width || images[0].Height != images[1].Height) {
        std::fprintf(stderr, "qov-psnr: the pictures differ in size\n");
        return 2;
    }
    const size_t count = channels == "rgba" ? 4 : 3;
    double sum = 0;
    for (size_t i = 0; i < images[0].Rgba.size(); i += 4)
        for (size_t c = 0; c < count; ++c) {
            const double d = double(images[0].Rgba[i + c]) - double(images[1].Rgba[i + c]);
            sum += d * d;
        }
    const double mse = sum / double(images[0].Rgba.size() / 4 * count);
    std::printf("%.2f\n", mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse));
    return 0;
}
