#pragma once
// A patch: what turns one archive into another, to be handed to players
// instead of the whole archive. It holds the entries added or changed (their
// data as stored, names, keys, order), the names removed, a digest of each
// changed or removed entry's content as it was, and a digest of itself; see
// docs/patch-format.md. A patch is as untrusted as an archive: every count,
// size and name is checked against the patch's own size before it is
// believed.
//
// The functions below are what the command, the window and the players'
// patcher call; how a patch is laid out is Patch.cpp's alone.

#include "platform/Problem.h"
#include "platform/Work.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qov {

// Where a patch's bytes are: a file of its own, or a range of a larger one
// (the patcher carries its patch at its end).
struct TPatchSource {
    std::string Path;
    int64_t Offset = 0;
    int64_t Size = -1;  // to the file's end
};

// Why a patch is not believed (TReason::PatchDamaged, its Detail).
enum class TPatchDamage {
    NotAPatch,         // no patch's signature
    NewerVersion,      // a version this program does not read
    CutShort,          // shorter than its parts say, or than a patch can be
    DigestDiffers,     // its bytes are not those it was made with (its own digest differs)
    CountTooLarge,     // more changes than its size can hold
    SizePastEnd,       // a size or a part that runs past its end, or leaves bytes over
    RecordInvalid,     // a change of no known kind, a field out of its range
    NameLandsNowhere,  // Name: a name with a ".." component, or that gives no file
    UnknownCodePage,   // Name: the code page its names are in, which this program does not know
    CountsDisagree,    // its entry counts do not add up
    DataDiffers,       // Name: an entry whose data the patch carries is not what its digest says
    DataChanged,       // the patch changed while it was read
    ChangedTwice,      // Name: two of its changes are for one entry (one name and occurrence)
};

// What a patch says of itself (`qov patch info`, the window, the patcher).
struct TPatchSummary {
    int32_t Version = 0;
    std::string MadeAgainst;        // the original archive's file name, as the maker gave it
    int64_t OriginalSize = 0;       // its size in bytes
    int32_t OriginalEntries = 0;    // its entry count
    int32_t ResultEntries = 0;      // the patched archive's entry count
    struct TChange {
        enum class TKind { Added, Changed, Removed } Kind = TKind::Changed;
        std::string Name;  // decoded, as `qov list` shows it
        int64_t Size = 0;  // Added, Changed: the new data's size
    };
    std::vector<TChange> Changes;  // in the patched archive's order, the removed after
    int64_t DataBytes = 0;         // the entries' data the patch carries
    std::string Encoding;          // the code page of its names
    int64_t PatchBytes = 0;        // the patch's own size
};

// Reads and checks a patch whole (its digest, every count, size and name).
// Raises a ProblemError when it is damaged or hostile (nothing is believed
// of it), a PlatformError when it cannot be read.
TPatchSummary ReadPatchSummary(const TPatchSource& patch, const TWork& work);

// Whether the file at `path` begins with a patch's signature: for telling a
// patch named where an archive was meant. False when it cannot be read.
bool BeginsAsPatch(const std::string& path);

struct TPatchCreateOptions {
    std::string Encoding;  // the archives' code page for names; empty: as analysis finds it
};

// Writes the patch from `original` (an archive) to `modified` (an archive)
// to `output`, under a temporary name swapped in when whole. Returns what it
// holds. A working folder made from `original` is read by the working
// folder's rule, which this library does not know: content/PatchFolder.h's
// CreatePatchFromFolder reads it and writes its patch with the one below.
// Raises NotAnArchiveError for an archive that cannot be read, a
// ProblemError for one an entry of which cannot be carried (its data lie
// outside it: EntryDamaged; its name lands nowhere: PatchEntryLandsNowhere),
// a PlatformError when a file cannot be read or written, WorkStopped.
TPatchSummary CreatePatch(const std::string& original, const std::string& modified, const std::string& output,
                          const TPatchCreateOptions& options, const TWork& work);

