#include "archive/Grading.h"

namespace qov {

std::optional<SkipReason> EntryProblem(const PlatformError& error, const OutputFolder& folder)
{
    // The new file was made whole in that very folder, so the folder takes
    // files: what would not let it take the place of the file already at
    // its name (another program holding that open, a read-only or immutable
    // file) concerns that entry alone; a disk that is full, read-only or
    // failing concerns them all.
    if (dynamic_cast<const FileReplaceError*>(&error)) {
        switch (error.Kind()) {
        case ErrorKind::NoSpace:
        case ErrorKind::ReadOnly:
        case ErrorKind::IoError: return std::nullopt;
        default: return SkipReason::NotReplaced;
        }
    }
    switch (error.Kind()) {
    case ErrorKind::NotAFolder: return SkipReason::FileInTheWay;
    case ErrorKind::IsAFolder: return SkipReason::FolderInTheWay;
    case ErrorKind::SymbolicLink: return SkipReason::SymbolicLinkInPath;
    case ErrorKind::NameTooLong: return SkipReason::NameTooLong;
    case ErrorKind::Exists: return SkipReason::AlreadyExists;
    case ErrorKind::InvalidName:
    case ErrorKind::NotFound: return SkipReason::NotCreated;
    // A folder inside the export folder that refuses us concerns only the
    // entries below it; the export folder itself, every entry.
    case ErrorKind::AccessDenied: return folder.IsRoot() ? std::nullopt : std::optional(SkipReason::NotCreated);
    // A file another program holds open (a picture open in an editor) is
    // that entry's trouble alone.
    case ErrorKind::InUse: return SkipReason::NotCreated;
    default: return std::nullopt;
    }
}

TSkipDetail PlaceDetail(SkipReason reason, const PlatformError& error)
{
    TSkipDetail detail;
    if (reason == SkipReason::NotCreated || reason == SkipReason::NotReplaced)
        detail.Trouble = error;
    return detail;
}

bool EndsTheBatch(const ProblemError& problem, const std::string& archive)
{
    const auto* file = dynamic_cast<const PlatformError*>(&problem);
    if (!file || file->Path() == archive)
        return false;
    switch (file->Kind()) {
    case ErrorKind::NoSpace:
    case ErrorKind::ReadOnly:
    case ErrorKind::AccessDenied:
    case ErrorKind::IoError:
    case ErrorKind::Other: return true;
    default: return false;
    }
}

}  // namespace qov
