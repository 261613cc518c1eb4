#pragma once
// A file opened for reading or created for writing, with absolute positions.
// Every failure raises a PlatformError that names the file and the reason.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qov {

enum class FileMode {
    OpenRead,    // an existing regular file, read only
    Create,      // a new file, or an existing one emptied first; write only
    CreateNew,   // a new file only; fails when the path exists
};

// Which file a stream has open, whatever the path it was reached by.
struct FileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A file as it was at one moment: which file, its length and its last
// modification. The same file rewritten in place keeps its identity, and
// often its length, but not its time.
struct FileVersion {
    FileIdentity File;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;
    bool operator==(const FileVersion&) const = default;
};

class FileStream {
public:
    FileStream(std::string path, FileMode mode);
    // A file the system has already opened, known by `path`: for reading,
    // or with `writable` for writing (a failure at Close is then reported).
    static FileStream Adopt(intptr_t handle, std::string path, bool writable = false);
    ~FileStream();
    FileStream(FileStream&& other) noexcept;
    FileStream& operator=(FileStream&& other) noexcept;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    const std::string& Path() const noexcept { return path_; }
    // The system's own handle of the open file (a descriptor, or a HANDLE).
    intptr_t Handle() const noexcept { return handle_; }

    // The file's current length, asked of the system each time.
    int64_t Size() const;
    // What the system says of the open file, with one question.
    struct Status {
        FileIdentity Identity;
        int64_t Size = 0;
        int64_t ModifiedNs = 0;  // last modification, in nanoseconds since 1970
        uint64_t Links = 1;      // names the file has in the file system
        bool operator==(const Status&) const = default;
        FileVersion Version() const { return {Identity, Size, ModifiedNs}; }
    };
    Status Stat() const;

    int64_t Position() const noexcept { return position_; }
    void Seek(int64_t position);

    // Reads up to `count` bytes at the current position and moves past them.
    // Returns fewer only at the end of the file.
    size_t Read(void* buffer, size_t count);
    // As Read, but with a single request to the system, which may deliver
    // fewer bytes than asked before the end of the file.
    size_t ReadSome(void* buffer, size_t count);
    // The same at an absolute position, leaving the current position alone.
    size_t ReadAt(int64_t position, void* buffer, size_t count) const;

    // Writes all `count` bytes at the current position or raises FileWriteError.
    void Write(const void* buffer, size_t count);
    // Tells the system the file is to hold `size` bytes, so that a file
    // system that finds room for data as it is written finds it for the
    // whole at once; its length is still what has been written. Does
    // nothing where that gains nothing or cannot be done (in memory, where
    // it would clear every page first): the writes say when the disk is full.
    void Reserve(int64_t size);

    // Has the system put every byte written so far on the disk, so that
    // they outlive a crash or a power cut; raises FileWriteError when it
    // cannot.
    void Sync();

    // Closes the file, reporting a failure the system only gives at close.
    void Close();

private:
    FileStream() = default;
    // Closes a handle, saying nothing of how that went.
    static void Release(intptr_t handle) noexcept;

    std::string path_;
    intptr_t handle_ = -1;
    bool writable_ = false;
    int64_t position_ = 0;
};

// The content of the file at `path`, read front to back to its end, for a
// file whose size the system does not tell: one under /proc says 0 whatever
// it holds, a pipe has none. At most `limit` bytes: nothing when it holds
// more. Raises FileOpenError when it cannot be opened or is a folder, and
// FileReadError when a read fails.
std::optional<std::string> ReadToEnd(const std::string& path, size_t limit);

}  // namespace qov
