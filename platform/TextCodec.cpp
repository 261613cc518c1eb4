#include "platform/TextCodec.h"

#include "platform/CodePage.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace qov {
namespace {

struct KnownCodePage {
    const char* name;     // as offered to users
    const char* iconvName;
    unsigned windowsNumber;
    std::vector<const char*> aliases;
};

// The archives come from Windows, so the Windows variants of the code pages
// are used: glibc's plain SHIFT_JIS, for one, turns the byte 0x5C into a yen
// sign instead of the backslash that separates folders.
const std::vector<KnownCodePage>& KnownCodePages()
{
    static const std::vector<KnownCodePage> pages = {
        {"GBK", "CP936", 936, {"CP936", "936", "MS936", "WINDOWS-936"}},
        {"GB18030", "GB18030", 54936, {"54936"}},
        {"BIG5", "CP950", 950, {"CP950", "950", "BIG-5"}},
        {"SHIFT_JIS", "CP932", 932, {"SJIS", "CP932", "932", "MS932", "WINDOWS-31J", "SHIFT-JIS"}},
        {"UTF-8", "UTF-8", 65001, {"UTF8", "65001"}},
    };
    return pages;
}

std::string Upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

constexpr bool IsEscape(char32_t c) { return c >= kByteEscapeBase && c <= kByteEscapeBase + 0xFF; }

// The most bytes a character takes in any code page that keeps ASCII (four
// in GB18030), with room to spare.
constexpr size_t kLongestCharacter = 8;

}  // namespace

// What the system's converter makes of every byte from 0x80 and every byte
// pair that starts with a lead byte, asked once: decoding a name is then a
// lookup per character instead of two conversions per name.
struct TextCodec::ByteTable {
    static constexpr char32_t kInvalid = 0xFFFFFFFF;  // escape the first byte
    static constexpr char32_t kLead = 0xFFFFFFFE;     // single: look at the pair row
    static constexpr char32_t kLonger = 0xFFFFFFFD;   // pair: a longer sequence, ask the converter
    // Or'ed with a character of the escape range that reads back: itself
    // in a text, undecoded in a name.
    static constexpr char32_t kInRange = 0x80000000;
    static constexpr bool InRange(char32_t value) { return value >> 16 == kInRange >> 16; }
    // What the bytes of `c` are kept as, when they read back as `c`.
    static char32_t Kept(char32_t c, bool roundTrips)
    {
        return !roundTrips ? kInvalid : IsEscape(c) ? kInRange | c : c;
    }
    std::array<char32_t, 256> single{};
    std::array<std::unique_ptr<std::array<char32_t, 256>>, 256> pairs;
};

