#include "archive/ExportPlan.h"

#include "archive/EntryPath.h"
#include "archive/Grading.h"
#include "platform/System.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <stdexcept>

namespace qov::exporting {
namespace {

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

int64_t TExportPlan::FolderBound()
{
    // A few hundred, so that entries grouped by folder seldom open one
    // twice: more than the deepest path a name can give (a 255-byte name
    // holds 127 folders) where each folder holds its parents open.
    static const int64_t bound = std::clamp<int64_t>(RaiseOpenFileLimit() / 2 - 64, 32, 256);
    return bound;
}

TExportPlan::TExportPlan(const TArchiveState& state, const TextCodec& codec, const std::string& exportDir,
                         int64_t sourceSize)
    : state_(state), codec_(codec), sourceSize_(sourceSize), root_(OutputFolder::OpenRoot(exportDir))
{
}

std::variant<EntryOutcome, Job> TExportPlan::Plan(int32_t index, std::string& name, const Waits& waits)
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
    const FolderResult& place = Folder(FolderKey(path.Components), waits);
    if (place.error) {
        const SkipReason reason = *EntryProblem(*place.error, *place.folder);
        return Skip(reason, PlaceDetail(reason, *place.error));
    }
    return Job{index, entry.Offset, entry.Size, entry.Key, place.folder, std::string(file), {}};
}

// The folder with this key, opened (and made) once and remembered while
// the bound allows, the reason it cannot be had included. Errors that
// concern the whole export are raised.
const TExportPlan::FolderResult& TExportPlan::Folder(const std::string& key, const Waits& waits)
{
    if (key == lastKey_ && lastFolder_)
        return *lastFolder_;
    auto found = folders_.find(key);
    if (found == folders_.end())
        found = folders_.emplace(key, Open(key, waits)).first;
    lastKey_ = key;
    lastFolder_ = &found->second;
    return found->second;
}

TExportPlan::FolderResult TExportPlan::Open(const std::string& key, const Waits& waits)
{
    if (key.empty())
        return {root_, std::nullopt};
    const auto slash = key.find_last_of('/');
    // Copied: making room lets the remembered folders go.
    const FolderResult parent = Folder(slash == std::string::npos ? std::string() : key.substr(0, slash), waits);
    if (parent.error)
        return parent;
    const std::string_view child = slash == std::string::npos ? std::string_view(key) : std::string_view(key).substr(slash + 1);
    if (waits.forFile)
        waits.forFile(*parent.folder, child);
    MakeRoom(waits);
    try {
        return {parent.folder->OpenChild(child), std::nullopt};
    } catch (const PlatformError& error) {
        if (!EntryProblem(error, *parent.folder))
            throw;
        // The parent answers for what stood in its way.
        return {parent.folder, error};
    }
}

void TExportPlan::MakeRoom(const Waits& waits)
{
    if (root_->FoldersHeld() < FolderBound())
        return;
    // Entries mostly come grouped by folder, so few of those remembered are
    // needed again.
    folders_.clear();
    lastKey_.clear();
    lastFolder_ = nullptr;
    // The rest are held by the files still to be written.
    while (root_->FoldersHeld() >= FolderBound() && waits.forFolders && waits.forFolders()) {
    }
}

}  // namespace qov::exporting
