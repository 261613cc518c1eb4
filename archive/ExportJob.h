#pragma once
// What the parts of an export hand each other: one file to write, and what
// became of one entry. Inside the archive library only.

#include "archive/Skips.h"
#include "platform/OutputTree.h"
#include "platform/PlatformError.h"
#include "platform/Problem.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qov::exporting {

// What became of one entry: written, skipped (and why), or stopped part way.
struct EntryOutcome {
    enum Kind { Written, Skipped, Stopped } kind = Written;
    SkipReason reason = SkipReason::DataEndsEarly;
    TSkipDetail detail;
    // Written: converted, or written as it is for this reason.
    bool converted = false;
    std::optional<TProblem> notConverted;
};

inline EntryOutcome Skip(SkipReason reason, TSkipDetail detail = {})
{
    EntryOutcome outcome;
    outcome.kind = EntryOutcome::Skipped;
    outcome.reason = reason;
    outcome.detail = std::move(detail);
    return outcome;
}

inline EntryOutcome StoppedPartWay()
{
    EntryOutcome outcome;
    outcome.kind = EntryOutcome::Stopped;
    return outcome;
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

}  // namespace qov::exporting
