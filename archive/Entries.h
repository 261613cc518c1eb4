#pragma once
// The in-memory result of an analysis: one record per entry, in archive order,
// and the header values of the file they came from.

#include "platform/FileStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qov {

// One entry. The name's bytes live in the list's one block of names, so a
// record is 16 bytes whatever the name's length.
struct TArchiveEntry {
    uint8_t NameLength = 0;  // the stored length
    uint8_t TextLength = 0;  // bytes of the name up to its first zero
    uint8_t Key = 0;         // data key
    uint32_t Name = 0;       // where the name's bytes start in the list's block
    int32_t Offset = 0;      // data position
    int32_t Size = 0;        // data size
};

// Entry i of the archive is element i: the records in one array, their
// names (each up to its first zero) one after another in one block. Both
// can be shared (SharedRecords, SharedNames) with what shows the entries,
// so that they outlive a new analysis until that is done with them: a copy
// of the list shares them too, and a list changing what is shared takes its
// own copy first (records change only through Record).
class TEntryList {
public:
    TEntryList() = default;
    TEntryList(const TEntryList&) = default;
    TEntryList& operator=(const TEntryList&) = default;
    // A list moved from is empty, as a new one.
    TEntryList(TEntryList&& other) noexcept
        : records_(std::exchange(other.records_, NoRecords())), names_(std::exchange(other.names_, NoNames()))
    {
    }
    TEntryList& operator=(TEntryList&& other) noexcept
    {
        records_ = std::exchange(other.records_, NoRecords());
        names_ = std::exchange(other.names_, NoNames());
        return *this;
    }

    size_t size() const noexcept { return records_->size(); }
    bool empty() const noexcept { return records_->empty(); }
    const TArchiveEntry& operator[](size_t i) const { return (*records_)[i]; }
    // Record `i`, this list's own to change.
    TArchiveEntry& Record(size_t i) { return OwnRecords()[i]; }
    std::vector<TArchiveEntry>::const_iterator begin() const noexcept { return records_->cbegin(); }
    std::vector<TArchiveEntry>::const_iterator end() const noexcept { return records_->cend(); }
    // The records, in archive order.
    std::shared_ptr<const std::vector<TArchiveEntry>> SharedRecords() const { return records_; }

    // The name as used everywhere: the bytes up to the first zero.
    std::string_view NameText(const TArchiveEntry& entry) const
    {
        return std::string_view(names_->data() + entry.Name, entry.TextLength);
    }
    // The block of names, each where its record's Name says.
    std::shared_ptr<const std::string> SharedNames() const { return names_; }
    std::string_view NameText(size_t i) const { return NameText((*records_)[i]); }

    // Gives record `i` the name `text` (up to its first zero), after the
    // names given so far.
    void SetName(size_t i, std::string_view text);
    void ReserveNames(size_t bytes);

private:
    friend void AllocEntries(TEntryList& list, int32_t count);
    friend void ClearEntries(TEntryList& list);
    // The records and the block, this list's own to change.
    std::vector<TArchiveEntry>& OwnRecords();
    std::string& OwnNames();
    // The empty records and block all new lists share, until they change them.
    static std::shared_ptr<std::vector<TArchiveEntry>> NoRecords();
    static std::shared_ptr<std::string> NoNames();
    std::shared_ptr<std::vector<TArchiveEntry>> records_ = NoRecords();
    std::shared_ptr<std::string> names_ = NoNames();
};

// Appends `count` records with empty names; nothing for a count of 0 or less.
void AllocEntries(TEntryList& list, int32_t count);
// Releases every record and name.
void ClearEntries(TEntryList& list);

// Which file an analysis read, as it was then: the file replaced, or
// changed in size or content since, no longer matches.
using TArchiveIdentity = FileVersion;

// Everything an analysis leaves behind. Whoever runs analyses owns one.
struct TArchiveState {
    TEntryList EntryList;
    std::string LoadedArchive;    // path of the last analysed file; empty before the first
    int32_t EntryCount = 0;
    uint32_t NameKey = 0;
    int32_t DirectoryOffset = 0;
    int64_t ArchiveSize = 0;      // length of LoadedArchive when it was analysed
    TArchiveIdentity Identity;    // of LoadedArchive when it was analysed
};

enum class EntryDamage {
    None,
    NegativeOffset,  // data position below zero
    NegativeSize,    // data size below zero
    PastEnd,         // data runs past the end of the file
};

// Whether an entry's data lies inside a file of `fileSize` bytes.
inline EntryDamage CheckEntryData(int32_t offset, int32_t size, int64_t fileSize)
{
    if (offset < 0)
        return EntryDamage::NegativeOffset;
    if (size < 0)
        return EntryDamage::NegativeSize;
    if (int64_t(offset) + int64_t(size) > fileSize)
        return EntryDamage::PastEnd;
    return EntryDamage::None;
}
inline EntryDamage CheckEntryData(const TArchiveEntry& entry, int64_t fileSize)
{
    return CheckEntryData(entry.Offset, entry.Size, fileSize);
}

}  // namespace qov
