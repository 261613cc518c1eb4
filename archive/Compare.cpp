#include "archive/Compare.h"

#include "archive/Analysis.h"
#include "archive/EntryPath.h"
#include "archive/Format.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace qov {
namespace {

constexpr size_t kBlockSize = 256 * 1024;  // bytes read from each archive at a time

// The key entries are matched by: where an export puts the entry, or, for
// one that lands nowhere, its whole name behind a zero (no name holds one).
class TEntryKeys {
public:
    explicit TEntryKeys(const TextCodec& codec) : codec_(codec) {}

    // Valid until the next call.
    const std::string& Of(const TArchiveState& state, size_t index)
    {
        name_.clear();
        codec_.AppendUtf8(name_, state.EntryList.NameText(index));
        ParseEntryPath(name_, path_);
        key_.clear();
        if (path_.Lands()) {
            AppendLandingKey(key_, path_);
        } else {
            key_.push_back('\0');
            key_ += name_;
        }
        return key_;
    }

private:
    const TextCodec& codec_;
    std::string name_;
    TEntryPath path_;
    std::string key_;
};

uint64_t KeyHash(std::string_view key)
{
    constexpr uint64_t kOdd = 0x9E3779B97F4A7C15ull;
    uint64_t h = uint64_t(key.size()) * kOdd;
    size_t at = 0;
    for (; at + 8 <= key.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, key.data() + at, 8);
        h = (h ^ word) * kOdd;
        h ^= h >> 32;
    }
    uint64_t rest = 0;
    std::memcpy(&rest, key.data() + at, key.size() - at);
    h = (h ^ rest) * kOdd;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// Distinct hashes of keys, each numbered in the order first added, in an
// open-addressed table whose slots hold a hash beside its number, so that a
// probe looks further than its slot only where another hash sits in it.
// The keys are not kept: the pairs matched by hash are checked afterwards.
// Counts the slots its probes have looked at, so that hashes made to
// collide are found out. Grows to stay at most half full.
class TKeyTable {
public:
    // Room for `expected` keys before it grows.
    explicit TKeyTable(size_t expected)
    {
        size_t size = 16;
        while (size < expected * 2)
            size <<= 1;
        slots_.assign(size, TSlot{});
    }

    // Fetches the slot of `hash` ahead of its use.
    void Prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[size_t(hash) & (slots_.size() - 1)]); }

    // The number of `hash`, a new one when it was never added.
    int32_t Add(uint64_t hash)
    {
        if (size_t(count_) * 2 + 2 > slots_.size())
            Grow();
        TSlot& slot = slots_[Place(hash)];
        if (slot.Id < 0)
            slot = {uint32_t(hash), uint32_t(hash >> 32), count_++};
        return slot.Id;
    }
    // The number of `hash`; -1 when it was never added.
    int32_t Find(uint64_t hash) { return slots_[Place(hash)].Id; }
    int32_t Count() const { return count_; }
    // The slots looked at so far.
    uint64_t Probes() const { return probes_; }

private:
    struct TSlot {
        uint32_t Low = 0, High = 0;  // the hash
        int32_t Id = -1;
    };
    // Where the hash is, or the free place where it would go.
    size_t Place(uint64_t hash)
    {
        const size_t mask = slots_.size() - 1;
        const auto low = uint32_t(hash), high = uint32_t(hash >> 32);
        size_t at = size_t(hash) & mask;
        for (++probes_; slots_[at].Id >= 0 && (slots_[at].Low != low || slots_[at].High != high); ++probes_)
            at = (at + 1) & mask;
        return at;
    }
    void Grow()
    {
        std::vector<TSlot> old(slots_.size() * 2);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const TSlot& slot : old) {
            if (slot.Id < 0)
                continue;
            size_t at = size_t(slot.Low) & mask;
            while (slots_[at].Id >= 0)
                at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }
    std::vector<TSlot> slots_;
    int32_t count_ = 0;
    uint64_t probes_ = 0;
};

// Entries whose names, as stored, are the same in both archives one after
// another: the newer archive's [New, New + Count) and the older's [Old, Old
// + Count), entry by entry.
struct TRun {
    int32_t Old = 0;
    int32_t New = 0;
    int32_t Count = 0;
};

