#include "platform/SourceTree.h"

#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/win32/Win32.h"

namespace qov {
namespace {

HANDLE H(intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// The path a folder's handle was opened by, kept beside it: this system
// reaches what is in a folder by path.
struct Opened {
    HANDLE handle;
    BY_HANDLE_FILE_INFORMATION info;
};

Opened Open(const std::wstring& path, bool followLink, const std::string& shown)
{
    Opened opened{};
    opened.handle = ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (opened.handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(opened.handle, &opened.info)) {
        const DWORD err = ::GetLastError();
        if (opened.handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(opened.handle);
        throw FileOpenError(FileOperation::Open, shown, int(err));
    }
    if (!(opened.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        || (!followLink && (opened.info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
        ::CloseHandle(opened.handle);
        throw FileOpenError(FileOperation::Open, shown, int(ERROR_DIRECTORY));
    }
    return opened;
}

SourceItem ItemOf(std::string name, DWORD attributes, uint64_t size, const FILETIME& written)
{
    SourceItem item;
    item.Name = std::move(name);
    item.Kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? SourceKind::Link
                : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? SourceKind::Folder
                : (attributes & FILE_ATTRIBUTE_DEVICE)      ? SourceKind::Other
                                                            : SourceKind::File;
    item.Size = int64_t(size);
    item.ModifiedNs = win32::NanosecondsSince1970(written);
    return item;
}

}  // namespace

SourceFolder::SourceFolder(intptr_t handle, std::string path, FileIdentity identity)
    : handle_(handle), path_(std::move(path)), identity_(identity)
{
}

SourceFolder::~SourceFolder()
{
    ::CloseHandle(H(handle_));
}

std::unique_ptr<SourceFolder> SourceFolder::Open(const std::string& path)
{
    const Opened opened = qov::Open(win32::LongPath(path), true, path);
    std::string shown = path;
    while (shown.size() > 1 && (shown.back() == '/' || shown.back() == '\\') && shown[shown.size() - 2] != ':')
        shown.pop_back();
    return std::unique_ptr<SourceFolder>(
        new SourceFolder(reinterpret_cast<intptr_t>(opened.handle), std::move(shown), win32::IdentityOf(opened.info)));
}

std::string SourceFolder::PathOf(std::string_view name) const
{
    return PathBelow(path_, name);
}

std::vector<SourceItem> SourceFolder::List() const
{
    // Read through the folder's own handle, with each file's ID: a file
    // swapped for another after the listing is told when it is opened.
    std::vector<SourceItem> items;
    std::vector<unsigned char> buffer(64 * 1024);
    FILE_INFO_BY_HANDLE_CLASS question = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!::GetFileInformationByHandleEx(H(handle_), question, buffer.data(), DWORD(buffer.size()))) {
            const DWORD err = ::GetLastError();
            if (err == ERROR_NO_MORE_FILES)
                return items;
            throw FileReadError(FileOperation::Read, path_, int(err));
        }
        question = FileIdBothDirectoryInfo;
        for (size_t at = 0;;) {
            const auto* found = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
            const std::wstring_view name(found->FileName, found->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                const FILETIME written{found->LastWriteTime.LowPart, DWORD(found->LastWriteTime.HighPart)};
                SourceItem item = ItemOf(win32::Narrow(name), found->FileAttributes,
                                         uint64_t(found->EndOfFile.QuadPart), written);
                if (item.Kind == SourceKind::File)
                    item.Identity = FileIdentity{identity_.Device, uint64_t(found->FileId.QuadPart)};
                items.push_back(std::move(item));
            }
            if (found->NextEntryOffset == 0)
                break;
            at += found->NextEntryOffset;
        }
    }
}

std::optional<SourceItem> SourceFolder::Follow(std::string_view name) const
{
    return Look(name, true);
}

std::optional<SourceItem> SourceFolder::Look(std::string_view name, bool followLink) const
{
    const auto info = win32::InformationAt(win32::LongPath(PathOf(name)), followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    if (!info)
        return std::nullopt;
    const DWORD attributes = followLink ? info->dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_REPARSE_POINT) : info->dwFileAttributes;
    SourceItem item = ItemOf(std::string(name), attributes, (uint64_t(info->nFileSizeHigh) << 32) | info->nFileSizeLow,
                             info->ftLastWriteTime);
    item.Identity = win32::IdentityOf(*info);
    return item;
}

std::optional<FileIdentity> SourceFolder::IdentityOf(std::string_view name) const
{
    const auto info = win32::InformationAt(win32::LongPath(PathOf(name)), FILE_FLAG_OPEN_REPARSE_POINT);
    if (!info)
        return std::nullopt;
    return win32::IdentityOf(*info);
}

std::unique_ptr<SourceFolder> SourceFolder::OpenFolder(std::string_view name, bool followLink) const
{
    const Opened opened = qov::Open(win32::LongPath(PathOf(name)), followLink, PathOf(name));
    return std::unique_ptr<SourceFolder>(
        new SourceFolder(reinterpret_cast<intptr_t>(opened.handle), PathOf(name), win32::IdentityOf(opened.info)));
}

FileStream SourceFolder::OpenFile(std::string_view name, bool followLink) const
{
    const std::string path = PathOf(name);
    HANDLE h = ::CreateFileW(win32::LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw FileOpenError(FileOperation::Open, path, int(::GetLastError()));
    // Opened as it is, a link is the link: not what is to be read.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!followLink && ::GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        ::CloseHandle(h);
        throw FileOpenError(FileOperation::Open, path, int(ERROR_CANT_ACCESS_FILE));
    }
    return FileStream::Adopt(reinterpret_cast<intptr_t>(h), path);
}

std::optional<std::string> ResolvedPath(const std::string& path)
{
    win32::Handle h(::CreateFileW(win32::LongPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.Valid())
        return std::nullopt;
    std::wstring buffer(32768, L'\0');
    const DWORD n = ::GetFinalPathNameByHandleW(h.Get(), buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
    if (n == 0 || n >= buffer.size())
        return std::nullopt;
    buffer.resize(n);
    return win32::Narrow(buffer);
}

}  // namespace qov
