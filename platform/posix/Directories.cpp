#include "platform/Directories.h"

#include "platform/PlatformError.h"
#include "platform/posix/Posix.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ftw.h>
#include <memory>
#include <fcntl.h>
#include <string>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qov {

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void MakeDirectories(const std::string& path)
{
    if (DirectoryExists(path))
        return;
    // Each folder above it, from the top; what cannot be made there is told
    // by the last step, which needs them all.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0777);
    if (::mkdir(path.c_str(), 0777) == 0)
        return;
    const int err = errno;
    if (!DirectoryExists(path))
        throw FileCreateError(FileOperation::Create, path, err == EEXIST ? int(ENOTDIR) : err);
}

std::optional<int64_t> FreeDiskSpace(const std::string& path)
{
    std::string folder = path.empty() ? "." : path;
    for (;;) {
        struct statvfs st {};
        if (::statvfs(folder.c_str(), &st) == 0) {
            const uint64_t unit = st.f_frsize, blocks = st.f_bavail;
            return unit > 0 && blocks > uint64_t(INT64_MAX) / unit ? INT64_MAX : int64_t(blocks * unit);
        }
        if (errno != ENOENT || folder == "." || folder == "/")
            return std::nullopt;
        // The folder above: the path without its last name.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        const size_t slash = folder.find_last_of('/');
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    }
}

void MoveFileOver(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw PlatformError(FileOperation::Rename, from, errno);
    const size_t slash = to.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : to.substr(0, slash + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
        const int err = errno;
        ::close(dir);
        if (!synced)
            throw PlatformError(FileOperation::Rename, from, err);
    }
}

std::string TemporaryFilesFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp == '/' ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string MakeTemporaryFolder(std::string_view stem)
{
    const std::string folder = TemporaryFilesFolder();
    std::string path = folder + "/" + std::string(stem) + std::to_string(::getpid()) + "-XXXXXX";
    // mkdtemp makes it 0700, under a name no other has.
    if (!::mkdtemp(path.data()))
        throw FileCreateError(FileOperation::Create, folder + "/" + std::string(stem), errno);
    return path;
}

bool FolderOfOurOwn(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
           && (st.st_mode & 077) == 0;
}

void RemoveTreeQuietly(const std::string& folder) noexcept
{
    if (folder.empty())
        return;
    // Depth first, links as they are (FTW_PHYS), never leaving the folder's
    // own file system (FTW_MOUNT): a link is unlinked, not followed.
    ::nftw(folder.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { ::remove(path); return 0; },
           16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

void RemoveFileQuietly(const std::string& path) noexcept
{
    ::unlink(path.c_str());
}

TStanding StandingAt(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? TStanding::Nothing : TStanding::Other;
    return S_ISREG(st.st_mode) ? TStanding::File : S_ISLNK(st.st_mode) ? TStanding::Link : TStanding::Other;
}

std::optional<ExistingFileInfo> ExistingFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return ExistingFileInfo{posix::IdentityOf(st), int64_t(st.st_size)};
}

std::optional<FileIdentity> ContainingFolder(const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return std::nullopt;
    std::string folder(real.get());
    folder.erase(folder.find_last_of('/') + 1);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return std::nullopt;
    return posix::IdentityOf(st);
}

}  // namespace qov
