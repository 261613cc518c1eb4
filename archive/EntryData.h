#pragma once
// One entry's data, read as the export writes it (its head unscrambled),
// for a preview or to pass on.

#include "archive/Entries.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

class FileStream;
class TDataStream;

struct EntryReadResult {
    EntryDamage Damage = EntryDamage::None;  // the data lies outside the archive: nothing read
    bool EndsEarly = false;                   // the archive ended before the data did
    bool Truncated = false;                   // stopped at the most asked for
    int64_t Read = 0;
};

// Passes entry `index` of `state` to `sink` in order, at most `maxBytes` of
// it. The same checks as the export: ArchiveChangedError when the archive
// is not the file analysed any more, before or once read, a PlatformError when it cannot be read.
EntryReadResult ReadEntryData(const TArchiveState& state, int32_t index, int64_t maxBytes,
                              const std::function<void(const unsigned char* data, size_t count)>& sink);

// At most `most` bytes of entry `index`, for a converter to tell what a file
// given for it (at `path`) is to become. An entry whose data lies outside
// the archive cannot tell: a ProblemError (EntryToConvertDamaged, Path:
// `path`, Index: `index`, Name: `name`, the entry's decoded, when known)
// rather than nothing, which would have the file go in as it is.
std::string ReadEntryToConvert(const TArchiveState& state, int32_t index, int64_t most, const std::string& path,
                               const std::string& name = {});

// Entry `index` as stored, its head unscrambled (a writer scrambles it again
// with its key), read from `archive`, the file `state` was analysed from:
// a short read checks it is still that file (ArchiveChangedError).
std::unique_ptr<TDataStream> OpenStoredEntry(const FileStream& archive, const TArchiveState& state, int32_t index);

// Every stored byte of each entry's name (zeros and what follows them too),
// read again from `state`'s archive, to write the names back as they were.
struct TStoredNames {
    std::string Bytes;
    std::vector<uint32_t> Starts;  // entry i's name is Bytes[Starts[i], Starts[i + 1])
    std::string_view Name(size_t i) const
    {
        return std::string_view(Bytes).substr(Starts[i], Starts[i + 1] - Starts[i]);
    }
};
// Raises ArchiveChangedError when the archive no longer holds what the
// analysis saw.
TStoredNames ReadStoredNames(const TArchiveState& state);

}  // namespace qov
