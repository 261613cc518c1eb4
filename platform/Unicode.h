#pragma once
// Conversions between UTF-8, UTF-16 and code points, independent of any locale.

#include <string>
#include <string_view>

namespace qov {

std::string Utf16ToUtf8(std::u16string_view text);
// Invalid UTF-8 sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

std::u16string CodePointsToUtf16(std::u32string_view codePoints);
std::u32string Utf16ToCodePoints(std::u16string_view text);
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace qov

namespace qov {

// `text` (UTF-8) with its control characters written as escapes, so it can
// be printed without moving the cursor or starting a line: \t, \n, \r, and
// \xHH for the other codes below 0x20 and 0x7F, \u0080 to \u009F for the C1
// codes. With `escapeBackslash`, a backslash becomes \\ as well, so the
// result can be read back without doubt.
std::string EscapeControls(std::string_view text, bool escapeBackslash);

}  // namespace qov
