#include "archive/ContentSearch.h"

#include "archive/OrderedPool.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>

namespace qov {
namespace {

bool IsAsciiLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

unsigned char LowerAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// How common a byte is in the data of a game's archive, roughly: the most
// common first pick is worst. Zero and space and the frequent letters of
// text rank high, the bytes above 0x80 (lead bytes of a code page, bits of
// pictures) middling.
int Commonness(unsigned char c)
{
    if (c == 0 || c == 0xFF)
        return 100;
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
        return 90;
    static const char* const frequent = "etaoinshrdlucmfwypvbgk";
    if (const char* f = std::strchr(frequent, LowerAscii(c)); f && c != 0)
        return 80 - int(f - frequent);
    if (c >= 0x20 && c < 0x80)
        return 40;
    if (c >= 0x80)
        return 30;
    return 20;
}

}  // namespace

std::vector<TNeedle> MakeNeedles(std::string_view utf8, const TextCodec& codePage,
                                 const std::vector<TNeedleEncoding>& encodings)
{
    std::vector<TNeedle> needles;
    if (utf8.empty())
        return needles;
    for (const TNeedleEncoding encoding : encodings) {
        TNeedle needle;
        needle.Kind = encoding;
        bool encoded = true;
        // Character by character, so that each letter of the text is known
        // by where its bytes land.
        for (size_t at = 0; at < utf8.size() && encoded;) {
            char32_t c = static_cast<unsigned char>(utf8[at]);
            const size_t length = c < 0x80 ? 1 : Utf8SequenceAt(utf8.substr(at), c);
            if (length == 0) {
                encoded = false;
                break;
            }
            const std::string_view character = utf8.substr(at, length);
            at += length;
            std::string bytes;
            switch (encoding) {
            case TNeedleEncoding::CodePage: {
                const std::optional<std::string> inPage = codePage.FromUtf8(character);
                if (!inPage || inPage->empty())
                    encoded = false;
                else
                    bytes = *inPage;
                break;
            }
            case TNeedleEncoding::Utf8:
                bytes = character;
                break;
            case TNeedleEncoding::Utf16Le:
                for (const char16_t unit : Utf8ToUtf16(character)) {
                    bytes.push_back(char(unit & 0xFF));
                    bytes.push_back(char(unit >> 8));
                }
                break;
            }
            const bool letter = c < 0x80 && IsAsciiLetter(static_cast<unsigned char>(c));
            for (size_t i = 0; i < bytes.size(); ++i)
                needle.Fold.push_back(letter && i == 0);
            needle.Bytes += bytes;
        }
        if (!encoded || needle.Bytes.empty())
            continue;
        needle.Encoding = encoding == TNeedleEncoding::CodePage ? codePage.Name()
                          : encoding == TNeedleEncoding::Utf8   ? "UTF-8"
                                                                : "UTF-16LE";
        const auto same = std::find_if(needles.begin(), needles.end(),
                                       [&](const TNeedle& n) { return n.Bytes == needle.Bytes && n.Fold == needle.Fold; });
        if (same != needles.end()) {
            // The code page may be UTF-8 itself: named once.
            if (same->Encoding != needle.Encoding)
                same->Encoding += "," + needle.Encoding;
        }
        else
            needles.push_back(std::move(needle));
    }
    return needles;
}

TContentMatcher::TContentMatcher(const std::vector<TNeedle>& needles, bool ignoreCase) : ignoreCase_(ignoreCase)
{
    for (const TNeedle& needle : needles) {
        Prepared p;
        p.bytes = needle.Bytes;
        for (size_t i = 0; i < needle.Bytes.size(); ++i)
            p.fold.push_back(ignoreCase && needle.Fold[i] ? 1 : 0);
        // The rarest byte leads; one that need not be folded before one
        // that must (two bytes looked for instead of one).
        int best = std::numeric_limits<int>::max();
        for (size_t i = 0; i < p.bytes.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(p.bytes[i]);
            const int cost = Commonness(c) * (p.fold[i] ? 2 : 1);
            if (cost < best) {
                best = cost;
                p.anchor = i;
            }
        }
        p.anchorFolds = p.fold[p.anchor] != 0;
        longest_ = std::max(longest_, p.bytes.size());
        needles_.push_back(std::move(p));
    }
}

bool TContentMatcher::Equal(const Prepared& p, const unsigned char* at) const
{
    const size_t n = p.bytes.size();
    const unsigned char* want = reinterpret_cast<const unsigned char*>(p.bytes.data());
    for (size_t i = 0; i < n; ++i) {
        if (at[i] == want[i])
            continue;
        if (!p.fold[i] || LowerAscii(at[i]) != LowerAscii(want[i]))
            return false;
    }
    return true;
}

bool TContentMatcher::Scan(const Prepared& p, int n, const unsigned char* data, size_t count, size_t until,
                           int64_t base, std::vector<TContentMatch>& found, size_t most) const
{
    const size_t length = p.bytes.size();
    if (count < length)
        return false;
    until = std::min(until, count - length + 1);
    if (until == 0)
        return false;
    // The anchor byte is looked for with memchr over where it may stand;
    // each place it stands is then compared whole.
    const unsigned char* from = data + p.anchor;
    const unsigned char* const end = data + p.anchor + until;
    const unsigned char a = static_cast<unsigned char>(p.bytes[p.anchor]);
    const unsigned char lower = LowerAscii(a);
    const unsigned char upper = static_cast<unsigned char>(lower >= 'a' && lower <= 'z' ? lower - ('a' - 'A') : lower);
    const unsigned char* nextLower = nullptr;
    const unsigned char* nextUpper = nullptr;
    while (from < end) {
        const unsigned char* hit;
        if (!p.anchorFolds) {
            hit = static_cast<const unsigned char*>(std::memchr(from, a, size_t(end - from)));
        } else {
            if (!nextLower || nextLower < from)
                nextLower = static_cast<const unsigned char*>(std::memchr(from, lower, size_t(end - from)));
            if (!nextUpper || nextUpper < from)
                nextUpper = static_cast<const unsigned char*>(std::memchr(from, upper, size_t(end - from)));
            if (!nextLower)
                nextLower = end;
            if (!nextUpper)
                nextUpper = end;
            hit = std::min(nextLower, nextUpper);
            if (hit == end)
                hit = nullptr;
        }
        if (!hit)
            break;
        const unsigned char* start = hit - p.anchor;
        if (Equal(p, start)) {
            if (found.size() >= most)
                return true;
            found.push_back({base + int64_t(start - data), n});
        }
        from = hit + 1;
    }
    return false;
}

bool TContentMatcher::Feed(const unsigned char* data, size_t count, std::vector<TContentMatch>& found, size_t most)
{
    bool more = false;
    if (count == 0 || needles_.empty())
        return false;
    // Places that start in what came before and end in this block: looked
    // for in the tail kept and the block's first bytes.
    if (!tail_.empty()) {
        const size_t head = std::min(count, longest_ - 1);
        joint_.assign(tail_.begin(), tail_.end());
        joint_.insert(joint_.end(), data, data + head);
        const int64_t base = position_ - int64_t(tail_.size());
        for (size_t n = 0; n < needles_.size(); ++n) {
            const Prepared& p = needles_[n];
            // A start whose needle ends within the tail was found before.
            const size_t first = p.bytes.size() <= tail_.size() ? tail_.size() - p.bytes.size() + 1 : 0;
            std::vector<TContentMatch> across;
            more |= Scan(p, int(n), joint_.data(), joint_.size(), tail_.size(), base, across, most);
            for (const TContentMatch& m : across)
                if (size_t(m.Offset - base) >= first && found.size() < most)
                    found.push_back(m);
                else if (size_t(m.Offset - base) >= first)
                    more = true;
        }
    }
    for (size_t n = 0; n < needles_.size(); ++n)
        more |= Scan(needles_[n], int(n), data, count, count, position_, found, most);
    // Keep the last longest_-1 bytes of all given so far.
    const size_t keep = longest_ - 1;
    if (count >= keep) {
        tail_.assign(data + count - keep, data + count);
    } else {
        tail_.insert(tail_.end(), data, data + count);
        if (tail_.size() > keep)
            tail_.erase(tail_.begin(), tail_.begin() + std::ptrdiff_t(tail_.size() - keep));
    }
    position_ += int64_t(count);
    return more;
}

TEntrySearch SearchEntry(const TArchiveState& state, int32_t index, const std::vector<TNeedle>& needles,
                         bool ignoreCase, size_t mostMatches, const TWork& work)
{
    TEntrySearch search;
    TContentMatcher matcher(needles, ignoreCase);
    search.Read = ReadEntryData(state, index, std::numeric_limits<int64_t>::max(),
                                [&](const unsigned char* data, size_t count) {
                                    work.CheckStop();
                                    search.MoreMatches |= matcher.Feed(data, count, search.Matches, mostMatches);
                                });
    std::stable_sort(search.Matches.begin(), search.Matches.end(), [](const TContentMatch& a, const TContentMatch& b) {
        return a.Offset != b.Offset ? a.Offset < b.Offset : a.Needle < b.Needle;
    });
    return search;
}

namespace {

// The bytes of places and lines searched and not yet handed over, at most,
// beyond those of the next entry to be handed over. The entries past the
// pool's batch that the caller waits for next keep no more than half of
// it: those it waits for are not held back by what later ones keep.
constexpr int64_t kMostWaiting = 16 << 20;

// What the entries searched and not yet handed over keep, in bytes: shared
// by the workers and the caller, under one lock.
class TWaiting {
public:
    explicit TWaiting(int32_t near) : near_(near) {}

