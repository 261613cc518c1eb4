#pragma once
// What TextCodec asks of the system's converters for one code page: glibc's
// iconv here, MultiByteToWideChar and WideCharToMultiByte on Windows. Any
// number of threads may call one code page at once.

#include <memory>
#include <string>
#include <string_view>

namespace qov {

class CodePage {
public:
    enum class Step { Char, Incomplete, Invalid };
    struct Decoded {
        Step step;
        char32_t c;
        size_t length;
    };

    virtual ~CodePage() = default;
    // The one character `bytes` begins with: its code point and length;
    // Incomplete when the bytes end inside it, Invalid when they begin no
    // character.
    virtual Decoded DecodeOne(std::string_view bytes) const = 0;
    // Appends the bytes of `text`; false (with `out` as it was) when a
    // character has none.
    virtual bool Encode(std::u32string_view text, std::string& out) const = 0;
};

// The code page known to iconv as `iconvName` and to Windows as number
// `windowsNumber` (0 when it has none); nothing when the system lacks it.
std::unique_ptr<CodePage> OpenCodePage(const std::string& iconvName, unsigned windowsNumber);

}  // namespace qov
