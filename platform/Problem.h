#pragma once
// Why work could not be done, or a file or an entry was left out: a reason
// code and the values it speaks of, never prose. Each front end words the
// codes once, in its own language: the window in Chinese (ui/Texts), the
// command in English (cli/Words).

#include <cstdint>
#include <exception>
#include <string>

namespace qov {

enum class TReason {
    FileSystem,        // the file system refused, or found trouble (a PlatformError says how)
    ArchiveChanged,    // Path: the archive is not the file analysed any more
    NotAnArchive,      // Path; Detail: the ArchiveDamage of a damaged one (0: no QOV file at all)
    EntryDamaged,      // Path: the archive; Index: an entry whose data lies outside it; Detail: the EntryDamage
    // What an archive cannot hold.
    TooManyEntries,    // Number: the entries
    NameTooLong,       // Index: the entry; Number: the bytes of its name
    ArchiveTooLarge,   // Number: the bytes it would take
    FileTooLarge,      // Path: a file for an entry's data, which is at most 2 GiB
    // Replacing entries.
    NothingToReplace,
    EntryNotInArchive,  // Index
    ReplacedTwice,      // Index
    // Adding, removing and renaming entries (Name: the name given, decoded).
    NothingToEdit,
    EntryNotFound,      // Name reaches no entry
    NameLandsNowhere,   // Detail: the EntryPathProblem; for a component not allowed,
                        // Number: the TNameRefusal kind, Character: its character
    NameTaken,          // Detail: the TNameClash; Index: the entry it clashes with
    NameGivenTwice,     // two new names land in one place
    RenamedTwice,       // Index: an entry two renames reach
    // The walk of a folder packed, added or compared (Path: as found below
    // it). Files left out...
    TemporaryName,        // named like the temporary files of an interrupted run
    NotARegularFile,
    LinkLeadsNowhere,
    LinkToAFolderItIsIn,
    LinkToOutside,        // to outside the folder walked
    // ...and names the archive cannot hold, for which nothing is written.
    NameNotUtf8,
    NameHoldsBackslash,   // which the archive would read as a folder separator
    NameNotInCodePage,    // Text: the code page
    NameTooLongInCodePage,  // Number: the bytes it takes; Text: the code page
    // Pictures not decoded: entries an export could not convert (written as
    // they are instead), and files not converted into their entries' formats.
    PictureDamaged,      // not a picture of its kind, or cut short
    PictureTooLarge,     // Width, Height: its size, as it claims it
    PictureUnsupported,  // Text: the kind of picture as its file names it, or nothing
    PictureNotEncoded,   // decoded, but the system's PNG encoder failed on it
    // Entries an export could not convert, written as they are instead.
    TextNotReadInCodePage,  // Text: the code page its start reads in, which the rest does not
    TooLargeToConvert,   // Number: its bytes
    ConvertedNameTaken,  // Text: the file name converting would give, where another entry lands
    // Files converted into their entries' formats (Path: the file).
    PictureSizeDiffers,       // Width, Height: the file's picture; EntryWidth, EntryHeight: the entry's
    PictureFormatNotWritten,  // Text: the entry's picture format, which is not written
    EntryToConvertDamaged,    // Index: the entry the file is for, whose data lies outside its archive (Detail:
                              // the EntryDamage), so that what it is cannot be read; Name: its name, when known
    TextNotInCodePage,        // Number: the line, Detail: the column (characters, from 1);
                              // Character; Text: the code page
    TextNotUtf8,              // a text neither UTF-8 nor in the code page: Number, Detail: the
                              // line and column of its first byte that is not UTF-8;
                              // Character: that byte; Text: the code page
    // A working folder's entry whose raw and converted forms both differ
    // from it (Path: the raw form; Text: the converted form; Index, Name).
    BothFormsEdited,
    // An export refused before anything is written (Number: the bytes its
    // entries declare).
    OutputBeyondArchive,     // Path: the archive; Limit: its size, of which they declare far more
    OutputBeyondFreeSpace,   // Path: the export folder; Limit: the bytes free on its disk
    // Patches.
    PatchDamaged,            // Path: the patch; Detail: the TPatchDamage (archive/Patch.h); Name: a name refused
    PatchEntryLandsNowhere,  // Path: the archive; Name: an entry whose name lands nowhere, which no patch carries
    OutputIsInput,           // Path: the file to be written, which is (or is below) Text: what it is made from
};

struct TProblem {
    TReason Reason = TReason::FileSystem;
    std::string Path{};  // a file's
    std::string Name{};  // an entry's, decoded
    int64_t Index = -1;  // an entry's number
    int64_t Number = 0;  // a count or a size
    int Detail = 0;      // a finer code of the reason's own
    std::string Text{};  // a code page's name
    int64_t Width = 0;   // a picture's size
    int64_t Height = 0;
    int64_t EntryWidth = 0;  // and its entry's
    int64_t EntryHeight = 0;
    char32_t Character = 0;  // a character of a text
    int64_t Limit = 0;       // a size that Number goes past
};

// The one family of errors: each carries its problem.
class ProblemError : public std::exception {
public:
    explicit ProblemError(TProblem problem) : problem_(std::move(problem)) {}
    const TProblem& Problem() const noexcept { return problem_; }
    // The reason's name, for a log; the words are the front ends'.
    const char* what() const noexcept override;

private:
    TProblem problem_;
};

const char* ReasonName(TReason reason);

}  // namespace qov
