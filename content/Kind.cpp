/*
 * Tells what an entry's data is from its bytes, with the name consulted for TGA alone. KindOf
 * tries picture signatures, then the .tga name, then TextEncodingOf, and what is left is plain
 * bytes. The text side rests on TextFormOf, which weighs control characters, then tests UTF-8 and
 * then the code page; truncated data may end inside a character and still pass. Codecs are shared
 * by the whole process through SharedCodec.
 */
#include "content/Kind.h"

#include "content/pictures/TgaHeader.h"
#include "platform/ImageBytes.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace qov {

// Text is what has few control characters besides line ends and tabs.
bool LooksLikeText(std::string_view text)
{
    size_t controls = 0;
    for (unsigned char c : text) {
        if (c == 0)
            return false;
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f' && c != 0x1A)
            ++controls;
    }
    // At most one control character in a hundred bytes: one in 100 passes (100 <= 100), one in 99
    // does not. Empty text passes.
    return controls * 100 <= text.size();
}

size_t NotUtf8At(std::string_view data)
{
    size_t i = 0;
    while (i < data.size()) {
        if (static_cast<unsigned char>(data[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c = 0;
        const size_t length = Utf8SequenceAt(data.substr(i), c);
        if (length == 0)
            return i;
        i += length;
    }
    return std::string_view::npos;
}

// Valid UTF-8 throughout; when `truncated`, the last character may be cut.
bool IsUtf8(std::string_view data, bool truncated)
{
    const size_t i = NotUtf8At(data);
    if (i == std::string_view::npos)
        return true;
    // Cut at the end, where the data was cut: a lead byte and the
    // continuations that came with it.
    const auto lead = static_cast<unsigned char>(data[i]);
    // The length the lead byte promises; 0 for a stray continuation byte or one from F8 up.
    // Truncated data ending in E4 BD has 2 of 3 bytes and passes, while an invalid sequence with
    // all its bytes present fails.
    const size_t needed = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (!truncated || needed == 0 || data.size() - i >= needed)
        return false;
    for (size_t k = i + 1; k < data.size(); ++k)
        if ((static_cast<unsigned char>(data[k]) & 0xC0) != 0x80)
            return false;
    return true;
}

// Every byte is part of a character of `codec`; when `truncated`, the last
// character may be cut (up to three bytes of it).
bool DecodesIn(const TextCodec& codec, std::string_view data, bool truncated)
{
    const size_t at = codec.TextUndecodedAt(data);
    if (at == std::string_view::npos)
        return true;
    // A byte that no character takes before the last three is in every
    // start of the data as well.
    if (!truncated || at + 3 < data.size())
        return false;
    // Drops one, two, then three bytes from the end until the rest decodes; something must remain,
    // so a single undecodable byte is refused.
    for (size_t cut = 1; cut <= 3 && cut < data.size(); ++cut)
        if (codec.TextUndecodedAt(data.substr(0, data.size() - cut)) == std::string_view::npos)
            return true;
    return false;
}

TTextForm TextFormOf(std::string_view data, const TextCodec* codec, bool truncated)
{
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (data.starts_with("\xFF\xFE") || data.starts_with("\xFE\xFF"))
        return {};
    const size_t start = data.starts_with(bom) ? bom.size() : 0;
    const std::string_view text = data.substr(start);
    if (!LooksLikeText(text))
        return {};
    // UTF-8 goes first because its bytes often decode in a code page too: C3 A9 is one character
    // in UTF-8 and one in GBK.
    if (IsUtf8(text, truncated))
        return {TTextForm::TKind::Utf8};
    if (codec && DecodesIn(*codec, text, truncated))
        return {TTextForm::TKind::CodePage};
    // Counted from the start of the data, mark included: a bad byte at 5 of the text after a mark
    // is reported as 8.
    return {TTextForm::TKind::NotUtf8, start + NotUtf8At(text)};
}

std::optional<std::string> TextEncodingOf(std::string_view data, const std::string& codePage, bool truncated)
{
    if (data.starts_with("\xEF\xBB\xBF"))
        return "UTF-8";
    if (data.starts_with("\xFF\xFE") || data.starts_with("\xFE\xFF"))
        return data[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE";
    if (data.empty())
        return "UTF-8";
    const std::string_view head = data.substr(0, kTextDetectionBytes);
    // Shortening to the head may itself split a character, so even whole data counts as cut when
    // it is longer.
    const bool cut = truncated || head.size() < data.size();
    // The code page's codec only made for what is not UTF-8.
    const TTextForm form = TextFormOf(head, nullptr, cut);
    if (form.Kind == TTextForm::TKind::Utf8)
        return "UTF-8";
    if (form.Kind != TTextForm::TKind::NotUtf8)
        return std::nullopt;
    // UTF-8 has already failed here, so trying it as the code page would tell nothing new.
    const std::string page = codePage.empty() || codePage == "UTF-8" ? std::string("GBK") : codePage;
    try {
        if (TextFormOf(head, &SharedCodec(page), cut).Kind == TTextForm::TKind::CodePage)
            return page;
    } catch (const std::invalid_argument&) {
        // A code page this system lacks: no text in it.
    }
    return std::nullopt;
}

const TextCodec& SharedCodec(const std::string& name)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<TextCodec>> codecs;
    const std::lock_guard lock(mutex);
    // The slot is filled under the lock, so two threads never make the same codec twice. The codec
    // keeps its address while the map grows, which lets callers hold the reference. Should making
    // one throw, the slot stays null and the next call tries again.
    std::unique_ptr<TextCodec>& codec = codecs[name];
    if (!codec)
        codec = std::make_unique<TextCodec>(name);
    return *codec;
}

// --- Pictures ------------------------------------------------------------

std::string PictureFormatOf(std::string_view data)
{
    struct Magic {
        std::string_view bytes;
        const char* format;
    };
    static const Magic images[] = {
        {"\x89PNG\r\n\x1a\n", "PNG"}, {"\xFF\xD8\xFF", "JPEG"}, {"GIF87a", "GIF"}, {"GIF89a", "GIF"},
        {"BM", "BMP"},                {"DDS ", "DDS"},
    };
    for (const Magic& m : images)
        if (data.starts_with(m.bytes))
            return m.format;
    // RIFF begins other formats as well, such as WAV; the name at byte 8 decides.
    if (data.size() >= 12 && data.starts_with("RIFF") && data.substr(8, 4) == "WEBP")
        return "WEBP";
    return {};
}

bool NamedLikeTga(std::string_view name)
{
    constexpr std::string_view suffix = ".tga";
    if (name.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - std::ptrdiff_t(suffix.size()),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? char(b + 32) : b); });
}

bool LooksLikeTga(std::string_view data)
{
    using namespace image;
    if (data.size() < kTgaHeaderSize)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(data.data());
    const uint8_t mapType = b[kTgaMapTypeField];
    const uint8_t type = b[kTgaTypeField];
    // With the run-length bit cleared, packed and plain types share the checks below: 10 becomes
    // 2.
    const uint8_t kind = type & ~kTgaRunLength;
    const uint8_t bits = b[kTgaBitsField];
    const uint8_t mapBits = b[kTgaMapEntryBitsField];
    if (mapType > 1 || kind < kTgaMapped || kind > kTgaGrey || (b[kTgaDescriptorField] & 0xC0) != 0)
        return false;
    if (Little16(data, kTgaWidthField) == 0 || Little16(data, kTgaHeightField) == 0)
        return false;
    if (kind == 1)
        return mapType == 1 && (bits == 8 || bits == 16) && (mapBits == 15 || mapBits == 16 || mapBits == 24 || mapBits == 32);
    // A colour map may be present here without being needed, so mapType is not asked.
    if (kind == 2)
        return bits == 15 || bits == 16 || bits == 24 || bits == 32;
    return bits == 8 || bits == 16;
}


TPreviewKind KindOf(std::string_view name, std::string_view data, const std::string& codePage, bool truncated,
                    std::string& format)
{
    format = PictureFormatOf(data);
    if (!format.empty())
        return TPreviewKind::Image;
    // TGA has no signature of its own: its name tells.
    if (NamedLikeTga(name)) {
        // Signatures were tried first, so a PNG named x.tga stays a PNG; the header is not looked
        // at here.
        format = "TGA";
        return TPreviewKind::Image;
    }
    if (std::optional<std::string> encoding = TextEncodingOf(data, codePage, truncated)) {
        format = std::move(*encoding);
        return TPreviewKind::Text;
    }
    format.clear();
    return TPreviewKind::Bytes;
}

bool IsUnicodeEncoding(const std::string& encoding)
{
    return encoding == "UTF-8" || encoding == "UTF-16LE" || encoding == "UTF-16BE";
}

}  // namespace qov
