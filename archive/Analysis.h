#pragma once
// Reads a QOV file's header, names and directory: one entry at a time
// (TArchiveReader), or into a TArchiveState (AnalyseArchive).

#include "archive/Entries.h"
#include "platform/FileStream.h"
#include "platform/Problem.h"

#include <memory>
#include <string>
#include <string_view>

namespace qov {

enum class AnalysisOutcome {
    Success,
    NotQov,   // the signature does not match (or the file is shorter than it)
    Damaged,  // a QOV file whose header, names or directory do not fit in it
};

enum class ArchiveDamage {
    None,
    ShortHeader,         // shorter than the 16-byte header
    CountTooLarge,       // more entries than the file's length can hold
    DirectoryBelowZero,  // directory position below zero
    DirectoryPastEnd,    // D + 4 + 16 * N runs past the end of the file
    NamesPastEnd,        // the name records run past the end of the file
    CountBeyondMemory,   // the records would need more memory than the limit allows
    CountBelowZero,      // a count below zero: read as no entries, it tells nothing of what the file holds
};

struct AnalysisResult {
    AnalysisOutcome Outcome = AnalysisOutcome::NotQov;
    ArchiveDamage Damage = ArchiveDamage::None;
    int32_t DamagedEntries = 0;  // entries whose data lies outside the file (on success)

    bool Succeeded() const { return Outcome == AnalysisOutcome::Success; }
};

struct AnalysisLimits {
    // Most memory the entry records and their names may take: by default
    // half of this computer's physical memory.
    int64_t MaxRecordBytes = DefaultRecordBudget();
    static int64_t DefaultRecordBudget();
};

// One entry as the reader meets it. The name is valid until the next entry.
struct TEntryView {
    int32_t Index = 0;
    std::string_view Name;  // unscrambled, up to its first zero
    std::string_view StoredName;  // unscrambled, every stored byte (zeros and what follows them too)
    uint8_t NameLength = 0; // the stored length
    int32_t Offset = 0;
    int32_t Size = 0;
    uint8_t Key = 0;
};

// Reads an archive's header and checks the layout it declares against the
// file's length, then hands its entries out one at a time, keeping none.
// Nothing is allocated from the header's counts before they are checked.
class TArchiveReader {
public:
    // Raises a PlatformError when the file cannot be opened or read.
    explicit TArchiveReader(const std::string& path);
    ~TArchiveReader();
    TArchiveReader(const TArchiveReader&) = delete;
    TArchiveReader& operator=(const TArchiveReader&) = delete;

    // Reads and checks the header, and that every name record lies inside
    // the file. Success, NotQov or Damaged; the values below are valid after
    // a success.
    AnalysisResult Open(const AnalysisLimits& limits = {});

    int32_t EntryCount() const { return entryCount_; }
    uint32_t NameKey() const { return nameKey_; }
    int32_t DirectoryOffset() const { return directoryOffset_; }
    int64_t FileSize() const { return status_.Size; }
    const FileStream::Status& Status() const { return status_; }
    // Whether the file is still as Open found it: the same size and
    // modification time. What was read from a file changed meanwhile may
    // not be what it holds.
    bool Unchanged() const;
    // Bytes the name records hold, lengths excluded: an upper bound of the
    // names' text.
    int64_t NameBytes() const { return nameBytes_; }

    // Calls visit(const TEntryView&) for every entry in archive order (none
    // for a count of 0 or less) and returns how many have data outside the
    // file. Raises FileReadError when the file no longer holds what Open saw.
    template <class Visit>
    int32_t ForEach(Visit&& visit);

private:
    class Buffer;
    bool NextEntry(TEntryView& view);
    void StartEntries();

    FileStream file_;
    FileStream::Status status_;
    int32_t entryCount_ = 0;
    uint32_t nameKey_ = 0;
    int32_t directoryOffset_ = 0;
    int64_t nameBytes_ = 0;
    std::unique_ptr<Buffer> names_;
    std::unique_ptr<Buffer> directory_;
    unsigned char name_[256] = {};
};

template <class Visit>
int32_t TArchiveReader::ForEach(Visit&& visit)
{
    StartEntries();
    int32_t damaged = 0;
    TEntryView view;
    for (int32_t i = 0; i < entryCount_; ++i) {
        view.Index = i;
        NextEntry(view);
        if (CheckEntryData(view.Offset, view.Size, status_.Size) != EntryDamage::None)
            ++damaged;
        visit(static_cast<const TEntryView&>(view));
    }
    return damaged;
}

// The archive is no longer the file that was analysed: replaced, or changed
// in size or content since.
class ArchiveChangedError : public ProblemError {
public:
    explicit ArchiveChangedError(const std::string& path);
    const std::string& Path() const noexcept { return Problem().Path; }
};

// A file that is no QOV archive, or a damaged one: the outcome of its
// analysis, raised where one archive of several cannot be read.
class NotAnArchiveError : public ProblemError {
public:
    NotAnArchiveError(const std::string& path, const AnalysisResult& result);
};

// The archive a state was analysed from, opened to read its data: raises
// ArchiveChangedError when it is not the file analysed any more, and a
// PlatformError when it cannot be opened.
FileStream OpenAnalysedArchive(const TArchiveState& state);
// Raises ArchiveChangedError when `archive`, opened by OpenAnalysedArchive,
// is no longer as it was analysed: rewritten (a new modification time) or
// cut short or grown since. Asked once work on it ends, and whenever a read
// comes up short, so bytes the analysis never saw are never reported as fine.
void CheckStillAnalysed(const FileStream& archive, const TArchiveState& state);

// Analyses the file at `path`. On success `state` is replaced as a whole; on
// any other outcome, and when an error is raised (the file cannot be opened
// or read), `state` keeps what it held.
AnalysisResult AnalyseArchive(const std::string& path, TArchiveState& state, const AnalysisLimits& limits = {});

}  // namespace qov
