#pragma once
// Why an entry of an export was not written, and what more there is to say
// of it.

#include "archive/Entries.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qov {

// Why one entry was not written. Each concerns that entry alone; the export
// goes on with the next.
enum class SkipReason {
    ParentComponent,        // the name holds a ".." component
    NoFileName,             // the name is empty, ends with a separator or with "."
    DataOutsideFile,        // the data does not lie inside the archive
    DataEndsEarly,          // the archive ended while the data was being read
    WouldOverwriteArchive,  // the target is the archive being read
    NameTooLong,            // a component is longer than the file system allows
    FileInTheWay,           // a file stands where a folder of the path is needed
    FolderInTheWay,         // a folder stands where the file is to go
    SymbolicLinkInPath,     // a folder of the path is a symbolic link, not followed
    NotCreated,             // the file system refused the file or a folder (the detail says why)
    NameNotAllowed,         // a component this system would not store as it is (the detail says why)
    NotReplaced,            // the file already there is in use or cannot be replaced (the detail says why)
    AlreadyExists,          // kept as it was (ExportOptions::KeepExisting)
};
inline constexpr size_t kSkipReasonCount = size_t(SkipReason::AlreadyExists) + 1;

// What exactly went wrong with a skipped entry, where its reason has more
// to say: the file system's trouble (NotCreated, NotReplaced), why a name is refused
// (NameNotAllowed), or where the data lies (DataOutsideFile).
struct TSkipDetail {
    std::optional<PlatformError> Trouble;
    std::optional<TNameRefusal> Refusal;
    EntryDamage Damage = EntryDamage::None;
};

struct SkippedEntry {
    int32_t Index = 0;
    std::string Name;  // UTF-8, backslashes as stored
    SkipReason Reason = SkipReason::NoFileName;
    TSkipDetail Detail;
};

}  // namespace qov