// Runs of entries named alike in both archives, in the order of both: where
// an update left the entries as they were, or shifted them by entries
// added or removed before them. Both archives are walked at once; where
// their names part, the nearest place where they meet again is looked for
// a little way ahead on either side, and, while none is found, further
// ahead but less often, so that archives with nothing in order cost little.
std::vector<TRun> AlignedRuns(const TEntryList& older, const TEntryList& newer, const TWork& work)
{
    constexpr size_t kLeastLook = 32, kMostLook = 4096;
    const size_t olderSize = older.size(), newerSize = newer.size();
    const auto same = [&](size_t i, size_t j) { return older.NameText(i) == newer.NameText(j); };
    std::vector<TRun> runs;
    size_t i = 0, j = 0;
    size_t misses = 0;  // looks that found nothing since the last run
    size_t wait = 0;    // pairs to pass before the next look
    size_t steps = 0;
    const auto breathe = [&] {
        if (++steps % 4096 == 0) {
            work.CheckStop();
            work.Breathe();
        }
    };
    while (i < olderSize && j < newerSize) {
        if (same(i, j)) {
            TRun run{int32_t(i), int32_t(j), 0};
            for (; i < olderSize && j < newerSize && same(i, j); ++i, ++j)
                breathe();
            run.Count = int32_t(i) - run.Old;
            runs.push_back(run);
            misses = 0;
            wait = 0;
            continue;
        }
        if (wait == 0) {
            const size_t reach = std::min(kLeastLook << std::min<size_t>(misses, 8), kMostLook);
            bool found = false;
            for (size_t d = 1; d <= reach && !found && (i + d < olderSize || j + d < newerSize); ++d) {
                if (j + d < newerSize && same(i, j + d)) {
                    j += d;
                    found = true;
                } else if (i + d < olderSize && same(i + d, j)) {
                    i += d;
                    found = true;
                }
            }
            if (found)
                continue;
            ++misses;
            wait = size_t(1) << std::min<size_t>(misses, 12);
        } else {
            --wait;
        }
        ++i, ++j;
        breathe();
    }
    return runs;
}

// An analysed archive read through a window of at most one block. Reading
// on from where the last read ended reads more each time, up to a block, so
// the data of small entries stored one after another, as archives keep
// them, comes from a read for many entries at a time; a read elsewhere
// starts small again, so heads scattered over the file do not each cost a
// block.
class TArchiveWindow {
public:
    explicit TArchiveWindow(const TArchiveState& state)
        : state_(state), file_(OpenAnalysedArchive(state)), buffer_(kBlockSize)
    {
    }

    // The `count` bytes (at most a block) at `position`, which lie inside the
    // file as analysed; valid until the next call.
    const unsigned char* At(int64_t position, size_t count)
    {
        if (position < start_ || position + int64_t(count) > start_ + int64_t(filled_)) {
            const bool onward = filled_ > 0 && position >= start_
                                && position <= start_ + int64_t(filled_) + int64_t(kLeastRead);
            ahead_ = onward ? std::min(ahead_ * 2, kBlockSize) : kLeastRead;
            const auto wanted = size_t(std::min<int64_t>(int64_t(std::max(count, ahead_)), state_.ArchiveSize - position));
            start_ = position;
            filled_ = file_.ReadAt(position, buffer_.data(), std::max(wanted, count));
            if (filled_ < count) {
                filled_ = 0;
                CheckStillAnalysed(file_, state_);
                throw ArchiveChangedError(state_.LoadedArchive);
            }
        }
        return buffer_.data() + (position - start_);
    }

    // Bytes read from an archive rewritten or cut since its analysis are
    // not the entry's.
    void Finish() const { CheckStillAnalysed(file_, state_); }

private:
    static constexpr size_t kLeastRead = 4096;
    const TArchiveState& state_;
    FileStream file_;
    std::vector<unsigned char> buffer_;
    int64_t start_ = 0;
    size_t filled_ = 0;
    size_t ahead_ = kLeastRead;  // what the last read asked for
};

// Reads two archives' data side by side, block by block.
class TContentReader {
public:
    TContentReader(const TArchiveState& older, const TArchiveState& newer, const TWork& work)
        : older_(older), newer_(newer), work_(work)
    {
    }

