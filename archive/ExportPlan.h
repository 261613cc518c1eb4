#pragma once
// The plan of an export: which file each entry becomes, in which folder
// below the export folder (opened, and made, one name at a time), or why it
// becomes none. Entries are planned one after another, in archive order.

#include "archive/Analysis.h"
#include "archive/ExportJob.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace qov {

class TextCodec;

namespace exporting {

class TExportPlan {
public:
    // Opens the export folder. `sourceSize`: the archive's, as it is read.
    TExportPlan(const TArchiveState& state, const TextCodec& codec, const std::string& exportDir, int64_t sourceSize);

    // Called (when given) before a folder is opened or made, with its parent and its
    // name, so a file of that name still being written lands first, as it
    // would one entry after another.
    using WaitForFile = std::function<void(const OutputFolder& parent, std::string_view name)>;

    // The entry's decoded name (UTF-8) into `name`, and either the file to
    // write or why nothing is. Errors that concern the whole export are raised.
    std::variant<EntryOutcome, Job> Plan(int32_t index, std::string& name, const WaitForFile& waitForFile);

private:
    // A folder below the export folder, or why it cannot be had.
    struct FolderResult {
        OutputFolderRef folder;
        std::optional<PlatformError> error;
    };
    const FolderResult& Folder(const std::string& key, const WaitForFile& waitForFile);
    FolderResult Open(const std::string& key, const WaitForFile& waitForFile);

    const TArchiveState& state_;
    const TextCodec& codec_;
    int64_t sourceSize_;
    OutputFolderRef root_;
    std::unordered_map<std::string, FolderResult> folders_;
    std::string lastKey_;
    const FolderResult* lastFolder_ = nullptr;
};

}  // namespace exporting
}  // namespace qov
