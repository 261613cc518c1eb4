#pragma once
// Entry names are byte strings in a Windows code page (936, GBK, by default).
// TextCodec turns them into Unicode and back with the system's converters
// (glibc's iconv, or Windows' own), asked once per byte and byte pair when
// the codec is made. A codec does not change once made: any number of
// threads may use one at once.
//
// Decoding never fails. A byte that is not part of a character which decodes
// and encodes back to exactly the same bytes is kept as the escape character
// U+F700 + byte (U+F780..U+F7FF for the usual 0x80..0xFF). Characters of that
// private-use range that do decode are escaped byte by byte too, so decoding
// is one-to-one and FromUtf16(ToUtf16(b)) == b for every byte string b. An
// escape is never '/', '\\' or '.', so it cannot form a separator or "..".
//
// Texts (an entry's data, a file a user gives for it) are not names: they
// hold characters, not escaped bytes, so a character of that private-use
// range is read and written as the code page reads and writes that very
// character (GB18030 has a code for each, BIG5 for some, GBK none).

#include "platform/CodePage.h"
#include "platform/Unicode.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

inline constexpr char32_t kByteEscapeBase = 0xF700;

class TextCodec {
public:
    // `name` is one of KnownNames() (any letter case), or any other name
    // the system knows for a code page that keeps ASCII as it is.
    // Raises std::invalid_argument for a name that cannot be used.
    explicit TextCodec(std::string_view name = "GBK");
    ~TextCodec();
    TextCodec(const TextCodec&) = delete;
    TextCodec& operator=(const TextCodec&) = delete;

    // The name the codec was made with, as the user knows it ("GBK", ...).
    const std::string& Name() const noexcept { return name_; }

    std::u32string ToCodePoints(std::string_view bytes) const;
    std::u16string ToUtf16(std::string_view bytes) const;
    void AppendUtf16(std::u16string& out, std::string_view bytes) const;
    std::string ToUtf8(std::string_view bytes) const;
    void AppendUtf8(std::string& out, std::string_view bytes) const;
    // Writes the UTF-8 text of `bytes` at `out`, escaped as asked, and
    // returns the end. Room for MaxUtf8Size(bytes.size()) bytes is needed.
    char* WriteUtf8(char* out, std::string_view bytes, TextEscape escape) const;
    static constexpr size_t MaxUtf8Size(size_t bytes) { return bytes * kMaxEscapedBytesPerByte; }

    // The inverse. std::nullopt when a character has no encoding in this
    // code page that decodes back to it.
    std::optional<std::string> FromCodePoints(std::u32string_view text) const;
    std::optional<std::string> FromUtf16(std::u16string_view text) const;
    std::optional<std::string> FromUtf8(std::string_view text) const;

    // A text's bytes as UTF-8: each character as itself, escape-range ones
    // too; a byte that is no part of a character as its escape.
    std::string TextToUtf8(std::string_view bytes) const;
    // Where the first byte of `bytes` stands that is no part of a character
    // of the code page (one that reads back as the same bytes);
    // std::string_view::npos when there is none.
    size_t TextUndecodedAt(std::string_view bytes) const;
    // Appends the UTF-8 text `utf8` in this code page, each character as
    // the code page writes it. Returns where in `utf8` the first character
    // stands that has no place in the code page (no bytes, or bytes that
    // read back as another), or a byte that is not UTF-8, `out` then
    // holding all before it; std::string_view::npos when all of it went.
    // Works through the table for the characters it holds, so a text takes
    // no memory but its output.
    size_t AppendText(std::string& out, std::string_view utf8) const;

    // The names offered to users, GBK first.
    static const std::vector<std::string>& KnownNames();

private:
    struct ByteTable;
    struct EncodeTable;
    using Step = CodePage::Step;
    using Decoded = CodePage::Decoded;

    template <class Emit, class EmitAscii>
    void Decode(std::string_view bytes, Emit&& emit, EmitAscii&& emitAscii) const;
    Decoded DecodeOne(std::string_view bytes) const;
    static Decoded DecodeUtf8(std::string_view bytes);
    // `text`: a character of the escape range is itself (for texts), not
    // undecoded (for names).
    Decoded DecodeByTable(std::string_view bytes, bool text) const;
    Decoded DecodeText(std::string_view bytes) const;
    bool RoundTrips(char32_t c, std::string_view bytes) const;
    bool EncodeCharacter(char32_t c, std::string& out) const;
    std::unique_ptr<ByteTable> MakeTable() const;
    std::unique_ptr<EncodeTable> MakeEncoding() const;
    bool EncodeRun(std::u32string_view text, std::string& out) const;

    std::string name_;
    bool utf8_ = false;
    std::unique_ptr<CodePage> codePage_;
    // Made with the codec (none for UTF-8, which needs no table).
    std::unique_ptr<const ByteTable> table_;
    std::unique_ptr<const EncodeTable> encoding_;
};

}  // namespace qov
