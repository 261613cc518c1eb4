#include "cli/Words.h"

#include "cli/CommandSupport.h"
#include "archive/Edit.h"
#include "archive/EntryPath.h"

#include <cstdio>

namespace qov {
namespace {

const char* Verb(FileOperation operation)
{
    switch (operation) {
    case FileOperation::Open: return "cannot open";
    case FileOperation::Create: return "cannot create";
    case FileOperation::Read: return "cannot read";
    case FileOperation::Write: return "cannot write";
    case FileOperation::Rename: return "cannot rename";
    case FileOperation::Remove: return "cannot remove";
    }
    return "cannot use";
}

// The reasons of the troubles the file layer finds itself; the system's
// own text for those it reported.
std::string ReasonOf(const PlatformError& error)
{
    if (error.Code() != 0)
        return error.Reason();
    switch (error.Kind()) {
    case ErrorKind::HardLinks: return "it has other hard links, which would go on naming the old file";
    case ErrorKind::Changed: return "another file took its place, or it changed, meanwhile";
    case ErrorKind::ChangedWhileRead: return "the file changed while it was read";
    case ErrorKind::NotRegularFile: return "Not a regular file";
    case ErrorKind::DanglingLink: return "a symbolic link that leads nowhere";
    case ErrorKind::SymbolicLink: return "the path passes through a symbolic link";
    case ErrorKind::IsAFolder: return "Is a folder";
    case ErrorKind::NotAFolder: return "Not a directory";
    case ErrorKind::NotFound: return "No such file or directory";
    case ErrorKind::Exists: return "File exists";
    default: return "unexpected trouble";
    }
}

// "6710886400000 bytes (6250.00 GiB)".
std::string Bytes(int64_t bytes)
{
    std::string text = std::to_string(bytes) + " bytes";
    return bytes < 1024 ? text : text + " (" + FormatBytes(bytes) + ")";
}

}  // namespace

std::string Words(const PlatformError& error)
{
    return std::string(Verb(error.Operation())) + " file \"" + error.Path() + "\": " + ReasonOf(error);
}

std::string Words(const ProblemError& problem)
{
    if (const auto* file = dynamic_cast<const PlatformError*>(&problem))
        return Words(*file);
    return Words(problem.Problem());
}

std::string Words(const TProblem& p)
{
    const std::string quoted = "\"" + p.Path + "\"";
    switch (p.Reason) {
    case TReason::FileSystem: return quoted + ": trouble with the file";
    case TReason::ArchiveChanged: return quoted + " has changed since it was analysed; analyse it again";
    case TReason::NotAnArchive:
        return p.Detail == 0 ? "not a QOV file (wrong signature)"
                             : std::string("damaged archive: ") + Words(ArchiveDamage(p.Detail));
    case TReason::EntryDamaged:
        return "entry " + std::to_string(p.Index) + ": " + Words(EntryDamage(p.Detail))
               + "; an archive with damaged entries cannot be written again";
    case TReason::TooManyEntries: return "too many entries for one archive";
    case TReason::NameTooLong: return "entry " + std::to_string(p.Index) + ": name longer than 255 bytes";
    case TReason::ArchiveTooLarge:
        return "the archive would be larger than its 32-bit positions can address (" + std::to_string(p.Number)
               + " bytes)";
    case TReason::FileTooLarge: return quoted + " is larger than an entry can be (2 GiB)";
    case TReason::NothingToReplace: return "no entry to replace";
    case TReason::EntryNotInArchive: return "entry " + std::to_string(p.Index) + " is not in the archive";
    case TReason::ReplacedTwice: return "entry " + std::to_string(p.Index) + " is to be replaced twice";
    case TReason::NothingToEdit: return "no entry to add, remove or rename";
    case TReason::EntryNotFound: return "no such entry or folder in the archive";
    case TReason::NameLandsNowhere:
        switch (EntryPathProblem(p.Detail)) {
        case EntryPathProblem::ParentComponent:
            return "the name holds a '..' component, which would land outside the folder it is extracted to";
        case EntryPathProblem::NoFileName: return "the name gives no file name (empty, or ending in a separator or '.')";
        case EntryPathProblem::NameNotAllowed:
            return Words(TNameRefusal{TNameRefusal::TKind(p.Number), char(p.Character)});
        case EntryPathProblem::None: break;
        }
        return "the name lands nowhere";
    case TReason::NameTaken:
        switch (TNameClash(p.Detail)) {
        case TNameClash::Entry: return "entry " + std::to_string(p.Index) + " is already there";
        case TNameClash::Folder: return "a folder of the archive (entry " + std::to_string(p.Index) + " lies below it)";
        case TNameClash::FileInPath:
            return "entry " + std::to_string(p.Index) + " is a file where the name needs a folder";
        }
        return "the name is taken";
    case TReason::NameGivenTwice: return "two new names land in this one place";
    case TReason::RenamedTwice: return "entry " + std::to_string(p.Index) + " is reached by two renames";
    case TReason::TemporaryName:
        return "named like qov's temporary files (left by an interrupted run), left out; rename it to include it";
    case TReason::NotARegularFile: return "not a regular file, left out";
    case TReason::LinkLeadsNowhere: return "a symbolic link that leads nowhere, left out";
    case TReason::LinkToAFolderItIsIn: return "a symbolic link to a folder it is in, left out";
    case TReason::LinkToOutside: return "a symbolic link to outside the folder given, left out";
    case TReason::NameNotUtf8: return "the file name is not valid UTF-8";
    case TReason::NameHoldsBackslash:
        return "the name holds a backslash, which the archive would read as a folder separator";
    case TReason::NameNotInCodePage: return "the name cannot be written in the " + p.Text + " code page";
    case TReason::NameTooLongInCodePage:
        return "the name is " + std::to_string(p.Number) + " bytes long in " + p.Text + "; an archive holds at most 255";
    case TReason::PictureDamaged: return "damaged or cut short picture";
    case TReason::PictureTooLarge:
        return "picture too large (" + std::to_string(p.Width) + " x " + std::to_string(p.Height) + " pixels)";
    case TReason::PictureUnsupported:
        return p.Text.empty() ? "picture of a kind this system does not read" : "format not read: " + p.Text;
    case TReason::PictureNotEncoded: return "picture not written as PNG: the system's encoder failed on it";
    case TReason::TextNotReadInCodePage: return "text not wholly in " + p.Text;
    case TReason::TooLargeToConvert: return "too large to convert (" + std::to_string(p.Number) + " bytes)";
    case TReason::ConvertedNameTaken: return "its converted name \"" + p.Text + "\" is another entry's";
    case TReason::PictureSizeDiffers:
        return "a picture of " + std::to_string(p.Width) + " x " + std::to_string(p.Height) + " pixels; the entry's is "
               + std::to_string(p.EntryWidth) + " x " + std::to_string(p.EntryHeight);
    case TReason::PictureFormatNotWritten:
        return "the entry is a " + p.Text + " picture, which qov does not write (--raw puts the file in as it is)";
    case TReason::BothFormsEdited:
        return "it and \"" + PrintablePath(p.Text) + "\" both differ from entry " + std::to_string(p.Index) + " \""
               + Printable(p.Name) + "\"; keep the edit in one of them";
    case TReason::EntryToConvertDamaged:
        return "it is for entry " + std::to_string(p.Index) + (p.Name.empty() ? "" : " \"" + Printable(p.Name) + "\"")
               + ", which is damaged (" + Words(EntryDamage(p.Detail))
               + "): what the entry is cannot be read, so the file cannot be converted into it"
                 " (a file in the entry's own format would go in as it is)";
    case TReason::TextNotInCodePage: {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", unsigned(p.Character));
        return "line " + std::to_string(p.Number) + ", column " + std::to_string(p.Detail) + ": " + code
               + " has no place in the " + p.Text + " code page";
    }
    case TReason::TextNotUtf8: {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", unsigned(p.Character));
        return "line " + std::to_string(p.Number) + ", column " + std::to_string(p.Detail) + ": the byte " + byte
               + " is not UTF-8, and the file is no text in the " + p.Text + " code page either";
    }
    case TReason::OutputBeyondArchive:
        return quoted + ": its entries to be written declare " + Bytes(p.Number) + ", far more than the "
               + Bytes(p.Limit) + " the archive holds: many of them cover the same data";
    case TReason::OutputBeyondFreeSpace:
        return "the entries to be written declare " + Bytes(p.Number) + ", more than the " + Bytes(p.Limit)
               + " free on the disk of " + quoted;
    case TReason::PatchDamaged: return quoted + ": " + Words(TPatchDamage(p.Detail), p.Name);
    case TReason::PatchEntryLandsNowhere:
        return quoted + ": the entry \"" + Printable(p.Name)
               + "\" lands nowhere (a '..' in its name, or no file name); no patch carries it";
    case TReason::OutputIsInput:
        return quoted + " is, or lies in, \"" + Printable(p.Text) + "\", which it is made from";
    }
    return "a problem";
}

std::string Words(TPatchDamage damage, const std::string& name)
{
    const std::string what = "not a sound patch: ";
    switch (damage) {
    case TPatchDamage::NotAPatch: return "not a patch (wrong signature)";
    case TPatchDamage::NewerVersion: return "a patch of a newer version than this qov reads";
    case TPatchDamage::CutShort: return what + "cut short";
    case TPatchDamage::DigestDiffers: return what + "its bytes are not those it was made with (its digest differs)";
    case TPatchDamage::CountTooLarge: return what + "it counts more changes than it can hold";
    case TPatchDamage::SizePastEnd: return what + "a size runs past its end";
    case TPatchDamage::RecordInvalid: return what + "a change of no known form";
    case TPatchDamage::NameLandsNowhere:
        return what + "the name \"" + Printable(name) + "\" lands nowhere (a '..' in it, or no file name)";
    case TPatchDamage::UnknownCodePage: return what + "its names are in a code page qov does not know";
    case TPatchDamage::CountsDisagree: return what + "its entry counts do not add up";
    case TPatchDamage::DataDiffers:
        return what + "the data it carries for \"" + Printable(name) + "\" are not what its digest says";
    case TPatchDamage::DataChanged: return "the patch changed while it was read";
    case TPatchDamage::ChangedTwice:
        return what + "it has two changes for \"" + Printable(name) + "\"";
    }
    return what + "damaged";
}

const char* Words(TPatchConflict::TKind conflict)
{
    switch (conflict) {
    case TPatchConflict::TKind::Missing: return "is not in the archive";
    case TPatchConflict::TKind::Differs: return "holds neither what the patch was made against nor what it brings";
    }
    return "differs";
}

bool WordsNamePath(TReason reason)
{
    return reason == TReason::PatchDamaged || reason == TReason::PatchEntryLandsNowhere || reason == TReason::OutputIsInput
           || reason == TReason::FileSystem || reason == TReason::ArchiveChanged || reason == TReason::FileTooLarge
           || reason == TReason::OutputBeyondArchive || reason == TReason::OutputBeyondFreeSpace;
}

std::string Words(const TConversion& what)
{
    const std::string size = std::to_string(what.Width) + " x " + std::to_string(what.Height);
    switch (what.Kind) {
    case TConversion::TKind::Dds:
        return what.Format + " DDS, " + size + ", " + std::to_string(what.Levels)
               + (what.Levels == 1 ? " level" : " mipmap levels");
    case TConversion::TKind::Tga:
        return std::to_string(what.Bits) + "-bit TGA, " + size + (what.RunLength ? ", run-length coded" : "");
    case TConversion::TKind::Text: return "text in " + what.Format;
    }
    return {};
}

const char* Words(ArchiveDamage damage)
{
    switch (damage) {
    case ArchiveDamage::None: return "sound";
    case ArchiveDamage::ShortHeader: return "the file is shorter than the 16-byte header";
    case ArchiveDamage::CountTooLarge: return "the entry count is too large for the file's length";
    case ArchiveDamage::DirectoryBelowZero: return "the directory position is below zero";
    case ArchiveDamage::DirectoryPastEnd: return "the directory runs past the end of the file";
    case ArchiveDamage::NamesPastEnd: return "the name records run past the end of the file";
    case ArchiveDamage::CountBeyondMemory: return "the entry count needs more memory than this computer has";
    case ArchiveDamage::CountBelowZero: return "the entry count is below zero";
    }
    return "damaged";
}

std::string Words(const AnalysisResult& result)
{
    switch (result.Outcome) {
    case AnalysisOutcome::Success: return "analysed";
    case AnalysisOutcome::NotQov: return "not a QOV file (wrong signature)";
    case AnalysisOutcome::Damaged: return std::string("damaged archive: ") + Words(result.Damage);
    }
    return {};
}

const char* Words(EntryDamage damage)
{
    switch (damage) {
    case EntryDamage::None: return "sound";
    case EntryDamage::NegativeOffset: return "data position below zero";
    case EntryDamage::NegativeSize: return "data size below zero";
    case EntryDamage::PastEnd: return "data runs past the end of the file";
    }
    return "damaged";
}

const char* Words(SkipReason reason)
{
    switch (reason) {
    case SkipReason::ParentComponent: return "the name holds a \"..\" component";
    case SkipReason::NoFileName: return "the name gives no file name";
    case SkipReason::DataOutsideFile: return "the data lies outside the archive";
    case SkipReason::DataEndsEarly: return "the archive ends before the data does";
    case SkipReason::WouldOverwriteArchive: return "the file would overwrite the archive itself";
    case SkipReason::NameTooLong: return "a name in the path is too long for the file system";
    case SkipReason::FileInTheWay: return "a file stands where a folder of the path is needed";
    case SkipReason::FolderInTheWay: return "a folder stands where the file would go";
    case SkipReason::SymbolicLinkInPath: return "the path passes through a symbolic link";
    case SkipReason::NotCreated: return "the file system refused the file or a folder of its path";
    case SkipReason::AlreadyExists: return "the file already exists and was kept";
    case SkipReason::NameNotAllowed: return "the name cannot be stored here as it is";
    case SkipReason::NotReplaced: return "the file already there is in use or cannot be replaced";
    }
    return "not written";
}

std::string Words(const TNameRefusal& refusal)
{
    switch (refusal.Kind) {
    case TNameRefusal::ControlCharacter: return "the name holds a control character, which Windows does not allow";
    case TNameRefusal::ForbiddenCharacter:
        return std::string("the name holds '") + refusal.Character + "', which Windows does not allow in a name";
    case TNameRefusal::LastDotOrSpace: return "the name ends with a dot or a space, which Windows drops";
    case TNameRefusal::DeviceName: return "the name names a device on Windows";
    }
    return "not allowed";
}

const char* OverlappingWords()
{
    return "its data overlaps other entries' data, placed otherwise in each archive, past what a comparison "
           "reads of the two";
}

std::string Words(const TSkipDetail& detail)
{
    if (detail.Trouble)
        return detail.Trouble->Path() + ": " + ReasonOf(*detail.Trouble);
    if (detail.Refusal)
        return Words(*detail.Refusal);
    if (detail.Damage != EntryDamage::None)
        return Words(detail.Damage);
    return {};
}

std::string ExtractSummaryWords(int64_t written, int64_t skipped, double seconds)
{
    char time[32];
    std::snprintf(time, sizeof time, "%.1f s", seconds);
    return std::to_string(written) + " written, " + std::to_string(skipped) + " not written, " + time;
}

}  // namespace qov
