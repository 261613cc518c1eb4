#include "platform/Directories.h"
#include "platform/PlatformError.h"
#include "platform/win32/Win32.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <cctype>

namespace qov {

bool DirectoryExists(const std::string& path)
{
    if (path.empty())
        return false;
    const DWORD attributes = ::GetFileAttributesW(win32::LongPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void MakeDirectories(const std::string& path)
{
    if (DirectoryExists(path))
        return;
    // The whole path (\\?\C:\... or \\?\UNC\server\share\...): each
    // folder above it, from the top; a step that fails there (the drive, the
    // share) is told by the last one, which needs them all.
    const std::wstring full = win32::LongPath(path);
    for (size_t slash = full.find(L'\\', 4); slash != std::wstring::npos; slash = full.find(L'\\', slash + 1))
        ::CreateDirectoryW(full.substr(0, slash).c_str(), nullptr);
    if (::CreateDirectoryW(full.c_str(), nullptr))
        return;
    const DWORD err = ::GetLastError();
    if (!DirectoryExists(path)) {
        if (err == ERROR_ALREADY_EXISTS)
            throw FileCreateError(FileOperation::Create, path, ErrorKind::NotAFolder);
        throw FileCreateError(FileOperation::Create, path, int(err));
    }
}

std::string TemporaryFilesFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD got = ::GetTempPathW(MAX_PATH + 1, buffer);
    if (got == 0 || got > MAX_PATH)
        throw FileCreateError(FileOperation::Create, "%TEMP%", int(::GetLastError()));
    std::string folder = win32::Narrow(std::wstring_view(buffer, got));
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

std::string MakeTemporaryFolder(std::string_view stem)
{
    const std::string folder = TemporaryFilesFolder();
    // A name not taken yet; the user's temporary folder is the user's own,
    // and the folder inherits that.
    static std::atomic<uint32_t> next{0};
    DWORD err = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < 100 && err == ERROR_ALREADY_EXISTS; ++attempt) {
        const std::string path = folder + "\\" + std::string(stem) + std::to_string(::GetCurrentProcessId()) + "-"
            + std::to_string(next++) + "-" + std::to_string(::GetTickCount64() % 100000);
        if (::CreateDirectoryW(win32::LongPath(path).c_str(), nullptr))
            return path;
        err = ::GetLastError();
    }
    throw FileCreateError(FileOperation::Create, folder + "\\" + std::string(stem), int(err));
}

namespace {

void RemoveBelow(const std::wstring& folder) noexcept
{
    WIN32_FIND_DATAW found{};
    const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + L"\\" + name;
        const DWORD attributes = found.dwFileAttributes;
        if (attributes & FILE_ATTRIBUTE_READONLY)
            ::SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A junction or a folder's link goes as it is, what it leads to stays.
            if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveBelow(path);
            ::RemoveDirectoryW(path.c_str());
        }
        else
            ::DeleteFileW(path.c_str());
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
}

}  // namespace

bool FolderOfOurOwn(const std::string& path)
{
    win32::Handle folder(::CreateFileW(win32::LongPath(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    return folder.Valid() && ::GetFileInformationByHandle(folder.Get(), &info)
           && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
           && win32::OwnedByUs(folder.Get());
}

void RemoveTreeQuietly(const std::string& folder) noexcept
{
    if (folder.empty())
        return;
    try {
        const std::wstring path = win32::LongPath(folder);
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return;
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            RemoveBelow(path);
        ::RemoveDirectoryW(path.c_str());
    } catch (...) {
    }
}

std::optional<int64_t> FreeDiskSpace(const std::string& path)
{
    // The whole path (\\?\C:\... or \\?\UNC\server\share\...), each folder
    // asked for with its last backslash, as a share's root must be.
    std::wstring folder = win32::LongPath(path);
    for (;;) {
        while (folder.size() > 4 && folder.back() == L'\\')
            folder.pop_back();
        ULARGE_INTEGER free{};
        if (::GetDiskFreeSpaceExW((folder + L'\\').c_str(), &free, nullptr, nullptr))
            return int64_t(std::min<ULONGLONG>(free.QuadPart, ULONGLONG(INT64_MAX)));
        const DWORD err = ::GetLastError();
        const size_t slash = folder.find_last_of(L'\\');
        if ((err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) || slash == std::wstring::npos || slash < 4)
            return std::nullopt;
        folder.erase(slash);
    }
}

void MoveFileOver(const std::string& from, const std::string& to)
{
    if (!::MoveFileExW(win32::LongPath(from).c_str(), win32::LongPath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw PlatformError(FileOperation::Rename, from, int(::GetLastError()));
}

void RemoveFileQuietly(const std::string& path) noexcept
{
    ::DeleteFileW(win32::LongPath(path).c_str());
}

TStanding StandingAt(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(win32::LongPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = ::GetLastError();
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? TStanding::Nothing : TStanding::Other;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return TStanding::Link;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? TStanding::Other : TStanding::File;
}

std::optional<ExistingFileInfo> ExistingFile(const std::string& path)
{
    const std::wstring wide = win32::LongPath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    const auto info = win32::InformationAt(wide, 0);
    if (!info)
        return std::nullopt;
    return ExistingFileInfo{win32::IdentityOf(*info), int64_t((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow)};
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
    const auto info = win32::InformationAt(folder, 0);
    if (!info)
        return std::nullopt;
    return win32::IdentityOf(*info);
}

}  // namespace qov
