#pragma once
// Writes the entries of an analysed archive as files below a directory.

#include "archive/Entries.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

class TextCodec;

struct ExportHooks {
    // After each entry, written or not: the number of entries handled so far.
    std::function<void(int32_t handled)> Progress;
    // Called between entries and between blocks of a large entry; the window
    // processes its events here. Cheap to call often.
    std::function<void()> Yield;
    // Asked between entries and between blocks; true stops the export.
    std::function<bool()> StopRequested;
};

enum class SkipReason {
    ParentComponent,   // the name holds a ".." component
    NoFileName,        // the name is empty, ends with a separator or with "."
    DataOutsideFile,   // the data does not lie inside the archive as it is now
    DataEndsEarly,     // the archive ended while the data was being read
    ReadFailed,        // the system reported an error reading the archive
    WouldOverwriteArchive,  // the target is the archive being read
};

struct SkippedEntry {
    int32_t Index = 0;
    std::string Name;  // UTF-8, backslashes as stored
    SkipReason Reason = SkipReason::NoFileName;
    std::string Detail;  // English; what exactly went wrong
};

struct ExportReport {
    int32_t Handled = 0;
    int32_t Written = 0;
    int64_t BytesWritten = 0;  // kept up to date block by block
    std::vector<SkippedEntry> Skipped;
    bool Stopped = false;  // a stop request ended the export early
};

const char* DescribeSkipReason(SkipReason reason);

// Writes every entry of `state` (the subset `only` when it is not null, given
// as ascending entry indices) below `exportDir`, which must exist. Names are
// decoded with `codec` and placed below the directory as text: nothing is
// ever written outside it. Entries that cannot be written for their name or
// their data are added to `report` and the export goes on. A file that
// cannot be created or written raises a PlatformError naming it; the export
// stops there and no partly written file is left under a target's name.
// `report` holds what was done even when an error is raised.
void ExportEntries(const TArchiveState& state, const std::string& exportDir, const TextCodec& codec,
                   const ExportHooks& hooks, ExportReport& report,
                   const std::vector<int32_t>* only = nullptr);

// The text up to and including the last separator ('\\' or '/'); empty when
// there is none.
std::u16string ExtractDirPart(std::u16string_view path);

}  // namespace qov