// The bytes of every character of the Basic Multilingual Plane that decodes
// from one or two bytes, asked of the decoding table once: length in the
// top byte, then the bytes. 0 for the rest.
struct TextCodec::EncodeTable {
    std::vector<uint32_t> bmp = std::vector<uint32_t>(0x10000, 0);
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

TextCodec::TextCodec(std::string_view name)
{
    const std::string wanted = Upper(name);
    if (wanted.empty())
        throw std::invalid_argument("empty encoding name");
    std::string iconvName = wanted;
    unsigned windowsNumber = 0;
    name_ = wanted;
    for (const auto& page : KnownCodePages()) {
        const bool match = wanted == page.name
            || std::any_of(page.aliases.begin(), page.aliases.end(), [&](const char* a) { return wanted == a; });
        if (match) {
            name_ = page.name;
            iconvName = page.iconvName;
            windowsNumber = page.windowsNumber;
            break;
        }
    }
    codePage_ = OpenCodePage(iconvName, windowsNumber);
    if (!codePage_)
        throw std::invalid_argument("unknown encoding \"" + std::string(name) + "\"");
    utf8_ = iconvName == "UTF-8";

    // Folder separators, dots and letters must mean what they mean in ASCII,
    // or names could not be split at all.
    for (int c = 1; c < 0x80; ++c) {
        const char byte = static_cast<char>(c);
        const Decoded d = DecodeOne(std::string_view(&byte, 1));
        if (d.step != Step::Char || d.c != char32_t(c) || !RoundTrips(d.c, std::string_view(&byte, 1)))
            throw std::invalid_argument("encoding \"" + std::string(name) + "\" does not keep ASCII as it is");
    }
    if (!utf8_) {
        table_ = MakeTable();
        encoding_ = MakeEncoding();
    }
}

TextCodec::~TextCodec() = default;

TextCodec::Decoded TextCodec::DecodeOne(std::string_view bytes) const
{
    // No more than a character's bytes: given the rest of a long text, the
    // system's converter may convert much of it before it finds that it
    // has room for one character only.
    return codePage_->DecodeOne(bytes.substr(0, kLongestCharacter));
}

bool TextCodec::RoundTrips(char32_t c, std::string_view bytes) const
{
    std::string again;
    return EncodeRun(std::u32string_view(&c, 1), again) && again == bytes;
}

std::unique_ptr<TextCodec::ByteTable> TextCodec::MakeTable() const
{
    auto table = std::make_unique<ByteTable>();
    for (int b = 0; b < 256; ++b) {
        const char first = static_cast<char>(b);
        const Decoded d = DecodeOne(std::string_view(&first, 1));
        if (d.step == Step::Char) {
            table->single[b] = ByteTable::Kept(d.c, RoundTrips(d.c, std::string_view(&first, 1)));
            continue;
        }
        if (d.step == Step::Invalid) {
            table->single[b] = ByteTable::kInvalid;
            continue;
        }
        table->single[b] = ByteTable::kLead;
        auto row = std::make_unique<std::array<char32_t, 256>>();
        for (int t = 0; t < 256; ++t) {
            const char pair[2] = {first, static_cast<char>(t)};
            const std::string_view bytes(pair, 2);
            const Decoded p = DecodeOne(bytes);
            if (p.step == Step::Char && p.length == 2)
                (*row)[t] = ByteTable::Kept(p.c, RoundTrips(p.c, bytes));
            else if (p.step == Step::Incomplete)
                (*row)[t] = ByteTable::kLonger;
            else
                (*row)[t] = ByteTable::kInvalid;
        }
        table->pairs[b] = std::move(row);
    }
    return table;
}

std::unique_ptr<TextCodec::EncodeTable> TextCodec::MakeEncoding() const
{
    auto encoding = std::make_unique<EncodeTable>();
    const ByteTable& table = *table_;
    const auto keep = [&](char32_t c, uint32_t bytes) {
        if (c < 0x10000 && !IsEscape(c))
            encoding->bmp[c] = bytes;
    };
    for (uint32_t b = 0x80; b < 0x100; ++b) {
        const char32_t c = table.single[b];
        if (c == ByteTable::kLead) {
            for (uint32_t t = 0; t < 0x100; ++t) {
                const char32_t p = (*table.pairs[b])[t];
                if (p < 0x110000)
                    keep(p, 0x02000000u | (b << 8) | t);
            }
        } else if (c < 0x110000) {
            keep(c, 0x01000000u | b);
        }
    }
    return encoding;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
TextCodec::Decoded TextCodec::DecodeUtf8(std::string_view bytes)
{
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const size_t length = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
    if (length == 0 || length > bytes.size())
        return {Step::Invalid, 0, 0};
    char32_t c = length == 2 ? b0 & 0x1F : length == 3 ? b0 & 0x0F : b0 & 0x07;
    for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(bytes[k]);
        if ((b & 0xC0) != 0x80)
            return {Step::Invalid, 0, 0};
        c = (c << 6) | (b & 0x3F);
    }
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c < 0xE000))
        return {Step::Invalid, 0, 0};
    return {Step::Char, c, length};
}

