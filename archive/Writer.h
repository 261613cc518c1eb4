#pragma once
// Writes QOV archives: the header, the name records, the data blocks in the
// chosen order, then the directory. Bytes the reader skips are written as
// zeros. Data is streamed from its sources; memory does not grow with it.

#include "platform/FileStream.h"

#include "platform/Work.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

// One entry's data, read front to back.
class TDataStream {
public:
    virtual ~TDataStream() = default;
    // Up to `count` bytes; 0 only at the end.
    virtual size_t Read(void* buffer, size_t count) = 0;
    // Called once the entry's bytes are read: raises a PlatformError when the
    // source changed while it was read.
    virtual void Finish() {}
    // The source, for messages.
    virtual const std::string& Path() const = 0;
};

// A file's data, read front to back, checked once read to still have
// `modifiedNs` when given (a file rewritten in place keeps its size: its time
// tells). Raises a PlatformError when it cannot be opened.
std::unique_ptr<TDataStream> OpenFileData(const std::string& path, std::optional<int64_t> modifiedNs);
// Bytes in memory, which must outlive the stream.
std::unique_ptr<TDataStream> OpenMemoryData(std::string_view data);

// Where the entries of an archive being written come from, in entry order.
class TPackSource {
public:
    virtual ~TPackSource() = default;
    virtual size_t Count() const = 0;
    virtual std::string_view Name(size_t i) const = 0;  // bytes in the archive's code page, at most 255
    virtual int64_t Size(size_t i) const = 0;
    virtual uint8_t Key(size_t i) const = 0;             // key of the head scramble
    // Asked once per entry with data, in the order it is written.
    virtual std::unique_ptr<TDataStream> Open(size_t i) = 0;
    // Called once every entry is written, before the archive is put in
    // place: raises a PlatformError when a source changed meanwhile (the
    // sources of empty entries, never opened, included).
    virtual void Finish() {}
};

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
    std::vector<size_t> DataOrder{};
    // Set when the archive is written over the very file it was read from,
    // as that was then: the new one takes its place only while the name
    // still holds it unchanged. Otherwise nothing is replaced, the file
    // there is left as it is, and a PlatformError of kind Changed is raised.
    std::optional<FileVersion> Replaces{};
    // A file name in the folder of the archive replaced: the archive there
    // is kept under it instead of going (never over another file there;
    // nothing is replaced when it cannot be).
    std::string KeepReplacedAs{};
};

// Writes the archive to `path`. Raises a ProblemError before creating
// anything when the entries do not fit the format (TooManyEntries,
// NameTooLong, ArchiveTooLarge), and a PlatformError when
// a file cannot be read, created or written, or a source changed while it
// was read: a size other than the one given, or (files with a time given) a
// time that moved. The archive is written beside `path` under a temporary
// name and renamed at the end, so a failure leaves no partly written archive
// and an archive already at `path` untouched; a replaced archive keeps its
// permissions. The archive is on the disk, and its name too, before this
// returns. Links at `path` are followed: the file they lead to is replaced
// and they stay links. A file with other hard links is not replaced (a
// PlatformError of kind HardLinks): they would go on naming the old one.
// `work` hears of the entries whose data is complete and the bytes of data
// written; a stop asked for between blocks, or once more before the archive
// is put in place, abandons it (WorkStopped), leaving what was there.
void WriteArchive(const std::string& path, uint32_t nameKey, TPackSource& source, const TWriteOptions& options = {},
                  const TWork& work = {});
void WriteArchive(const std::string& path, uint32_t nameKey, const std::vector<TPackEntry>& entries,
                  const TWriteOptions& options = {}, const TWork& work = {});

// The same, in memory.
std::string BuildArchive(uint32_t nameKey, const std::vector<TPackEntry>& entries,
                         const TWriteOptions& options = {});

}  // namespace qov
