#include "platform/CodePage.h"
#include "platform/Unicode.h"
#include "platform/win32/Win32.h"

#include <algorithm>
#include <string>

namespace qov {
namespace {

class WindowsCodePage final : public CodePage {
public:
    explicit WindowsCodePage(UINT number) : number_(number)
    {
        CPINFOEXW info{};
        if (::GetCPInfoExW(number, 0, &info))
            maxBytes_ = info.MaxCharSize;
    }

    Decoded DecodeOne(std::string_view bytes) const override
    {
        // The shortest run of bytes that makes one character.
        const size_t longest = std::min<size_t>(bytes.size(), maxBytes_);
        for (size_t length = 1; length <= longest; ++length) {
            wchar_t text[2];
            const int n = ::MultiByteToWideChar(number_, MB_ERR_INVALID_CHARS, bytes.data(), int(length), text, 2);
            if (n == 1 && !(text[0] >= 0xD800 && text[0] < 0xE000))
                return {Step::Char, char32_t(text[0]), length};
            if (n == 2 && text[0] >= 0xD800 && text[0] < 0xDC00)
                return {Step::Char, 0x10000 + ((char32_t(text[0]) - 0xD800) << 10) + (char32_t(text[1]) - 0xDC00), length};
            if (n > 0)
                return {Step::Invalid, 0, 0};
        }
        // Too few bytes for a character that a lead byte begins.
        if (bytes.size() < maxBytes_ && IsLead(static_cast<unsigned char>(bytes[0])))
            return {Step::Incomplete, 0, 0};
        return {Step::Invalid, 0, 0};
    }

    bool Encode(std::u32string_view text, std::string& out) const override
    {
        if (text.empty())
            return true;
        const std::u16string wide = CodePointsToUtf16(text);
        const auto* in = reinterpret_cast<const wchar_t*>(wide.data());
        // These two take neither flags nor the question whether a character
        // had no bytes; what they put in its place does not read back, and
        // TextCodec checks that what it encodes reads back.
        const bool plain = number_ == 54936 || number_ == CP_UTF8;
        const DWORD flags = plain ? 0 : WC_NO_BEST_FIT_CHARS;
        BOOL lossy = FALSE;
        BOOL* askLossy = plain ? nullptr : &lossy;
        const int n = ::WideCharToMultiByte(number_, flags, in, int(wide.size()), nullptr, 0, nullptr, askLossy);
        if (n <= 0 || lossy)
            return false;
        const size_t start = out.size();
        out.resize(start + size_t(n));
        ::WideCharToMultiByte(number_, flags, in, int(wide.size()), out.data() + start, n, nullptr, nullptr);
        return true;
    }

private:
    bool IsLead(unsigned char b) const
    {
        if (number_ == 54936)
            return b >= 0x81 && b <= 0xFE;
        return ::IsDBCSLeadByteEx(number_, b);
    }

    UINT number_;
    size_t maxBytes_ = 1;
};

// A code page number from a name like "936", "CP936" or "WINDOWS-1252".
UINT NumberOf(std::string name)
{
    for (const char* prefix : {"CP", "WINDOWS-", "MS"})
        if (name.rfind(prefix, 0) == 0)
            name.erase(0, std::string(prefix).size());
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 5)
        return 0;
    return UINT(std::stoul(name));
}

}  // namespace

std::unique_ptr<CodePage> OpenCodePage(const std::string& iconvName, unsigned windowsNumber)
{
    const UINT number = windowsNumber ? windowsNumber : NumberOf(iconvName);
    if (number == 0 || !::IsValidCodePage(number))
        return nullptr;
    return std::make_unique<WindowsCodePage>(number);
}

}  // namespace qov