    // Whether the heads of two sound entries of one size are the same,
    // unscrambled as an export writes them.
    bool SameHead(const TArchiveEntry& o, const TArchiveEntry& n)
    {
        // Unscrambled in copies: the windows may hold other entries' bytes too.
        const auto count = size_t(std::min<int64_t>(n.Size, kHeadSize));
        unsigned char headA[kHeadSize], headB[kHeadSize];
        std::memcpy(headA, older_.At(o.Offset, count), count);
        std::memcpy(headB, newer_.At(n.Offset, count), count);
        ScrambleHead(headA, count, o.Key);
        ScrambleHead(headB, count, n.Key);
        return std::memcmp(headA, headB, count) == 0;
    }

    // The first position in [from, to) of the newer archive whose byte is
    // not the older's at that position less `difference`; `to` when there
    // is none. `settled` and `bytes` are told to the progress; bytes counts
    // what was read.
    int64_t FirstDifference(int64_t from, int64_t to, int64_t difference, int64_t settled, int64_t& bytes)
    {
        for (int64_t at = from; at < to;) {
            work_.CheckStop();
            const size_t step = size_t(std::min<int64_t>(to - at, int64_t(kBlockSize)));
            const unsigned char* a = older_.At(at - difference, step);
            const unsigned char* b = newer_.At(at, step);
            if (std::memcmp(a, b, step) != 0) {
                const size_t differs = size_t(std::mismatch(a, a + step, b).first - a);
                bytes += int64_t(differs) + 1;
                return at + int64_t(differs);
            }
            at += int64_t(step);
            bytes += int64_t(step);
            if (at < to) {
                work_.Report(settled, bytes);
                work_.Breathe();
            }
        }
        return to;
    }

    void Finish() const
    {
        older_.Finish();
        newer_.Finish();
    }

private:
    TArchiveWindow older_;
    TArchiveWindow newer_;
    const TWork& work_;
};

// The bytes past the heads of pairs placed alike: the newer archive's range
// [from, to) against the older's `difference` bytes lower, the ranges taken
// by where they start. What was read is remembered as how far the bytes
// agree from where the reading started and, when it stopped at a
// difference, that difference: a range inside what was read is answered
// without reading, and reading goes on from where it stopped, so each byte
// of the ranges' union is read at most once.
class TSweep {
public:
    explicit TSweep(int64_t difference) : difference_(difference) {}

    // `from` is never below the `from` of the call before.
    bool Same(int64_t from, int64_t to, TContentReader& reader, int64_t settled, int64_t& bytes)
    {
        if (from >= reached_) {
            reached_ = from;
            differs_ = false;
        } else if (differs_) {
            return to < reached_;  // the first difference past `from` is the byte at reached_ - 1
        }
        if (to <= reached_)
            return true;
        const int64_t found = reader.FirstDifference(reached_, to, difference_, settled, bytes);
        differs_ = found < to;
        reached_ = differs_ ? found + 1 : to;
        return !differs_;
    }

private:
    int64_t difference_;
    int64_t reached_ = INT64_MIN;  // read up to here, without a difference but at reached_ - 1 when differs_
    bool differs_ = false;
};

// A matched pair of sound entries of one size, their data to compare.
struct TPair {
    int32_t Old = 0;
    int32_t New = 0;
};

// What became of each entry of the newer archive.
enum class TOutcome : uint8_t { Same, Added, Changed, Damaged, Overlapping, Pending };

