#pragma once
// What an entry is, told by its bytes: a picture, a text and its code page,
// or bytes. The preview shows it so; an export converting entries converts
// by the same rule.

#include <string>
#include <string_view>

namespace qov {

enum class TPreviewKind { Image, Text, Bytes, Problem };

// The format of a picture told by its first bytes: "PNG", "JPEG", "GIF",
// "BMP", "WEBP" or "DDS"; empty for none of them.
std::string PictureFormatOf(std::string_view data);
// Whether an entry's name ends in ".tga", in any letter case: a TGA has no
// signature of its own, so its name tells.
bool NamedLikeTga(std::string_view name);

// Sorts out what `data` is: an image by its first bytes (or a .tga name);
// text in the encoding archive/TextKind's TextEncodingOf finds; bytes
// otherwise. `truncated`: `data` is only the start of the entry
// and may end inside a character.
TPreviewKind KindOf(std::string_view name, std::string_view data, const std::string& codePage, bool truncated,
                    std::string& format);

}  // namespace qov