    // On a worker: `bytes` more kept for the entry at `position` once the
    // bound allows it, or at once for the next entry to be handed over (the
    // caller waits for that one, so it always comes). False when the entry
    // was dropped meanwhile.
    bool Keep(int32_t position, int64_t bytes, const std::function<bool()>& dropped)
    {
        std::unique_lock lock(mutex_);
        if (Allowed(position, bytes)) {
            kept_ += bytes;
            return true;
        }
        // Held back, the nearest first to be let go.
        std::condition_variable woken;
        bool let = false;
        const Held held{position, bytes, &woken, &let};
        held_.insert(std::upper_bound(held_.begin(), held_.end(), held,
                                      [](const Held& a, const Held& b) { return a.Position < b.Position; }),
                     held);
        // Woken once let go, and now and then to hear of a drop.
        while (!let && !dropped())
            woken.wait_for(lock, std::chrono::milliseconds(5));
        held_.erase(std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.Let == &let; }));
        return let;
    }
    // On a worker: `by` bytes more (or fewer) kept than said.
    void Correct(int64_t by)
    {
        std::lock_guard lock(mutex_);
        kept_ += by;
        LetGo();
    }
    // On the caller: the next entry handed over, the `bytes` kept for it
    // freed.
    void HandedOver(int64_t bytes)
    {
        std::lock_guard lock(mutex_);
        kept_ -= bytes;
        ++next_;
        LetGo();
    }

private:
    struct Held {
        int32_t Position;
        int64_t Bytes;
        std::condition_variable* Woken;
        bool* Let;
    };

