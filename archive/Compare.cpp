#include "archive/Compare.h"

#include "archive/Analysis.h"
#include "archive/EntryPath.h"
#include "archive/Format.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

    const std::string& Of(const TArchiveState& state, size_t index)
    {
        name_ = codec_.ToUtf8(state.EntryList.NameText(index));
        ParseEntryPath(name_, path_);
        if (path_.Lands()) {
            key_ = LandingKey(path_);
        } else {
            key_.assign(1, '\0');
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

// Distinct keys, each numbered in the order first added: their bytes in one
// block, found through an open-addressed table of their numbers, so a
// million keys cost little more than their bytes.
class TKeyTable {
public:
    // Room for `most` keys, at most half of the table full.
    explicit TKeyTable(size_t most)
    {
        size_t size = 1024;
        while (size < most * 2)
            size <<= 1;
        slots_.assign(size, -1);
        offsets_.push_back(0);
    }

    // The number of `key`, added when it is new.
    int32_t Add(std::string_view key)
    {
        size_t at = Place(key);
        if (slots_[at] >= 0)
            return slots_[at];
        const auto id = int32_t(offsets_.size() - 1);
        bytes_.append(key);
        offsets_.push_back(bytes_.size());
        slots_[at] = id;
        return id;
    }
    // The number of `key`; -1 when it was never added.
    int32_t Find(std::string_view key) const { return slots_[Place(key)]; }

private:
    static uint64_t Hash(std::string_view key)
    {
        uint64_t h = 1469598103934665603ull;
        for (char c : key)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return h;
    }
    std::string_view Key(int32_t id) const
    {
        return std::string_view(bytes_).substr(offsets_[size_t(id)], offsets_[size_t(id) + 1] - offsets_[size_t(id)]);
    }
    // Where `key` is, or the free place where it would go.
    size_t Place(std::string_view key) const
    {
        const size_t mask = slots_.size() - 1;
        size_t at = size_t(Hash(key)) & mask;
        while (slots_[at] >= 0 && Key(slots_[at]) != key)
            at = (at + 1) & mask;
        return at;
    }
    std::vector<int32_t> slots_;
    std::string bytes_;
    std::vector<size_t> offsets_;  // where each key starts in bytes_, and where the last ends
};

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

}  // namespace

int64_t ComparisonBound(const TArchiveState& older, const TArchiveState& newer)
{
    return 4 * (older.ArchiveSize + newer.ArchiveSize) + (int64_t(16) << 20);
}

TComparison CompareArchives(const TArchiveState& older, const TArchiveState& newer, const TextCodec& codec,
                            const TWork& work)
{
    TContentReader reader(older, newer, work);
    TEntryKeys keys(codec);

    // The older archive's entries by key, each key's in their order: the
    // first not matched yet, and after each the next with its key.
    TKeyTable table(older.EntryList.size());
    std::vector<int32_t> first, last;
    std::vector<int32_t> following(older.EntryList.size(), -1);
    for (size_t i = 0; i < older.EntryList.size(); ++i) {
        const auto id = size_t(table.Add(keys.Of(older, i)));
        if (id == first.size()) {
            first.push_back(int32_t(i));
            last.push_back(int32_t(i));
        } else {
            following[size_t(last[id])] = int32_t(i);
            last[id] = int32_t(i);
        }
        if (i % 4096 == 0) {
            work.CheckStop();
            work.Breathe();
        }
    }

    // Matched, and settled where the sizes and damage tell; the data of
    // the rest compared after.
    std::vector<TOutcome> outcome(newer.EntryList.size(), TOutcome::Same);
    std::vector<int32_t> partner(newer.EntryList.size(), -1);
    std::vector<bool> matched(older.EntryList.size(), false);
    std::vector<TPair> pairs;
    int64_t settled = 0;
    for (size_t j = 0; j < newer.EntryList.size(); ++j) {
        work.CheckStop();
        const int32_t id = table.Find(keys.Of(newer, j));
        if (id < 0 || first[size_t(id)] < 0) {
            outcome[j] = TOutcome::Added;
            ++settled;
        } else {
            const int32_t i = first[size_t(id)];
            first[size_t(id)] = following[size_t(i)];
            matched[size_t(i)] = true;
            partner[j] = i;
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
            work.Report(settled, 0);
            work.Breathe();
        }
    }
    int64_t bytes = 0;
    ComparePairs(pairs, older, newer, reader, outcome, settled, bytes, work);
    pairs = {};

    TComparison result;
    for (size_t j = 0; j < newer.EntryList.size(); ++j) {
        const int32_t i = partner[j];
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
    for (size_t i = 0; i < older.EntryList.size(); ++i) {
        if (!matched[i]) {
            result.Changes.push_back({TChangeKind::Removed, int32_t(i), -1});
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