// Compares the data of `pairs`, each pair's outcome into `outcome` (by its
// newer entry). Pairs of one offset difference are a group, swept together;
// a group's cost is the union of its ranges past the heads. Groups beyond
// the bound, dearest first, have their heads alone compared.
void ComparePairs(std::vector<TPair>& pairs, const TArchiveState& older, const TArchiveState& newer,
                  TContentReader& reader, std::vector<TOutcome>& outcome, int64_t& settled, int64_t& bytes,
                  const TWork& work)
{
    const auto oldOf = [&](const TPair& p) -> const TArchiveEntry& { return older.EntryList[size_t(p.Old)]; };
    const auto newOf = [&](const TPair& p) -> const TArchiveEntry& { return newer.EntryList[size_t(p.New)]; };
    const auto difference = [&](const TPair& p) { return int64_t(newOf(p).Offset) - int64_t(oldOf(p).Offset); };
    std::sort(pairs.begin(), pairs.end(), [&](const TPair& a, const TPair& b) {
        const int64_t da = difference(a), db = difference(b);
        if (da != db)
            return da < db;
        if (newOf(a).Offset != newOf(b).Offset)
            return newOf(a).Offset < newOf(b).Offset;
        return a.New < b.New;
    });
    work.CheckStop();
    work.Breathe();

    struct TGroup {
        size_t Begin = 0, End = 0;
        int64_t Cost = 0;  // the union of the ranges past the heads
    };
    std::vector<TGroup> groups;
    int64_t total = 0;
    for (size_t k = 0; k < pairs.size();) {
        TGroup group{k, k, 0};
        int64_t reach = INT64_MIN;
        const int64_t d = difference(pairs[k]);
        for (; group.End < pairs.size() && difference(pairs[group.End]) == d; ++group.End) {
            const TArchiveEntry& n = newOf(pairs[group.End]);
            const int64_t from = std::max(int64_t(n.Offset) + kHeadSize, reach);
            const int64_t to = int64_t(n.Offset) + n.Size;
            if (to > from)
                group.Cost += to - from;
            reach = std::max(reach, to);
        }
        total += group.Cost;
        k = group.End;
        groups.push_back(group);
    }
    std::vector<uint32_t> order(groups.size());
    for (size_t g = 0; g < order.size(); ++g)
        order[g] = uint32_t(g);
    std::vector<bool> within(groups.size(), true);
    if (const int64_t bound = ComparisonBound(older, newer); total > bound) {
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return groups[a].Cost != groups[b].Cost ? groups[a].Cost < groups[b].Cost : a < b;
        });
        int64_t spent = 0;
        for (uint32_t g : order) {
            within[g] = spent + groups[g].Cost <= bound;
            if (within[g])
                spent += groups[g].Cost;
        }
    }
    // Taken in the order of where they start in the newer archive, then the
    // older, so the reading mostly goes forward.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const TPair& pa = pairs[groups[a].Begin];
        const TPair& pb = pairs[groups[b].Begin];
        if (newOf(pa).Offset != newOf(pb).Offset)
            return newOf(pa).Offset < newOf(pb).Offset;
        return oldOf(pa).Offset != oldOf(pb).Offset ? oldOf(pa).Offset < oldOf(pb).Offset : a < b;
    });

    for (uint32_t g : order) {
        TSweep sweep(difference(pairs[groups[g].Begin]));
        for (size_t k = groups[g].Begin; k < groups[g].End; ++k) {
            work.CheckStop();
            const TArchiveEntry& o = oldOf(pairs[k]);
            const TArchiveEntry& n = newOf(pairs[k]);
            TOutcome& result = outcome[size_t(pairs[k].New)];
            if (!reader.SameHead(o, n))
                result = TOutcome::Changed;
            else if (n.Size <= kHeadSize)
                result = TOutcome::Same;
            else if (!within[g])
                result = TOutcome::Overlapping;
            else
                result = sweep.Same(int64_t(n.Offset) + kHeadSize, int64_t(n.Offset) + n.Size, reader, settled, bytes)
                             ? TOutcome::Same
                             : TOutcome::Changed;
            work.Report(++settled, bytes);
            work.Breathe();
        }
    }
}

// An entry matched by its key, with its key's number.
struct TKeyed {
    int32_t Index = 0;
    int32_t Id = 0;
};

// The entries matched by their keys, in each archive's order. The n-th
// entry of a key in the newer archive is matched with the n-th of that key
// in the older.
struct TKeyMatch {
    std::vector<TKeyed> Older, Newer;
    std::vector<bool> OlderMatched;     // by place in Older
    std::vector<int32_t> NewerPartner;  // by place in Newer: the older entry's index, -1 for none
};

