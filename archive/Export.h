#pragma once
// Writes the entries of an analysed archive as files below a directory.

#include "archive/Analysis.h"
#include "archive/Conversion.h"
#include "archive/Entries.h"
#include "archive/Skips.h"
#include "platform/Problem.h"
#include "platform/Work.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

class TextCodec;

struct ExportOptions {
    // Only these entries, as ascending indices; every entry when null.
    const std::vector<int32_t>* Only = nullptr;
    // Leave files that already exist as they are (and report each).
    bool KeepExisting = false;
    // Files written at once, each by its own thread; 0 for DefaultExportJobs.
    // The files, the report and the progress are those of one entry after
    // another, but for an error that ends the export: entries after the
    // one it met may have been written as well.
    int Jobs = 0;
    // Converts what it can of each entry; each entry written as it is when null.
    const TExportEntryConverter* Convert = nullptr;
};

// A few per processor this process may run on.
int DefaultExportJobs();

struct ExportReport {
    // Skipped entries kept with their names and details; past these they
    // are only counted by reason, so an archive of a hundred million bad
    // names costs no more memory than one of a thousand.
    static constexpr size_t kListedSkips = 1000;

    int32_t Handled = 0;
    int32_t Written = 0;
    int64_t BytesWritten = 0;  // kept up to date block by block
    std::vector<SkippedEntry> Skipped;  // the first kListedSkips, in archive order
    int32_t SkippedCount = 0;           // every entry skipped, listed or not
    std::array<int32_t, kSkipReasonCount> UnlistedByReason{};  // the rest, by reason

    // With a converter: the entries written converted, and those written
    // as they are because they could not be (the first kListedSkips kept).
    struct Unconverted {
        int32_t Index = 0;
        std::string Name;  // UTF-8, backslashes as stored
        TProblem Problem;
    };
    int32_t Converted = 0;
    std::vector<Unconverted> NotConverted;
    int32_t NotConvertedCount = 0;

    void AddSkipped(SkippedEntry skipped);
};


// Writes the entries of `state` below `exportDir`, which must exist. Names
// are decoded with `codec` and placed below the directory as text: nothing is
// ever created or changed outside it, whatever links it holds. Each file is
// written under a temporary name and renamed into place when complete.
//
// An entry that cannot be written for its name, its data or its path is
// added to `report` and the export goes on. What concerns the whole export
// raises an error and ends it: ArchiveChangedError when the archive is not
// the file analysed (checked before anything is written, after a short read
// and once all is written); a PlatformError naming the file when the archive
// cannot be read or the folder cannot be written (no permission, a full disk);
// WorkStopped when `work` asked it to stop. `work` hears of the entries
// handled and the bytes written, between entries and blocks. `report` holds
// what was done, every skipped entry included, whatever ends it.
void ExportEntries(const TArchiveState& state, const std::string& exportDir, const TextCodec& codec,
                   const TWork& work, ExportReport& report, const ExportOptions& options = {});

}  // namespace qov
