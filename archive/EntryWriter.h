#pragma once
// The writer of one entry: its data read from the archive, its head
// unscrambled, written under a temporary name in its folder and renamed
// into place when whole. Any number of threads write at once, each with a
// TWriteBuffers of its own.

#include "archive/Analysis.h"
#include "archive/EntryPath.h"
#include "archive/ExportJob.h"
#include "platform/Work.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qov {
struct ExportOptions;
}

namespace qov::exporting {

// Entries up to this size are read whole into the buffer and written with one
// call; larger ones block by block through it, or where their data lies on
// pages of the archive (kPageBytes) through the system's own copy, this much
// per call, so the stop request and the window are looked at every few
// milliseconds.
inline constexpr size_t kCopyBufferSize = 256 * 1024;
inline constexpr size_t kSystemCopyChunk = 8 * 1024 * 1024;
inline constexpr int64_t kPageBytes = 4096;
// The data of several small entries is read with one request (ReadAhead),
// this much at most.
inline constexpr size_t kReadAheadBytes = 1024 * 1024;
// What the writers of one export hold for data, all together: however many
// run at once, each has its share.
inline constexpr size_t kWritersMemory = 8 * 1024 * 1024;

// What writing one file needs of its own: memory for the data (one block,
// made once, whose pages count only once used), and the work it is a part of
// (whether to stop, and a breath between blocks).
class TWriteBuffers {
public:
    // With `bytes` for the data (a Share): the buffer first, up to its size
    // above, then the read-ahead, up to its own. (Many threads at once gain
    // little from reading ahead, and a whole buffer keeps entries of up to
    // 256 KiB to one read and one write.)
    explicit TWriteBuffers(size_t bytes);
    TWriteBuffers(const TWriteBuffers&) = delete;
    TWriteBuffers& operator=(const TWriteBuffers&) = delete;

    // One writer's share of kWritersMemory when `writers` run at once.
    static size_t Share(int writers);

    // Entries up to its size are read whole here and written with one call.
    unsigned char* Buffer() const { return block_.get(); }
    size_t BufferSize() const { return bufferSize_; }
    // Where several small entries are read at once: what was read, from
    // the archive's position `aheadStart`.
    unsigned char* AheadRoom() const { return block_.get() + bufferSize_; }
    size_t AheadRoomSize() const { return aheadRoom_; }
    size_t aheadSize = 0;
    int64_t aheadStart = 0;
    // The entries about to be written (ReadAhead's), and the first of them
    // not yet read ahead.
    std::vector<const Job*> batch;
    size_t nextAhead = 0;

    bool systemCopy = true;
    TWork work;

private:
    std::unique_ptr<unsigned char[]> block_;  // left as the system gives it: untouched pages cost nothing
    size_t bufferSize_ = 0;
    size_t aheadRoom_ = 0;
};

class TEntryWriter {
public:
    // Opens the archive: ArchiveChangedError when it is not the file
    // analysed, a PlatformError when it cannot be opened. `landing`, with a
    // converter: where the archive's entries land, so that no entry's file
    // is taken for another's converted one.
    TEntryWriter(const TArchiveState& state, const ExportOptions& options, const TLandingIndex* landing = nullptr);

    int64_t SourceSize() const { return sourceSize_; }
    EntryOutcome Write(const Job& job, TWriteBuffers& writer);
    // Reads the data of the small entries among `jobs` (those about to be
    // written, in order, by this writer) with one request where it lies
    // close together, so each does not ask the system again; as much as the
    // writer's room holds, and the next of them once those are written.
    void ReadAhead(const std::vector<const Job*>& jobs, TWriteBuffers& writer);
    int64_t BytesWritten() const { return bytesWritten_.load(std::memory_order_relaxed); }
    // Raises ArchiveChangedError when the archive was rewritten or cut while
    // it was read: what was written may hold bytes the analysis never saw.
    void CheckSourceUnchanged() const { CheckStillAnalysed(source_, state_); }

private:
    // The entry's bytes as they are, block by block.
    EntryOutcome WriteAsItIs(const Job& job, TWriteBuffers& writer);
    // Through the converter: the entry read (whole when it may be), and
    // written converted or as it is.
    EntryOutcome WriteConverted(const Job& job, TWriteBuffers& writer);
    // Places the file `file` in the job's folder: refused where it may not
    // be written (kept, or the archive itself), then `ready()` asked, before
    // anything is made, for why the entry cannot be written (its data not
    // there, say); made empty in place when `empty` and the name is free;
    // else written by `fill(out)` (which may end it: stopped, or its data
    // short) and given its name once whole. What stands in the way of the
    // file is the entry's problem.
    template <class Ready, class Fill>
    EntryOutcome Place(const Job& job, const std::string& file, bool empty, Ready&& ready, Fill&& fill);
    // `bytes` written as the file `file` of the job's folder.
    EntryOutcome WriteBytes(const Job& job, const std::string& file, std::string_view bytes);
    bool ReadSource(int64_t position, unsigned char* into, size_t count);
    void ReadNextAhead(TWriteBuffers& writer);
    // The first bytes of an entry, from what was read ahead or from the archive.
    bool ReadHead(const Job& job, unsigned char* into, size_t count, TWriteBuffers& writer);
    bool MayBeTheArchive(const OutputFolder& folder) const;

    const TArchiveState& state_;
    const ExportOptions& options_;
    const TLandingIndex* landing_;
    FileStream source_;
    FileIdentity sourceId_;
    int64_t sourceSize_ = 0;
    std::optional<FileIdentity> archiveFolder_;
    std::atomic<int64_t> bytesWritten_{0};
};

}  // namespace qov::exporting
