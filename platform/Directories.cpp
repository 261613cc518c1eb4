#include "platform/Directories.h"

#include <cerrno>
#include <sys/stat.h>

namespace qov {

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path)
{
    std::string dir = path;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (dir.empty())
        return false;
    if (::mkdir(dir.c_str(), 0777) == 0)
        return true;
    if (errno == EEXIST) {
        if (DirectoryExists(dir))
            return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT)
        return false;
    const auto slash = dir.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    if (!ForceDirectories(dir.substr(0, slash)))
        return false;
    if (::mkdir(dir.c_str(), 0777) == 0 || (errno == EEXIST && DirectoryExists(dir)))
        return true;
    return false;
}

}  // namespace qov
