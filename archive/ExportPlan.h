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

    // What the plan waits for when files planned before are still being
    // written beside it (neither is given when each file is written as soon
    // as it is planned).
    struct Waits {
        // Called before a folder is opened or made, with its parent and its
        // name, so a file of that name still being written lands first, as
        // it would one entry after another.
        std::function<void(const OutputFolder& parent, std::string_view name)> forFile;
        // Called while the folders held open are at the bound once the plan
        // has let go of those it remembers: waits until at least one file
        // planned before is written, letting its folder go. False when none is left
        // to wait for, or the wait was given up.
        std::function<bool()> forFolders;
    };

    // The entry's decoded name (UTF-8) into `name`, and either the file to
    // write or why nothing is. Errors that concern the whole export are raised.
    std::variant<EntryOutcome, Job> Plan(int32_t index, std::string& name, const Waits& waits);

private:
    // The most folders an export holds open at once, the export folder
    // included: each costs a handle (a file descriptor), and the rest of the
    // system's allowance stays free for the files being written.
    static int64_t FolderBound();

    // A folder below the export folder, or why it cannot be had.
    struct FolderResult {
        OutputFolderRef folder;
        std::optional<PlatformError> error;
    };
    const FolderResult& Folder(const std::string& key, const Waits& waits);
    FolderResult Open(const std::string& key, const Waits& waits);
    // Lets folders go until one more may be opened.
    void MakeRoom(const Waits& waits);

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
