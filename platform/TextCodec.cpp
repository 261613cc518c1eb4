#include "platform/TextCodec.h"

#include "platform/Unicode.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace qov {
namespace {

struct KnownCodePage {
    const char* name;     // as offered to users
    const char* iconvName;
    std::vector<const char*> aliases;
};

// The archives come from Windows, so the Windows variants of the code pages
// are used: glibc's plain SHIFT_JIS, for one, turns the byte 0x5C into a yen
// sign instead of the backslash that separates folders.
const std::vector<KnownCodePage>& KnownCodePages()
{
    static const std::vector<KnownCodePage> pages = {
        {"GBK", "CP936", {"CP936", "936", "MS936", "WINDOWS-936"}},
        {"GB18030", "GB18030", {"54936"}},
        {"BIG5", "CP950", {"CP950", "950", "BIG-5"}},
        {"SHIFT_JIS", "CP932", {"SJIS", "CP932", "932", "MS932", "WINDOWS-31J", "SHIFT-JIS"}},
        {"UTF-8", "UTF-8", {"UTF8", "65001"}},
    };
    return pages;
}

std::string Upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

bool IsAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; });
}

constexpr bool IsEscape(char32_t c) { return c >= kByteEscapeBase && c <= kByteEscapeBase + 0xFF; }

void AppendEscapes(std::u32string& out, std::string_view bytes)
{
    for (unsigned char b : bytes)
        out.push_back(kByteEscapeBase + b);
}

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

}  // namespace

struct TextCodec::Converters {
    iconv_t decoder = reinterpret_cast<iconv_t>(-1);
    iconv_t encoder = reinterpret_cast<iconv_t>(-1);
    std::string scratch;
    ~Converters()
    {
        if (decoder != reinterpret_cast<iconv_t>(-1))
            iconv_close(decoder);
        if (encoder != reinterpret_cast<iconv_t>(-1))
            iconv_close(encoder);
    }
};

const std::vector<std::string>& TextCodec::KnownNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& page : KnownCodePages())
            out.emplace_back(page.name);
        return out;
    }();
    return names;
}

TextCodec::TextCodec(std::string_view name) : iconv_(std::make_unique<Converters>())
{
    const std::string wanted = Upper(name);
    std::string iconvName = wanted;
    name_ = wanted;
    for (const auto& page : KnownCodePages()) {
        const bool match = wanted == page.name
            || std::any_of(page.aliases.begin(), page.aliases.end(), [&](const char* a) { return wanted == a; });
        if (match) {
            name_ = page.name;
            iconvName = page.iconvName;
            break;
        }
    }
    if (wanted.empty())
        throw std::invalid_argument("empty encoding name");
    iconv_->decoder = iconv_open("UTF-32LE", iconvName.c_str());
    iconv_->encoder = iconv_open(iconvName.c_str(), "UTF-32LE");
    if (iconv_->decoder == reinterpret_cast<iconv_t>(-1) || iconv_->encoder == reinterpret_cast<iconv_t>(-1))
        throw std::invalid_argument("unknown encoding \"" + std::string(name) + "\"");

    // Folder separators, dots and letters must mean what they mean in ASCII,
    // or names could not be split at all.
    std::string ascii;
    for (int c = 1; c < 0x80; ++c)
        ascii.push_back(static_cast<char>(c));
    std::u32string decoded;
    if (!DecodeWhole(ascii, decoded) || decoded.size() != ascii.size()
        || !std::equal(decoded.begin(), decoded.end(), ascii.begin(), [](char32_t a, char b) { return a == char32_t(b); }))
        throw std::invalid_argument("encoding \"" + std::string(name) + "\" does not keep ASCII as it is");
}

TextCodec::~TextCodec() = default;

