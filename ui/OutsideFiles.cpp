/*
 * Keeps track of files handed to other programs. TOutsideFolder makes one temporary folder with
 * numbered folders in it, and clears what ended processes left when it makes its own. OpenedEntry
 * records which entry a file was written from and how the file looked, and EntryOfOpened finds
 * that entry again in a later state. VersionOf and the clearing swallow exceptions, while
 * NewFolder and DraggedPaths let them through.
 */
#include "ui/OutsideFiles.h"

#include "archive/Entries.h"
#include "platform/Directories.h"
#include "platform/Paths.h"
#include "platform/SourceTree.h"
#include "platform/System.h"

#include <algorithm>

namespace qov {

namespace {

constexpr std::string_view kStem = "qov-unpacker-";

}  // namespace

void RemoveLeftOutsideFolders(const std::string& folder) noexcept
{
    try {
        for (const SourceItem& item : SourceFolder::Open(folder)->List()) {
            if (item.Kind != SourceKind::Folder || item.Name.rfind(kStem, 0) != 0)
                continue;
            // The number of the process that made it: digits, then '-'.
            uint64_t process = 0;
            size_t at = kStem.size();
            // The bound on `process` stops the number long before 64 bits could overflow; digits
            // left over then fail the test for '-' below.
            for (; at < item.Name.size() && item.Name[at] >= '0' && item.Name[at] <= '9' && process < (1ull << 40); ++at)
                process = process * 10 + uint64_t(item.Name[at] - '0');
            if (at == kStem.size() || at >= item.Name.size() || item.Name[at] != '-')
                continue;
            // Only a folder of ours as we make them: one another user made
            // under such a name, or one others may write in, stays.
            const std::string path = PathBelow(folder, item.Name);
            if (process != CurrentProcessId() && ProcessGone(process) && FolderOfOurOwn(path))
                RemoveTreeQuietly(path);
        }
    } catch (...) {
        // What cannot be looked at is left as it is.
    }
}

std::string TOutsideFolder::NewFolder()
{
    if (path_.empty()) {
        path_ = MakeTemporaryFolder(kStem);
        // Runs once for each folder made, since path_ is set until Remove.
        RemoveLeftOutsideFolders(TemporaryFilesFolder());
    }
    // Our folder is this process's alone: the next number is free there.
    const std::string folder = PathBelow(path_, std::to_string(++next_));
    MakeDirectories(folder);
    return folder;
}

void TOutsideFolder::Remove() noexcept
{
    RemoveTreeQuietly(path_);
    // With the path empty, a later NewFolder makes a fresh folder; next_ is not reset, so its
    // numbers run on.
    path_.clear();
}

TOpenedEntry OpenedEntry(const TArchiveState& state, int32_t index, std::string name, std::string file)
{
    TOpenedEntry opened;
    opened.Archive = state.LoadedArchive;
    opened.Index = index;
    opened.Name = std::move(name);
    // Must come before `file` is moved from on the next line.
    opened.Seen = VersionOf(file);
    opened.File = std::move(file);
    opened.Stored = std::string(state.EntryList.NameText(size_t(index)));
    for (size_t i = 0; i < state.EntryList.size(); ++i)
        if (state.EntryList.NameText(i) == opened.Stored) {
            // Of the entries a, b, a, a, index 2 gets Occurrence 1 and, counting itself, Twins 3.
            opened.Occurrence += i < size_t(index) ? 1 : 0;
            ++opened.Twins;
        }
    return opened;
}

std::optional<int32_t> EntryOfOpened(const TArchiveState& state, const TOpenedEntry& opened)
{
    std::vector<int32_t> named;
    for (size_t i = 0; i < state.EntryList.size(); ++i)
        if (state.EntryList.NameText(i) == opened.Stored)
            named.push_back(int32_t(i));
    if (int32_t(named.size()) != opened.Twins)
        return std::nullopt;
    // In range, because OpenedEntry counts the entry itself in Twins: Occurrence is below Twins,
    // which equals the size of `named` here.
    return named[size_t(opened.Occurrence)];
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
        // Sorted so that the result does not depend on the order the folder is listed in.
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    if (sample.size() < depth)
        return paths;
    std::string path = folder;
    // With depth 2, the sample a, b, c.txt leads to a/b below `folder`: the node, not the entry in
    // it.
    for (size_t i = 0; i < depth; ++i)
        path = PathBelow(path, sample[i]);
    if (ExistingFile(path) || DirectoryExists(path))
        paths.push_back(std::move(path));
    return paths;
}

}  // namespace qov
