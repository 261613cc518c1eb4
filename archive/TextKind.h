#pragma once
// Whether an entry's data is text, and in which encoding: the one rule that
// the window's preview and `qov cat` (which writes no bytes but text to a
// terminal) follow.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qov {

class TextCodec;

// How much of the data is looked at to tell what it is.
inline constexpr size_t kTextDetectionBytes = size_t(1) << 20;

// The encoding of `data` as text, or nothing when it is bytes. A byte order
// mark decides ("UTF-8", "UTF-16LE", "UTF-16BE"); an empty entry is an empty
// UTF-8 text. Otherwise text has no zero byte and few other control
// characters besides line ends and tabs, and is valid UTF-8 ("UTF-8") or
// decodes cleanly in `codePage`, the archive's (GBK when empty or UTF-8),
// however few ASCII characters it has. Only the first kTextDetectionBytes
// are looked at; `truncated`: `data` is only the start of the entry and may
// end inside a character.
std::optional<std::string> TextEncodingOf(std::string_view data, const std::string& codePage, bool truncated);

// No zero byte, and few other control characters besides line ends and tabs.
bool LooksLikeText(std::string_view text);
// Valid UTF-8 throughout; when `truncated`, the last character may be cut.
bool IsUtf8(std::string_view data, bool truncated);

// Every byte of `data` is part of a character of `codec` (a text's: one of
// the escape range too); when `truncated`, the last character may be cut
// (up to three bytes of it).
bool DecodesIn(const TextCodec& codec, std::string_view data, bool truncated);

// The codec of a code page, made once and kept (its tables are costly);
// safe from any thread. Raises std::invalid_argument for a code page this
// system lacks.
const TextCodec& SharedCodec(const std::string& name);

}  // namespace qov