bool TextCodec::DecodeWhole(std::string_view bytes, std::u32string& out) const
{
    iconv(iconv_->decoder, nullptr, nullptr, nullptr, nullptr);
    auto& buffer = iconv_->scratch;
    buffer.resize(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    if (iconv(iconv_->decoder, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return false;
    if (iconv(iconv_->decoder, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return false;
    const size_t produced = buffer.size() - outLeft;
    const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
    const size_t start = out.size();
    for (size_t i = 0; i + 4 <= produced; i += 4) {
        const char32_t c = LoadUtf32Le(p + i);
        if (IsEscape(c)) {
            out.resize(start);
            return false;
        }
        out.push_back(c);
    }
    // Accept only when the text encodes back to the very same bytes.
    std::string again;
    if (!EncodeRun(std::u32string_view(out).substr(start), again) || again != bytes) {
        out.resize(start);
        return false;
    }
    return true;
}

void TextCodec::DecodeCareful(std::string_view bytes, std::u32string& out) const
{
    size_t pos = 0;
    std::string again;
    while (pos < bytes.size()) {
        iconv(iconv_->decoder, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(bytes.data() + pos);
        size_t inLeft = bytes.size() - pos;
        unsigned char one[4];
        char* outPtr = reinterpret_cast<char*>(one);
        size_t outLeft = sizeof one;
        iconv(iconv_->decoder, &in, &inLeft, &outPtr, &outLeft);
        const size_t consumed = bytes.size() - pos - inLeft;
        if (outLeft == 0 && consumed > 0) {
            const char32_t c = LoadUtf32Le(one);
            const std::string_view source = bytes.substr(pos, consumed);
            again.clear();
            if (!IsEscape(c) && EncodeRun(std::u32string_view(&c, 1), again) && again == source)
                out.push_back(c);
            else
                AppendEscapes(out, source);
            pos += consumed;
        } else {
            AppendEscapes(out, bytes.substr(pos, 1));
            ++pos;
        }
    }
}

bool TextCodec::EncodeRun(std::u32string_view text, std::string& out) const
{
    if (text.empty())
        return true;
    std::string input;
    AppendUtf32Le(input, text);
    iconv(iconv_->encoder, nullptr, nullptr, nullptr, nullptr);
    const size_t start = out.size();
    out.resize(start + text.size() * 8 + 16);
    char* in = input.data();
    size_t inLeft = input.size();
    char* outPtr = out.data() + start;
    size_t outLeft = out.size() - start;
    const bool ok = iconv(iconv_->encoder, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)
        && iconv(iconv_->encoder, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
    out.resize(ok ? out.size() - outLeft : start);
    return ok;
}

std::u32string TextCodec::ToCodePoints(std::string_view bytes) const
{
    std::u32string out;
    out.reserve(bytes.size());
    if (IsAscii(bytes)) {
        for (char b : bytes)
            out.push_back(static_cast<unsigned char>(b));
        return out;
    }
    if (!DecodeWhole(bytes, out))
        DecodeCareful(bytes, out);
    return out;
}

std::u16string TextCodec::ToUtf16(std::string_view bytes) const
{
    return CodePointsToUtf16(ToCodePoints(bytes));
}

std::string TextCodec::ToUtf8(std::string_view bytes) const
{
    if (IsAscii(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char32_t c : ToCodePoints(bytes))
        AppendUtf8(out, c);
    return out;
}

std::optional<std::string> TextCodec::FromCodePoints(std::u32string_view text) const
{
    std::string out;
    out.reserve(text.size() * 2);
    size_t runStart = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsEscape(text[i]))
            continue;
        if (!EncodeRun(text.substr(runStart, i - runStart), out))
            return std::nullopt;
        if (i < text.size())
            out.push_back(static_cast<char>(text[i] - kByteEscapeBase));
        runStart = i + 1;
    }
    return out;
}

std::optional<std::string> TextCodec::FromUtf16(std::u16string_view text) const
{
    return FromCodePoints(Utf16ToCodePoints(text));
}

std::optional<std::string> TextCodec::FromUtf8(std::string_view text) const
{
    return FromUtf16(Utf8ToUtf16(text));
}

}  // namespace qov
