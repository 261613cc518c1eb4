#include "platform/PlatformError.h"

namespace qov {

const char* ReasonName(TReason reason)
{
    switch (reason) {
    case TReason::FileSystem: return "file system";
    case TReason::ArchiveChanged: return "archive changed";
    case TReason::NotAnArchive: return "not an archive";
    case TReason::EntryDamaged: return "entry damaged";
    case TReason::TooManyEntries: return "too many entries";
    case TReason::NameTooLong: return "name too long";
    case TReason::ArchiveTooLarge: return "archive too large";
    case TReason::FileTooLarge: return "file too large";
    case TReason::NothingToReplace: return "nothing to replace";
    case TReason::EntryNotInArchive: return "entry not in archive";
    case TReason::ReplacedTwice: return "replaced twice";
    case TReason::NothingToEdit: return "nothing to edit";
    case TReason::EntryNotFound: return "entry not found";
    case TReason::NameLandsNowhere: return "name lands nowhere";
    case TReason::NameTaken: return "name taken";
    case TReason::NameGivenTwice: return "name given twice";
    case TReason::RenamedTwice: return "renamed twice";
    case TReason::TemporaryName: return "temporary name";
    case TReason::NotARegularFile: return "not a regular file";
    case TReason::LinkLeadsNowhere: return "link leads nowhere";
    case TReason::LinkToAFolderItIsIn: return "link to a folder it is in";
    case TReason::LinkToOutside: return "link to outside";
    case TReason::NameNotUtf8: return "name not UTF-8";
    case TReason::NameHoldsBackslash: return "name holds a backslash";
    case TReason::NameNotInCodePage: return "name not in the code page";
    case TReason::NameTooLongInCodePage: return "name too long in the code page";
    case TReason::PictureDamaged: return "picture damaged";
    case TReason::PictureTooLarge: return "picture too large";
    case TReason::PictureUnsupported: return "picture format not read";
    case TReason::PictureNotEncoded: return "picture not encoded";
    case TReason::TextNotReadInCodePage: return "text not in its code page";
    case TReason::TooLargeToConvert: return "too large to convert";
    case TReason::ConvertedNameTaken: return "converted name taken";
    case TReason::PictureSizeDiffers: return "picture of another size";
    case TReason::PictureFormatNotWritten: return "picture format not written";
    case TReason::EntryToConvertDamaged: return "entry to convert for damaged";
    case TReason::BothFormsEdited: return "both forms edited";
    case TReason::TextNotInCodePage: return "character not in the code page";
    case TReason::TextNotUtf8: return "text not UTF-8";
    case TReason::OutputBeyondArchive: return "output far beyond the archive";
    case TReason::OutputBeyondFreeSpace: return "output beyond the free space";
    case TReason::PatchDamaged: return "patch damaged";
    case TReason::PatchEntryLandsNowhere: return "entry lands nowhere";
    case TReason::OutputIsInput: return "output is an input";
    }
    return "problem";
}

const char* ProblemError::what() const noexcept
{
    return ReasonName(problem_.Reason);
}

namespace {

TProblem FileProblem(const std::string& path)
{
    TProblem problem;
    problem.Reason = TReason::FileSystem;
    problem.Path = path;
    return problem;
}

}  // namespace

PlatformError::PlatformError(FileOperation operation, std::string path, int code)
    : ProblemError(FileProblem(path)), operation_(operation), path_(std::move(path)), code_(code),
      kind_(KindOfSystemError(code)), reason_(SystemReason(code))
{
}

PlatformError::PlatformError(FileOperation operation, std::string path, ErrorKind kind)
    : ProblemError(FileProblem(path)), operation_(operation), path_(std::move(path)), code_(0), kind_(kind)
{
}

}  // namespace qov