// Matches by their keys the entries outside `runs`, and those in runs whose
// key is also one of theirs; keys are told apart by their hashes, so the
// pairs made must be checked. Nothing when the hashes collide so often that
// the table's probes pass a few slots a key on average.
std::optional<TKeyMatch> MatchByHashes(const TArchiveState& older, const TArchiveState& newer,
                                       const std::vector<TRun>& runs, const TextCodec& codec, TKeyHash keyHash,
                                       const TWork& work)
{
    constexpr uint64_t kProbesPerKey = 16;
    TKeyMatch match;
    TEntryKeys keys(codec);
    size_t inRuns = 0;
    for (const TRun& run : runs)
        inRuns += size_t(run.Count);
    TKeyTable table(older.EntryList.size() - inRuns);
    // Hashes are worked out a few entries ahead of their probes, so that
    // the table's memory is fetched while the names are decoded.
    constexpr size_t kAhead = 8;
    size_t waiting[kAhead];
    uint64_t hashes[kAhead];
    uint64_t looked = 0, steps = 0;
    const auto each = [&](const TArchiveState& state, size_t count, auto&& next, auto&& probe) {
        for (size_t done = 0; done < count;) {
            const size_t batch = std::min(kAhead, count - done);
            for (size_t b = 0; b < batch; ++b) {
                waiting[b] = next();
                hashes[b] = keyHash(keys.Of(state, waiting[b]));
                table.Prefetch(hashes[b]);
            }
            for (size_t b = 0; b < batch; ++b)
                probe(waiting[b], hashes[b]);
            done += batch;
            looked += batch;
            if (table.Probes() > kProbesPerKey * looked + 1024)
                return false;
            if ((steps += batch) >= 4096) {
                steps = 0;
                work.CheckStop();
                work.Breathe();
            }
        }
        return true;
    };
    // Each archive's entries outside the runs, in order.
    const auto addOutside = [&](const TArchiveState& state, bool inNewer, std::vector<TKeyed>& keyed) {
        size_t index = 0, r = 0;
        const auto next = [&] {
            while (r < runs.size() && index == size_t(inNewer ? runs[r].New : runs[r].Old))
                index += size_t(runs[r++].Count);
            return index++;
        };
        return each(state, state.EntryList.size() - inRuns, next,
                    [&](size_t at, uint64_t hash) { keyed.push_back({int32_t(at), table.Add(hash)}); });
    };
    if (!addOutside(older, false, match.Older) || !addOutside(newer, true, match.Newer))
        return std::nullopt;

    // The entries in runs whose key is one of those: in both lists, in
    // their places.
    std::vector<TKeyed> olderShared, newerShared;
    if (table.Count() > 0) {
        size_t r = 0, k = 0;
        const auto next = [&] {
            while (k == size_t(runs[r].Count))
                ++r, k = 0;
            return size_t(runs[r].New) + k++;
        };
        size_t of = 0;  // the run of the entry probed, behind `r`
        const bool fine = each(newer, inRuns, next, [&](size_t at, uint64_t hash) {
            while (size_t(runs[of].New + runs[of].Count) <= at)
                ++of;
            if (const int32_t id = table.Find(hash); id >= 0) {
                olderShared.push_back({runs[of].Old + int32_t(at) - runs[of].New, id});
                newerShared.push_back({int32_t(at), id});
            }
        });
        if (!fine)
            return std::nullopt;
    }
    const auto merge = [](std::vector<TKeyed>& into, const std::vector<TKeyed>& more) {
        if (more.empty())
            return;
        std::vector<TKeyed> merged(into.size() + more.size());
        std::merge(into.begin(), into.end(), more.begin(), more.end(), merged.begin(),
                   [](const TKeyed& a, const TKeyed& b) { return a.Index < b.Index; });
        into = std::move(merged);
    };
    merge(match.Older, olderShared);
    merge(match.Newer, newerShared);

    // Each key's older entries in their order: the first not matched yet,
    // and after each the next with its key (places in Older).
    std::vector<int32_t> firstOf(size_t(table.Count()), -1);
    std::vector<int32_t> following(match.Older.size(), -1);
    for (size_t p = match.Older.size(); p-- > 0;) {
        int32_t& first = firstOf[size_t(match.Older[p].Id)];
        following[p] = first;
        first = int32_t(p);
    }
    match.OlderMatched.assign(match.Older.size(), false);
    match.NewerPartner.assign(match.Newer.size(), -1);
    for (size_t q = 0; q < match.Newer.size(); ++q) {
        int32_t& first = firstOf[size_t(match.Newer[q].Id)];
        if (first >= 0) {
            match.NewerPartner[q] = match.Older[size_t(first)].Index;
            match.OlderMatched[size_t(first)] = true;
            first = following[size_t(first)];
        }
    }
    return match;
}

