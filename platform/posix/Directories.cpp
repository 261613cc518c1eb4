#include "platform/Directories.h"

#include "platform/posix/Posix.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace qov {

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void RemoveFileQuietly(const std::string& path) noexcept
{
    ::unlink(path.c_str());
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