TextCodec::Decoded TextCodec::DecodeByTable(std::string_view bytes, bool text) const
{
    const ByteTable& table = *table_;
    const auto b = static_cast<unsigned char>(bytes[0]);
    char32_t c = table.single[b];
    size_t length = 1;
    if (c == ByteTable::kLead) {
        c = bytes.size() > 1 ? (*table.pairs[b])[static_cast<unsigned char>(bytes[1])] : ByteTable::kInvalid;
        length = 2;
        if (c == ByteTable::kLonger) {
            const Decoded d = DecodeOne(bytes);
            if (d.step != Step::Char || (!text && IsEscape(d.c)) || !RoundTrips(d.c, bytes.substr(0, d.length)))
                return {Step::Invalid, 0, 0};
            return d;
        }
    }
    if (ByteTable::InRange(c) && text)
        return {Step::Char, c & ~ByteTable::kInRange, length};
    if (c == ByteTable::kInvalid || ByteTable::InRange(c))
        return {Step::Invalid, 0, 0};
    return {Step::Char, c, length};
}

// Calls emit(c) for every character of `bytes`, escapes included, and
// emitAscii(run) for each run of ASCII bytes in between.
template <class Emit, class EmitAscii>
void TextCodec::Decode(std::string_view bytes, Emit&& emit, EmitAscii&& emitAscii) const
{
    size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            size_t end = i + 1;
            while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80)
                ++end;
            emitAscii(bytes.substr(i, end - i));
            i = end;
            continue;
        }
        const Decoded d = utf8_ ? DecodeUtf8(bytes.substr(i)) : DecodeByTable(bytes.substr(i), false);
        if (d.step == Step::Char && !IsEscape(d.c)) {
            emit(d.c);
            i += d.length;
            continue;
        }
        // A byte that does not decode is escaped alone; a character that
        // decodes into the escape range, byte by byte.
        const size_t raw = d.step == Step::Char ? d.length : 1;
        for (size_t k = 0; k < raw; ++k)
            emit(kByteEscapeBase + static_cast<unsigned char>(bytes[i + k]));
        i += raw;
    }
}

bool TextCodec::EncodeRun(std::u32string_view text, std::string& out) const
{
    return codePage_->Encode(text, out);
}

std::u32string TextCodec::ToCodePoints(std::string_view bytes) const
{
    std::u32string out;
    out.reserve(bytes.size());
    const auto emit = [&](char32_t c) { out.push_back(c); };
    Decode(bytes, emit, [&](std::string_view run) { out.append(run.begin(), run.end()); });
    return out;
}

std::u16string TextCodec::ToUtf16(std::string_view bytes) const
{
    std::u16string out;
    out.reserve(bytes.size());
    AppendUtf16(out, bytes);
    return out;
}

void TextCodec::AppendUtf16(std::u16string& out, std::string_view bytes) const
{
    const auto emit = [&](char32_t c) {
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    };
    Decode(bytes, emit, [&](std::string_view run) { out.append(run.begin(), run.end()); });
}

void TextCodec::AppendUtf8(std::string& out, std::string_view bytes) const
{
    Decode(bytes, [&](char32_t c) { qov::AppendUtf8(out, c); }, [&](std::string_view run) { out.append(run); });
}

char* TextCodec::WriteUtf8(char* out, std::string_view bytes, TextEscape escape) const
{
    if (escape == TextEscape::None) {
        Decode(bytes, [&](char32_t c) { out = qov::WriteUtf8(out, c); }, [&](std::string_view run) {
            std::memcpy(out, run.data(), run.size());
            out += run.size();
        });
    } else {
        Decode(bytes, [&](char32_t c) { out = WriteEscapedCodePoint(out, c, escape); },
               [&](std::string_view run) { out = WriteEscapedAscii(out, run, escape); });
    }
    return out;
}

