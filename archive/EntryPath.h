#pragma once
// Where an entry lands: the one rule that the export, the PATH selection of
// `qov extract`, `qov cat`, the window's preview and its "export the chosen"
// all follow, so "the entry that extract leaves at this path" has one
// meaning everywhere.
//
// A decoded name (UTF-8) is split at '\' and at '/'; empty and "."
// components are dropped. It lands nowhere when a component is "..", when
// its last component is empty or "." (it names no file), or when this
// system would not store a component as it is (Windows' device names,
// characters, trailing dots and spaces).

#include "platform/Paths.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

class TextCodec;
struct TArchiveState;

enum class EntryPathProblem {
    None,
    ParentComponent,  // a ".." component
    NoFileName,       // empty, or ending with a separator or a "." component
    NameNotAllowed,   // a component this system would not store as it is
};

struct TEntryPath {
    EntryPathProblem Problem = EntryPathProblem::None;
    std::optional<TNameRefusal> Refusal;  // NameNotAllowed: why
    // The components (views into the name given), empty and "." ones left
    // out; ".." kept, so a selection can still reach a name it refuses.
    std::vector<std::string_view> Components;

    bool Lands() const { return Problem == EntryPathProblem::None; }
};

// The path of a decoded name (UTF-8).
TEntryPath ParseEntryPath(std::string_view name);
// The same into `path`, reusing its room: for a loop over many names.
void ParseEntryPath(std::string_view name, TEntryPath& path);

// A decoded name (UTF-8) as shown to a user: each separator as this
// system's, every other character as it is.
std::string WithNativeSeparators(std::string_view name);

// Where an export into `exportDir` writes the entry of `path`: the folder
// (the export folder, or one below it) and the file's name, with this
// system's separators. Nothing when the entry lands nowhere or there is no
// export folder.
struct TExportedPlace {
    std::string Folder;
    std::string File;
};
std::optional<TExportedPlace> ExportedPlace(std::string_view exportDir, const TEntryPath& path);

// The components of a path typed by a user (UTF-8): split at '\' and '/',
// empty and "." components dropped; no other check.
std::vector<std::string_view> PathComponents(std::string_view path);

// The key of where an entry lands: its components as this system compares
// them, '/' between them. Two entries land on one file when their keys are
// equal.
std::string LandingKey(const TEntryPath& path);
// The same key appended to `key`: for a loop over many entries.
void AppendLandingKey(std::string& key, const TEntryPath& path);
// A hash of a landing key (or of a folder's, its first components' key),
// for tables of many places that keep hashes instead of the keys.
uint64_t LandingKeyHash(std::string_view key);

// Whether `path` (a user's components) is `entry`'s components or leads
// to them (a folder of it), component by component as this system compares.
enum class PathReach { None, Below, Exact };
PathReach Reach(const std::vector<std::string_view>& path, const std::vector<std::string_view>& entry);

// The entry `extract` leaves at `path` (a user's components): the last one
// that lands there; nothing when none does. `folder` is set when entries
// land below it instead.
std::optional<int32_t> LastEntryLandingAt(const TArchiveState& state, const TextCodec& codec,
                                          const std::vector<std::string_view>& path, bool* folder = nullptr);

// Where every entry of an archive lands, to ask which entry lands at a
// given place without going through them all. Unchanged once made: any
// number of threads may ask at once. A few bytes an entry.
class TLandingIndex {
public:
    TLandingIndex(const TArchiveState& state, const TextCodec& codec);
    // An entry landing where the decoded name `name` lands (the last such
    // entry); nothing when none does or `name` lands nowhere.
    std::optional<int32_t> EntryAt(std::string_view name) const;

private:
    struct Place {
        uint64_t hash;
        int32_t index;
    };
    const TArchiveState& state_;
    const TextCodec& codec_;
    std::vector<Place> places_;  // by hash, then by index
};

}  // namespace qov
