#pragma once
// The archive's side of converting: what the export, `replace` and
// `pack --like` ask of a converter, and what it gives back. This library
// knows no picture or text format: the converters, which do, are content/'s
// (ExportConvert, an export's entries made into files common programs open;
// EntryConvert, a file given for an entry made into the entry's format).

#include "platform/Problem.h"
#include "platform/Work.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qov {

struct TArchiveState;

// What a conversion made.
struct TConversion {
    enum class TKind { Dds, Tga, Text };
    TKind Kind = TKind::Dds;
    std::string Format;  // Dds: "DXT5", "BC5", "A8R8G8B8"...; Tga: "TGA"; Text: the code page
    int Width = 0;       // pictures
    int Height = 0;
    int Levels = 0;      // Dds: mipmap levels, the largest included
    int Bits = 0;        // Tga: bits a pixel
    bool RunLength = false;  // Tga
};

struct TConverted {
    std::string Data;  // the entry's new data
    TConversion What;
};

// A file converted for an entry, as reported.
struct TConvertedFile {
    std::string Path;  // the file
    TConversion What;
};

// How much a conversion reads, each limit once.
// Of a file given for an entry: its first bytes, looked at to tell whether
// it may need converting at all...
inline constexpr size_t kGivenFileHeadBytes = 4096;
// ...and all of it, up to this; a larger one goes in as it is.
inline constexpr int64_t kMaxGivenFile = int64_t(256) << 20;
// Of the texture entry a picture is converted for: up to this much is read
// whole, to keep the blocks the picture left as they were; a larger one has
// every block encoded afresh.
inline constexpr int64_t kMaxTextureEntry = int64_t(256) << 20;
// Of the text entry a file is converted for: this much at most is read to
// tell its code page; a larger one takes the file as it is.
inline constexpr int64_t kMaxTextEntry = int64_t(16) << 20;
// Of an entry an export converts: its start, shown first to tell whether
// it is one the converter converts...
inline constexpr size_t kExportedEntryHeadBytes = size_t(1) << 20;
// ...and all of it, up to this; a larger one is written as it is
// (TooLargeToConvert).
inline constexpr int64_t kMaxExportedEntry = int64_t(128) << 20;

class TEntryConverter {
public:
    virtual ~TEntryConverter() = default;
    // From a file's first bytes (kGivenFileHeadBytes, or all of a smaller
    // file): false when it surely goes in as it is.
    virtual bool MayConvert(std::string_view head) const = 0;
    // `file` (at `path`) made into the data of entry `entryName` (as stored:
    // only its ending is looked at), whose present data `original(most)` gives (at most `most` bytes of it,
    // unscrambled), when it is not in that entry's format; nothing when it
    // goes in as it is.
    // Raises a ProblemError, whose Path is `path`, when it cannot be
    // converted; WorkStopped when `work` asks it to stop.
    virtual std::optional<TConverted> Convert(std::string_view entryName, std::string_view file,
                                              const std::string& path,
                                              const std::function<std::string(int64_t most)>& original,
                                              const TWork& work) const = 0;
};

// A file of a working folder that may stand for an entry, as the pack
// found it: the file system's own, checked to be the file listed.
class TFolderFile {
public:
    virtual ~TFolderFile() = default;
    virtual const std::string& Path() const = 0;  // as found below the folder
    virtual int64_t Size() const = 0;
    // Up to `count` bytes from `offset`; fewer only at its end.
    virtual size_t ReadAt(int64_t offset, void* buffer, size_t count) = 0;
};

// What a working folder makes of one entry of the archive it was made from.
struct TFolderVerdict {
    enum class TFate {
        Kept,     // every form present untouched: the entry's own bytes
        Edited,   // one form differs: it wins
        Refused,  // the raw and the converted form both differ (Problem)
    } Fate = TFate::Kept;
    bool FromConverted = false;       // Edited: the converted form won
    std::optional<TConverted> Made;   // Edited: the winner made into the entry's format; none: it goes in as it is
    TProblem Problem;                 // Refused (or a conversion's refusal): Path the file's
    // The file named like a converted form is none of this entry's (the
    // entry has no converted form beside it): a new entry of its own.
    bool ConvertedIsNew = false;
};

// The rule of a working folder (content/WorkingFolder): given the files that
// may stand for an entry, says what the entry becomes. The pack finds the
// files: the raw form at the entry's own name, the converted form at that
// name and ConvertedEnding(). Shared by threads: keeps nothing between calls.
class TFolderRule {
public:
    virtual ~TFolderRule() = default;
    virtual std::string_view ConvertedEnding() const = 0;
    // Entry `index` of `archive`, with its raw form `raw` and its converted
    // form `converted` (either may be absent, not both). Raises a
    // PlatformError when a file or the archive cannot be read,
    // ArchiveChangedError, WorkStopped when `work` asks.
    virtual TFolderVerdict Judge(const TArchiveState& archive, int32_t index, TFolderFile* raw,
                                 TFolderFile* converted, const TWork& work) const = 0;
};

// What an export may make of an entry instead of its bytes as they are.
struct TExportConversion {
    enum Kind { AsItIs, Converted, NotConverted } Outcome = AsItIs;
    std::string Suffix;  // Converted: added to the file's name (".png"), or nothing
    std::string Bytes;   // Converted: what is written
    TProblem Problem;    // NotConverted: why; the entry is written as it is and reported
};

// Converts entries as they are exported (a texture to a picture editors
// open, a text to UTF-8). Given by the caller, so that this library knows
// no picture or text format. Called from any of the export's threads.
class TExportEntryConverter {
public:
    virtual ~TExportEntryConverter() = default;
    // The most of an entry given to Convert; a larger one it would convert
    // is written as it is (TooLargeToConvert).
    virtual int64_t MaxBytes() const = 0;
    // `fileName`: the entry's file name (its last component). With `whole`
    // false, `data` is only the entry's start (kExportedEntryHeadBytes): AsItIs
    // says the entry is none it converts, and it is written as it is
    // without being read whole; anything else has it read whole and given
    // again. A stop `work` asks for is WorkStopped.
    virtual TExportConversion Convert(std::string_view fileName, std::string_view data, bool whole,
                                const TWork& work) const = 0;
};

}  // namespace qov
