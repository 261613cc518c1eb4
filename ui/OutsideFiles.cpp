#include "ui/OutsideFiles.h"

#include "platform/Directories.h"
#include "platform/Paths.h"
#include "platform/SourceTree.h"

#include <algorithm>

namespace qov {

std::string TOutsideFolder::NewFolder()
{
    if (path_.empty())
        path_ = MakeTemporaryFolder("qov-unpacker-");
    // Our folder is this process's alone: the next number is free there.
    const std::string folder = PathBelow(path_, std::to_string(++next_));
    MakeDirectories(folder);
    return folder;
}

void TOutsideFolder::Remove() noexcept
{
    RemoveTreeQuietly(path_);
    path_.clear();
}

std::optional<FileVersion> VersionOf(const std::string& path)
{
    try {
        if (!ExistingFile(path))
            return std::nullopt;
        return FileStream(path, FileMode::OpenRead).Stat().Version();
    } catch (...) {
        return std::nullopt;
    }
}

std::vector<std::string> DraggedPaths(const std::string& folder, const std::vector<std::string_view>& sample,
                                      size_t depth)
{
    std::vector<std::string> paths;
    if (depth == 0) {
        for (const SourceItem& item : SourceFolder::Open(folder)->List())
            if (item.Kind == SourceKind::File || item.Kind == SourceKind::Folder)
                paths.push_back(PathBelow(folder, item.Name));
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    if (sample.size() < depth)
        return paths;
    std::string path = folder;
    for (size_t i = 0; i < depth; ++i)
        path = PathBelow(path, sample[i]);
    if (ExistingFile(path) || DirectoryExists(path))
        paths.push_back(std::move(path));
    return paths;
}

}  // namespace qov
