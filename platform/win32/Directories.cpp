#include "platform/Directories.h"
#include "platform/Paths.h"
#include "platform/win32/Win32.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qov {

const char kNativeSeparator = '\\';

std::string_view FileNameOf(std::string_view path)
{
    const auto slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> RefusedName(std::string_view name)
{
    for (unsigned char c : name) {
        if (c < 0x20)
            return std::string("the name holds a control character, which Windows does not allow");
        if (std::string_view("<>:\"|?*").find(char(c)) != std::string_view::npos)
            return "the name holds '" + std::string(1, char(c)) + "', which Windows does not allow in a name";
    }
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return std::string("the name ends with a dot or a space, which Windows drops");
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
        return std::string("\"").append(name).append("\" names a device on Windows");
    return std::nullopt;
}

std::string NameKey(std::string_view name)
{
    std::wstring wide = win32::Wide(name);
    ::CharUpperBuffW(wide.data(), DWORD(wide.size()));
    return win32::Narrow(wide);
}

bool SameName(std::string_view a, std::string_view b)
{
    const std::wstring wa = win32::Wide(a);
    const std::wstring wb = win32::Wide(b);
    return ::CompareStringOrdinal(wa.c_str(), int(wa.size()), wb.c_str(), int(wb.size()), TRUE) == CSTR_EQUAL;
}

bool PathIsBelow(std::string_view path, std::string_view folder)
{
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.remove_suffix(1);
    return path.size() > folder.size() + 1 && SameName(path.substr(0, folder.size()), folder)
        && (path[folder.size()] == '\\' || path[folder.size()] == '/');
}

bool DirectoryExists(const std::string& path)
{
    if (path.empty())
        return false;
    const DWORD attributes = ::GetFileAttributesW(win32::LongPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

std::optional<FileIdentity> IdentityOf(const std::wstring& path, DWORD flags)
{
    win32::Handle h(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.Valid() || !::GetFileInformationByHandle(h.Get(), &info))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

void RemoveFileQuietly(const std::string& path) noexcept
{
    ::DeleteFileW(win32::LongPath(path).c_str());
}

std::optional<ExistingFileInfo> ExistingFile(const std::string& path)
{
    const std::wstring wide = win32::LongPath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    const auto identity = IdentityOf(wide, 0);
    if (!identity)
        return std::nullopt;
    return ExistingFileInfo{*identity, int64_t((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow)};
}

std::optional<FileIdentity> ContainingFolder(const std::string& path)
{
    win32::Handle h(::CreateFileW(win32::LongPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.Valid())
        return std::nullopt;
    wchar_t buffer[32768];
    const DWORD n = ::GetFinalPathNameByHandleW(h.Get(), buffer, DWORD(std::size(buffer)), FILE_NAME_NORMALIZED);
    if (n == 0 || n >= std::size(buffer))
        return std::nullopt;
    std::wstring folder(buffer, n);
    folder.erase(folder.find_last_of(L'\\'));
    return IdentityOf(folder, 0);
}

}  // namespace qov
