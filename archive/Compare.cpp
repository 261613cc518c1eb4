#include "archive/Compare.h"

#include "archive/Analysis.h"
#include "archive/EntryPath.h"
#include "archive/Format.h"
#include "platform/TextCodec.h"

#include <algorithm>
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

// An analysed archive read through a window of one block: the data of
// small entries stored one after another, as archives keep them, comes from
// a read for many entries at a time.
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
            const auto wanted = size_t(std::min<int64_t>(int64_t(kBlockSize), state_.ArchiveSize - position));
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
    const TArchiveState& state_;
    FileStream file_;
    std::vector<unsigned char> buffer_;
    int64_t start_ = 0;
    size_t filled_ = 0;
};

// Reads two archives' entries side by side, block by block.
class TContentReader {
public:
    TContentReader(const TArchiveState& older, const TArchiveState& newer, const TWork& work)
        : older_(older), newer_(newer), work_(work)
    {
    }

    // Whether the two sound entries of one size hold the same data, as an
    // export writes it. `bytes` counts what was compared, for the progress.
    bool Same(const TArchiveEntry& o, const TArchiveEntry& n, int64_t entriesDone, int64_t& bytes)
    {
        const int64_t size = n.Size;
        for (int64_t done = 0; done < size;) {
            work_.CheckStop();
            const size_t step = size_t(std::min<int64_t>(size - done, int64_t(kBlockSize)));
            const unsigned char* a = older_.At(int64_t(o.Offset) + done, step);
            const unsigned char* b = newer_.At(int64_t(n.Offset) + done, step);
            size_t from = 0;
            if (done < kHeadSize) {
                // Unscrambled in copies: the windows may hold other entries' bytes too.
                unsigned char headA[kHeadSize], headB[kHeadSize];
                from = std::min<size_t>(step, size_t(kHeadSize - done));
                std::memcpy(headA, a, from);
                std::memcpy(headB, b, from);
                ScrambleHead(headA, from, o.Key);
                ScrambleHead(headB, from, n.Key);
                if (std::memcmp(headA, headB, from) != 0)
                    return false;
            }
            if (std::memcmp(a + from, b + from, step - from) != 0)
                return false;
            done += int64_t(step);
            bytes += int64_t(step);
            if (done < size) {
                work_.Report(entriesDone, bytes);
                work_.Breathe();
            }
        }
        return true;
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

}  // namespace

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

    TComparison result;
    std::vector<bool> matched(older.EntryList.size(), false);
    int64_t bytes = 0;
    for (size_t j = 0; j < newer.EntryList.size(); ++j) {
        work.CheckStop();
        const int32_t id = table.Find(keys.Of(newer, j));
        if (id < 0 || first[size_t(id)] < 0) {
            result.Changes.push_back({TChangeKind::Added, -1, int32_t(j)});
            ++result.Added;
        } else {
            const int32_t i = first[size_t(id)];
            first[size_t(id)] = following[size_t(i)];
            matched[size_t(i)] = true;
            const TArchiveEntry& o = older.EntryList[size_t(i)];
            const TArchiveEntry& n = newer.EntryList[j];
            const EntryDamage oldDamage = CheckEntryData(o, older.ArchiveSize);
            const EntryDamage newDamage = CheckEntryData(n, newer.ArchiveSize);
            if (oldDamage != EntryDamage::None || newDamage != EntryDamage::None) {
                result.Uncompared.push_back({i, int32_t(j), oldDamage, newDamage});
            } else if (o.Size != n.Size || !reader.Same(o, n, int64_t(j), bytes)) {
                result.Changes.push_back({TChangeKind::Changed, i, int32_t(j)});
                ++result.Changed;
            }
        }
        work.Report(int64_t(j) + 1, bytes);
        work.Breathe();
    }
    for (size_t i = 0; i < older.EntryList.size(); ++i) {
        if (!matched[i]) {
            result.Changes.push_back({TChangeKind::Removed, int32_t(i), -1});
            ++result.Removed;
        }
    }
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
