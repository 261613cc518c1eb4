#pragma once
// The window's own files outside the archive: the entries it writes for a
// drag to the file manager and for another program to open, each in a
// folder of its own inside one temporary folder of ours, which goes when
// the window closes; and the seam through which the window hears that a
// file it gave another program was saved.

#include "platform/FileStream.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

struct TArchiveState;

// Tells of changes to files (QFileSystemWatcher, ReadDirectoryChangesW, or
// a test's own). Each call of `changed` comes on the window's thread, a
// moment after the changes have settled, and says only that the file may
// have changed: the window looks at the file itself.
class TFileWatch {
public:
    virtual ~TFileWatch() = default;
    // From now on, `changed` is called whenever the file at `path` is
    // written in place or another takes its name (as editors save), until
    // StopAll.
    virtual void Watch(const std::string& path, std::function<void()> changed) = 0;
    // No call of any `changed` comes after this.
    virtual void StopAll() = 0;
};

// The temporary folder of ours: made at the first need, in the system's
// folder for temporary files under a name of its own; removed with all in
// it by Remove, or when this goes. Made, it removes those that windows
// which ended without closing (a crash, a kill) left there.
class TOutsideFolder {
public:
    TOutsideFolder() = default;
    ~TOutsideFolder() { Remove(); }
    TOutsideFolder(const TOutsideFolder&) = delete;
    TOutsideFolder& operator=(const TOutsideFolder&) = delete;

    // A new empty folder in ours, ours made first when it is not yet.
    std::string NewFolder();
    // Ours, or nothing before the first NewFolder.
    const std::string& Path() const { return path_; }
    void Remove() noexcept;

private:
    std::string path_;
    int64_t next_ = 0;
};

// Removes the temporary folders of ours in `folder` that processes no longer
// running left: folders (not links) named by our stem and a process number,
// of this user's own and open to no one else (FolderOfOurOwn).
void RemoveLeftOutsideFolders(const std::string& folder) noexcept;

// An entry written for another program to open, and what the window last
// saw of its file.
struct TOpenedEntry {
    std::string Archive;  // the archive it was written from, as analysed
    int32_t Index = 0;    // its entry
    std::string Name;     // the entry's name as shown (UTF-8)
    std::string File;     // where it was written, inside our folder
    std::optional<FileVersion> Seen;  // the file as last seen; nothing when it was not there
    // Which entry it is, found again in the archive as edited since: its
    // stored name, how many entries before it had that name, and how many
    // had it in all.
    std::string Stored;
    int32_t Occurrence = 0;
    int32_t Twins = 0;
};

// Entry `index` of `state`, written to `file` for another program.
TOpenedEntry OpenedEntry(const TArchiveState& state, int32_t index, std::string name, std::string file);

// The entry of `state` that `opened` was written from: the one of its
// stored name, with as many of that name before it as then. Nothing when
// none has that name any more (renamed, removed) or their number changed,
// which leaves unknown which of them it is.
std::optional<int32_t> EntryOfOpened(const TArchiveState& state, const TOpenedEntry& opened);

// The file at `path` as it stands now; nothing when it is not there, or is
// held by a program that lets no one read it meanwhile.
std::optional<FileVersion> VersionOf(const std::string& path);

// What an export of a node's entries into the empty folder `folder` left
// for the node, the paths a drag carries: the file or folder the node
// stands for; for the archive's own node (`depth` 0) everything at the top
// of `folder`. `sample`: the path of one entry below the node that lands
// (ParseEntryPath's components), whose first `depth` components are the
// node's. Only what exists is given.
std::vector<std::string> DraggedPaths(const std::string& folder, const std::vector<std::string_view>& sample,
                                      size_t depth);

}  // namespace qov
