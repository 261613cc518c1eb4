#include "platform/win32/Win32.h"

#include <aclapi.h>

#include <algorithm>
#include <vector>

namespace qov::win32 {

std::wstring Wide(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

DWORD WriteAllAt(HANDLE file, int64_t offset, const void* data, size_t count, int64_t& written)
{
    const auto* in = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < count) {
        const auto at64 = uint64_t(offset) + done;
        OVERLAPPED at{};
        at.Offset = DWORD(at64);
        at.OffsetHigh = DWORD(at64 >> 32);
        DWORD wrote = 0;
        const DWORD chunk = DWORD(std::min<size_t>(count - done, kMaxRequest));
        if (!::WriteFile(file, in + done, chunk, &wrote, &at))
            return ::GetLastError();
        if (wrote == 0)
            return ERROR_DISK_FULL;
        done += wrote;
        written += wrote;
    }
    return 0;
}

std::string Narrow(std::wstring_view utf16)
{
    if (utf16.empty())
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring LongPath(std::string_view utf8)
{
    const std::wstring path = Wide(utf8);
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return path;
    const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return path;
    std::vector<wchar_t> full(n + 1);
    const DWORD got = ::GetFullPathNameW(path.c_str(), n + 1, full.data(), nullptr);
    std::wstring absolute(full.data(), got);
    if (absolute.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + absolute.substr(2);
    return L"\\\\?\\" + absolute;
}

std::wstring ShownPath(std::wstring_view path)
{
    std::wstring shown;
    if (path.starts_with(L"\\\\?\\UNC\\"))
        shown = L"\\\\" + std::wstring(path.substr(8));
    else if (path.size() > 6 && path.starts_with(L"\\\\?\\") && path[5] == L':' && path[6] == L'\\'
             && ((path[4] >= L'A' && path[4] <= L'Z') || (path[4] >= L'a' && path[4] <= L'z')))
        shown = path.substr(4);
    else
        return std::wstring(path);
    // Read back by the system, the short form must name what the long one did.
    return LongPath(Narrow(shown)) == path ? shown : std::wstring(path);
}

std::wstring Below(const std::wstring& folder, std::string_view name)
{
    std::wstring out = folder;
    if (!out.empty() && out.back() != L'\\')
        out.push_back(L'\\');
    out += Wide(name);
    return out;
}

int64_t NanosecondsSince1970(const FILETIME& time)
{
    const uint64_t ticks = (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    constexpr uint64_t kTicksTo1970 = 116444736000000000ull;
    return (int64_t(ticks) - int64_t(kTicksTo1970)) * 100;
}

std::optional<BY_HANDLE_FILE_INFORMATION> InformationAt(const std::wstring& path, DWORD flags)
{
    Handle h(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.Valid() || !::GetFileInformationByHandle(h.Get(), &info))
        return std::nullopt;
    return info;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {info.dwVolumeSerialNumber, (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

FileStream::Status StatusOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    FileStream::Status status;
    status.Identity = IdentityOf(info);
    status.Size = int64_t((uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    status.ModifiedNs = NanosecondsSince1970(info.ftLastWriteTime);
    status.Links = info.nNumberOfLinks;
    return status;
}

bool OwnedByUs(HANDLE object)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR security = nullptr;
    if (::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &security) != ERROR_SUCCESS)
        return false;
    Handle token;
    {
        HANDLE h = nullptr;
        if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &h))
            token = Handle(h);
    }
    const auto is = [&](TOKEN_INFORMATION_CLASS kind) {
        DWORD size = 0;
        ::GetTokenInformation(token.Get(), kind, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        if (size == 0 || !::GetTokenInformation(token.Get(), kind, buffer.data(), size, &size))
            return false;
        const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                           : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
        return ::EqualSid(owner, sid) != FALSE;
    };
    const bool ours = owner && token.Valid() && (is(TokenUser) || is(TokenOwner));
    ::LocalFree(security);
    return ours;
}

}  // namespace qov::win32
