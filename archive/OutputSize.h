#pragma once
// Whether what an export declares it will write is to be believed, asked
// before anything is written: the one rule of every export (qov extract,
// with its PATHs, --convert and --changed-since, the window's three
// exports and its export of several archives).
//
// Entries may rightly share their data (a deduplicated archive stores a
// file once for several names), but an honest archive declares no more
// than a few times what it stores: one that declares far more is made to
// fill the disk (100,000 entries that all cover one 64 MiB block would
// write 6.4 TB). Nor is an export begun that cannot fit on its disk.

#include "archive/Entries.h"
#include "platform/Problem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qov {

// The bytes an export of `only` (ascending indices; every entry when null)
// declares: the sizes of those of its entries whose data lies inside the
// archive (the others are skipped, never written).
int64_t DeclaredOutput(const TArchiveState& state, const std::vector<int32_t>* only);

// The most an archive of `archiveSize` bytes is believed to declare: eight
// times its size, and 1 GiB more.
int64_t BelievableOutput(int64_t archiveSize);

// Why an export of `only` into `exportDir` is not to begin without the
// user's word: OutputBeyondArchive when what it declares passes
// BelievableOutput; else OutputBeyondFreeSpace when it passes the bytes
// free on the disk of `exportDir` (or of the nearest folder above it that
// exists, when it is still to be made). Files the export would replace are
// not counted as freed: each new file is whole before the old one goes.
// Nothing when neither holds, or the system does not tell its free space.
std::optional<TProblem> OutputSizeProblem(const TArchiveState& state, const std::vector<int32_t>* only,
                                          const std::string& exportDir);
// The same, with the bytes free on the disk of `exportDir` given.
std::optional<TProblem> OutputSizeProblem(const TArchiveState& state, const std::vector<int32_t>* only,
                                          const std::string& exportDir, std::optional<int64_t> freeSpace);

}  // namespace qov
