// The text codecs both ways, in each code page offered to users
// (TextCodec::KnownNames()): any bytes decoded, and any text (the same
// bytes read as UTF-8) encoded, checked against what the codec promises
// (platform/TextCodec.h):
// - decoding never fails, gives valid Unicode in every form (code points,
//   UTF-16, UTF-8, escaped for printing within MaxUtf8Size), and is
//   undone exactly by each encoding of it;
// - each character decoded stands for the very bytes it came from: an
//   escape for its byte, any other character encoded alone gives them, so
//   a separator or a dot is never made of a byte pair;
// - an encoding, when there is one, decodes back to the text; the three
//   ways in (UTF-8, UTF-16, code points) agree; a text refused has a
//   character with no encoding of its own, or an escape joining its
//   neighbours into another character.
//
// The first byte chooses the code page; the rest is the bytes and the text.

#include "platform/TextCodec.h"
#include "platform/Unicode.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace qov;

namespace {

constexpr bool IsEscape(char32_t c)
{
    return c >= kByteEscapeBase && c <= kByteEscapeBase + 0xFF;
}

[[noreturn]] void Fail(const TextCodec& codec, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", codec.Name().c_str(), what);
    std::abort();
}

// The code points of valid UTF-8, or nothing.
std::optional<std::u32string> CodePointsOfUtf8(std::string_view text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        char32_t c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : Utf8SequenceAt(text.substr(i), c);
        if (length == 0)
            return std::nullopt;
        out.push_back(c);
        i += length;
    }
    return out;
}

std::string Utf8Of(std::u32string_view text)
{
    std::string out;
    for (char32_t c : text)
        AppendUtf8(out, c);
    return out;
}

void CheckDecoding(const TextCodec& codec, std::string_view bytes)
{
    const std::u32string points = codec.ToCodePoints(bytes);
    for (char32_t c : points)
        if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
            Fail(codec, "decoded to no character");
    const std::string utf8 = codec.ToUtf8(bytes);
    if (utf8 != Utf8Of(points) || codec.ToUtf16(bytes) != CodePointsToUtf16(points))
        Fail(codec, "the forms of one decoding differ");
    std::string appended = "x";
    codec.AppendUtf8(appended, bytes);
    if (appended != "x" + utf8)
        Fail(codec, "AppendUtf8 differs from ToUtf8");
    std::string room(TextCodec::MaxUtf8Size(bytes.size()) + 1, '\0');
    for (TextEscape escape : {TextEscape::None, TextEscape::Controls, TextEscape::ControlsAndBackslash,
                              TextEscape::Json, TextEscape::Name}) {
        const char* end = codec.WriteUtf8(room.data(), bytes, escape);
        const size_t written = size_t(end - room.data());
        if (written > TextCodec::MaxUtf8Size(bytes.size()) || !CodePointsOfUtf8(room.substr(0, written)))
            Fail(codec, "WriteUtf8 went past its room or wrote no UTF-8");
        if (escape == TextEscape::None && room.substr(0, written) != utf8)
            Fail(codec, "WriteUtf8 differs from ToUtf8");
    }

    // One-to-one: every way back gives the bytes again.
    if (codec.FromCodePoints(points) != std::string(bytes) || codec.FromUtf16(codec.ToUtf16(bytes)) != std::string(bytes)
        || codec.FromUtf8(utf8) != std::string(bytes))
        Fail(codec, "a decoding does not encode back to its bytes");
    // Character by character.
    std::string again;
    for (char32_t c : points) {
        if (IsEscape(c)) {
            again.push_back(static_cast<char>(c - kByteEscapeBase));
            continue;
        }
        const auto one = codec.FromCodePoints(std::u32string_view(&c, 1));
        if (!one)
            Fail(codec, "a character decoded has no encoding of its own");
        again += *one;
    }
    if (again != bytes)
        Fail(codec, "the characters decoded do not stand for the bytes they came from");
}

void CheckEncoding(const TextCodec& codec, std::string_view text)
{
    const std::optional<std::u32string> points = CodePointsOfUtf8(text);
    const std::optional<std::string> encoded = codec.FromUtf8(text);
    if (!points) {
        // Not UTF-8: what is not is taken for U+FFFD, as everywhere.
        if (encoded != codec.FromUtf16(Utf8ToUtf16(text)))
            Fail(codec, "FromUtf8 and FromUtf16 differ on text that is no UTF-8");
        return;
    }
    if (codec.FromUtf16(CodePointsToUtf16(*points)) != encoded || codec.FromCodePoints(*points) != encoded)
        Fail(codec, "FromUtf8, FromUtf16 and FromCodePoints differ");
    if (encoded) {
        if (codec.ToUtf8(*encoded) != text)
            Fail(codec, "an encoding does not decode back to its text");
        return;
    }
    bool escapes = false;
    bool alone = true;
    for (char32_t c : *points) {
        escapes = escapes || IsEscape(c);
        alone = alone && (IsEscape(c) || codec.FromCodePoints(std::u32string_view(&c, 1)));
    }
    if (alone && !escapes)
        Fail(codec, "a text refused whose every character has an encoding");
    if (codec.Name() == "UTF-8" && !escapes)
        Fail(codec, "UTF-8 refused a text without escapes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<std::unique_ptr<TextCodec>> codecs = [] {
        std::vector<std::unique_ptr<TextCodec>> out;
        for (const std::string& name : TextCodec::KnownNames()) {
            try {
                out.push_back(std::make_unique<TextCodec>(name));
            } catch (const std::invalid_argument&) {
                // A code page this system lacks.
            }
        }
        return out;
    }();
    if (size < 1 || codecs.empty())
        return 0;
    const TextCodec& codec = *codecs[data[0] % codecs.size()];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    CheckDecoding(codec, rest);
    CheckEncoding(codec, rest);
    return 0;
}
