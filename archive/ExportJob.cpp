#include "archive/ExportJob.h"

namespace qov::exporting {

std::optional<SkipReason> EntryProblem(const PlatformError& error, const OutputFolder& folder)
{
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
    case ErrorKind::NoSpace:
    case ErrorKind::ReadOnly:
    case ErrorKind::IoError:
    case ErrorKind::HardLinks:
    case ErrorKind::Changed:
    case ErrorKind::Other: break;
    }
    return std::nullopt;
}

std::string PlaceDetail(SkipReason reason, const PlatformError& error)
{
    return reason == SkipReason::NotCreated ? error.Path() + ": " + error.Reason() : error.Path();
}

}  // namespace qov::exporting
