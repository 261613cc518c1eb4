#pragma once
// What an entry is, told by its bytes: a picture, a text and its code page,
// or bytes. The preview shows it so; an export converting entries converts
// by the same rule.

#include <string>
#include <string_view>

namespace qov {

enum class TPreviewKind { Image, Text, Bytes, Problem };

// Sorts out what `data` is: an image by its first bytes (or a .tga name);
// text in the encoding archive/TextKind's TextEncodingOf finds; bytes
// otherwise. `truncated`: `data` is only the start of the entry
// and may end inside a character.
TPreviewKind KindOf(std::string_view name, std::string_view data, const std::string& codePage, bool truncated,
                    std::string& format);

}  // namespace qov
