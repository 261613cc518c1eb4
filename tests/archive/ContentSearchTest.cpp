#include "archive/Analysis.h"
#include "archive/ContentSearch.h"
#include "archive/Writer.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace qov {
namespace {

// Every place of each needle in `data`, compared byte by byte (folded where
// the needle folds): what the matcher must find, block sizes whatever.
std::vector<TContentMatch> Naive(const std::string& data, const std::vector<TNeedle>& needles, bool ignoreCase)
{
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : int(c); };
    std::vector<TContentMatch> out;
    for (size_t n = 0; n < needles.size(); ++n) {
        const std::string& b = needles[n].Bytes;
        for (size_t at = 0; at + b.size() <= data.size(); ++at) {
            bool same = true;
            for (size_t i = 0; i < b.size() && same; ++i) {
                const unsigned char x = static_cast<unsigned char>(data[at + i]), y = static_cast<unsigned char>(b[i]);
                same = x == y || (ignoreCase && needles[n].Fold[i] && lower(x) == lower(y));
            }
            if (same)
                out.push_back({int64_t(at), int(n)});
        }
    }
    return out;
}

const std::vector<TNeedleEncoding> kAll{TNeedleEncoding::CodePage, TNeedleEncoding::Utf8, TNeedleEncoding::Utf16Le};

TEST(ContentSearch, NeedlesAreTheTextInEachEncodingThatHoldsIt)
{
    const TextCodec gbk("GBK"), sjis("SHIFT_JIS"), utf8("UTF-8");
    struct Case {
        const char* text;
        const TextCodec* page;
        std::vector<std::string> encodings;
    };
    const Case cases[] = {
        // ASCII is the same bytes in a code page and in UTF-8: one needle.
        {"Hero", &gbk, {"GBK,UTF-8", "UTF-16LE"}},
        {"勇者", &gbk, {"GBK", "UTF-8", "UTF-16LE"}},
        // Not in the code page: not looked for there.
        {"한국", &gbk, {"UTF-8", "UTF-16LE"}},
        {"ひらがな", &sjis, {"SHIFT_JIS", "UTF-8", "UTF-16LE"}},
        // The code page is UTF-8: one needle, named once.
        {"勇者", &utf8, {"UTF-8", "UTF-16LE"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const TNeedle& n : MakeNeedles(c.text, *c.page, kAll))
            got.push_back(n.Encoding);
        EXPECT_EQ(got, c.encodings) << c.text;
    }
    EXPECT_TRUE(MakeNeedles("", gbk, kAll).empty());
    EXPECT_TRUE(MakeNeedles("\xff", gbk, kAll).empty());
    // UTF-16LE: the letter's low byte folds, its high byte (0) does not.
    const auto wide = MakeNeedles("a1", gbk, {TNeedleEncoding::Utf16Le});
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].Bytes, std::string("a\0001\000", 4));
    EXPECT_EQ(wide[0].Fold, (std::vector<bool>{true, false, false, false}));
}

// Whatever the blocks the data come in (a byte at a time, sizes that split
// needles anywhere, one block), the places found are every place there is.
TEST(ContentSearch, PlacesAcrossBlocksAreFoundOnceEach)
{
    const TextCodec gbk("GBK");
    std::string data = test::Pattern(5000, 7);
    const auto plant = [&](size_t at, const std::string& bytes) { data.replace(at, bytes.size(), bytes); };
    const std::vector<TNeedle> needles = MakeNeedles("Ab勇者", gbk, kAll);
    for (const TNeedle& n : needles) {
        plant(0, n.Bytes);
        plant(1001, n.Bytes);
        plant(data.size() - n.Bytes.size(), n.Bytes);
    }
    plant(2003, "aB");  // folds into the start of the ASCII needles only
    plant(2005, test::Gbk("勇者"));
    // Overlapping places of one needle.
    const std::vector<TNeedle> repeated = MakeNeedles("aa", gbk, {TNeedleEncoding::Utf8});
    plant(3000, "aaaa");
    for (const bool ignoreCase : {false, true}) {
        for (const auto* set : {&needles, &repeated}) {
            std::vector<TContentMatch> want = Naive(data, *set, ignoreCase);
            ASSERT_FALSE(want.empty());
            for (const size_t block : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(64), size_t(999), data.size()}) {
                TContentMatcher matcher(*set, ignoreCase);
                std::vector<TContentMatch> got;
                for (size_t at = 0; at < data.size(); at += block) {
                    const size_t count = std::min(block, data.size() - at);
                    EXPECT_FALSE(matcher.Feed(reinterpret_cast<const unsigned char*>(data.data() + at), count, got, 1000));
                }
                std::sort(got.begin(), got.end(), [](auto& a, auto& b) {
                    return a.Needle != b.Needle ? a.Needle < b.Needle : a.Offset < b.Offset;
                });
                EXPECT_EQ(got, want) << "block " << block << " ignoreCase " << ignoreCase;
            }
        }
    }
}

