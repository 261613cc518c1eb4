#pragma once
// Reads a QOV file's header, names and directory into a TArchiveState.

#include "archive/Entries.h"

#include <string>

namespace qov {

enum class AnalysisOutcome {
    Success,
    NotQov,   // the signature does not match (or the file is shorter than it)
    Damaged,  // a QOV file whose header, names or directory do not fit in it
};

enum class ArchiveDamage {
    None,
    ShortHeader,         // shorter than the 16-byte header
    CountTooLarge,       // more entries than the file's length can hold
    DirectoryBelowZero,  // directory position below zero
    DirectoryPastEnd,    // D + 4 + 16 * N runs past the end of the file
    NamesPastEnd,        // the name records run past the end of the file
    CountBeyondMemory,   // the records would need more memory than the limit allows
};

struct AnalysisResult {
    AnalysisOutcome Outcome = AnalysisOutcome::NotQov;
    ArchiveDamage Damage = ArchiveDamage::None;
    int32_t DamagedEntries = 0;  // entries whose data lies outside the file (on success)

    bool Succeeded() const { return Outcome == AnalysisOutcome::Success; }
    // In English, for the command line and logs.
    std::string Reason() const;
};

const char* DescribeArchiveDamage(ArchiveDamage damage);

struct AnalysisLimits {
    // Most memory the entry records may take: by default half of this
    // computer's physical memory. A file can declare up to one entry per 17
    // bytes, each of which becomes a record of several hundred.
    int64_t MaxRecordBytes = DefaultRecordBudget();
    static int64_t DefaultRecordBudget();
};

// Analyses the file at `path`. On success `state` is replaced as a whole; on
// any other outcome, and when an error is raised (the file cannot be opened
// or read), `state` keeps what it held. Nothing is allocated from the
// header's counts before they have been checked against the file's length
// and the memory limit.
AnalysisResult AnalyseArchive(const std::string& path, TArchiveState& state, const AnalysisLimits& limits = {});

}  // namespace qov
