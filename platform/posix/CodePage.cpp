#include "platform/CodePage.h"

#include <cerrno>
#include <iconv.h>

namespace qov {
namespace {

void AppendUtf32Le(std::string& out, std::u32string_view text)
{
    for (char32_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>((c >> 8) & 0xFF));
        out.push_back(static_cast<char>((c >> 16) & 0xFF));
        out.push_back(static_cast<char>((c >> 24) & 0xFF));
    }
}

char32_t LoadUtf32Le(const unsigned char* p)
{
    return char32_t(p[0]) | (char32_t(p[1]) << 8) | (char32_t(p[2]) << 16) | (char32_t(p[3]) << 24);
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

class IconvCodePage final : public CodePage {
public:
    IconvCodePage(iconv_t decoder, iconv_t encoder) : decoder_(decoder), encoder_(encoder) {}
    ~IconvCodePage() override
    {
        iconv_close(decoder_);
        iconv_close(encoder_);
    }

    Decoded DecodeOne(std::string_view bytes) const override
    {
        iconv(decoder_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        unsigned char one[4];
        char* out = reinterpret_cast<char*>(one);
        size_t outLeft = sizeof one;
        const size_t r = iconv(decoder_, &in, &inLeft, &out, &outLeft);
        const int err = r == static_cast<size_t>(-1) ? errno : 0;
        const size_t consumed = bytes.size() - inLeft;
        if (outLeft == 0 && consumed > 0)
            return {Step::Char, LoadUtf32Le(one), consumed};
        if (err == EINVAL)
            return {Step::Incomplete, 0, 0};
        return {Step::Invalid, 0, 0};
    }

    bool Encode(std::u32string_view text, std::string& out) const override
    {
        if (text.empty())
            return true;
        std::string input;
        AppendUtf32Le(input, text);
        iconv(encoder_, nullptr, nullptr, nullptr, nullptr);
        const size_t start = out.size();
        out.resize(start + text.size() * 8 + 16);
        char* in = input.data();
        size_t inLeft = input.size();
        char* outPtr = out.data() + start;
        size_t outLeft = out.size() - start;
        const bool ok = iconv(encoder_, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)
            && iconv(encoder_, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
        out.resize(ok ? out.size() - outLeft : start);
        return ok;
    }

private:
    iconv_t decoder_;
    iconv_t encoder_;
};

}  // namespace

std::unique_ptr<CodePage> OpenCodePage(const std::string& iconvName, unsigned)
{
    const iconv_t decoder = iconv_open("UTF-32LE", iconvName.c_str());
    const iconv_t encoder = iconv_open(iconvName.c_str(), "UTF-32LE");
    if (decoder == kNoConverter || encoder == kNoConverter) {
        if (decoder != kNoConverter)
            iconv_close(decoder);
        if (encoder != kNoConverter)
            iconv_close(encoder);
        return nullptr;
    }
    return std::make_unique<IconvCodePage>(decoder, encoder);
}

}  // namespace qov