// Only the needle's own letters fold: a byte of a double-byte character, or
// a UTF-16 unit's high byte, that happens to be a letter stays as it is.
TEST(ContentSearch, CaseFoldsOnlyTheTextsLetters)
{
    const TextCodec gbk("GBK");
    // 丄 is 0x81 0x41 in GBK: its trail byte reads as 'A'.
    const std::string upper = test::Gbk("丄"), lower = std::string("\x81\x61");
    ASSERT_EQ(upper, std::string("\x81\x41"));
    struct Case {
        const char* text;
        std::vector<TNeedleEncoding> encodings;
        std::string data;
        bool found;
    };
    const Case cases[] = {
        {"丄", {TNeedleEncoding::CodePage}, lower, false},
        {"丄", {TNeedleEncoding::CodePage}, upper, true},
        {"HeLLo", {TNeedleEncoding::Utf8}, "say hello", true},
        {"x", {TNeedleEncoding::Utf16Le}, std::string("X\0", 2), true},
        // U+5800 is 0x00 0x58 ('X'): the high byte is not a letter.
        {"\xe5\xa0\x80", {TNeedleEncoding::Utf16Le}, std::string("\0x", 2), false},
    };
    for (const Case& c : cases) {
        const std::vector<TNeedle> needles = MakeNeedles(c.text, gbk, c.encodings);
        ASSERT_EQ(needles.size(), 1u) << c.text;
        TContentMatcher matcher(needles, true);
        std::vector<TContentMatch> got;
        matcher.Feed(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size(), got, 10);
        EXPECT_EQ(!got.empty(), c.found) << c.text;
    }
}

TEST(ContentSearch, PlacesBeyondTheMostAreSaidNotKept)
{
    const std::vector<TNeedle> needles = MakeNeedles("a", TextCodec("GBK"), {TNeedleEncoding::Utf8});
    const std::string data(100, 'a');
    TContentMatcher matcher(needles, false);
    std::vector<TContentMatch> got;
    EXPECT_TRUE(matcher.Feed(reinterpret_cast<const unsigned char*>(data.data()), data.size(), got, 10));
    EXPECT_EQ(got.size(), 10u);
}

