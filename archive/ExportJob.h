#pragma once
// What the parts of an export hand each other: one file to write, and what
// became of one entry. Inside the archive library only.

#include "archive/Export.h"
#include "platform/OutputTree.h"
#include "platform/PlatformError.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qov::exporting {

// What became of one entry: written, skipped (and why), or stopped part way.
struct EntryOutcome {
    enum Kind { Written, Skipped, Stopped } kind = Written;
    SkipReason reason = SkipReason::DataEndsEarly;
    std::string detail;
};

inline EntryOutcome Skip(SkipReason reason, std::string detail = {})
{
    return {EntryOutcome::Skipped, reason, std::move(detail)};
}

// One file to write, once its name and folder are settled.
struct Job {
    int32_t index = 0;
    int32_t offset = 0;
    int32_t size = 0;
    uint8_t key = 0;
    OutputFolderRef folder;
    std::string file;
    std::string name;  // decoded, for the report
};

// The reason an entry is skipped for an error met while making its folders
// or its file; nothing when the error concerns the whole export.
std::optional<SkipReason> EntryProblem(const PlatformError& error, const OutputFolder& folder);

// What an entry's report says of an error met on its path: where, and for a
// refusal of the file system, its reason.
std::string PlaceDetail(SkipReason reason, const PlatformError& error);

}  // namespace qov::exporting
