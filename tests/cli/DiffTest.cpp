#include "archive/Analysis.h"
#include "archive/Compare.h"
#include "archive/Writer.h"
#include "platform/TextCodec.h"
#include "tests/cli/CliSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qov {
namespace {

using test::Entry;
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