    bool Allowed(int32_t position, int64_t bytes) const
    {
        return position == next_ || kept_ + bytes <= (position < next_ + near_ ? kMostWaiting : kMostWaiting / 2);
    }
    // Lets go those held back that the bound now allows, the nearest first,
    // what they keep counted at once: each is woken once, when let go
    // (woken all to see for themselves, they would crowd the lock).
    void LetGo()
    {
        for (const Held& h : held_)
            if (!*h.Let && Allowed(h.Position, h.Bytes)) {
                kept_ += h.Bytes;
                *h.Let = true;
                h.Woken->notify_one();
            }
    }

    std::mutex mutex_;
    const int32_t near_;  // the entries from the next that the caller waits for together
    int64_t kept_ = 0;
    int32_t next_ = 0;        // the position of the next entry to be handed over
    std::vector<Held> held_;  // the entries held back, by position
};

// An entry searched, as a worker gives it back.
struct TFound {
    int32_t Position = 0;  // in the entries asked for
    int64_t Kept = 0;      // the bytes its places and lines keep
    TSearchedEntry Entry;
};

int64_t KeptBy(const TSearchedEntry& entry)
{
    return int64_t(entry.Search.Matches.capacity() * sizeof(TContentMatch) + entry.Lines.Bytes.capacity() +
                   entry.Lines.Ends.capacity() * sizeof(size_t));
}

}  // namespace