// Matches every entry by its key itself, whatever the hashes: the keys of
// both archives kept, each archive's entries sorted by key (and index), the
// n-th of a key in one paired with the n-th in the other. For the archives
// whose keys' hashes collide.
TKeyMatch MatchExactly(const TArchiveState& older, const TArchiveState& newer, const TextCodec& codec,
                       const TWork& work)
{
    const size_t olderSize = older.EntryList.size(), newerSize = newer.EntryList.size();
    TEntryKeys keys(codec);
    std::string bytes;
    std::vector<size_t> starts;  // of the older entries' keys, then the newer's, and where the last ends
    starts.reserve(olderSize + newerSize + 1);
    for (const TArchiveState* state : {&older, &newer}) {
        for (size_t i = 0; i < state->EntryList.size(); ++i) {
            starts.push_back(bytes.size());
            bytes += keys.Of(*state, i);
            if (i % 4096 == 0) {
                work.CheckStop();
                work.Breathe();
            }
        }
    }
    starts.push_back(bytes.size());
    const auto key = [&](size_t k) { return std::string_view(bytes).substr(starts[k], starts[k + 1] - starts[k]); };
    const auto sorted = [&](size_t first, size_t count) {
        std::vector<uint32_t> order(count);
        for (size_t i = 0; i < count; ++i)
            order[i] = uint32_t(i);
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            const int cmp = key(first + a).compare(key(first + b));
            return cmp != 0 ? cmp < 0 : a < b;
        });
        work.CheckStop();
        return order;
    };
    const std::vector<uint32_t> olderOrder = sorted(0, olderSize), newerOrder = sorted(olderSize, newerSize);

    TKeyMatch match;
    match.Older.resize(olderSize);
    for (size_t i = 0; i < olderSize; ++i)
        match.Older[i].Index = int32_t(i);
    match.Newer.resize(newerSize);
    for (size_t j = 0; j < newerSize; ++j)
        match.Newer[j].Index = int32_t(j);
    match.OlderMatched.assign(olderSize, false);
    match.NewerPartner.assign(newerSize, -1);
    for (size_t a = 0, b = 0; a < olderSize && b < newerSize;) {
        const int cmp = key(olderOrder[a]).compare(key(olderSize + newerOrder[b]));
        if (cmp < 0) {
            ++a;
        } else if (cmp > 0) {
            ++b;
        } else {
            match.NewerPartner[newerOrder[b++]] = int32_t(olderOrder[a]);
            match.OlderMatched[olderOrder[a++]] = true;
        }
    }
    return match;
}

// The partner of each entry of the newer archive, asked in its order: the
// older entry matched with it, -1 for none. `FromKeys` tells whether the
// last was matched by its key.
class TPartners {
public:
    TPartners(const std::vector<TRun>& runs, const TKeyMatch& match) : runs_(runs), match_(match) {}
    int32_t Next(int32_t j)
    {
        fromKeys_ = q_ < match_.Newer.size() && match_.Newer[q_].Index == j;
        if (fromKeys_)
            return match_.NewerPartner[q_++];
        while (runs_[r_].New + runs_[r_].Count <= j)
            ++r_;
        return runs_[r_].Old + (j - runs_[r_].New);
    }
    bool FromKeys() const { return fromKeys_; }

private:
    const std::vector<TRun>& runs_;
    const TKeyMatch& match_;
    size_t q_ = 0, r_ = 0;
    bool fromKeys_ = false;
};

}  // namespace

int64_t ComparisonBound(const TArchiveState& older, const TArchiveState& newer)
{
    return 4 * (older.ArchiveSize + newer.ArchiveSize) + (int64_t(16) << 20);
}

TComparison CompareArchives(const TArchiveState& older, const TArchiveState& newer, const TextCodec& codec,
                            const TWork& work)
{
    return CompareArchives(older, newer, codec, work, KeyHash);
}

