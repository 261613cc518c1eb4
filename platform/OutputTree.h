#pragma once
// The export folder and what is written below it.
//
// Every folder is reached from the export folder one name at a time, through
// open handles of the folders on the way; a symbolic link is never followed.
// Files are written under a temporary name in their own folder and renamed
// over their target when complete, so a link or a hard link standing at the
// target is replaced, never written through, and a file already there keeps
// its old content until the new one is whole. Where the system can (Linux,
// on most file systems), a file being written has no name at all until it
// is complete, so a run killed outright leaves nothing of it.
//
// Names are UTF-8. Failures raise PlatformError naming the file or folder;
// its Kind() tells what stood in the way.

#include "platform/FileStream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qov {

class OutputFolder;
using OutputFolderRef = std::shared_ptr<const OutputFolder>;

// One folder at or below the export folder, held open. Safe to use from
// several threads at once.
class OutputFolder : public std::enable_shared_from_this<OutputFolder> {
public:
    // The export folder itself; links in `path` are followed, since the user
    // named it. Raises FileOpenError when it is not an existing folder.
    static OutputFolderRef OpenRoot(const std::string& path);

    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // The folder `name` in this one, made when missing. A symbolic link at
    // the name raises an error of kind SymbolicLink, a file one of kind
    // NotAFolder.
    OutputFolderRef OpenChild(std::string_view name) const;
    // What stands at `name` in this folder (a link itself, not its target).
    std::optional<FileIdentity> Find(std::string_view name) const;
    // Makes an empty file at `name` when nothing stands there: false, with
    // nothing changed, when something does. An empty file has no partly
    // written state, so it needs no temporary name.
    bool CreateEmpty(std::string_view name) const;

    // How many folders of this one's tree (its export folder and the folders
    // opened below it, through any thread) are held open now.
    int64_t FoldersHeld() const noexcept { return held_.count->load(std::memory_order_relaxed); }

    bool IsRoot() const noexcept { return root_; }
    const FileIdentity& Identity() const noexcept { return identity_; }
    // For messages: the export folder's path, then the names below it.
    const std::string& Path() const noexcept { return path_; }
    std::string PathOf(std::string_view name) const;
    intptr_t Handle() const noexcept { return handle_; }

private:
    friend class OutputFile;
    struct Native;  // what this system keeps beside the handle

    // The folders of one tree held open, counted by each while it lives.
    struct Held {
        explicit Held(std::shared_ptr<std::atomic<int64_t>> tree) : count(std::move(tree)) { count->fetch_add(1); }
        ~Held() { count->fetch_sub(1); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        std::shared_ptr<std::atomic<int64_t>> count;
    };

    // `parent` null for the export folder itself.
    OutputFolder(intptr_t handle, std::string path, FileIdentity identity, const OutputFolder* parent);

    Held held_;
    intptr_t handle_;
    std::string path_;
    FileIdentity identity_;
    bool root_;
    std::unique_ptr<Native> native_;
};

// A file being written in `folder` under a temporary name, or none; Commit
// gives it its name (straight away, when nothing stands there). Dropped
// uncommitted, it leaves nothing behind.
class OutputFile {
public:
    // Raises FileCreateError naming the target when the file cannot be made.
    OutputFile(OutputFolderRef folder, std::string name);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The target's path, for messages.
    std::string Path() const { return folder_->PathOf(name_); }

    // Appends the bytes; raises FileWriteError naming the target.
    void Write(const void* data, size_t count);
    // Tells the system the file is to hold `size` bytes, so that a file
    // system that finds room for data as it is written finds it for the
    // whole at once (ext4 writes a large file a third faster so); its
    // length is still what has been written. Does nothing where that gains
    // nothing or cannot be done: the writes themselves say when the disk is
    // full.
    void Reserve(int64_t size);
    // Appends up to `count` bytes of `source` from `position`, copied inside
    // the system where it can: the number copied (0 at the end of the
    // source), or nothing when this kind of copy is not available here (use
    // Write instead). Raises FileWriteError when the disk is full.
    std::optional<size_t> CopyFrom(const FileStream& source, int64_t position, size_t count);

    // Closes the file and renames it over its name. With `replace` false,
    // anything already standing at the name is kept and the error's kind is
    // Exists. Raises FileCreateError naming the target; FileReplaceError
    // when a file (not a folder) stands at the name and the rename over it
    // failed.
    void Commit(bool replace = true);

private:
    OutputFolderRef folder_;
    std::string name_;
    std::string temporary_;
    intptr_t handle_ = -1;
    int64_t written_ = 0;
    bool committed_ = false;
};

// The file a ReplacementFile made at `path` replaces: `path` itself, or
// when it is a symbolic link the file it leads to, however many links lead
// there. Raises as ReplacementFile does for a link that leads nowhere.
std::string ReplacedFilePath(const std::string& path);

// A file written under a temporary name (where the system can, under none
// until Commit gives it one) and renamed over the one at `path` by Commit; a
// file already there keeps its content until then, and the new one takes its
// permissions. Links at `path` are followed once, to the file they lead to:
// the new file is written in that file's folder and renamed there, so the
// links stay links. A file with other hard links is not replaced: they would
// go on naming the old one. Dropped uncommitted, it leaves nothing behind.
// Made, it first removes from that folder what runs killed while they wrote
// there left under temporary names: files of processes that are gone, of
// this user, with one name, that no running program holds (locked, or open
// where the system tells), and nothing else.
class ReplacementFile {
public:
    // Raises FileCreateError naming `path`: of kind HardLinks for a file with
    // other hard links, IsAFolder for a folder, NotFound for a link that
    // leads nowhere.
    explicit ReplacementFile(const std::string& path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    FileStream& Stream() { return *stream_; }
    // Has the system put the file on the disk, renames it over its name,
    // and has the folder's new entry put on the disk too. With `expected`,
    // the name must still hold that very file as it was: checked as late as
    // the system allows, at the rename itself where it can be. When it does
    // not (another file was put there, or it changed or went), nothing is
    // replaced, what stands there is left as it is, and an error of kind
    // Changed is raised. A file that gained hard links meanwhile is refused
    // as at the start. Raises a PlatformError naming `path` when the file
    // cannot be put on the disk or renamed; after the rename, only when the
    // folder's entry cannot be put on the disk.
    //
    // With `keepAs` (a file name in the same folder), the file replaced is
    // kept under that name instead of going; nothing at all is replaced when
    // that name is taken (an error of kind Exists) or cannot be given.
    void Commit(const std::optional<FileVersion>& expected = std::nullopt, const std::string& keepAs = {});

private:
    std::string path_;          // as given, for messages
    std::string folder_;        // the folder the file is replaced in, links resolved
    std::string name_;          // its name there
    std::string temporary_;     // the new file's name there until Commit
    intptr_t folderHandle_ = -1;  // that folder, held open where the system can
    std::optional<FileStream> stream_;
    [[maybe_unused]] bool readOnly_ = false;  // the file replaced was (where permissions are one flag)
    bool committed_ = false;
};

}  // namespace qov
