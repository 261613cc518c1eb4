#pragma once
// Adds, removes and renames entries of an archive, each change one archive
// written again as a replace writes it: every entry not changed keeps its
// name (every stored byte of it), key and stored bytes, the entries their
// order and the data blocks theirs; new entries come at the end, their
// data after all the others. The archive keeps its name key; a renamed
// entry keeps its data and its key.
//
// A new entry's data key is given as the archive's entries have theirs.
// Our packer derives each key from its entry's stored name (DataKeyOfName);
// archives from elsewhere may give all their entries one key. The rule more
// of the entries follow is used (one key for all only when at least two
// share it); an empty archive's is the packer's. Nothing reads a key but
// the head's scramble, so a renamed entry keeps its key (and its stored
// bytes) even where the key was derived from the old name.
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
#include <memory>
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
// read to its end then, unless such files are refused.
struct TMeasuredFile {
    std::string Path;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;
    std::optional<std::string> Read;
};
// What becomes of a file that tells no size: read to its end (a pipe's
// writer waited for, as a program reading one waits), or refused unless it
// is a regular file (a PlatformError NotRegularFile), never waiting: for a
// window, whose work a pipe without a writer would hold with no way to stop.
enum class TSizeless { Read, Refuse };
// Raises a ProblemError (FileTooLarge) for a file larger than an entry can
// be, a PlatformError when it cannot be read.
TMeasuredFile MeasureFile(const std::string& path, TSizeless sizeless = TSizeless::Read);

// What one rewrite of an archive changes, by entry index.
struct TRewrite {
    std::unordered_set<int32_t> Removed;
    std::unordered_map<int32_t, std::string> Renamed;  // the new stored name, in the code page
    std::unordered_map<int32_t, TMeasuredFile> Replaced;  // new data
    // Where new data comes from, for the entries added and those given
    // data by entries of it (its names not used).
    TPackSource* NewData = nullptr;
    struct TAdded {
        size_t From;       // the entry of NewData
        std::string Name;  // stored, in the code page
        uint8_t Key;
    };
    std::vector<TAdded> Added;  // after the entries kept, in this order
    std::unordered_map<int32_t, size_t> ReplacedBy;  // an entry given the data of one of NewData
};

// Writes `state`'s archive with `rewrite` to `output` (the archive itself,
// a link to it, or another file), under a temporary name renamed into
// place: a failure leaves `output` as it was. Raises NotAnArchiveError
// (CountBelowZero) for an archive whose entry count is below zero,
// ArchiveChangedError when the archive is not the file analysed any more,
// a ProblemError EntryDamaged when an entry kept has data outside it, what
// WriteArchive raises otherwise (ArchiveChanged for kind Changed),
// WorkStopped when `work` asked it to stop.
void RewriteArchive(const TArchiveState& state, const TRewrite& rewrite, const std::string& output,
                    const TWork& work = {});

// WriteArchive of `source`, whose data are read from the archive `state`
// analysed: the archive found changed while it is read raises
// ArchiveChangedError, what WriteArchive raises otherwise.
void WriteFromAnalysed(const TArchiveState& state, const std::string& output, TPackSource& source,
                       const TWriteOptions& write, const TWork& work);

// The entries at or below `name` (a decoded name as typed: a folder or an
// entry), in archive order; none when it reaches none.
std::vector<int32_t> EntriesAt(const TArchiveState& state, const TextCodec& codec, std::string_view name);

// The stored name (code page, '\' between its components) of the decoded
// `name`; a ProblemError (NameLandsNowhere, NameNotInCodePage,
// NameTooLongInCodePage, each with Name) when it cannot be one.
std::string StoredName(const TextCodec& codec, std::string_view name);

// Each returns how many entries it added (or gave new data), removed or
// renamed.

// A new entry: its decoded name, and its data, entry Data of a source.
struct TNewEntry {
    std::string Name;
    size_t Data = 0;
};
// What becomes of a new name landing where an entry lands: refused
// (NameTaken, Detail TNameClash::Entry), or that entry (the last landing
// there) given the new data, its name and key kept.
enum class TTakenName { Refuse, Replace };

// Adds `entries` at the end of the archive, their data from `data`. Two
// landing in one place are refused (NameGivenTwice).
size_t AddEntries(const TArchiveState& state, const TextCodec& codec, const std::vector<TNewEntry>& entries,
                  TPackSource& data, const std::string& output, const TWork& work = {},
                  TTakenName taken = TTakenName::Refuse);

// Which of the decoded `names` land where an entry lands (their places in
// `names`): the names a window asks about before it replaces.
std::vector<size_t> NamesTaken(const TArchiveState& state, const TextCodec& codec,
                               const std::vector<std::string>& names);

// Files given by path as a source of data, each measured now (MeasureFile
// raises what it raises); entry i's name is the decoded file name of path
// i, its key 0.
std::unique_ptr<TPackSource> MeasuredFiles(const std::vector<std::string>& paths,
                                           TSizeless sizeless = TSizeless::Read);

// Several sources as one, their entries one after another; each part must
// outlive it.
class TJoinedSource final : public TPackSource {
public:
    void Append(TPackSource& part) { parts_.push_back(&part); }
    size_t Count() const override;
    std::string_view Name(size_t i) const override;
    int64_t Size(size_t i) const override;
    uint8_t Key(size_t i) const override;
    std::unique_ptr<TDataStream> Open(size_t i) override;
    void Finish() override;

private:
    std::pair<TPackSource*, size_t> At(size_t i) const;
    std::vector<TPackSource*> parts_;
};

// The decoded name of entry `i` of `source` (a pack plan's, its names in
// the code page below the folder walked) below the decoded folder `prefix`
// (empty: at the top).
std::string NameBelow(const TextCodec& codec, std::string_view prefix, const TPackSource& source, size_t i);

// Removes the entries at or below each of `names` (EntryNotFound, with
// Name, for one that reaches none; NothingToEdit for no names).
size_t RemoveEntries(const TArchiveState& state, const TextCodec& codec, const std::vector<std::string>& names,
                   const std::string& output, const TWork& work = {});

// Removes the entries `indices` (NothingToEdit for none, EntryNotInArchive
// for one out of range).
size_t RemoveEntries(const TArchiveState& state, const std::vector<int32_t>& indices, const std::string& output,
                     const TWork& work = {});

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