TComparison CompareArchives(const TArchiveState& older, const TArchiveState& newer, const TextCodec& codec,
                            const TWork& work, TKeyHash keyHash)
{
    TContentReader reader(older, newer, work);
    const size_t newerSize = newer.EntryList.size();

    // Entries named alike in the order of both archives are matched with
    // each other, unless their key is also that of an entry outside such
    // runs; the rest by their keys.
    std::vector<TRun> runs = AlignedRuns(older.EntryList, newer.EntryList, work);
    std::optional<TKeyMatch> hashed = MatchByHashes(older, newer, runs, codec, keyHash, work);
    bool exact = !hashed;
    TKeyMatch match = exact ? MatchExactly(older, newer, codec, work) : std::move(*hashed);
    hashed.reset();
    if (exact)
        runs.clear();

    // Settled where the sizes and damage tell; the data of the rest
    // compared after. A pair matched by a hash that is not of one key has
    // the matching done again, exactly.
    std::vector<TOutcome> outcome(newerSize, TOutcome::Same);
    std::vector<TPair> pairs;
    int64_t settled = 0;
    for (;;) {
        TEntryKeys olderKeys(codec), newerKeys(codec);
        TPartners partners(runs, match);
        bool sound = true;
        for (size_t j = 0; j < newerSize && sound; ++j) {
            const int32_t i = partners.Next(int32_t(j));
            if (i < 0) {
                outcome[j] = TOutcome::Added;
                ++settled;
            } else {
                sound = exact || !partners.FromKeys()
                        || older.EntryList.NameText(size_t(i)) == newer.EntryList.NameText(j)
                        || olderKeys.Of(older, size_t(i)) == newerKeys.Of(newer, j);
                const TArchiveEntry& o = older.EntryList[size_t(i)];
                const TArchiveEntry& n = newer.EntryList[j];
                if (CheckEntryData(o, older.ArchiveSize) != EntryDamage::None
                    || CheckEntryData(n, newer.ArchiveSize) != EntryDamage::None)
                    outcome[j] = TOutcome::Damaged;
                else if (o.Size != n.Size)
                    outcome[j] = TOutcome::Changed;
                else if (n.Size > 0)
                    outcome[j] = TOutcome::Pending;
                if (outcome[j] == TOutcome::Pending)
                    pairs.push_back({i, int32_t(j)});
                else
                    ++settled;
            }
            if (j % 4096 == 0) {
                work.CheckStop();
                work.Report(settled, 0);
                work.Breathe();
            }
        }
        if (sound)
            break;
        exact = true;
        runs.clear();
        match = MatchExactly(older, newer, codec, work);
        outcome.assign(newerSize, TOutcome::Same);
        pairs.clear();
        settled = 0;
    }
    int64_t bytes = 0;
    ComparePairs(pairs, older, newer, reader, outcome, settled, bytes, work);
    pairs = {};

    TComparison result;
    TPartners partners(runs, match);
    for (size_t j = 0; j < newerSize; ++j) {
        const int32_t i = partners.Next(int32_t(j));
        switch (outcome[j]) {
        case TOutcome::Same:
        case TOutcome::Pending: break;
        case TOutcome::Added:
            result.Changes.push_back({TChangeKind::Added, -1, int32_t(j)});
            ++result.Added;
            break;
        case TOutcome::Changed:
            result.Changes.push_back({TChangeKind::Changed, i, int32_t(j)});
            ++result.Changed;
            break;
        case TOutcome::Damaged:
            result.Uncompared.push_back({i, int32_t(j), CheckEntryData(older.EntryList[size_t(i)], older.ArchiveSize),
                                         CheckEntryData(newer.EntryList[j], newer.ArchiveSize)});
            break;
        case TOutcome::Overlapping:
            result.Uncompared.push_back({i, int32_t(j), EntryDamage::None, EntryDamage::None, true});
            break;
        }
    }
    for (size_t p = 0; p < match.Older.size(); ++p) {
        if (!match.OlderMatched[p]) {
            result.Changes.push_back({TChangeKind::Removed, match.Older[p].Index, -1});
            ++result.Removed;
        }
    }
    work.Report(settled, bytes);
    reader.Finish();
    return result;
}

std::vector<int32_t> EntriesToRefresh(const TComparison& comparison, const TArchiveState& older,
                                      const TArchiveState& newer, const TextCodec& codec)
{
    TEntryKeys keys(codec);
    std::unordered_set<std::string> touched;
    for (const TEntryChange& change : comparison.Changes)
        touched.insert(change.NewIndex >= 0 ? keys.Of(newer, size_t(change.NewIndex))
                                            : keys.Of(older, size_t(change.OldIndex)));
    for (const TUncompared& pair : comparison.Uncompared)
        touched.insert(keys.Of(newer, size_t(pair.NewIndex)));
    if (touched.empty())
        return {};
    // The last entry of `newer` at each place touched.
    std::unordered_map<std::string, int32_t> last;
    for (size_t j = 0; j < newer.EntryList.size(); ++j) {
        const std::string& key = keys.Of(newer, j);
        if (touched.count(key))
            last[key] = int32_t(j);
    }
    std::vector<int32_t> refresh;
    refresh.reserve(last.size());
    for (const auto& [key, index] : last)
        refresh.push_back(index);
    std::sort(refresh.begin(), refresh.end());
    return refresh;
}

}  // namespace qov