class TPackSource;
class TextCodec;
struct TArchiveState;

// What the modified side holds, as the patch's maker takes it, whatever it
// is (an archive, a working folder read by its rule).
struct TPatchModified {
    // Its entries in its order: each one's name (bytes in the code page),
    // key, size and content (as the writer takes it: the head unscrambled).
    TPackSource* Source = nullptr;
    enum class TKind { Added, Changed, Removed };
    struct TEdit {
        TKind Kind = TKind::Changed;
        int32_t Original = -1;  // Changed, Removed: the original's entry
        int64_t Place = -1;     // Added, Changed: the entry of Source
    };
    std::vector<TEdit> Edits;
    // When Source is this analysed archive's entries, Place its indices:
    // their digests are taken several at once.
    const TArchiveState* Archive = nullptr;
    std::string Path;  // the archive or the folder, for messages
};

// The patch from `original` (analysed) to what `modified` says, names in
// `codec`, written to `output` as above.
TPatchSummary CreatePatch(const TArchiveState& original, const TPatchModified& modified, const std::string& output,
                          const TextCodec& codec, const TWork& work);

struct TPatchApplyOptions {
    std::string Output;          // empty: the archive itself, its original kept as a backup
    bool SkipConflicts = false;  // write the rest, naming what was left out
};

// An entry the patch changes or removes whose content is not what the patch
// was made against.
struct TPatchConflict {
    std::string Name;  // decoded, as `qov list` shows it
    // Missing: no entry of its name to change. Differs: the entry holds
    // neither what the patch was made against nor what it brings (for an
    // entry the patch adds: one of its name is there already, with other
    // content).
    enum class TKind { Missing, Differs } Kind = TKind::Differs;
};

struct TPatchApplyResult {
    enum class TOutcome {
        Applied,         // written (Output, or the archive in place with Backup beside it)
        AlreadyApplied,  // every entry already holds the patch's content: nothing written
        Conflicts,       // nothing written: Conflicts says why
        AppliedSkipping  // SkipConflicts: written without Conflicts
    } Outcome = TOutcome::Applied;
    std::string Written;  // the archive written
    std::string Backup;   // in place: where the original was kept
    std::vector<TPatchConflict> Conflicts;
};

// Checks the patch, then every entry it changes or removes against its
// digest, and writes the patched archive atomically. Entries the patch does
// not touch are kept as the archive has them (a game update's own changes
// stay). The backup is `ARCHIVE.bak` when no backup name is taken, else
// `ARCHIVE.bakN` with N one past the highest name taken (by anything: a
// file, a folder, a link), gaps below it left: an earlier backup is never
// overwritten and the newest is the highest. When ARCHIVE
// is a symbolic link, the file it leads to is patched and the link stays;
// the backup is that file's, beside it. Raises a ProblemError for a damaged
// or hostile patch, or an archive that cannot be read (nothing written), a
// PlatformError when a file cannot be read or written, the archive's folder
// cannot be listed or its backups reached `ARCHIVE.bak999999`, WorkStopped
// when asked.
TPatchApplyResult ApplyPatch(const std::string& archive, const TPatchSource& patch,
                             const TPatchApplyOptions& options, const TWork& work);

// Puts `backup` back in place of `archive` (the window's and the patcher's
// 还原): atomically; the patched archive is not kept, a link at `archive`
// stays a link. Raises a PlatformError when it cannot, or when `backup` is no
// longer a file (gone, or a link or a folder in its place).
void RestoreBackup(const std::string& archive, const std::string& backup);

// The newest backup ApplyPatch left beside `archive` (beside the file a link
// there leads to): the highest-numbered backup name in that folder's listing
// that is a file (a link or a folder there is none of ours), or "" when none
// is. Raises a PlatformError when the folder cannot be listed.
std::string FindBackup(const std::string& archive);

}  // namespace qov
