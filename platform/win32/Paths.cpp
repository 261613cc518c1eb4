#include "platform/Paths.h"
#include "platform/win32/Win32.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qov {

const char kNativeSeparator = '\\';

std::string NameKey(std::string_view name)
{
    std::wstring wide = win32::Wide(name);
    ::CharUpperBuffW(wide.data(), DWORD(wide.size()));
    return win32::Narrow(wide);
}

void AppendNameKey(std::string& out, std::string_view name)
{
    out += NameKey(name);
}

std::string_view FileNameOf(std::string_view path)
{
    const auto slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<TNameRefusal> RefusedName(std::string_view name)
{
    for (unsigned char c : name) {
        if (c < 0x20)
            return TNameRefusal{TNameRefusal::ControlCharacter};
        if (std::string_view("<>:\"|?*").find(char(c)) != std::string_view::npos)
            return TNameRefusal{TNameRefusal::ForbiddenCharacter, char(c)};
    }
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return TNameRefusal{TNameRefusal::LastDotOrSpace};
    // A device, whatever follows its first dot and in any letter case.
    std::string base(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    // The console's own names, and COM and LPT numbered 0 to 9 or with the
    // superscript digits Windows counts as digits there (¹ ² ³).
    static const std::array<std::string_view, 6> plain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    const auto isPortNumber = [](std::string_view n) {
        return (n.size() == 1 && n[0] >= '0' && n[0] <= '9') || n == "\xC2\xB9" || n == "\xC2\xB2" || n == "\xC2\xB3";
    };
    const bool device = std::find(plain.begin(), plain.end(), base) != plain.end()
        || ((base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && isPortNumber(std::string_view(base).substr(3)));
    if (device)
        return TNameRefusal{TNameRefusal::DeviceName};
    return std::nullopt;
}

bool SameName(std::string_view a, std::string_view b)
{
    const std::wstring wa = win32::Wide(a);
    const std::wstring wb = win32::Wide(b);
    return ::CompareStringOrdinal(wa.c_str(), int(wa.size()), wb.c_str(), int(wb.size()), TRUE) == CSTR_EQUAL;
}

std::span<const std::string_view> ProgramExtensions()
{
    // What the shell runs, or follows, when asked to open it.
    static constexpr std::string_view kRun[] = {
        ".exe", ".com", ".bat", ".cmd", ".scr", ".pif", ".cpl", ".msi", ".msp", ".msc", ".lnk", ".url", ".website",
        ".hta", ".js", ".jse", ".vbs", ".vbe", ".wsf", ".wsh", ".ps1", ".psm1", ".reg", ".inf", ".jar", ".application",
        ".appref-ms", ".settingcontent-ms", ".library-ms", ".scf", ".gadget", ".appx", ".msix", ".appinstaller"};
    return kRun;
}

bool PathIsBelow(std::string_view path, std::string_view folder)
{
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.remove_suffix(1);
    return path.size() > folder.size() + 1 && SameName(path.substr(0, folder.size()), folder)
        && (path[folder.size()] == '\\' || path[folder.size()] == '/');
}

}  // namespace qov
