#pragma once
// Adds, removes and renames entries of an archive, each change one archive
// written again as a replace writes it: every entry not changed keeps its
// name (every stored byte of it), key and stored bytes, the entries their
// order and the data blocks theirs; new entries come at the end, their
// data after all the others. The archive keeps its name key; a renamed
// entry keeps its data and its key.
//
// Names given are decoded names (UTF-8) as `qov list` shows them, '\' or
// '/' between folders, and are stored with '\' in the archive's code page.
// A name is refused (a ProblemError, before anything is written) when it
// lands nowhere (EntryPath.h's rule: "..", no file name, a component this
// system would not store), when the code page has no place for it or it
// takes more than 255 bytes there, and when it clashes with an entry kept:
// lands where one lands, where entries lie below (a folder of the
// archive), or below where one lands.

#include "archive/Entries.h"
#include "archive/Writer.h"
#include "platform/Work.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qov {

class TextCodec;

// How a new name clashes with an entry kept (NameTaken's Detail).
enum class TNameClash {
    Entry,       // it lands where the entry lands
    Folder,      // the entry lies below where it lands
    FileInPath,  // it lands below where the entry lands
};

// A file to become an entry's data, measured when the change was asked
// for; when the system does not tell its size (one under /proc, a pipe),
// read to its end then.
struct TMeasuredFile {
    std::string Path;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;
    std::optional<std::string> Read;
};
// Raises a ProblemError (FileTooLarge) for a file larger than an entry can
// be, a PlatformError when it cannot be read.
TMeasuredFile MeasureFile(const std::string& path);

// What one rewrite of an archive changes, by entry index.
struct TRewrite {
    std::unordered_set<int32_t> Removed;
    std::unordered_map<int32_t, std::string> Renamed;  // the new stored name, in the code page
    std::unordered_map<int32_t, TMeasuredFile> Replaced;  // new data
    // Entries added after the others: their stored names and keys, their
    // data from `AddedData` (its names not used), entry i of it for added
    // entry i.
    std::vector<std::string> AddedNames;
    std::vector<uint8_t> AddedKeys;
    TPackSource* AddedData = nullptr;
};

// Writes `state`'s archive with `rewrite` to `output` (the archive itself,
// a link to it, or another file), under a temporary name renamed into
// place: a failure leaves `output` as it was. Raises ArchiveChangedError
// when the archive is not the file analysed any more, a ProblemError
// EntryDamaged when an entry kept has data outside it, what WriteArchive
// raises otherwise (ArchiveChanged for kind Changed), WorkStopped when
// `work` asked it to stop.
void RewriteArchive(const TArchiveState& state, const TRewrite& rewrite, const std::string& output,
                    const TWork& work = {});

// The entries at or below `name` (a decoded name as typed: a folder or an
// entry), in archive order; none when it reaches none.
std::vector<int32_t> EntriesAt(const TArchiveState& state, const TextCodec& codec, std::string_view name);

// The stored name (code page, '\' between its components) of the decoded
// `name`; a ProblemError (NameLandsNowhere, NameNotInCodePage,
// NameTooLongInCodePage, each with Name) when it cannot be one.
std::string StoredName(const TextCodec& codec, std::string_view name);

// The data key a new entry named `stored` gets: as the archive's entries
// have theirs. Our packer derives each key from its entry's stored name
// (DataKeyOfName); archives from elsewhere may give all their entries one
// key. The rule more of the entries follow is used (one key for all only
// when at least two share it); a new archive's is the packer's.
uint8_t NewEntryKey(const TArchiveState& state, std::string_view stored);

// A file and the decoded name it is added under.
struct TAddedFile {
    std::string Name;
    std::string Path;
};

// Each returns how many entries it added, replaced, removed or renamed.

// Adds `files` (each measured first) at the end of the archive. A name
// that lands where an entry lands is refused (NameTaken, Detail
// TNameClash::Entry), or with `replaceTaken` gives that entry (the last
// landing there) the file's data instead, its name and key kept. Two
// files landing in one place are refused too (NameGivenTwice).
size_t AddEntries(const TArchiveState& state, const TextCodec& codec, const std::vector<TAddedFile>& files,
                const std::string& output, const TWork& work = {}, bool replaceTaken = false);

// Adds the files of a folder, as `source` names them in the code page
// (below the folder, '\' between folders: a pack plan's), below the
// decoded folder `prefix` (empty: at the top).
size_t AddFolder(const TArchiveState& state, const TextCodec& codec, std::string_view prefix, TPackSource& source,
               const std::string& output, const TWork& work = {});

// Removes the entries at or below each of `names` (EntryNotFound, with
// Name, for one that reaches none; NothingToEdit for no names).
size_t RemoveEntries(const TArchiveState& state, const TextCodec& codec, const std::vector<std::string>& names,
                   const std::string& output, const TWork& work = {});

// Gives the entries at or below `from` the name they have below it under
// `to` instead: an entry renamed, or a folder moved with all it holds.
size_t RenameEntries(const TArchiveState& state, const TextCodec& codec, std::string_view from, std::string_view to,
                   const std::string& output, const TWork& work = {});

// Several renames in one write: each (from, to) as RenameEntries takes it;
// an entry reached by two of them is refused (RenamedTwice).
size_t RenameEntries(const TArchiveState& state, const TextCodec& codec,
                   const std::vector<std::pair<std::string, std::string>>& renames, const std::string& output,
                   const TWork& work = {});

}  // namespace qov
