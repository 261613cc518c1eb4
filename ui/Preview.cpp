#include "ui/Preview.h"

#include "platform/TextCodec.h"
#include "platform/Unicode.h"
#include "ui/Texts.h"

#include <algorithm>
#include <cstdio>

namespace qov {
namespace {

bool StartsWith(std::string_view data, std::string_view prefix)
{
    return data.substr(0, prefix.size()) == prefix;
}

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix)
{
    if (name.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - std::ptrdiff_t(suffix.size()),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? char(b + 32) : b); });
}

// Text is what has few control characters besides line ends and tabs.
bool LooksLikeText(std::string_view text)
{
    size_t controls = 0;
    for (unsigned char c : text) {
        if (c == 0)
            return false;
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f')
            ++controls;
    }
    return controls * 100 <= text.size();
}

bool IsUtf8(std::string_view data)
{
    const std::u16string wide = Utf8ToUtf16(data);
    return Utf16ToUtf8(wide) == data;
}

// GBK text: every byte decodes to a character (no escapes).
bool IsGbk(std::string_view data)
{
    static const TextCodec gbk("GBK");
    for (char32_t c : gbk.ToCodePoints(data))
        if (c >= kByteEscapeBase && c <= kByteEscapeBase + 0xFF)
            return false;
    return true;
}

}  // namespace

TPreviewKind KindOf(std::string_view name, std::string_view data, std::string& format)
{
    struct Magic {
        std::string_view bytes;
        const char* format;
    };
    static const Magic images[] = {
        {"\x89PNG\r\n\x1a\n", "PNG"}, {"\xFF\xD8\xFF", "JPEG"}, {"GIF87a", "GIF"}, {"GIF89a", "GIF"},
        {"BM", "BMP"},                {"DDS ", "DDS"},
    };
    for (const Magic& m : images) {
        if (StartsWith(data, m.bytes)) {
            format = m.format;
            return TPreviewKind::Image;
        }
    }
    if (data.size() >= 12 && StartsWith(data, "RIFF") && data.substr(8, 4) == "WEBP") {
        format = "WEBP";
        return TPreviewKind::Image;
    }
    // TGA has no signature of its own: its name tells.
    if (EndsWithIgnoringCase(name, ".tga")) {
        format = "TGA";
        return TPreviewKind::Image;
    }
    if (StartsWith(data, "\xEF\xBB\xBF")) {
        format = "UTF-8";
        return TPreviewKind::Text;
    }
    if (StartsWith(data, "\xFF\xFE") || StartsWith(data, "\xFE\xFF")) {
        format = data[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE";
        return TPreviewKind::Text;
    }
    // A text cut at its end may end inside a character: look at most of it.
    const std::string_view head = data.substr(0, data.size() > 8 ? data.size() - 4 : data.size());
    if (!data.empty() && LooksLikeText(head)) {
        if (IsUtf8(head)) {
            format = "UTF-8";
            return TPreviewKind::Text;
        }
        if (IsGbk(head)) {
            format = "GBK";
            return TPreviewKind::Text;
        }
    }
    format.clear();
    return TPreviewKind::Bytes;
}

const std::vector<std::string>& PreviewEncodings()
{
    static const std::vector<std::string> encodings = [] {
        std::vector<std::string> out = {"UTF-8", "UTF-16LE", "UTF-16BE"};
        for (const std::string& name : TextCodec::KnownNames())
            if (name != "UTF-8")
                out.push_back(name);
        return out;
    }();
    return encodings;
}

std::string PreviewText(std::string_view data, const std::string& encoding)
{
    if (encoding == "UTF-16LE" || encoding == "UTF-16BE") {
        std::u16string wide;
        for (size_t i = 0; i + 1 < data.size(); i += 2) {
            const auto a = static_cast<unsigned char>(data[i]);
            const auto b = static_cast<unsigned char>(data[i + 1]);
            wide.push_back(encoding == "UTF-16LE" ? char16_t(a | (b << 8)) : char16_t((a << 8) | b));
        }
        if (!wide.empty() && wide[0] == 0xFEFF)
            wide.erase(0, 1);
        return Utf16ToUtf8(wide);
    }
    if (encoding == "UTF-8") {
        if (StartsWith(data, "\xEF\xBB\xBF"))
            data.remove_prefix(3);
        return Utf16ToUtf8(Utf8ToUtf16(data));
    }
    try {
        return TextCodec(encoding).ToUtf8(data);
    } catch (const std::invalid_argument&) {
        return Utf16ToUtf8(Utf8ToUtf16(data));
    }
}

size_t HexLineCount(std::string_view data)
{
    return (data.size() + kHexLineBytes - 1) / kHexLineBytes;
}

std::string HexLine(std::string_view data, size_t line)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const size_t start = line * kHexLineBytes;
    const std::string_view bytes = start < data.size() ? data.substr(start, kHexLineBytes) : std::string_view();
    char offset[24];
    std::snprintf(offset, sizeof offset, "%08zx  ", start);
    std::string out = offset;
    for (size_t i = 0; i < kHexLineBytes; ++i) {
        if (i < bytes.size()) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
            out.push_back(' ');
        } else {
            out += "   ";
        }
        if (i == 7)
            out.push_back(' ');
    }
    out += " |";
    for (char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        out.push_back(c >= 0x20 && c < 0x7F ? char(c) : '.');
    }
    out += '|';
    return out;
}

std::string ImageSizeText(const std::string& format, int width, int height)
{
    return "图片：" + format + "，" + std::to_string(width) + " × " + std::to_string(height) + " 像素";
}

std::string PreviewSummary(const TPreview& preview)
{
    char key[8];
    std::snprintf(key, sizeof key, "0x%02X", preview.Key & 0xFF);
    std::string text = EscapeControls(preview.Name, false) + "\n大小：" + GroupedNumber(uint64_t(std::max<int64_t>(preview.Size, 0)))
        + " 字节　位置：" + GroupedNumber(uint64_t(std::max<int64_t>(preview.Offset, 0))) + "　密钥：" + key;
    if (preview.Truncated)
        text += "\n只显示了开头的 " + GroupedNumber(preview.Data.size()) + " 字节。";
    return text;
}

}  // namespace qov