std::string TextCodec::ToUtf8(std::string_view bytes) const
{
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    AppendUtf8(out, bytes);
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
    // A character the code page writes as bytes that read back as another
    // character (a compatibility form, say) has no encoding of its own.
    if (ToCodePoints(out) != text)
        return std::nullopt;
    return out;
}

TextCodec::Decoded TextCodec::DecodeText(std::string_view bytes) const
{
    return utf8_ ? DecodeUtf8(bytes) : DecodeByTable(bytes, true);
}

std::string TextCodec::TextToUtf8(std::string_view bytes) const
{
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    for (size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            out.push_back(bytes[i++]);
            continue;
        }
        const Decoded d = DecodeText(bytes.substr(i));
        const bool character = d.step == Step::Char;
        qov::AppendUtf8(out, character ? d.c : kByteEscapeBase + static_cast<unsigned char>(bytes[i]));
        i += character ? d.length : 1;
    }
    return out;
}

size_t TextCodec::TextUndecodedAt(std::string_view bytes) const
{
    for (size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const Decoded d = DecodeText(bytes.substr(i));
        if (d.step != Step::Char)
            return i;
        i += d.length;
    }
    return std::string_view::npos;
}

// One character the table does not hold, asked of the system's converter:
// kept when its bytes read back as it.
bool TextCodec::EncodeCharacter(char32_t c, std::string& out) const
{
    const size_t start = out.size();
    if (!EncodeRun(std::u32string_view(&c, 1), out))
        return false;
    const std::string_view bytes = std::string_view(out).substr(start);
    const Decoded back = DecodeOne(bytes);
    if (back.step == Step::Char && back.c == c && back.length == bytes.size())
        return true;
    out.resize(start);
    return false;
}

size_t TextCodec::AppendText(std::string& out, std::string_view utf8) const
{
    size_t i = 0;
    while (i < utf8.size()) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            size_t end = i + 1;
            while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) < 0x80)
                ++end;
            out.append(utf8.substr(i, end - i));
            i = end;
            continue;
        }
        const Decoded d = DecodeUtf8(utf8.substr(i));
        if (d.step != Step::Char)
            return i;
        if (utf8_) {
            out.append(utf8.substr(i, d.length));
        } else if (const uint32_t bytes = d.c < 0x10000 ? encoding_->bmp[d.c] : 0) {
            if (bytes >> 24 == 2)
                out.push_back(static_cast<char>(bytes >> 8));
            out.push_back(static_cast<char>(bytes));
        } else if (!EncodeCharacter(d.c, out)) {
            return i;
        }
        i += d.length;
    }
    return std::string_view::npos;
}

std::optional<std::string> TextCodec::FromUtf16(std::u16string_view text) const
{
    return FromCodePoints(Utf16ToCodePoints(text));
}

std::optional<std::string> TextCodec::FromUtf8(std::string_view text) const
{
    // Mostly ASCII and characters of one or two bytes: through the table.
    // Anything else takes the long way, escaped bytes too (an escaped lead
    // byte could join the next byte into another character).
    if (!utf8_) {
        const EncodeTable& encoding = *encoding_;
        std::string out;
        out.reserve(text.size());
        size_t i = 0;
        while (i < text.size()) {
            const auto b = static_cast<unsigned char>(text[i]);
            if (b < 0x80) {
                out.push_back(static_cast<char>(b));
                ++i;
                continue;
            }
            const Decoded d = DecodeUtf8(text.substr(i));
            if (d.step != Step::Char || IsEscape(d.c))
                break;
            const uint32_t bytes = d.c < 0x10000 ? encoding.bmp[d.c] : 0;
            if (bytes == 0)
                break;
            if (bytes >> 24 == 2)
                out.push_back(static_cast<char>(bytes >> 8));
            out.push_back(static_cast<char>(bytes));
            i += d.length;
        }
        if (i == text.size())
            return out;
    }
    return FromUtf16(Utf8ToUtf16(text));
}

}  // namespace qov
