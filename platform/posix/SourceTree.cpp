#include "platform/SourceTree.h"

#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/posix/Posix.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qov {
namespace {

int Fd(intptr_t handle)
{
    return static_cast<int>(handle);
}

SourceItem ItemOf(std::string name, const struct stat& st)
{
    SourceItem item;
    item.Name = std::move(name);
    item.Kind = S_ISREG(st.st_mode)   ? SourceKind::File
                : S_ISDIR(st.st_mode) ? SourceKind::Folder
                : S_ISLNK(st.st_mode) ? SourceKind::Link
                                      : SourceKind::Other;
    const FileStream::Status status = posix::StatusOf(st);
    item.Size = status.Size;
    item.ModifiedNs = status.ModifiedNs;
    item.Identity = status.Identity;
    return item;
}

}  // namespace

SourceFolder::SourceFolder(intptr_t handle, std::string path, FileIdentity identity)
    : handle_(handle), path_(std::move(path)), identity_(identity)
{
}

SourceFolder::~SourceFolder()
{
    ::close(Fd(handle_));
}

std::unique_ptr<SourceFolder> SourceFolder::Open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        throw FileOpenError(FileOperation::Open, path, err);
    }
    std::string shown = path;
    while (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    return std::unique_ptr<SourceFolder>(new SourceFolder(fd, std::move(shown), posix::IdentityOf(st)));
}

std::string SourceFolder::PathOf(std::string_view name) const
{
    return PathBelow(path_, name);
}

std::vector<SourceItem> SourceFolder::List() const
{
    // A handle of its own for the listing, so the folder's stays unmoved.
    const int fd = ::openat(Fd(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        throw FileReadError(FileOperation::Read, path_, err);
    }
    std::vector<SourceItem> items;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // Folders and links are told by the listing itself; files need
        // their size and time.
        if (entry->d_type == DT_DIR || entry->d_type == DT_LNK) {
            SourceItem item;
            item.Name = name;
            item.Kind = entry->d_type == DT_DIR ? SourceKind::Folder : SourceKind::Link;
            items.push_back(std::move(item));
            errno = 0;
            continue;
        }
        struct stat st {};
        if (::fstatat(Fd(handle_), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int err = errno;
            ::closedir(dir);
            throw FileReadError(FileOperation::Read, PathOf(name), err);
        }
        items.push_back(ItemOf(name, st));
        errno = 0;
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0)
        throw FileReadError(FileOperation::Read, path_, err);
    return items;
}

std::optional<SourceItem> SourceFolder::Follow(std::string_view name) const
{
    return Look(name, true);
}

std::optional<SourceItem> SourceFolder::Look(std::string_view name, bool followLink) const
{
    const std::string child(name);
    struct stat st {};
    if (::fstatat(Fd(handle_), child.c_str(), &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return ItemOf(child, st);
}

std::optional<FileIdentity> SourceFolder::IdentityOf(std::string_view name) const
{
    const std::string child(name);
    struct stat st {};
    if (::fstatat(Fd(handle_), child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return posix::IdentityOf(st);
}

std::unique_ptr<SourceFolder> SourceFolder::OpenFolder(std::string_view name, bool followLink) const
{
    const std::string child(name);
    const int fd = ::openat(Fd(handle_), child.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        throw FileOpenError(FileOperation::Open, PathOf(name), err);
    }
    return std::unique_ptr<SourceFolder>(new SourceFolder(fd, PathOf(name), posix::IdentityOf(st)));
}

FileStream SourceFolder::OpenFile(std::string_view name, bool followLink) const
{
    const std::string child(name);
    const int fd = ::openat(Fd(handle_), child.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        throw FileOpenError(FileOperation::Open, PathOf(name), errno);
    return FileStream::Adopt(fd, PathOf(name));
}

std::optional<std::string> ResolvedPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return std::nullopt;
    std::string out(real);
    std::free(real);
    return out;
}

}  // namespace qov
