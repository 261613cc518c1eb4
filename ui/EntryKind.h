#pragma once
// What an entry is, told by its bytes: a picture, a text and its code page,
// or bytes. The preview shows it so; an export converting entries converts
// by the same rule.

#include <string>
#include <string_view>

namespace qov {

class TextCodec;

enum class TPreviewKind { Image, Text, Bytes, Problem };

// Sorts out what `data` is: an image by its first bytes (or a .tga name);
// text when a byte order mark says so, or when it is valid UTF-8, or decodes
// cleanly in `codePage` (the archive's), however few ASCII characters it
// has; bytes otherwise. `truncated`: `data` is only the start of the entry
// and may end inside a character.
TPreviewKind KindOf(std::string_view name, std::string_view data, const std::string& codePage, bool truncated,
                    std::string& format);

// Every byte of `data` decodes to a character of `codec` (no escapes); when
// `truncated`, the last character may be cut (up to three bytes of it).
bool DecodesIn(const TextCodec& codec, std::string_view data, bool truncated);

// The codec of a code page, made once (its tables are costly) and shared.
// Raises std::invalid_argument for a code page this system lacks.
const TextCodec& CodecFor(const std::string& name);

}  // namespace qov
