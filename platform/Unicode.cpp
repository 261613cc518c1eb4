#include "platform/Unicode.h"

#include "platform/Paths.h"

namespace qov {

char* WriteUtf8(char* out, char32_t c)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

char16_t LowerLetter(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)
        || (c >= 0xFF21 && c <= 0xFF3A))
        return char16_t(c + 0x20);
    if (c >= 0x400 && c <= 0x40F)
        return char16_t(c + 0x50);
    return c;
}

void AppendUtf8(std::string& out, char32_t c)
{
    char bytes[4];
    out.append(bytes, WriteUtf8(bytes, c));
}

std::u32string Utf16ToCodePoints(std::u16string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            out.push_back(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            out.push_back(0xFFFD);
        } else {
            out.push_back(u);
        }
    }
    return out;
}

std::u16string CodePointsToUtf16(std::u32string_view codePoints)
{
    std::u16string out;
    out.reserve(codePoints.size());
    for (char32_t c : codePoints) {
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            out.push_back(u'\uFFFD');
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size() * 3);
    for (char32_t c : Utf16ToCodePoints(text))
        AppendUtf8(out, c);
    return out;
}

void AppendUtf16(std::u16string& out, std::string_view text)
{
    const auto put = [&](char32_t c) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    };
    size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b0 < 0x80) {
            // A run of ASCII, widened in place.
            size_t end = i + 1;
            while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80)
                ++end;
            const size_t at = out.size();
            out.resize(at + (end - i));
            for (size_t k = i; k < end; ++k)
                out[at + (k - i)] = static_cast<char16_t>(text[k]);
            i = end;
            continue;
        } else if ((b0 & 0xE0) == 0xC0) {
            extra = 1, c = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2, c = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3, c = b0 & 0x07, min = 0x10000;
        } else {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        int k = 1;
        for (; k <= extra && i + k < text.size(); ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80)
                break;
            c = (c << 6) | (b & 0x3F);
        }
        if (k <= extra || c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            out.push_back(u'\uFFFD');
            i += k;
            continue;
        }
        put(c);
        i += k;
    }
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    AppendUtf16(out, text);
    return out;
}

}  // namespace qov

