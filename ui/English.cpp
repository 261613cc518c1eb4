// The English table: every text of ui/Texts.h in English, one line each.
// Patterns keep their values' {N}; a text found nowhere here is shown in
// Chinese (and tests/ui/TextsTest.cpp fails for it).

#include "ui/Texts.h"

#include <iterator>

namespace qov {
namespace {

using namespace words;

struct TEnglish {
    const TText* Text;
    std::string English;
};

const TEnglish kEnglish[] = {
    {&kTitle, "QOV Unpacker"},
    {&kTextWhichFile, "Which file do you want to analyse?"},
    {&kTextNotQov, "This is not a valid QOV file!"},
    {&kTextAnalysed, "Analysis finished"},
    {&kTextBoxesEmpty, "\"Archive\" and \"Export folder\" cannot be empty!"},
    {&kTextNoExportDir, "The \"Export folder\" is not a valid folder!"},
    {&kTextAnalyseFirst, "Please click \"Analyse\" first to analyse the archive"},
    {&kTextExported, "Export finished!"},
    {&kTextChooseExportDir, "Choose the export folder"},
    {&kTextReallyQuit, "Do you really want to quit?"},
    {&kCaptionNotice, "Notice"},
    {&kTextSelectFirst, "Please choose the file or folder to export in the list first."},
    {&kOpenFilter, "*.qov|*.qov|*.*|*.*"},
    {&kLabel1, "Archive:"},
    {&kLabel2, "Export folder:"},
    {&kButtonBrowse, "..."},
    {&kButtonAnalyse, "Analyse"},
    {&kButtonExport, "Export"},
    {&kMenuExportSelected, "Export Selected"},
    {&kMenuExportConverted, "Export in Common Formats…"},
    {&kMenuEncoding, "File Name Encoding"},
    {&kMenuPreview, "Preview"},
    {&kMenuFind, "Find…"},
    {&kMenuFindNext, "Find Next"},
    {&kMenuReplace, "Replace…"},
    {&kMenuPackLike, "Pack Like the Original…"},
    {&kMenuCompare, "Compare…"},
    {&kMenuOpenWith, "Open With Another Program"},
    {&kMenuAddFiles, "Add Files…"},
    {&kMenuRemove, "Remove"},
    {&kMenuRename, "Rename"},
    {&kTextChooseToRemove, "Please choose the file or folder to remove in the list first."},
    {&kTextChooseToRename, "Please choose the file or folder to rename in the list first."},
    {&kAddFilesFilter, "All files (*.*)|*.*"},
    {&kTextChooseFileToOpen, "Please choose the file to open in the list first."},
    {&kMenuLanguage, "语言 / Language"},
    {&kLanguageChinese, "中文"},
    {&kLanguageEnglish, "English"},
    {&kMarkAdded, "[New] "},
    {&kMarkChanged, "[Changed] "},
    {&kFindTitle, "Find"},
    {&kFindLabel, "Find what:"},
    {&kFindNext, "Next"},
    {&kFindPrevious, "Previous"},
    {&kTextFindNothing, "No entry matches."},
    {&kTextChooseFileToReplace, "Please choose the file to replace in the list first."},
    {&kTextChoosePackDir, "Choose the folder to pack"},
    {&kTextAnalyseNew, "Analyse the new archive?"},
    {&kTextSeveralWhenIdle, "Several archives can be exported at once only when the current work is done."},
    {&kPreviewTitle, "Preview"},
    {&kTextChooseFile, "Please choose the file to preview in the list first."},
    {&kPreviewChanged, "The archive has changed since it was analysed. Please analyse it again to preview."},
    {&kPreviewUnreadableImage, "This picture cannot be read; its bytes are shown below."},
    {&kPreviewAsText, "As Text"},
    {&kPreviewAsBytes, "As Bytes"},
    {&kPreviewFit, "Fit"},
    {&kPreviewDecoding, "Decoding the picture…"},
    {&kPreviewDamaged, "This entry is damaged: its data lies outside the archive, so it cannot be previewed."},
    {&kTextExportAnyway, "Export anyway?"},

    {&kIntro1, "This tool opens most of this game's resource archives."},
    {&kIntro2, "Questions are welcome on the author's web page."},
    {&kIntro3, "— the author of this tool"},

    {&kDamageShortHeader, "The header is incomplete: the file is shorter than 16 bytes."},
    {&kDamageCountTooLarge, "The file is damaged: it cannot hold as many entries as it says."},
    {&kDamageDirectoryBelowZero, "The file is damaged: its directory lies before its start."},
    {&kDamageDirectoryPastEnd, "The file is damaged: its directory runs past its end."},
    {&kDamageNamesPastEnd, "The file is damaged: its names run past its end."},
    {&kDamageCountBeyondMemory, "There are too many entries to load in this computer's memory."},

    {&kSkipParentComponent, "its name holds \"..\" and would be written outside the export folder"},
    {&kSkipNoFileName, "its name has no file name"},
    {&kSkipDataOutsideFile, "its data lies outside the archive"},
    {&kSkipDataEndsEarly, "the archive ends before its data does"},
    {&kSkipWouldOverwriteArchive, "it would overwrite the archive being read"},
    {&kSkipNameTooLong, "a name in its path is too long for the file system"},
    {&kSkipFileInTheWay, "a file stands where a folder must be made"},
    {&kSkipFolderInTheWay, "a folder stands where the file must be written"},
    {&kSkipSymbolicLinkInPath, "its path goes through a symbolic link, which is not followed"},
    {&kSkipNotCreated, "the file system refused to create the file or its folder"},
    {&kSkipAlreadyExists, "the file exists and was left as it is"},
    {&kSkipNameNotAllowed, "its name holds a character or device name this system does not allow"},

    {&kEntryNegativeOffset, "its data starts before the archive"},
    {&kEntryNegativeSize, "its size is below zero"},
    {&kEntryPastEnd, "its data lies outside the archive"},

    {&kRefusalControlCharacter, "the name holds a control character, which Windows does not allow"},
    {&kRefusalForbiddenCharacter, "the name holds \"{0}\", which Windows does not allow in names"},
    {&kRefusalLastDotOrSpace, "the name ends with a dot or a space, which Windows removes"},
    {&kRefusalDeviceName, "the name is a Windows device name"},
    {&kRefusalOther, "the name is not allowed"},

    {&kCannotOpen, "Cannot open the file"},
    {&kCannotCreate, "Cannot create the file"},
    {&kCannotRead, "Cannot read the file"},
    {&kCannotWrite, "Cannot write the file"},
    {&kCannotRename, "Cannot rename the file"},
    {&kCannotRemove, "Cannot delete the file"},
    {&kFileTrouble, "Trouble with the file"},
    {&kFileProblem, "{0} \"{1}\".\n{2}"},

    {&kErrorNotFound, "The file or its folder was not found."},
    {&kErrorAccessDenied, "Access denied."},
    {&kErrorIsAFolder, "This is a folder, not a file."},
    {&kErrorNotAFolder, "A part of the path is not a folder."},
    {&kErrorNoSpace, "The disk is full (or the file is over its size limit)."},
    {&kErrorReadOnly, "The file system is read-only."},
    {&kErrorNameTooLong, "The file name is too long."},
    {&kErrorIoError, "The device could not be read or written."},
    {&kErrorHardLinks, "The file has other hard links, which would still lead to the old file after a replace, so it was "
                       "not replaced. Please save under another name."},
    {&kErrorChanged, "The file was replaced or changed by another program."},
    {&kErrorChangedWhileRead, "The file changed while it was read."},
    {&kErrorNotRegularFile, "This is not a regular file."},
    {&kErrorDanglingLink, "This symbolic link leads nowhere."},
    {&kErrorSymbolicLink, "The path goes through a symbolic link, which is not followed."},
    {&kErrorExists, "A file of that name exists."},
    {&kErrorInvalidName, "The file system does not accept this name."},
    {&kErrorSystemCode, "An unexpected system error occurred (error code {0})."},
    {&kErrorSystem, "An unexpected system error occurred."},
    {&kFullStop, "."},

    {&kQuoted, "\"{0}\""},
    {&kNamed, "\"{0}\": {1}"},
    {&kNamedDetail, "\"{0}\": {1} ({2})"},
    {&kNotListed, "…and {0} more not listed."},
    {&kSkippedCount, "{0} entries were not exported:"},
    {&kConvertedCount, "{0} entries were converted into common formats."},
    {&kNotConvertedCount, "{0} entries could not be converted and were exported as they are:"},

    {&kBytes, "{0} bytes"},
    {&kAnalysedDamaged, "{0} entries, of which {1} have data outside the file; the export will skip them."},
    {&kPictureNotRead, "This picture cannot be read"},
    {&kFormatNotRead, "Format not supported: {0}"},
    {&kPictureTooLarge, "The picture is too large ({0} × {1} pixels)"},
    {&kPictureNotEncoded, "The picture cannot be written as PNG"},
    {&kPictureDamaged, "The picture is damaged or incomplete"},
    {&kThisPicture, "{0}"},
    {&kPreviewShowsBytes, "{0}; its bytes are shown below."},
    {&kPreviewTooLargeShowsBytes, "{0}, so it is not shown; its bytes are shown below."},
    {&kTooLargeImageFile, "This picture is too large ({0} bytes) to be shown; its beginning is shown below."},
    {&kExportStopped, "The export stopped after {0} entries."},
    {&kArchiveChanged, "The archive has changed since it was analysed."},
    {&kFindPosition, "{0} of {1}"},

    {&kCompared, "Comparison finished. The older archive:"},
    {&kComparedSame, "The two archives have the same entries and contents."},
    {&kComparedCounts, "{0} added, {1} changed, {2} removed."},
    {&kComparedDamaged, "{0} more entries have data outside the archive and could not be compared."},
    {&kComparedOverlapping, "{0} more entries have data overlapping other entries, at different places in the two "
                            "archives; comparing them one by one would take too long, so they were not compared."},
    {&kComparedMarks, "Added entries are marked \"[New]\" in the list, changed ones \"[Changed]\"; with the find box "
                      "empty, F3 steps through them."},
    {&kComparedRemoved, "Removed entries:"},
    {&kComparedMoreRemoved, "…and {0} more"},
    {&kNotCompared, "Cannot compare with this file:"},

    {&kReplaced, "Replaced, and the archive analysed again:"},
    {&kConvertedDds, "{0} DDS, {1}, {2} mipmap levels"},
    {&kConvertedTga, "{0}-bit TGA, {1}"},
    {&kConvertedTgaRunLength, "{0}-bit TGA, {1}, run-length encoded"},
    {&kConvertedText, "text in {0}"},
    {&kConvertedInto, "Converted into the entries' own formats:"},
    {&kReplaceTitle, "Replace {0}"},
    {&kReplaceFailed, "Nothing was replaced; the archive is as it was."},

    {&kWriteBack, "{0} was changed. Write it back into the archive?"},
    {&kRunsAsProgram, "{0} is a program, script or shortcut, which the system would run rather than open: an "
                      "archive's contents are not to be trusted, so it was not opened.\nIf need be, export it with "
                      "\"Export Selected\" and deal with it yourself."},
    {&kNotOpened, "No program on this system opens {0}.\nIt was exported as: {1}"},
    {&kWriteBackElsewhere, "{0} was changed, but it comes from the archive {1} and the window now shows another "
                           "archive, so it was not written back.\nAnalyse {1} again before opening it."},

    {&kKindEvery, "All files (*.*)"},
    {&kKindFile, "{0} files"},
    {&kKindTexture, "{0} textures"},
    {&kKindPicture, "{0} pictures"},
    {&kKindText, "Text files"},
    {&kKindSettings, "Settings files"},
    {&kKindTable, "{0} tables"},
    {&kKindScript, "{0} scripts"},
    {&kKindSound, "{0} sounds"},
    {&kKindUsable, "Files this entry can be made from"},

    {&kLinksLeftOut, "{0} symbolic links were not {1}."},
    {&kVerbPack, "packed"},
    {&kVerbAdd, "added"},
    {&kVerbRemove, "removed"},
    {&kVerbRename, "renamed"},
    {&kVerbEdit, "changed"},
    {&kRemoveQuestion, "Remove these from the archive? {0} entries; this cannot be undone."},
    {&kReplaceQuestion, "The archive already has these {0} entries of the same names. Replace them with the new files?"},
    {&kEdited, "Entries {0}: {1}; the archive was analysed again:"},
    {&kAddLeftOut, "These files were not added:"},
    {&kAddRefused, "These files cannot go into an archive:"},
    {&kEditFailed, "Nothing was {0}; the archive is as it was."},
    {&kPackRefused, "Nothing was packed: these files cannot go into an archive."},
    {&kPacked, "Packed:"},
    {&kPackLeftOut, "These files were not packed:"},
    {&kPackStopped, "The pack stopped; no new archive was written."},

    {&kBatchStopped, "The export stopped."},
    {&kBatchFailed, "{0} archives failed to export:"},
    {&kBatchNotReached, "Not exported: "},
    {&kListSeparator, ", "},
    {&kBatchWritten, "{0} files exported"},
    {&kBatchSkipped, ", {0} skipped:"},
    {&kBatchTitle, " - exporting {0} of {1}: "},

    {&kProblemFileSystem, "Trouble with {0}."},
    {&kEntryNumber, "Entry {0}"},
    {&kEntryNamed, "{0} \"{1}\""},
    {&kProblemEntryDamaged, "{0} is damaged ({1}); an archive with damaged entries cannot be written again."},
    {&kProblemTooManyEntries, "Too many entries for one archive."},
    {&kProblemNameTooLong, "The name of {0} is longer than 255 bytes."},
    {&kProblemArchiveTooLarge, "The new archive would have {0} bytes, more than an archive can hold (2 GiB)."},
    {&kProblemFileTooLarge, "{0} is too large: an entry holds at most 2 GiB."},
    {&kProblemNothingToReplace, "There is no entry to replace."},
    {&kProblemEntryNotInArchive, "{0} is not in the archive."},
    {&kProblemReplacedTwice, "{0} was to be replaced twice."},
    {&kProblemNothingToEdit, "There is no entry to add, remove or rename."},
    {&kProblemEntryNotFound, "The archive has no \"{0}\"."},
    {&kProblemNameParentComponent, "{0} holds \"..\" and would land outside the export folder."},
    {&kProblemNameNoFileName, "{0} is not a file name (it is empty, or ends with a separator or \".\")."},
    {&kProblemNameNotAllowed, "{0}: {1}."},
    {&kProblemNameNoEntryName, "{0} cannot be an entry's name."},
    {&kProblemNameTakenByEntry, "{0} is already an entry ({1})."},
    {&kProblemNameTakenByFolder, "{0} is a folder of the archive ({1} is in it)."},
    {&kProblemNameTakenInPath, "A folder {0} needs is already an entry ({1})."},
    {&kProblemNameTaken, "{0} is taken."},
    {&kProblemNameGivenTwice, "Two new names are both \"{0}\"."},
    {&kProblemRenamedTwice, "{0} was renamed twice."},
    {&kProblemTemporaryName, "The name is that of this program's temporary files (perhaps left by an interrupted run), "
                             "so it was not packed; rename it to pack it."},
    {&kProblemNotARegularFile, "Not a regular file, not packed."},
    {&kProblemLinkLeadsNowhere, "The symbolic link leads nowhere, not packed."},
    {&kProblemLinkToAFolderItIsIn, "The symbolic link leads to a folder it is in, not packed."},
    {&kProblemLinkToOutside, "The symbolic link leads outside the folder packed, not packed."},
    {&kProblemNameNotUtf8, "The file name is not valid UTF-8."},
    {&kProblemNameHoldsBackslash, "The name holds a backslash, which an archive takes for a folder separator."},
    {&kProblemNameNotInCodePage, "The name cannot be written in {0}."},
    {&kProblemNameTooLongInCodePage, "The name has {1} bytes in {0}; an archive holds at most 255."},
    {&kProblemTextNotReadInCodePage, "The text is not all in {0}."},
    {&kProblemTooLargeToConvert, "Over {0} bytes, too large to convert."},
    {&kProblemConvertedNameTaken, "The converted name \"{0}\" is already another entry's."},
    {&kProblemPictureSizeDiffers, "The picture is {0} × {1} pixels, the entry's is {2} × {3}; please use a picture of "
                                  "the same size."},
    {&kProblemPictureFormatNotWritten, "The entry is a picture in {0}, a format this program does not write."},
    {&kProblemBothFormsEdited, "It and \"{0}\" both differ from {1}; please edit only one of them."},
    {&kProblemEntryToConvertDamaged, "The matching {0} is damaged ({1}): the entry's format cannot be read, so the file "
                                     "cannot be converted into it (files already in the entry's format go in as they are)."},
    {&kProblemTextNotInCodePage, "The character {2} at line {0}, column {1} cannot be written in {3}."},
    {&kProblemTextNotUtf8, "The byte {2} at line {0}, column {1} is not UTF-8, and the file is not text in {3} either."},
    {&kProblemOutputBeyondArchive, "The entries to export add up to {0}, far more than the archive itself ({1}): many "
                                   "of them point at the same data."},
    {&kProblemOutputBeyondFreeSpace, "The entries to export add up to {0}, more than the free space on the export "
                                     "folder's disk ({1})."},
    {&kProblemOutputIsInput, "{0} is the \"{1}\" being read (or inside it), so it cannot be written there."},
    {&kPatchNotAPatch, "This is not a patch file."},
    {&kPatchNewerVersion, "This patch is of a newer version that this program cannot read; please update the "
                          "program."},
    {&kPatchNameLandsNowhere, "The patch is damaged or not to be trusted: its name \"{0}\" holds \"..\" or has no "
                              "file name."},
    {&kPatchDataChanged, "The patch file changed while it was read."},
    {&kPatchDamaged, "The patch is damaged or incomplete; nothing was changed."},
    {&kPatchEntryLandsNowhere, "The name of the entry \"{0}\" holds \"..\" or has no file name, so a patch cannot "
                               "carry it."},
    {&kProblemUnexpected, "An unexpected error occurred."},
    {&kOutOfMemory, "Out of memory."},

    {&kPreviewImageSize, "Picture: {0}, {1} × {2} pixels"},
    {&kPreviewSummary, "{0}\nSize: {1}   Offset: {2}   Key: {3}"},
    {&kPreviewTruncated, "Only the first {0} bytes are shown."},
    {&kTipFileSize, "Size: {0} bytes"},
    {&kTipFolder, "{0} entries, {1} bytes in all"},
};

}  // namespace

const std::string& TText::English() const
{
    static const std::string none;
    for (const TEnglish& e : kEnglish)
        if (e.Text == this)
            return e.English;
    return none;
}

}  // namespace qov
