#pragma once
// Gives entries of an archive new data, each from a file: the archive is
// written again with every other entry's name, key and stored bytes as they
// were, the entries in their order and their data blocks in the order they
// had; the replaced entries keep their names and keys, and the archive its
// name key.

#include "archive/Conversion.h"
#include "archive/Edit.h"
#include "archive/Entries.h"
#include "archive/Writer.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qov {

struct TReplacement {
    int32_t Index = 0;   // the entry
    std::string Path;    // the file holding its new data
};

// Writes `state`'s archive with the replacements to `output`, which may be
// the archive itself, or a link to it (the archive is replaced, the link
// stays). Written under a temporary name and renamed into place, as
// WriteArchive does: a failure leaves `output` as it was. A file whose size
// the system does not tell (one under /proc, a pipe) is read to its end
// first. Raises a ProblemError before anything is written when the archive
// cannot be written again as it is (NothingToReplace, EntryNotInArchive,
// ReplacedTwice, EntryDamaged: an entry's data lies outside it) or would not
// hold the new data (FileTooLarge, ArchiveTooLarge), ArchiveChangedError when
// the archive is not the file analysed any more (before, while or after it
// is read, or at the very rename: another put in its place meanwhile stays),
// and a PlatformError when a file cannot be read or changes while it is
// read, or `output` cannot be written (of kind HardLinks for a file with
// other hard links, which is never replaced); WorkStopped when `work` asked
// it to stop.
//
// With a `converter`, a file not in its entry's format is converted into it
// first (read whole, up to kMaxGivenFile), every one of them before
// anything is written: a ProblemError from the converter leaves `output` as
// it was. Returns the files converted, in the order given. `sizeless` says
// what becomes of a file that tells no size, as MeasureFile takes it.
std::vector<TConvertedFile> ReplaceEntries(const TArchiveState& state, const std::vector<TReplacement>& replacements,
                                           const std::string& output, const TWork& work = {},
                                           const TEntryConverter* converter = nullptr,
                                           TSizeless sizeless = TSizeless::Read);

}  // namespace qov