namespace qov {

namespace {

constexpr char kHex[] = "0123456789abcdef";

constexpr char kUpperHex[] = "0123456789ABCDEF";

char* WriteHexEscape(char* out, std::string_view prefix, unsigned code, bool upper = false)
{
    const char* digits = upper ? kUpperHex : kHex;
    for (char c : prefix)
        *out++ = c;
    *out++ = digits[(code >> 4) & 0xF];
    *out++ = digits[code & 0xF];
    return out;
}

// For each ASCII byte, whether it is written as an escape.
struct EscapeTable {
    bool escaped[128] = {};
    constexpr explicit EscapeTable(TextEscape escape)
    {
        for (int c = 0; c < 128; ++c) {
            switch (escape) {
            case TextEscape::None: break;
            case TextEscape::Controls: escaped[c] = c < 0x20 || c == 0x7F; break;
            case TextEscape::ControlsAndBackslash: escaped[c] = c < 0x20 || c == 0x7F || c == '\\'; break;
            case TextEscape::Json: escaped[c] = c < 0x20 || c == '"' || c == '\\'; break;
            case TextEscape::Name: escaped[c] = c < 0x20 || c == 0x7F || c == '%' || c == '\\' || c == '/'; break;
            }
        }
    }
};

constexpr EscapeTable kEscapeTables[] = {EscapeTable(TextEscape::None), EscapeTable(TextEscape::Controls),
                                         EscapeTable(TextEscape::ControlsAndBackslash), EscapeTable(TextEscape::Json),
                                         EscapeTable(TextEscape::Name)};

char* WriteEscapedByte(char* out, unsigned char c, TextEscape escape)
{
    if (escape == TextEscape::Name) {
        if (c == '\\' || c == '/') {
            *out++ = kNativeSeparator;
            return out;
        }
        return WriteHexEscape(out, "%", c, true);
    }
    const auto pair = [&](char second) {
        *out++ = '\\';
        *out++ = second;
        return out;
    };
    switch (c) {
    case '\\': return pair('\\');
    case '"': return pair('"');
    case '\t': return pair('t');
    case '\n': return pair('n');
    case '\r': return pair('r');
    case '\b':
        if (escape == TextEscape::Json)
            return pair('b');
        break;
    case '\f':
        if (escape == TextEscape::Json)
            return pair('f');
        break;
    default: break;
    }
    return WriteHexEscape(out, escape == TextEscape::Json ? "\\u00" : "\\x", c);
}

}  // namespace

char* WriteEscapedAscii(char* out, std::string_view ascii, TextEscape escape)
{
    const bool* escaped = kEscapeTables[static_cast<int>(escape)].escaped;
    for (char ch : ascii) {
        const auto c = static_cast<unsigned char>(ch);
        if (escaped[c])
            out = WriteEscapedByte(out, c, escape);
        else
            *out++ = ch;
    }
    return out;
}

bool ChangesHowALineReads(char32_t c)
{
    return (c >= 0x80 && c <= 0x9F)                        // C1 controls (0x9B starts an escape sequence)
           || c == 0x061C || c == 0x200E || c == 0x200F    // bidirectional marks
           || (c >= 0x202A && c <= 0x202E)                 // embeddings and overrides
           || (c >= 0x2066 && c <= 0x2069)                 // isolates
           || c == 0x2028 || c == 0x2029;                  // line and paragraph separators
}

char* WriteEscapedCodePoint(char* out, char32_t codePoint, TextEscape escape)
{
    if (escape == TextEscape::None || !ChangesHowALineReads(codePoint))
        return WriteUtf8(out, codePoint);
    if (escape == TextEscape::Name) {
        char bytes[4];
        const char* end = WriteUtf8(bytes, codePoint);
        for (const char* b = bytes; b != end; ++b)
            out = WriteHexEscape(out, "%", static_cast<unsigned char>(*b), true);
        return out;
    }
    out = WriteHexEscape(out, "\\u", unsigned(codePoint >> 8));
    return WriteHexEscape(out, "", unsigned(codePoint & 0xFF));
}

// The length of the UTF-8 sequence at the start of `text` (below 0x80
// excluded), or 0 when it is not a valid one.
size_t Utf8SequenceAt(std::string_view text, char32_t& c)
{
    const auto b0 = static_cast<unsigned char>(text[0]);
    size_t extra = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0)
        extra = 1, c = b0 & 0x1F, min = 0x80;
    else if ((b0 & 0xF0) == 0xE0)
        extra = 2, c = b0 & 0x0F, min = 0x800;
    else if ((b0 & 0xF8) == 0xF0)
        extra = 3, c = b0 & 0x07, min = 0x10000;
    else
        return 0;
    if (text.size() <= extra)
        return 0;
    for (size_t k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
        return 0;
    return extra + 1;
}


std::string UnescapeName(std::string_view shown)
{
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    out.reserve(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '%' && i + 2 < shown.size() && digit(shown[i + 1]) >= 0 && digit(shown[i + 2]) >= 0) {
            out.push_back(char(digit(shown[i + 1]) * 16 + digit(shown[i + 2])));
            i += 2;
        } else {
            out.push_back(shown[i]);
        }
    }
    return out;
}

std::string EscapeControls(std::string_view text, bool escapeBackslash)
{
    return Escaped(text, escapeBackslash ? TextEscape::ControlsAndBackslash : TextEscape::Controls);
}

std::string Escaped(std::string_view text, TextEscape escape)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t end = i;
        while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80)
            ++end;
        const std::string_view run = text.substr(i, end - i);
        const size_t at = out.size();
        out.resize(at + run.size() * kMaxEscapedBytesPerByte);
        out.resize(size_t(WriteEscapedAscii(out.data() + at, run, escape) - out.data()));
        if (end == text.size())
            break;
        // A character that changes how the line reads is escaped, and so
        // is a byte that is not UTF-8 (a file name can hold any), which a
        // terminal might take for a control.
        char32_t c = 0;
        char escaped[16];
        if (const size_t length = Utf8SequenceAt(text.substr(end), c)) {
            out.append(escaped, WriteEscapedCodePoint(escaped, c, escape));
            i = end + length;
        } else {
            const bool name = escape == TextEscape::Name;
            out.append(escaped, WriteHexEscape(escaped, name ? "%" : "\\x", static_cast<unsigned char>(text[end]), name));
            i = end + 1;
        }
    }
    return out;
}

}  // namespace qov
