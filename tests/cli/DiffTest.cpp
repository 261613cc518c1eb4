#include "archive/Analysis.h"
#include "archive/Compare.h"
#include "archive/EntryPath.h"
#include "archive/Format.h"
#include "archive/Writer.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "tests/cli/CliSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <random>

namespace qov {
namespace {

using test::Entry;
using test::Numbered;
using test::Qov;
using test::TempDir;

const std::string kLarge = test::Pattern(600 * 1024, 7);  // more than two of the blocks compared at a time

std::string WithLastByte(std::string data, char last)
{
    data.back() = last;
    return data;
}

std::string WithByte(std::string data, size_t at, char value)
{
    data[at] = value;
    return data;
}

TEST(Diff, NamesWhatDiffersInNewsOrderThenTheRemoved)
{
    struct Case {
        const char* what;
        std::vector<TPackEntry> older, newer;
        uint32_t newNameKey;
        std::string out;
        int code;
    };
    const Case cases[] = {
        {"the same", {Entry("a.txt", "aaa"), Entry("b\\c.txt", kLarge)}, {Entry("a.txt", "aaa"), Entry("b\\c.txt", kLarge)},
         1, "", kExitOk},
        // The stored bytes differ; what an export writes does not.
        {"new keys alone",
         {Entry("a.txt", "0123456789abcdefghijklmnop", 1), Entry("b.txt", "", 9)},
         {Entry("a.txt", "0123456789abcdefghijklmnop", 200), Entry("b.txt", "", 10)}, 0x12345678, "", kExitOk},
        {"another separator, the same file", {Entry("d\\x.txt", "x")}, {Entry("d/./x.txt", "x")}, 1, "", kExitOk},
        {"added, changed and removed",
         {Entry("gone.txt", "g"), Entry("same.txt", "s"), Entry("size.txt", "s"), Entry("old.txt", "o")},
         {Entry("new.txt", "n"), Entry("size.txt", "ss"), Entry("same.txt", "s")}, 1,
         "A\tnew.txt\nM\tsize.txt\nD\tgone.txt\nD\told.txt\n", kExitIncomplete},
        {"a change in the head, under other keys", {Entry("h.bin", "0123456789abcdefghij+", 3)},
         {Entry("h.bin", "0123456789abcdefghiJ+", 4)}, 1, "M\th.bin\n", kExitIncomplete},
        {"a change in the last byte of a large entry", {Entry("big.bin", kLarge)},
         {Entry("big.bin", WithLastByte(kLarge, char(kLarge.back() ^ 1)))}, 1, "M\tbig.bin\n", kExitIncomplete},
        {"a change in the second block", {Entry("big.bin", kLarge)},
         {Entry("big.bin", WithByte(kLarge, 300 * 1024, char(kLarge[300 * 1024] ^ 0x80)))}, 1, "M\tbig.bin\n",
         kExitIncomplete},
        // Matched in their order: the first with the first.
        {"duplicate names", {Entry("a", "1"), Entry("b", "b"), Entry("a", "2")},
         {Entry("a", "1"), Entry("a", "3"), Entry("b", "b"), Entry("a", "4")}, 1, "M\ta\nA\ta\n", kExitIncomplete},
        {"a duplicate removed", {Entry("a", "1"), Entry("a", "1")}, {Entry("a", "1")}, 1, "D\ta\n", kExitIncomplete},
        {"names printed escaped, with this system's separator", {}, {Entry("t\x01\\x\ty.txt", "t")}, 1,
         "A\t" + test::Shown("t%01/x%09y.txt") + "\n", kExitIncomplete},
        {"an entry that lands nowhere, by its whole name", {Entry("..\\evil", "1")}, {Entry("../evil", "1")}, 1,
         "A\t" + test::Shown("../evil") + "\nD\t" + test::Shown("../evil") + "\n", kExitIncomplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteArchive(dir / "old.qov", 1, c.older);
        WriteArchive(dir / "new.qov", c.newNameKey, c.newer);
        const test::QovResult r = Qov({"diff", dir / "old.qov", dir / "new.qov"});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, "");
    }
}

// Entries are matched by where they land, the n-th of a place with the
// n-th, however the archives order them: in the same order, shifted by
// entries added before them, moved, or their twins spelt otherwise.
TEST(Diff, MatchesEntriesByTheirPlaceWhereverTheyStand)
{
    const auto numbered = [](const char* prefix, int from, int to, const std::string& data) {
        std::vector<TPackEntry> entries;
        for (int k = from; k < to; ++k)
            entries.push_back(Entry(Numbered(prefix, k), data));
        return entries;
    };
    const auto joined = [](std::vector<TPackEntry> a, const std::vector<TPackEntry>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<TPackEntry> shiftedAndChanged = joined(numbered("g", 0, 100, "g"), numbered("f", 0, 100, "f"));
    shiftedAndChanged[150].Data = "F";
    std::string added;
    for (int k = 0; k < 100; ++k)
        added += "A\tg" + std::to_string(k) + "\n";
    // Names a case apart are one place where this system compares names so.
    const bool caseBlind = SameName("Readme.txt", "README.TXT");
    struct Case {
        const char* what;
        std::vector<TPackEntry> older, newer;
        std::string out;
    };
    const Case cases[] = {
        {"the same entries in another order", {Entry("a", "1"), Entry("b", "2"), Entry("c", "3")},
         {Entry("c", "3"), Entry("a", "1"), Entry("b", "2")}, ""},
        {"one of them changed", {Entry("a", "1"), Entry("b", "2"), Entry("c", "3")},
         {Entry("c", "3"), Entry("b", "2"), Entry("a", "9")}, "M\ta\n"},
        {"an entry moved past a hundred others", joined(numbered("f", 0, 100, "f"), {Entry("x", "1")}),
         joined({Entry("x", "2")}, numbered("f", 0, 100, "f")), "M\tx\n"},
        {"a hundred added before the rest, one of which changed", numbered("f", 0, 100, "f"), shiftedAndChanged,
         added + "M\tf50\n"},
        {"twins spelt with each other's separators", {Entry("d\\x", "1"), Entry("d/x", "2")},
         {Entry("d/x", "1"), Entry("d\\x", "2")}, ""},
        {"twins a separator apart, the first in its place", {Entry("d\\x", "1"), Entry("e", "e"), Entry("f", "f")},
         {Entry("d\\x", "2"), Entry("e", "e"), Entry("d/x", "1")}, "M\t" + test::Shown("d/x") + "\nA\t" + test::Shown("d/x") + "\nD\tf\n"},
        {"a twin added after its place's first", {Entry("a", "1"), Entry("x", "x"), Entry("y", "y")},
         {Entry("x", "x"), Entry("a", "1"), Entry("y", "y"), Entry("a", "2")}, "A\ta\n"},
        {"the n-th with the n-th, wherever they stand", {Entry("a", "1"), Entry("b", "b"), Entry("a", "2"), Entry("a", "3")},
         {Entry("b", "b"), Entry("a", "1"), Entry("a", "2")}, "D\ta\n"},
        {"names that land nowhere, moved", {Entry("..\\up", "1"), Entry("k", "k")}, {Entry("k", "k"), Entry("..\\up", "1")},
         ""},
        {"a name with a byte of no character, moved", {Entry("\x81z", "1"), Entry("k", "k")},
         {Entry("k", "k"), Entry("\x81z", "1")}, ""},
        {"another letter case", {Entry("Readme.txt", "1")}, {Entry("README.TXT", "1")},
         caseBlind ? "" : "A\tREADME.TXT\nD\tReadme.txt\n"},
        {"twins a letter case apart, swapped", {Entry("A.txt", "1"), Entry("b", "b"), Entry("a.txt", "2")},
         {Entry("a.txt", "2"), Entry("b", "b"), Entry("A.txt", "1")}, caseBlind ? "M\ta.txt\nM\tA.txt\n" : ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteArchive(dir / "old.qov", 1, c.older);
        WriteArchive(dir / "new.qov", 1, c.newer);
        const test::QovResult r = Qov({"diff", dir / "old.qov", dir / "new.qov"});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.code, c.out.empty() ? kExitOk : kExitIncomplete);
        EXPECT_EQ(r.err, "");
    }
}

TEST(Diff, JsonGivesEachChangeWithItsIndices)
{
    TempDir dir;
    WriteArchive(dir / "old.qov", 1, {Entry("gone.txt", "g"), Entry("same.txt", "s"), Entry("m.txt", "1")});
    WriteArchive(dir / "new.qov", 2, {Entry("m.txt", "2"), Entry("same.txt", "s"), Entry("n\"\x01.txt", "n")});
    const test::QovResult r = Qov({"diff", "--json", dir / "old.qov", dir / "new.qov"});
    EXPECT_EQ(r.code, kExitIncomplete);
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["new"], dir / "new.qov");
    EXPECT_EQ(j["added"], 1);
    EXPECT_EQ(j["changed"], 1);
    EXPECT_EQ(j["removed"], 1);
    const nlohmann::json expected = nlohmann::json::parse(R"([
        {"change":"changed","name":"m.txt","old_index":2,"new_index":0},
        {"change":"added","name":"n\"\u0001.txt","old_index":null,"new_index":2},
        {"change":"removed","name":"gone.txt","old_index":0,"new_index":null}])");
    EXPECT_EQ(j["changes"], expected);
    EXPECT_EQ(j["not_compared"], nlohmann::json::array());
}

// Names are printed as `list` prints them, in text and in JSON: control
// characters, '%', bytes of no character, separators.
TEST(Diff, PrintsNamesAsListDoes)
{
    const std::vector<std::string> names = {"plain.txt", "t\x01\\x\ty.txt", "100%\\%41.txt", "\x81z", "\xb0\xa1/q\"\x7f.txt",
                                            "end\x81", "\\lead\\", "a\\..\\b", std::string("zero\0after", 10)};
    std::vector<TPackEntry> entries;
    for (const std::string& name : names)
        entries.push_back(Entry(name, "d"));
    TempDir dir;
    WriteArchive(dir / "empty.qov", 1, {});
    WriteArchive(dir / "names.qov", 7, entries);

    const test::QovResult listed = Qov({"list", "-1", dir / "names.qov"});
    std::string added;
    for (size_t at = 0; at < listed.out.size();) {
        const size_t end = listed.out.find('\n', at) + 1;
        added += "A\t" + listed.out.substr(at, end - at);
        at = end;
    }
    EXPECT_EQ(Qov({"diff", dir / "empty.qov", dir / "names.qov"}).out, added);

    const nlohmann::json list = nlohmann::json::parse(Qov({"list", "--json", dir / "names.qov"}).out);
    const nlohmann::json diff = nlohmann::json::parse(Qov({"diff", "--json", dir / "empty.qov", dir / "names.qov"}).out);
    const nlohmann::json removed =
        nlohmann::json::parse(Qov({"diff", "--json", dir / "names.qov", dir / "empty.qov"}).out);
    ASSERT_EQ(diff["changes"].size(), names.size());
    ASSERT_EQ(removed["changes"].size(), names.size());
    for (size_t k = 0; k < names.size(); ++k) {
        EXPECT_EQ(diff["changes"][k]["name"], list["entries"][k]["name"]) << k;
        EXPECT_EQ(removed["changes"][k]["name"], list["entries"][k]["name"]) << k;
    }
}

TEST(Diff, TroubleIsExitTwo)
{
    TempDir dir;
    const std::vector<TPackEntry> entries = {Entry("a.txt", "aaa"), Entry("b.txt", "bbb")};
    WriteArchive(dir / "old.qov", 1, entries);
    test::WriteFile(dir / "not.qov", "QOV?this is not one");
    // The second entry's data moved past the end of the file.
    std::string damaged = BuildArchive(1, entries);
    test::Put32(damaged, test::Get32(damaged, 12) + 4 + 16, uint32_t(damaged.size()));
    test::WriteFile(dir / "damaged.qov", damaged);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string err;  // a part of what is said
    };
    const Case cases[] = {
        {"NEW is no archive", {"diff", dir / "old.qov", dir / "not.qov"}, "not.qov"},
        {"OLD is missing", {"diff", dir / "missing.qov", dir / "old.qov"}, "missing.qov"},
        {"a damaged entry in NEW", {"diff", dir / "old.qov", dir / "damaged.qov"}, "entry 1 \"b.txt\": data runs past"},
        {"a damaged entry in OLD", {"diff", dir / "damaged.qov", dir / "old.qov"}, "not compared"},
        {"an unknown code page", {"diff", "--encoding", "KLINGON", dir / "old.qov", dir / "old.qov"}, "KLINGON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::QovResult r = Qov(c.args);
        EXPECT_EQ(r.code, kExitFailed);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // Both are opened at once, and the older's trouble alone is told, as
    // when they were opened one after the other.
    const test::QovResult r = Qov({"diff", dir / "missing.qov", dir / "not.qov"});
    EXPECT_EQ(r.code, kExitFailed);
    EXPECT_NE(r.err.find("missing.qov"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not.qov"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(Diff, ComparingStopsWhenAsked)
{
    TempDir dir;
    WriteArchive(dir / "old.qov", 1, {Entry("big.bin", kLarge)});
    WriteArchive(dir / "new.qov", 1, {Entry("big.bin", kLarge)});
    TArchiveState older, newer;
    ASSERT_TRUE(AnalyseArchive(dir / "old.qov", older).Succeeded());
    ASSERT_TRUE(AnalyseArchive(dir / "new.qov", newer).Succeeded());
    const TextCodec codec("GBK");
    // Asked between the blocks of one entry.
    int asked = 0;
    TWork work;
    work.StopRequested = [&] { return ++asked > 3; };
    EXPECT_THROW(CompareArchives(older, newer, codec, work), WorkStopped);
    // An archive changed since its analysis is not compared.
    test::ResizeFile(dir / "new.qov", 100);
    EXPECT_THROW(CompareArchives(older, newer, codec), ArchiveChangedError);
}

// A comparison as a line a case can be checked by: each change and each
// pair not compared, with their indices.
std::string Described(const TComparison& c)
{
    std::string out = std::to_string(c.Added) + " added, " + std::to_string(c.Changed) + " changed, "
                      + std::to_string(c.Removed) + " removed:";
    for (const TEntryChange& change : c.Changes)
        out += std::string(" ") + "ADM"[int(change.Kind)] + std::to_string(change.OldIndex) + "/"
               + std::to_string(change.NewIndex);
    for (const TUncompared& pair : c.Uncompared)
        out += " ?" + std::to_string(pair.OldIndex) + "/" + std::to_string(pair.NewIndex) + ":"
               + std::to_string(int(pair.OldDamage)) + std::to_string(int(pair.NewDamage))
               + (pair.Overlapping ? "o" : "");
    return out;
}

// What an entry is matched by in PlainComparison: its name, for archives
// of plain names.
using TPlainKey = std::function<std::string(const TArchiveState&, size_t)>;
std::string NameOf(const TArchiveState& state, size_t index)
{
    return std::string(state.EntryList.NameText(index));
}

// The comparison by the plainest means: the first entry of a key matched
// with the first, each pair's data taken whole from the files and
// unscrambled.
TComparison PlainComparison(const TArchiveState& older, const std::string& olderBytes, const TArchiveState& newer,
                            const std::string& newerBytes, const TPlainKey& keyOf = NameOf)
{
    const auto data = [](const std::string& bytes, const TArchiveEntry& e) {
        std::string d = bytes.substr(size_t(e.Offset), size_t(e.Size));
        ScrambleHead(reinterpret_cast<unsigned char*>(d.data()), d.size(), e.Key);
        return d;
    };
    TComparison r;
    std::vector<bool> used(older.EntryList.size(), false);
    for (size_t j = 0; j < newer.EntryList.size(); ++j) {
        size_t i = 0;
        while (i < used.size() && (used[i] || keyOf(older, i) != keyOf(newer, j)))
            ++i;
        if (i == used.size()) {
            r.Changes.push_back({TChangeKind::Added, -1, int32_t(j)});
            ++r.Added;
            continue;
        }
        used[i] = true;
        const TArchiveEntry& o = older.EntryList[i];
        const TArchiveEntry& n = newer.EntryList[j];
        const EntryDamage oldDamage = CheckEntryData(o, int64_t(olderBytes.size()));
        const EntryDamage newDamage = CheckEntryData(n, int64_t(newerBytes.size()));
        if (oldDamage != EntryDamage::None || newDamage != EntryDamage::None) {
            r.Uncompared.push_back({int32_t(i), int32_t(j), oldDamage, newDamage});
        } else if (data(olderBytes, o) != data(newerBytes, n)) {
            r.Changes.push_back({TChangeKind::Changed, int32_t(i), int32_t(j)});
            ++r.Changed;
        }
    }
    for (size_t i = 0; i < used.size(); ++i)
        if (!used[i]) {
            r.Changes.push_back({TChangeKind::Removed, int32_t(i), -1});
            ++r.Removed;
        }
    return r;
}

// Entries sharing one block, and overlapping in every way: the newer
// archive's moved by whole repeats of the block's pattern (so that they
// hold the same bytes elsewhere), moved anywhere, kept, given new keys
// with their heads scrambled again to match or not, removed, added; bytes
// of the block changed here and there. Small blocks and large ones (past
// the blocks read at a time).
TEST(Compare, AgreesWithAPlainComparisonOverSharedData)
{
    std::mt19937 random(20240611);
    const auto below = [&](int64_t n) { return int64_t(random() % uint64_t(n)); };
    const TextCodec codec("GBK");
    TempDir dir;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int64_t period = 1 + below(6);
        const int64_t length = (40 + below(400)) * (round % 10 == 0 ? 1500 : 1);
        const std::string unit = test::Pattern(size_t(period), uint32_t(round + 1));
        std::string block;
        while (int64_t(block.size()) < length)
            block += unit;
        block.resize(size_t(length));
        std::vector<int64_t> changes;  // in the newer block; entries start and end at them, and beside them
        for (int64_t k = 1 + below(3); k > 0; --k)
            changes.push_back(below(length));
        block[size_t(below(length))] ^= char(1 + below(255));
        std::string newBlock = block;
        for (int64_t at : changes)
            newBlock[size_t(at)] ^= char(1 + below(255));
        std::vector<test::TPlaced> older;
        for (int64_t k = 1 + below(30); k > 0; --k) {
            const int64_t change = changes[size_t(below(int64_t(changes.size())))];
            int64_t at = below(length);
            int64_t size = below(length - at + 1);
            if (below(3) == 0) {
                at = std::max<int64_t>(0, change - kHeadSize + below(3) - 1);  // past the head from beside it
                size = below(length - at + 1);
            } else if (below(2) == 0) {
                at = below(change + 1);  // up to it or just past it
                size = std::min(length - at, change - at + below(2));
            }
            if (below(25) == 0)
                size = length - at + 1 + below(8);  // past the end of the file
            // Most names once, some several times (matched in their order).
            const std::string name = below(3) == 0 ? Numbered("n", below(4)) : Numbered("u", k);
            older.push_back({name, at, size, uint8_t(below(4))});
        }
        std::vector<test::TPlaced> newer;
        for (const test::TPlaced& e : older) {
            test::TPlaced n = e;
            switch (below(7)) {
            case 0: continue;
            case 1: n.Offset = std::max<int64_t>(0, n.Offset - period * below(4)); break;
            case 2:
                n.Offset = below(length);
                n.Size = below(length - n.Offset + 1);
                break;
            case 3: n.Key = uint8_t(below(4)); break;
            case 4:
                // A new key, and the head stored again under it.
                n.Key = uint8_t(e.Key + 1);
                for (int64_t t = 0; t < std::min<int64_t>(kHeadSize, e.Size) && e.Offset + t < length; ++t)
                    newBlock[size_t(e.Offset + t)] = char(block[size_t(e.Offset + t)] ^ e.Key ^ n.Key);
                break;
            default: break;
            }
            newer.push_back(n);
            if (below(8) == 0) {
                const int64_t at = below(length);
                newer.push_back({Numbered("n", below(6)), at, below(length - at + 1), uint8_t(below(4))});
            }
        }
        if (below(3) == 0)
            std::shuffle(newer.begin(), newer.end(), random);
        const std::string olderBytes = test::PlacedArchive(older, block);
        const std::string newerBytes = test::PlacedArchive(newer, newBlock);
        test::WriteFile(dir / "old.qov", olderBytes);
        test::WriteFile(dir / "new.qov", newerBytes);
        TArchiveState olderState, newerState;
        ASSERT_TRUE(AnalyseArchive(dir / "old.qov", olderState).Succeeded());
        ASSERT_TRUE(AnalyseArchive(dir / "new.qov", newerState).Succeeded());
        EXPECT_EQ(Described(CompareArchives(olderState, newerState, codec)),
                  Described(PlainComparison(olderState, olderBytes, newerState, newerBytes)));
    }
}

// Archives of names that land alike spelt otherwise (separators, "."
// components, letter case), names that land nowhere, bytes of no
// character, twins; the newer made from the older as updates and worse do
// it: entries removed, added one by one and in blocks longer than the
// comparison looks ahead, moved, respelt, changed, stretches reversed, the
// whole shuffled. Compared with the keys hashed as ever and with hashes
// that collide for most keys, against matching by where each entry lands.
TEST(Compare, AgreesWithMatchingByPlaceHoweverTheEntriesAreOrdered)
{
    std::mt19937 random(33);
    const auto below = [&](size_t n) { return size_t(random() % n); };
    const TextCodec codec("GBK");
    const TPlainKey place = [&](const TArchiveState& state, size_t index) {
        const std::string name = codec.ToUtf8(state.EntryList.NameText(index));
        const TEntryPath path = ParseEntryPath(name);
        return path.Lands() ? "/" + LandingKey(path) : "?" + name;
    };
    const std::string heady = test::Pattern(40, 5);  // past the head
    const std::string datas[] = {"", "1", "2", heady, WithLastByte(heady, 'x')};
    const auto spelt = [&](int base) {
        const std::string folder = base % 3 == 0 ? "" : "d" + std::to_string(base % 4);
        const std::string file = Numbered(base % 5 == 0 ? "F" : "f", base / 2);
        switch (below(8)) {
        case 0: return folder + "/" + file;
        case 1: return ".\\" + folder + "\\\\" + file;
        case 2: {
            std::string upper = folder + "\\" + file;
            std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return char(std::toupper(c)); });
            return upper;
        }
        case 3: return "..\\" + file;
        case 4: return "\x81" + file;
        case 5: return *codec.FromUtf8("资源\\" + file);
        default: return folder + "\\" + file;
        }
    };
    const auto entry = [&](int names) { return Entry(spelt(int(below(size_t(names)))), datas[below(5)], uint8_t(below(3))); };
    const TKeyHash colliding = [](std::string_view key) { return uint64_t(key.size() % 3); };
    TempDir dir;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool large = round % 10 == 0;
        const int names = large ? 400 : 1 + int(below(30));
        std::vector<TPackEntry> older;
        for (size_t k = below(large ? 300 : 25); k > 0; --k)
            older.push_back(entry(names));
        std::vector<TPackEntry> newer = older;
        for (size_t edits = below(6); edits > 0; --edits) {
            const size_t at = below(newer.size() + 1);
            switch (below(9)) {
            case 0:
                if (at < newer.size())
                    newer.erase(newer.begin() + ptrdiff_t(at));
                break;
            case 1: newer.insert(newer.begin() + ptrdiff_t(at), entry(names)); break;
            case 2:
                for (size_t k = 1 + below(large ? 150 : 40); k > 0; --k)
                    newer.insert(newer.begin() + ptrdiff_t(at), entry(names + 40));
                break;
            case 3:
                if (at < newer.size()) {
                    const TPackEntry moved = newer[at];
                    newer.erase(newer.begin() + ptrdiff_t(at));
                    newer.insert(newer.begin() + ptrdiff_t(below(newer.size() + 1)), moved);
                }
                break;
            case 4:
                if (at < newer.size())
                    newer[at].Name = spelt(int(below(size_t(names))));
                break;
            case 5:
                if (at < newer.size())
                    newer[at].Data = datas[below(5)];
                break;
            case 6: std::reverse(newer.begin() + ptrdiff_t(at), newer.begin() + ptrdiff_t(std::min(newer.size(), at + 1 + below(50)))); break;
            case 7:
                if (below(4) == 0)
                    std::shuffle(newer.begin(), newer.end(), random);
                break;
            default: break;
            }
        }
        const std::string olderBytes = BuildArchive(1, older);
        const std::string newerBytes = BuildArchive(2, newer);
        test::WriteFile(dir / "old.qov", olderBytes);
        test::WriteFile(dir / "new.qov", newerBytes);
        TArchiveState olderState, newerState;
        ASSERT_TRUE(AnalyseArchive(dir / "old.qov", olderState).Succeeded());
        ASSERT_TRUE(AnalyseArchive(dir / "new.qov", newerState).Succeeded());
        const std::string expected = Described(PlainComparison(olderState, olderBytes, newerState, newerBytes, place));
        EXPECT_EQ(Described(CompareArchives(olderState, newerState, codec)), expected);
        EXPECT_EQ(Described(CompareArchives(olderState, newerState, codec, {}, colliding)), expected);
    }
}

// What a comparison read of the archives' data, as its progress told it.
struct TCompared {
    TComparison Result;
    int64_t Bytes = 0;
    int64_t Bound = 0;  // ComparisonBound
};
TCompared CompareFiles(const std::string& older, const std::string& newer)
{
    TArchiveState olderState, newerState;
    EXPECT_TRUE(AnalyseArchive(older, olderState).Succeeded());
    EXPECT_TRUE(AnalyseArchive(newer, newerState).Succeeded());
    TCompared compared;
    TWork work;
    work.Progress = [&](int64_t, int64_t bytes) { compared.Bytes = std::max(compared.Bytes, bytes); };
    compared.Result = CompareArchives(olderState, newerState, TextCodec("GBK"), work);
    compared.Bound = ComparisonBound(olderState, newerState);
    return compared;
}

// Thousands of entries that all cover one block, placed alike in both
// archives: the block is read once, not once an entry.
TEST(Compare, EntriesPlacedAlikeOverOneBlockReadItOnce)
{
    constexpr int64_t kBlock = int64_t(1) << 20;
    const std::string block = test::Pattern(size_t(kBlock), 3);
    std::vector<test::TPlaced> entries;
    for (int k = 0; k < 4096; ++k)
        entries.push_back({Numbered("e", k), 0, kBlock, uint8_t(k)});
    entries.push_back({"plain.txt", kBlock, 4});
    TempDir dir;
    test::WriteFile(dir / "old.qov", test::PlacedArchive(entries, block + "text"));
    test::WriteFile(dir / "copy.qov", test::PlacedArchive(entries, block + "text"));
    test::WriteFile(dir / "new.qov", test::PlacedArchive(entries, WithLastByte(block, char(block.back() ^ 1)) + "text"));

    const TCompared same = CompareFiles(dir / "old.qov", dir / "copy.qov");
    EXPECT_TRUE(same.Result.Same()) << Described(same.Result);
    EXPECT_LE(same.Bytes, kBlock);
    const TCompared changed = CompareFiles(dir / "old.qov", dir / "new.qov");
    EXPECT_EQ(changed.Result.Changed, 4096);
    EXPECT_TRUE(changed.Result.Uncompared.empty());
    EXPECT_LE(changed.Bytes, kBlock + 4);
}

// Both archives hostile in different ways: the entries cover one block in
// each, at another offset in the newer for each entry, so every pair
// would read the whole block anew. The comparison reads no more than its
// bound; the pairs it leaves are named as not compared, those whose heads
// differ are changed all the same, and the ordinary entries beside them
// are compared as ever.
TEST(Compare, EntriesPlacedOtherwiseOverSharedDataAreLeftPastTheBound)
{
    constexpr int kEntries = 4096;
    constexpr int64_t kBlock = int64_t(1) << 20;
    const std::string block(size_t(kBlock + kEntries), 'x');
    std::vector<test::TPlaced> older, newer;
    for (int k = 0; k < kEntries; ++k) {
        older.push_back({Numbered("e", k), 0, kBlock, uint8_t(k)});
        newer.push_back({Numbered("e", k), k, kBlock, uint8_t(k % 7 == 0 ? k + 1 : k)});
    }
    const int64_t end = kBlock + kEntries;
    for (auto* entries : {&older, &newer}) {
        entries->push_back({"same.txt", end, 4});
        entries->push_back({"changed.txt", end + 4, 4});
    }
    TempDir dir;
    test::WriteFile(dir / "old.qov", test::PlacedArchive(older, block + "samethis"));
    test::WriteFile(dir / "new.qov", test::PlacedArchive(newer, block + "samethat"));

    const TCompared compared = CompareFiles(dir / "old.qov", dir / "new.qov");
    EXPECT_LE(compared.Bytes, compared.Bound);
    std::vector<int32_t> changed, uncompared;
    for (const TEntryChange& change : compared.Result.Changes)
        changed.push_back(change.NewIndex);
    for (const TUncompared& pair : compared.Result.Uncompared) {
        EXPECT_TRUE(pair.Overlapping);
        EXPECT_EQ(pair.OldIndex, pair.NewIndex);
        uncompared.push_back(pair.NewIndex);
    }
    std::vector<int32_t> headsDiffer;
    for (int k = 0; k < kEntries; k += 7)
        headsDiffer.push_back(k);
    headsDiffer.push_back(kEntries + 1);  // changed.txt
    EXPECT_EQ(changed, headsDiffer);
    // Each pair within the bound reads the block less its head; the rest are left.
    const auto within = size_t(compared.Bound / (kBlock - kHeadSize));
    EXPECT_GE(uncompared.size(), size_t(kEntries) - headsDiffer.size() + 1 - within);
    EXPECT_LT(uncompared.size(), size_t(kEntries) - headsDiffer.size() + 1);

    // The command names each pair left, with the reason, and fails.
    test::QovResult r = Qov({"diff", dir / "old.qov", dir / "new.qov"});
    EXPECT_EQ(r.code, kExitFailed);
    const std::string last = std::to_string(uncompared.back());
    EXPECT_NE(r.err.find(": entry " + last + " \"e" + last + "\": its data overlaps other entries' data"),
              std::string::npos);
    EXPECT_EQ(size_t(std::count(r.err.begin(), r.err.end(), '\n')), uncompared.size());
    r = Qov({"diff", "--json", dir / "old.qov", dir / "new.qov"});
    const nlohmann::json j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["not_compared"].size(), uncompared.size());
    EXPECT_EQ(j["not_compared"][0]["reason"], "overlapping");
}

