#pragma once
// What one archive holds that another does not: the entries added, removed
// and changed from an older archive to a newer one, as a game's update
// leaves them. The one comparison the command, its extract and the window
// all read.
//
// Entries are matched by where an export puts them (archive/EntryPath): two
// entries are the same entry when they land on the same file, whichever
// separators their names use; an entry that lands nowhere is matched by its
// whole decoded name. Several entries of one archive with the same place
// are matched in their order: the first with the first, the second with the
// second, and what is left over on either side is added or removed. Runs of
// entries with the same stored names in the same order in both archives,
// as an update leaves most of them, are matched without working out where
// each lands, unless an entry outside them lands at the same place.
//
// Content is compared as an export writes it (the head unscrambled), so
// entries differing in their keys alone are the same. Sizes first; the data
// then in blocks of bounded size, never a whole entry in memory.
//
// Entries may share their data, and a hostile archive makes thousands share
// one block: the work follows the bytes the archives store, not those their
// entries declare. Each entry's head is compared on its own; past it, pairs
// placed alike in both archives (the same distance between their offsets)
// are compared together, each byte of their ranges read once, however many
// pairs cover it. Only pairs placed differently over shared data cost more
// than that; past a bound of a few times both archives' sizes, the pairs
// left are not compared (TUncompared::Overlapping), cheapest first kept.

#include "archive/Entries.h"
#include "platform/Work.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qov {

class TextCodec;

enum class TChangeKind : uint8_t { Added, Removed, Changed };

struct TEntryChange {
    TChangeKind Kind = TChangeKind::Changed;
    int32_t OldIndex = -1;  // in the older archive; -1 for an entry added
    int32_t NewIndex = -1;  // in the newer archive; -1 for an entry removed
};

// A matched pair whose content could not be compared: the data of one or
// both lies outside its archive, or (Overlapping, both sound) it overlaps
// other entries' data in both archives in ways that would have taken the
// comparison past its bound.
struct TUncompared {
    int32_t OldIndex = -1;
    int32_t NewIndex = -1;
    EntryDamage OldDamage = EntryDamage::None;
    EntryDamage NewDamage = EntryDamage::None;
    bool Overlapping = false;
};

struct TComparison {
    // Added and changed entries in the newer archive's order, then the
    // removed ones in the older archive's order.
    std::vector<TEntryChange> Changes;
    // In the newer archive's order.
    std::vector<TUncompared> Uncompared;
    int32_t Added = 0;
    int32_t Removed = 0;
    int32_t Changed = 0;

    bool Same() const { return Changes.empty() && Uncompared.empty(); }
};

// The most bytes of data a comparison of `older` with `newer` reads past
// the entries' heads: four times both archives' sizes, and 16 MiB more.
int64_t ComparisonBound(const TArchiveState& older, const TArchiveState& newer);

// Compares `older` with `newer`, both analysed, names decoded with `codec`.
// Progress counts the newer archive's entries settled and the bytes
// compared (at most ComparisonBound past the heads). Raises
// ArchiveChangedError when either archive is no longer the file analysed, a
// PlatformError when one cannot be read, WorkStopped when asked to stop.
TComparison CompareArchives(const TArchiveState& older, const TArchiveState& newer, const TextCodec& codec,
                            const TWork& work = {});
// The same, the keys that entries are matched by hashed with `keyHash`, so
// that a test can make keys collide.
using TKeyHash = uint64_t (*)(std::string_view key);
TComparison CompareArchives(const TArchiveState& older, const TArchiveState& newer, const TextCodec& codec,
                            const TWork& work, TKeyHash keyHash);

// The entries of `newer` to export over an export of `older` so that the
// folder holds what an export of `newer` would: for every place an added,
// changed or removed entry (or one that could not be compared) concerns,
// the entry of `newer` an export leaves there, the last to land there.
// Without duplicate names these are exactly the added and changed entries
// (and those that could not be compared). Ascending indices.
std::vector<int32_t> EntriesToRefresh(const TComparison& comparison, const TArchiveState& older,
                                      const TArchiveState& newer, const TextCodec& codec);

}  // namespace qov
