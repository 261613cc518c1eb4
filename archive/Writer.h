#pragma once
// Writes QOV archives: the header, the name records, the data blocks in the
// chosen order, then the directory. Bytes the reader skips are written as
// zeros. Data is streamed from files; memory does not grow with their size.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qov {

struct TPackEntry {
    std::string Name;        // name bytes in the archive's code page, at most 255
    uint8_t Key = 0;         // key of the head scramble
    std::string Data;        // the data, when SourcePath is empty
    std::string SourcePath;  // otherwise the data is read from this file...
    int64_t SourceSize = 0;  // ...which must hold exactly this many bytes
    std::optional<int64_t> SourceModifiedNs;  // ...and, when given, still have this time once read
};

struct TWriteOptions {
    // Order of the data blocks in the file, as entry indices; empty for entry
    // order. Entries stay in their order in the names and the directory.
    std::vector<size_t> DataOrder;
    // Called as data is written: entries whose data is complete, and bytes
    // of entry data written so far.
    std::function<void(int64_t entries, int64_t bytes)> Progress;
    // Asked between blocks; true abandons the archive (WriteStopped).
    std::function<bool()> StopRequested;
};

// A request the format cannot hold: a name too long, an archive too large.
class ArchiveLayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised when TWriteOptions::StopRequested asked to stop.
class WriteStopped : public std::runtime_error {
public:
    WriteStopped() : std::runtime_error("stopped") {}
};

// Writes the archive to `path`. Raises ArchiveLayoutError before creating
// anything when the entries do not fit the format, and a PlatformError when
// a file cannot be read, created or written, or changed while it was read
// (its size, or its time when SourceModifiedNs is given). The archive is
// written beside `path` under a temporary name and renamed at the end, so a
// failure leaves no partly written archive and an archive already at `path`
// untouched; a replaced archive keeps its permissions.
void WriteArchive(const std::string& path, uint32_t nameKey, const std::vector<TPackEntry>& entries,
                  const TWriteOptions& options = {});

// The same, in memory.
std::string BuildArchive(uint32_t nameKey, const std::vector<TPackEntry>& entries,
                         const TWriteOptions& options = {});

}  // namespace qov
