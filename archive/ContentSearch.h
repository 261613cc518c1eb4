#pragma once
// Finding a text inside entries' data: the text encoded once for each
// encoding asked (the archive's code page, UTF-8, UTF-16LE), looked for in
// an entry's bytes as the export writes them (its head unscrambled), read in
// blocks so that memory stays bounded whatever the entry's size. Used by
// `qov grep` and the window's find box; nothing here knows a front end.

#include "archive/EntryData.h"
#include "platform/Work.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

class TextCodec;

enum class TNeedleEncoding { CodePage, Utf8, Utf16Le };

// One encoded form of the text looked for. Fold[i]: byte i is an ASCII
// letter of the text, compared without its case when asked.
struct TNeedle {
    std::string Bytes;
    std::vector<bool> Fold;
    std::string Encoding;  // its encodings' names, ','-separated when several give the same bytes
    TNeedleEncoding Kind = TNeedleEncoding::CodePage;  // the first of them: how its lines read
};

// The text `utf8` in each of `encodings`, in that order; an encoding that
// cannot hold it is left out, and encodings giving the same bytes are one
// needle. Empty when `utf8` is empty or holds no needle at all.
std::vector<TNeedle> MakeNeedles(std::string_view utf8, const TextCodec& codePage,
                                 const std::vector<TNeedleEncoding>& encodings);

struct TContentMatch {
    int64_t Offset = 0;  // within the entry's data
    int Needle = 0;      // index into the needles
    bool operator==(const TContentMatch&) const = default;
};

// Finds every place where any needle starts in a stream given block by
// block, those across blocks too. Keeps no more than the longest needle
// but one byte of what it was given. One matcher per stream and thread.
class TContentMatcher {
public:
    TContentMatcher(const std::vector<TNeedle>& needles, bool ignoreCase);
    // Appends to `found` each place found in `data`, or starting in what
    // came before and ending in it, by needle then place, until `found`
    // holds `most`; true when more were there.
    bool Feed(const unsigned char* data, size_t count, std::vector<TContentMatch>& found, size_t most);
    int64_t Position() const { return position_; }

private:
    struct Prepared {
        std::string bytes;
        std::vector<unsigned char> fold;  // 1 where folded
        size_t anchor = 0;                // the rarest byte of the needle
        bool anchorFolds = false;
    };
    // The places in `data` where needle `n` starts before `until`, the
    // needle whole in `data`, appended with `base` added; true when more
    // than `most` in all.
    bool Scan(const Prepared& p, int n, const unsigned char* data, size_t count, size_t until, int64_t base,
              std::vector<TContentMatch>& found, size_t most) const;
    bool Equal(const Prepared& p, const unsigned char* at) const;

    std::vector<Prepared> needles_;
    bool ignoreCase_;
    size_t longest_ = 0;
    std::vector<unsigned char> tail_;   // the last longest_-1 bytes given
    std::vector<unsigned char> joint_;  // tail_ and the start of a block
    int64_t position_ = 0;              // bytes given so far
};

// What one entry's search found.
struct TEntrySearch {
    EntryReadResult Read;                 // damage, an early end: nothing, or not all, searched
    std::vector<TContentMatch> Matches;   // by offset, then needle; at most `mostMatches`
    bool MoreMatches = false;             // more than that were there
};

// Searches entry `index` (its bytes as ReadEntryData gives them) for the
// needles. A stop asked through `work` is heard between blocks (WorkStopped).
// The same exceptions as ReadEntryData.
TEntrySearch SearchEntry(const TArchiveState& state, int32_t index, const std::vector<TNeedle>& needles,
                         bool ignoreCase, size_t mostMatches, const TWork& work);

// The line of each of an entry's matches (LinesOf), one after another in
// one block rather than a string each.
struct TMatchLines {
    std::string Bytes;
    std::vector<size_t> Ends;  // where each match's line ends in Bytes

    size_t size() const { return Ends.size(); }
    std::string_view operator[](size_t m) const
    {
        const size_t begin = m == 0 ? 0 : Ends[m - 1];
        return std::string_view(Bytes).substr(begin, Ends[m] - begin);
    }
    bool operator==(const TMatchLines&) const = default;
};

// One entry of several searched side by side (SearchEntries).
struct TSearchedEntry {
    int32_t Index = 0;
    TEntrySearch Search;
    TMatchLines Lines;  // with lines asked for: each match's, as LinesOf gives them
};

// Searches the entries `entries` for the needles on `workers` threads, each
// as SearchEntry does, and hands each one's outcome to `searched` on the
// calling thread in the order given. With `lineContext`, each match's line
// is read too (LinesOf, that many bytes each side), on the worker. What
// waits to be handed over is bounded in bytes as well as in entries: a
// worker holds back an entry's places (and lines) while they would pass
// the bound, unless its entry is the next to be handed over, so memory
// stays bounded however many places are found. `work`'s progress (entries
// and bytes searched) and yields come on the calling thread while it
// waits; a stop it asks for drops what is still being searched and raises
// WorkStopped. An exception of one entry (the archive changed, a read
// failed) ends the search there and is raised once the entries before it
// are handed over; none after it is.
void SearchEntries(const TArchiveState& state, const std::vector<int32_t>& entries, const std::vector<TNeedle>& needles,
                   bool ignoreCase, size_t mostMatches, size_t workers, const TWork& work,
                   const std::function<void(TSearchedEntry&&)>& searched,
                   std::optional<size_t> lineContext = std::nullopt);

// The line of entry `index` holding each of `matches` (sorted by offset),
// as bytes of the needle's encoding: from the end of the line before (or
// at most `context` bytes before the match) to its end (or at most `context`
// bytes after the needle). Reads the entry once more, up to the last line,
// and keeps no more of it than the windows of `context` bytes around the
// matches.
TMatchLines LinesOf(const TArchiveState& state, int32_t index, const std::vector<TNeedle>& needles,
                    const std::vector<TContentMatch>& matches, size_t context);

}  // namespace qov