void SearchEntries(const TArchiveState& state, const std::vector<int32_t>& entries, const std::vector<TNeedle>& needles,
                   bool ignoreCase, size_t mostMatches, size_t workers, const TWork& work,
                   const std::function<void(TSearchedEntry&&)>& searched, std::optional<size_t> lineContext)
{
    size_t longest = 0;
    for (const TNeedle& needle : needles)
        longest = std::max(longest, needle.Bytes.size());
    // The most a match's window holds (and so its line, cut from it).
    const int64_t window = lineContext ? int64_t(2 * *lineContext + longest) : 0;
    using Pool = TOrderedPool<int32_t, TFound>;
    TWaiting waiting{int32_t(Pool::kBatch)};
    // No more workers than entries: a search of one entry starts one.
    const size_t threads = std::clamp<size_t>(workers, 1, std::max<size_t>(entries.size(), 1));
    Pool pool(threads, [&](const int32_t& position, const std::function<bool()>& dropped) -> std::optional<TFound> {
        TWork own;
        own.StopRequested = dropped;
        TFound found;
        found.Position = position;
        TSearchedEntry& entry = found.Entry;
        entry.Index = entries[size_t(position)];
        try {
            entry.Search = SearchEntry(state, entry.Index, needles, ignoreCase, mostMatches, own);
        } catch (const WorkStopped&) {
            return std::nullopt;
        }
        if (entry.Search.Matches.empty())
            return found;
        entry.Search.Matches.shrink_to_fit();
        // Held back while what waits is at its bound, the lines read only
        // once they may be kept: said for what LinesOf holds at most, the
        // windows read (no more than the entry) and the lines cut from them.
        const int64_t places = int64_t(entry.Search.Matches.size());
        const int64_t entrySize = std::max<int64_t>(state.EntryList[size_t(entry.Index)].Size, 0);
        const int64_t said = KeptBy(entry) + (lineContext ? std::min(entrySize, places * window) +
                                                                places * (window + int64_t(sizeof(size_t)))
                                                          : 0);
        if (!waiting.Keep(position, said, dropped))
            return std::nullopt;
        try {
            if (lineContext)
                entry.Lines = LinesOf(state, entry.Index, needles, entry.Search.Matches, *lineContext);
        } catch (...) {
            waiting.Correct(-said);
            throw;
        }
        found.Kept = KeptBy(entry);
        waiting.Correct(found.Kept - said);
        return found;
    });
    int32_t next = 0;
    int64_t done = 0;
    int64_t bytes = 0;
    const auto take = [&](TFound&& found) {
        // Past an entry that failed the pool hands back those finished
        // already: the search ended before them.
        if (found.Position != next)
            return true;
        ++next;
        ++done;
        bytes += std::max<int64_t>(state.EntryList[size_t(found.Entry.Index)].Size, 0);
        searched(std::move(found.Entry));
        found.Entry = {};
        waiting.HandedOver(found.Kept);
        // Asked after every entry handed over: when the workers keep ahead,
        // the pool hands results back without ever waiting for one.
        return !work.Stopping();
    };
    const Pool::Patience patience = [&] {
        work.Report(done, bytes);
        work.Breathe();
        return !work.Stopping();
    };
    const auto stopped = [&] {
        pool.Stop([](TFound&&) {});
        throw WorkStopped();
    };
    for (size_t position = 0; position < entries.size(); ++position) {
        while (pool.Full())
            if (!pool.TakeBack(true, take, patience))
                stopped();
        pool.Give(int32_t(position), std::max<int64_t>(state.EntryList[size_t(entries[position])].Size, 0));
        if (!pool.TakeBack(false, take, patience))
            stopped();
    }
    while (pool.Taken() < pool.Given())
        if (!pool.TakeBack(true, take, patience))
            stopped();
    work.Report(done, bytes);
}

