#pragma once
// Which problems concern one entry (or one archive of several) and which the
// whole run: graded here, once, for every kind of work.

#include "archive/Skips.h"
#include "platform/OutputTree.h"
#include "platform/PlatformError.h"

#include <optional>
#include <string>

namespace qov {

// The reason an entry is skipped for an error met while making its folders
// or its file; nothing when the error concerns the whole export (the export
// folder refuses us, the disk is full or fails).
std::optional<SkipReason> EntryProblem(const PlatformError& error, const OutputFolder& folder);
// What an entry's report says of such an error: the error itself, for a
// refusal of the file system.
TSkipDetail PlaceDetail(SkipReason reason, const PlatformError& error);

// Whether a problem met exporting one of several archives ends them all:
// the export folder cannot take more (full, read-only, refused, failing),
// which every archive after it would meet too; not so an archive that is
// none, cannot be read or changed, or its own folder's name taken by a file
// or a link.
bool EndsTheBatch(const ProblemError& problem, const std::string& archive);

}  // namespace qov
