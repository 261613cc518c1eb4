#include "archive/ExportPlan.h"

#include "archive/EntryPath.h"
#include "archive/Grading.h"
#include "platform/System.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <stdexcept>

namespace qov::exporting {
namespace {

// Folders held open at once, at most; past this the cache starts afresh.
// The rest of the open-file limit stays free for the files being written.
size_t FolderCacheSize()
{
    static const size_t size = size_t(std::clamp<int64_t>(RaiseOpenFileLimit() / 2 - 64, 32, 32768));
    return size;
}

// The folders of an entry's path as one key, '/' between them.
std::string FolderKey(const std::vector<std::string_view>& folders)
{
    std::string key;
    for (std::string_view part : folders) {
        if (!key.empty())
            key.push_back('/');
        key.append(part);
    }
    return key;
}

}  // namespace

TExportPlan::TExportPlan(const TArchiveState& state, const TextCodec& codec, const std::string& exportDir,
                         int64_t sourceSize)
    : state_(state), codec_(codec), sourceSize_(sourceSize), root_(OutputFolder::OpenRoot(exportDir))
{
}

std::variant<EntryOutcome, Job> TExportPlan::Plan(int32_t index, std::string& name, const WaitForFile& waitForFile)
{
    if (index < 0 || static_cast<size_t>(index) >= state_.EntryList.size())
        throw std::out_of_range("entry index " + std::to_string(index) + " is not in the archive");
    const TArchiveEntry& entry = state_.EntryList[static_cast<size_t>(index)];
    name = codec_.ToUtf8(state_.EntryList.NameText(entry));
    TEntryPath path = ParseEntryPath(name);
    if (path.Problem == EntryPathProblem::ParentComponent)
        return Skip(SkipReason::ParentComponent);
    if (path.Problem == EntryPathProblem::NoFileName)
        return Skip(SkipReason::NoFileName);
    if (const EntryDamage damage = CheckEntryData(entry, sourceSize_); damage != EntryDamage::None)
        return Skip(SkipReason::DataOutsideFile, TSkipDetail{{}, {}, damage});
    if (path.Problem == EntryPathProblem::NameNotAllowed)
        return Skip(SkipReason::NameNotAllowed, TSkipDetail{{}, path.Refusal, EntryDamage::None});

    const std::string_view file = path.Components.back();
    path.Components.pop_back();
    const FolderResult& place = Folder(FolderKey(path.Components), waitForFile);
    if (place.error) {
        const SkipReason reason = *EntryProblem(*place.error, *place.folder);
        return Skip(reason, PlaceDetail(reason, *place.error));
    }
    return Job{index, entry.Offset, entry.Size, entry.Key, place.folder, std::string(file), {}};
}

// The folder with this key, opened (and made) once and remembered, the
// reason it cannot be had included. Errors that concern the whole
// export are raised.
const TExportPlan::FolderResult& TExportPlan::Folder(const std::string& key, const WaitForFile& waitForFile)
{
    if (key == lastKey_ && lastFolder_)
        return *lastFolder_;
    auto found = folders_.find(key);
    if (found == folders_.end()) {
        if (folders_.size() >= FolderCacheSize()) {
            // Entries mostly come grouped by folder, so few are needed again.
            folders_.clear();
            lastFolder_ = nullptr;
        }
        found = folders_.emplace(key, Open(key, waitForFile)).first;
    }
    lastKey_ = key;
    lastFolder_ = &found->second;
    return found->second;
}

TExportPlan::FolderResult TExportPlan::Open(const std::string& key, const WaitForFile& waitForFile)
{
    if (key.empty())
        return {root_, std::nullopt};
    const auto slash = key.find_last_of('/');
    // Copied: opening the parent may start the cache afresh.
    const FolderResult parent =
        Folder(slash == std::string::npos ? std::string() : key.substr(0, slash), waitForFile);
    if (parent.error)
        return parent;
    const std::string_view child = slash == std::string::npos ? std::string_view(key) : std::string_view(key).substr(slash + 1);
    if (waitForFile)
        waitForFile(*parent.folder, child);
    try {
        return {parent.folder->OpenChild(child), std::nullopt};
    } catch (const PlatformError& error) {
        if (!EntryProblem(error, *parent.folder))
            throw;
        // The parent answers for what stood in its way.
        return {parent.folder, error};
    }
}

}  // namespace qov::exporting