TMatchLines LinesOf(const TArchiveState& state, int32_t index, const std::vector<TNeedle>& needles,
                    const std::vector<TContentMatch>& matches, size_t context)
{
    TMatchLines lines;
    if (matches.empty())
        return lines;
    // Each match's window: `context` bytes before it to `context` after its
    // needle. Windows that overlap are one span, read once as the entry is
    // read again, the spans one after another in `data`.
    struct Span {
        int64_t From = 0, To = 0;  // in the entry
        size_t At = 0;             // in `data`
        int64_t Read = 0;          // bytes of it read
    };
    std::vector<int64_t> starts(matches.size()), ends(matches.size());
    std::vector<size_t> spanOf(matches.size());
    std::vector<Span> spans;
    int64_t last = 0;
    for (size_t m = 0; m < matches.size(); ++m) {
        starts[m] = std::max<int64_t>(0, matches[m].Offset - int64_t(context));
        ends[m] = matches[m].Offset + int64_t(needles[size_t(matches[m].Needle)].Bytes.size() + context);
        if (spans.empty() || starts[m] > spans.back().To)
            spans.push_back({starts[m], ends[m]});
        else
            spans.back().To = std::max(spans.back().To, ends[m]);
        spanOf[m] = spans.size() - 1;
        last = std::max(last, ends[m]);
    }
    // Allocated once each, to their size: the lines are kept long after
    // what is read for them is gone.
    const int64_t size = std::max<int64_t>(state.EntryList[size_t(index)].Size, 0);
    int64_t spanned = 0;
    for (const Span& span : spans)
        spanned += std::max<int64_t>(0, std::min(span.To, size) - span.From);
    std::string data;
    data.reserve(size_t(spanned));
    int64_t position = 0;
    size_t reading = 0;  // the first span not yet whole
    ReadEntryData(state, index, last, [&](const unsigned char* bytes, size_t count) {
        const int64_t blockEnd = position + int64_t(count);
        for (; reading < spans.size() && spans[reading].From < blockEnd; ++reading) {
            Span& span = spans[reading];
            const int64_t from = std::max(span.From, position), to = std::min(span.To, blockEnd);
            if (span.Read == 0)
                span.At = data.size();
            data.append(reinterpret_cast<const char*>(bytes + (from - position)), size_t(to - from));
            span.Read += to - from;
            if (span.To > blockEnd)
                break;
        }
        position = blockEnd;
    });
    // Cut each window at the line ends around its match: where each line
    // begins and ends in `data` first, then the lines copied.
    std::vector<std::pair<size_t, size_t>> cuts(matches.size());
    size_t total = 0;
    for (size_t m = 0; m < matches.size(); ++m) {
        const Span& span = spans[spanOf[m]];
        // The window as far as the entry was read.
        const int64_t from = std::min(starts[m] - span.From, span.Read), to = std::min(ends[m] - span.From, span.Read);
        const std::string_view w = std::string_view(data).substr(span.At + size_t(from), size_t(to - from));
        const TNeedle& needle = needles[size_t(matches[m].Needle)];
        const size_t at = size_t(matches[m].Offset - starts[m]);
        if (at > w.size())
            continue;
        const size_t after = std::min(w.size(), at + needle.Bytes.size());
        size_t begin = 0, end = w.size();
        if (needle.Kind == TNeedleEncoding::Utf16Le) {
            // A line feed is a unit 0x000A, aligned as the match is.
            for (size_t i = at; i >= 2; i -= 2)
                if (w[i - 2] == '\n' && w[i - 1] == '\0') {
                    begin = i;
                    break;
                }
            if (begin == 0)
                begin = at % 2;
            for (size_t i = after; i + 1 < w.size(); i += 2)
                if (w[i] == '\n' && w[i + 1] == '\0') {
                    end = i;
                    break;
                }
            if ((end - begin) % 2)
                --end;
        } else {
            const size_t before = w.rfind('\n', at == 0 ? 0 : at - 1);
            begin = before == std::string_view::npos || (at == 0 && w[0] != '\n') ? 0 : before + 1;
            if (at == 0)
                begin = 0;
            const size_t next = w.find('\n', after);
            end = next == std::string_view::npos ? w.size() : next;
            if (end > begin && w[end - 1] == '\r')
                --end;
        }
        const size_t base = span.At + size_t(from);
        cuts[m] = {base + begin, base + end};
        total += end - begin;
    }
    lines.Bytes.reserve(total);
    lines.Ends.reserve(matches.size());
    for (const auto& [begin, end] : cuts) {
        lines.Bytes.append(data, begin, end - begin);
        lines.Ends.push_back(lines.Bytes.size());
    }
    return lines;
}

}  // namespace qov
