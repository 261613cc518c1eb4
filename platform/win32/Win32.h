#pragma once
// What the Windows side of the platform layer shares: text between UTF-8
// and the system's UTF-16, long paths, times, and handles that close
// themselves.

#include "platform/FileStream.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qov::win32 {

std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// A path as the system takes it, whatever its length: absolute, with
// backslashes, in the \\?\ form (\\?\UNC\ for a network share).
std::wstring LongPath(std::string_view utf8);
// A path the system gave in the \\?\ form as the user writes it: C:\...,
// and \\server\share\... for \\?\UNC\server\share\...; as it is when it
// is in neither form, or when the system would not read the short form back
// as the same path (a name with a last dot or space, a device's name, a ".."
// component: the long form is the only one that names it).
std::wstring ShownPath(std::wstring_view path);
// `folder` (a LongPath) with `name` below it.
std::wstring Below(const std::wstring& folder, std::string_view name);

// One request to the system reads or writes at most this much (a DWORD
// counts its bytes).
inline constexpr DWORD kMaxRequest = DWORD(1) << 30;

// Writes the `count` bytes at `data` to `file` from `offset` on, in as many
// requests as it takes, adding each request's bytes to `written`. Returns 0,
// or the system's error code (ERROR_DISK_FULL when it writes nothing).
DWORD WriteAllAt(HANDLE file, int64_t offset, const void* data, size_t count, int64_t& written);

// Nanoseconds since 1970 from the system's 100-nanosecond ticks since 1601.
int64_t NanosecondsSince1970(const FILETIME& time);

// What the system says of the file or folder at `path` (a LongPath), opened
// with FILE_FLAG_BACKUP_SEMANTICS and `flags` (FILE_FLAG_OPEN_REPARSE_POINT:
// a link itself); nothing when it cannot be opened.
std::optional<BY_HANDLE_FILE_INFORMATION> InformationAt(const std::wstring& path, DWORD flags);
// Which file it is: its volume's serial number and its index there.
FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info);
// What the file layer keeps of it.
FileStream::Status StatusOf(const BY_HANDLE_FILE_INFORMATION& info);
// Whether the file or folder open as `object` (with READ_CONTROL) is owned
// by this process's user, or by who owns the files it makes (for an
// administrator's elevated process, the administrators).
bool OwnedByUs(HANDLE object);

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { Close(); }
    Handle(Handle&& other) noexcept : h_(other.Release()) {}
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            Close();
            h_ = other.Release();
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE Get() const { return h_; }
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE Release()
    {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }
    void Close()
    {
        if (Valid())
            ::CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

}  // namespace qov::win32