// Entries searched side by side come back in the order given, each with
// its places, whatever worker finished first; progress is told on the
// caller's thread; a stop asked for raises WorkStopped, and an archive
// changed since its analysis ends the search with its error once the
// entries before are handed over.
TEST(ContentSearch, EntriesSearchedSideBySideComeBackInOrder)
{
    test::TempDir dir;
    std::vector<TPackEntry> entries;
    for (int i = 0; i < 300; ++i) {
        // Larger entries first, so that the later ones finish earlier.
        std::string data(size_t(300 - i) * 512, 'x');
        if (i % 7 == 0)
            data.replace(size_t(i), 6, "needle");
        entries.push_back(test::Entry(std::to_string(i), data));
    }
    const std::string path = dir / "s.qov";
    WriteArchive(path, 1, entries);
    TArchiveState state;
    ASSERT_TRUE(AnalyseArchive(path, state).Succeeded());
    const TextCodec gbk("GBK");
    const std::vector<TNeedle> needles = MakeNeedles("needle", gbk, kAll);
    std::vector<int32_t> order;
    for (int32_t i = 299; i >= 0; i -= 2)  // any order, any subset
        order.push_back(i);
    const std::thread::id caller = std::this_thread::get_id();
    TWork work;
    int64_t reported = 0;
    work.Progress = [&](int64_t done, int64_t) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_GE(done, reported);
        reported = done;
    };
    std::vector<int32_t> handed;
    SearchEntries(state, order, needles, false, 4, 4, work, [&](TSearchedEntry&& e) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        handed.push_back(e.Index);
        const std::vector<TContentMatch> expected =
            e.Index % 7 == 0 ? std::vector<TContentMatch>{{int64_t(e.Index), 0}} : std::vector<TContentMatch>{};
        EXPECT_EQ(e.Search.Matches, expected) << e.Index;
    });
    EXPECT_EQ(handed, order);
    EXPECT_EQ(reported, int64_t(order.size()));

    // A stop: raised, not every entry handed over.
    TWork stopping;
    size_t count = 0;
    stopping.StopRequested = [&] { return count >= 10; };
    EXPECT_THROW(SearchEntries(state, order, needles, false, 4, 4, stopping, [&](TSearchedEntry&&) { ++count; }),
                 WorkStopped);
    EXPECT_LT(count, order.size());

    // Changed since: its error, after the entries handed over before it.
    test::WriteFile(path, BuildArchive(2, {test::Entry("other", "needle")}));
    EXPECT_THROW(SearchEntries(state, order, needles, false, 4, 4, {}, [](TSearchedEntry&&) {}), ArchiveChangedError);
}

// Entries with many places, their lines asked for, come back whole and in
// order while what waits is at its bound: the workers run ahead of a slow
// caller, are held back, and let go as the caller takes each entry.
TEST(ContentSearch, ManyPlacesAndTheirLinesComeBackWholeWhileHeldBack)
{
    test::TempDir dir;
    std::vector<TPackEntry> entries;
    std::string places;
    for (int k = 0; k < 50; ++k)
        places += "xy ";
    for (int i = 0; i < 160; ++i) {
        std::string data;
        if (i % 3 != 2) {
            // Lines of 50 places each, the first entries the largest; the
            // first with more places than are kept.
            const int lines = i == 0 ? 250 : 120 - i / 2;
            for (int l = 0; l < lines; ++l)
                data += std::string(size_t(l % 7), '.') + places + (l % 2 ? "\r\n" : "\n");
        } else {
            data = std::string(size_t(1000 + i), 'x');
        }
        entries.push_back(test::Entry(std::to_string(i), data));
    }
    const std::string path = dir / "s.qov";
    WriteArchive(path, 1, entries);
    TArchiveState state;
    ASSERT_TRUE(AnalyseArchive(path, state).Succeeded());
    const std::vector<TNeedle> needles = MakeNeedles("xy", TextCodec("GBK"), kAll);
    std::vector<int32_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int32_t(i);
    constexpr size_t kMost = 10000;
    constexpr size_t kContext = 64;
    std::vector<int32_t> handed;
    SearchEntries(
        state, order, needles, false, kMost, 4, {},
        [&](TSearchedEntry&& e) {
            // One after another here, as slow as all the workers together.
            handed.push_back(e.Index);
            const TEntrySearch alone = SearchEntry(state, e.Index, needles, false, kMost, {});
            EXPECT_EQ(e.Search.Matches, alone.Matches) << e.Index;
            EXPECT_EQ(e.Search.MoreMatches, alone.MoreMatches) << e.Index;
            EXPECT_EQ(e.Lines, LinesOf(state, e.Index, needles, alone.Matches, kContext)) << e.Index;
        },
        kContext);
    EXPECT_EQ(handed, order);
}

}  // namespace
}  // namespace qov
