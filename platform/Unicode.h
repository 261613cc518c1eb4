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
