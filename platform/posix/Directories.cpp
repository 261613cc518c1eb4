#include "platform/Directories.h"
#include "platform/Paths.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace qov {

const char kNativeSeparator = '/';

std::string NameKey(std::string_view name)
{
    return std::string(name);
}

std::string_view FileNameOf(std::string_view path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> RefusedName(std::string_view)
{
    return std::nullopt;
}

bool SameName(std::string_view a, std::string_view b)
{
    return a == b;
}

bool PathIsBelow(std::string_view path, std::string_view folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    if (folder == "/")
        return path.size() > 1 && path[0] == '/';
    return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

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
    return ExistingFileInfo{{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}, int64_t(st.st_size)};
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
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace qov
