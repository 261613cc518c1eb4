#pragma once
// Conversions between UTF-8, UTF-16 and code points, independent of any locale.

#include <string>
#include <string_view>

namespace qov {

std::string Utf16ToUtf8(std::u16string_view text);
// Invalid UTF-8 sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// The same, appended to `out`.
void AppendUtf16(std::u16string& out, std::string_view text);

std::u16string CodePointsToUtf16(std::u32string_view codePoints);
std::u32string Utf16ToCodePoints(std::u16string_view text);
void AppendUtf8(std::string& out, char32_t codePoint);

// A UTF-16 unit with its letter in lower case, the same in any locale: the
// capitals of ASCII, Latin-1, Greek, Cyrillic and the full-width Latin
// forms; any other unit as it is.
char16_t LowerLetter(char16_t c);

}  // namespace qov

namespace qov {

// How text is written where it is printed.
enum class TextEscape {
    None,
    // Control characters as escapes, so the text can be printed without
    // moving the cursor or starting a line: \t, \n, \r, and \xHH for the
    // other codes below 0x20 and 0x7F, \u0080 to \u009F for the C1 codes.
    Controls,
    // The same, and a backslash as \\, so the result reads back without doubt.
    ControlsAndBackslash,
    // The inside of a JSON string: \" \\ \b \f \n \r \t and \u00XX below 0x20.
    Json,
    // An entry name shown as the path it stands for: each separator ('\'
    // or '/') as this system's own, and the bytes of control characters
    // (and of '%' itself) as %XX, an escape neither system takes for a
    // separator. UnescapeName reads it back.
    Name,
};

// The length of the valid UTF-8 sequence of two to four bytes at the start
// of `text`, its code point in `c`; 0 when there is none.
size_t Utf8SequenceAt(std::string_view text, char32_t& c);

// A name as shown with TextEscape::Name (or typed by a user), its %XX
// escapes read back; a '%' not followed by two hexadecimal digits is itself.
std::string UnescapeName(std::string_view shown);

// The most bytes one input byte can become once escaped.
inline constexpr size_t kMaxEscapedBytesPerByte = 6;

// Writes ASCII text (bytes below 0x80) at `out`, escaped, and returns the end;
// room for kMaxEscapedBytesPerByte bytes per input byte is needed.
char* WriteEscapedAscii(char* out, std::string_view ascii, TextEscape escape);
// Writes one code point of 0x80 or above as UTF-8, escaped (at most 6 bytes).
char* WriteEscapedCodePoint(char* out, char32_t codePoint, TextEscape escape);
// Writes one code point as UTF-8 (at most 4 bytes).
char* WriteUtf8(char* out, char32_t codePoint);

// `text` (UTF-8) with its control characters escaped; with
// `escapeBackslash`, its backslashes too.
std::string EscapeControls(std::string_view text, bool escapeBackslash);
// `text` (UTF-8) escaped as `escape` says; a byte that is not UTF-8 as \xHH
// (%XX for TextEscape::Name).
std::string Escaped(std::string_view text, TextEscape escape);

}  // namespace qov