TEST(ExtractChangedSince, WritesWhatAnUpdateAddedAndChanged)
{
    TempDir dir;
    WriteArchive(dir / "old.qov", 1,
                 {Entry("same.txt", "s"), Entry("ui\\changed.png", "old"), Entry("gone.txt", "g"), Entry("dup", "1"),
                  Entry("dup", "2"), Entry("keyed.txt", "0123456789abcdefghijklmnopq", 1)});
    WriteArchive(dir / "new.qov", 2,
                 {Entry("ui\\added.txt", "new"), Entry("same.txt", "s"), Entry("ui/changed.png", "NEW"),
                  Entry("dup", "1"), Entry("dup", "3"), Entry("keyed.txt", "0123456789abcdefghijklmnopq", 2)});
    // Into an empty folder: the changed entries alone.
    test::QovResult r = Qov({"extract", "-q", "--changed-since", dir / "old.qov", dir / "new.qov", dir / "fresh"});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(test::FilesBelow(dir / "fresh"),
              (std::map<std::string, std::string>{{"ui/added.txt", "new"}, {"ui/changed.png", "NEW"}, {"dup", "3"}}));
    // Over an export of the older archive: what an export of the newer
    // leaves, the removed file kept.
    ASSERT_EQ(Qov({"extract", "-q", dir / "old.qov", dir / "updated"}).code, kExitOk);
    ASSERT_EQ(Qov({"extract", "-q", dir / "new.qov", dir / "all"}).code, kExitOk);
    r = Qov({"extract", "--changed-since", dir / "old.qov", dir / "new.qov", dir / "updated"});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_NE(r.err.find("1 added, 2 changed, 1 removed"), std::string::npos) << r.err;
    std::map<std::string, std::string> expected = test::FilesBelow(dir / "all");
    expected["gone.txt"] = "g";
    EXPECT_EQ(test::FilesBelow(dir / "updated"), expected);
    // With PATHs: the changed entries among them.
    r = Qov({"extract", "-q", "--changed-since", dir / "old.qov", dir / "new.qov", dir / "ui", "ui"});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(test::FilesBelow(dir / "ui"),
              (std::map<std::string, std::string>{{"ui/added.txt", "new"}, {"ui/changed.png", "NEW"}}));
    // An older archive that cannot be read: nothing is made.
    r = Qov({"extract", "-q", "--changed-since", dir / "missing.qov", dir / "new.qov", dir / "none"});
    EXPECT_EQ(r.code, kExitFailed);
    EXPECT_FALSE(test::Exists(dir / "none"));
}

TEST(ExtractChangedSince, AWhollyRemovedDuplicateRefreshesTheFileLeft)
{
    // The older export left the third "a"; the newer archive has two, the
    // same as the older's first two: the file must become the second.
    TempDir dir;
    WriteArchive(dir / "old.qov", 1, {Entry("a", "1"), Entry("a", "2"), Entry("a", "3")});
    WriteArchive(dir / "new.qov", 1, {Entry("a", "1"), Entry("a", "2")});
    ASSERT_EQ(Qov({"extract", "-q", dir / "old.qov", dir / "out"}).code, kExitOk);
    const test::QovResult r = Qov({"extract", "-q", "--changed-since", dir / "old.qov", dir / "new.qov", dir / "out"});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(test::ReadFile(dir / "out/a"), "2");
}

}  // namespace
}  // namespace qov
