#pragma once
// The in-memory result of an analysis: one record per entry, in archive order,
// and the header values of the file they came from.

#include "platform/FileStream.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

struct TArchiveEntry {
    uint8_t NameLength;  // the stored length
    char Name[256];      // unscrambled name bytes, zero-filled past them
    int32_t Offset;      // data position
    int32_t Size;        // data size
    uint8_t Key;         // data key

    // The name as used everywhere: the bytes up to the first zero.
    std::string_view NameText() const;
};

// Entry i of the archive is element i. The records live in one block, so a
// list of a million entries is one allocation rather than a million.
using TEntryList = std::vector<TArchiveEntry>;

// Appends `count` records with zeroed names; nothing for a count of 0 or less.
void AllocEntries(TEntryList& list, int32_t count);
// Releases every record.
void ClearEntries(TEntryList& list);

// Which file an analysis read, as it was then: the file replaced, or
// changed in size or content since, no longer matches.
struct TArchiveIdentity {
    FileIdentity File;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;
    bool operator==(const TArchiveIdentity&) const = default;
};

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
EntryDamage CheckEntryData(const TArchiveEntry& entry, int64_t fileSize);
const char* DescribeEntryDamage(EntryDamage damage);

}  // namespace qov
