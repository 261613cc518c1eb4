#pragma once
// What the parts of an export hand each other: one file to write, and what
// became of one entry. Inside the archive library only.

#include "archive/Skips.h"
#include "platform/OutputTree.h"
#include "platform/PlatformError.h"
#include "platform/Problem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qov::exporting {

// What became of one entry: written, skipped (and why), or stopped part way.
// Thousands are on their way back at once, and few have more to say than
// their kind: what more there is is kept aside.
struct EntryOutcome {
    enum Kind { Written, Skipped, Stopped } kind = Written;
    SkipReason reason = SkipReason::DataEndsEarly;
    // Skipped: what exactly went wrong, where the reason has more to say.
    std::unique_ptr<TSkipDetail> detail;
    // Written: converted, or written as it is for this reason.
    bool converted = false;
    std::unique_ptr<TProblem> notConverted;
};

inline EntryOutcome Skip(SkipReason reason)
{
    EntryOutcome outcome;
    outcome.kind = EntryOutcome::Skipped;
    outcome.reason = reason;
    return outcome;
}

inline EntryOutcome Skip(SkipReason reason, TSkipDetail detail)
{
    EntryOutcome outcome = Skip(reason);
    outcome.detail = std::make_unique<TSkipDetail>(std::move(detail));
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
