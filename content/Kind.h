#pragma once
// What an entry is, told by its bytes (and, for a TGA, its name): a
// picture, a text and its encoding, or bytes. The one rule that the
// window's preview, `qov cat` (which writes no bytes but text to a
// terminal) and the conversions follow.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qov {

class TextCodec;

enum class TPreviewKind { Image, Text, Bytes, Problem };

// The format of a picture told by its first bytes: "PNG", "JPEG", "GIF",
// "BMP", "WEBP" or "DDS"; empty for none of them.
std::string PictureFormatOf(std::string_view data);
// Whether an entry's name ends in ".tga", in any letter case: a TGA has no
// signature of its own, so its name tells.
bool NamedLikeTga(std::string_view name);
// Whether `data` starts like a TGA's header: a kind of picture TGA has, a
// size, bits a pixel that kind can have.
bool LooksLikeTga(std::string_view data);

// Sorts out what `data` is: an image by its first bytes (or a .tga name);
// text in the encoding TextEncodingOf finds; bytes otherwise. `truncated`:
// `data` is only the start of the entry and may end inside a character.
TPreviewKind KindOf(std::string_view name, std::string_view data, const std::string& codePage, bool truncated,
                    std::string& format);

// How much of the data is looked at to tell what it is.
inline constexpr size_t kTextDetectionBytes = size_t(1) << 20;

// What `data` is as a text, the one rule for it, a UTF-8 byte order mark
// it starts with aside:
//   - Other: no text (a zero byte, or many other control characters besides
//     line ends and tabs), or UTF-16 by its byte order mark;
//   - Utf8: valid UTF-8 (ASCII alone included);
//   - CodePage: not UTF-8, and every byte part of a character of `codec`'s
//     code page (one that reads back as the same bytes, a character of the
//     escape range too), however few ASCII characters it has;
//   - NotUtf8: neither; NotUtf8At is where its first byte that is not
//     UTF-8 stands (from the start of `data`). A code page text that holds
//     a byte its code page does not read is no text in it, and a UTF-8
//     text with a stray byte no UTF-8; only a whole text in the code page
//     is one. Without a codec, whatever text is not UTF-8.
// `truncated`: `data` is only the start of the text and may end inside a
// character.
struct TTextForm {
    enum class TKind { Other, Utf8, CodePage, NotUtf8 };
    TKind Kind = TKind::Other;
    size_t NotUtf8At = std::string_view::npos;
};
TTextForm TextFormOf(std::string_view data, const TextCodec* codec, bool truncated);

// The encoding of `data` as text, or nothing when it is bytes. A byte order
// mark decides ("UTF-8", "UTF-16LE", "UTF-16BE"); an empty entry is an empty
// UTF-8 text. Otherwise it is what TextFormOf tells with `codePage`, the
// archive's (GBK when empty or UTF-8): "UTF-8", or that code page. Only the
// first kTextDetectionBytes are looked at; `truncated`: `data` is only the
// start of the entry and may end inside a character.
std::optional<std::string> TextEncodingOf(std::string_view data, const std::string& codePage, bool truncated);
// Whether an encoding TextEncodingOf tells is one of Unicode's, not a code page.
bool IsUnicodeEncoding(const std::string& encoding);

// No zero byte, and few other control characters besides line ends and tabs.
bool LooksLikeText(std::string_view text);
// Valid UTF-8 throughout; when `truncated`, the last character may be cut.
bool IsUtf8(std::string_view data, bool truncated);
// Where the first byte of `data` stands that is no part of a valid UTF-8
// sequence; std::string_view::npos when it is all UTF-8.
size_t NotUtf8At(std::string_view data);

// Every byte of `data` is part of a character of `codec` (a text's: one of
// the escape range too); when `truncated`, the last character may be cut
// (up to three bytes of it).
bool DecodesIn(const TextCodec& codec, std::string_view data, bool truncated);

// The codec of a code page, made once and kept (its tables are costly);
// safe from any thread. Raises std::invalid_argument for a code page this
// system lacks.
const TextCodec& SharedCodec(const std::string& name);

}  // namespace qov
