// `qov replace` and the rewrite under it: every entry not replaced keeps its
// name, key and stored bytes; the replaced one reads back as its new file;
// a refusal or failure leaves the archive as it was.

#include "archive/Analysis.h"
#include "archive/Replace.h"
#include "platform/PlatformError.h"
#include "tests/cli/CliSupport.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace qov {
namespace {

using test::Entry;
using test::Qov;
using test::TempDir;

// What an archive holds, entry by entry, as stored: the name with every byte
// after a zero, the key, and the data bytes still scrambled.
struct StoredEntry {
    std::string Name;
    uint8_t Key;
    std::string Bytes;
    bool operator==(const StoredEntry&) const = default;
};

std::vector<StoredEntry> Stored(const std::string& path)
{
    const std::string file = test::ReadFile(path);
    TArchiveReader reader(path);
    EXPECT_TRUE(reader.Open().Succeeded());
    std::vector<StoredEntry> entries;
    reader.ForEach([&](const TEntryView& e) {
        entries.push_back({std::string(e.StoredName), e.Key, file.substr(size_t(e.Offset), size_t(e.Size))});
    });
    return entries;
}

class Replace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Names with bytes after a zero, a name twice, data stored in another
        // order than the entries, and a head shorter than 20 bytes.
        TWriteOptions order;
        order.DataOrder = {3, 1, 0, 2, 4};
        WriteArchive(dir / "a.qov", 0x12345678,
                     {Entry("text\\story.txt", test::Pattern(3000), 0x11),
                      Entry(std::string("odd\0after", 9), "short", 0x22), Entry("text\\story.txt", "later one", 0x33),
                      Entry("img\\big.dds", test::Pattern(300000, 7), 0x44), Entry("empty", "", 0x55)},
                     order);
        original = test::ReadFile(dir / "a.qov");
    }

    TempDir dir;
    std::string original;
};

TEST_F(Replace, KeepsEveryOtherEntryAsStoredAndReplacesTheOneExtractLeaves)
{
    // An entry given its own data back: the very same archive.
    test::WriteFile(dir / "same.bin", Qov({"cat", dir / "a.qov", "img/big.dds"}).out);
    ASSERT_EQ(Qov({"replace", "-q", dir / "a.qov", "img/big.dds", dir / "same.bin", "-o", dir / "same.qov"}).code, 0);
    EXPECT_EQ(test::ReadFile(dir / "same.qov"), original);

    // Two entries given new data of other lengths, written over the archive.
    std::filesystem::permissions(test::PathOf(dir / "a.qov"), std::filesystem::perms::owner_read
                                                                    | std::filesystem::perms::owner_write
                                                                    | std::filesystem::perms::group_read);
    const auto perms = std::filesystem::status(test::PathOf(dir / "a.qov")).permissions();
    test::WriteFile(dir / "story.txt", "新的故事：a much longer text than the one before it");
    test::WriteFile(dir / "none", "");
    const test::QovResult r =
        Qov({"replace", "-q", dir / "a.qov", "text\\story.txt", dir / "story.txt", "img\\big.dds", dir / "none"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(std::filesystem::status(test::PathOf(dir / "a.qov")).permissions(), perms);

    std::vector<StoredEntry> before = Stored(dir / "same.qov");
    std::vector<StoredEntry> after = Stored(dir / "a.qov");
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[2].Key, 0x33);  // the last "text\story.txt", with its key
    EXPECT_EQ(after[3].Bytes, "");
    before[2].Bytes = after[2].Bytes;
    before[3].Bytes = after[3].Bytes;
    EXPECT_EQ(after, before);
    EXPECT_EQ(Qov({"cat", dir / "a.qov", "text/story.txt"}).out, test::ReadFile(dir / "story.txt"));
    TArchiveState state;
    ASSERT_TRUE(AnalyseArchive(dir / "a.qov", state).Succeeded());
    EXPECT_EQ(state.NameKey, 0x12345678u);
    EXPECT_EQ(test::PathsBelow(dir.Path()), (std::vector<std::string>{"a.qov", "none", "same.bin", "same.qov", "story.txt"}));
}

TEST_F(Replace, RefusalsAndFailuresLeaveTheArchiveAsItWas)
{
    test::WriteFile(dir / "new.txt", "new");
    // Past the format's 32-bit positions once replaced.
    test::WriteFile(dir / "huge", "");
    test::ResizeFile(dir / "huge", (uint64_t(1) << 31) - 100);
    // An archive with an entry whose data lies past its end.
    std::string damaged = BuildArchive(1, {Entry("a.txt", "aaa"), Entry("b.txt", "bbb")});
    test::Put32(damaged, damaged.size() - 16 + 4, 1000);
    test::WriteFile(dir / "damaged.qov", damaged);

    struct Case {
        const char* name;
        std::vector<std::string> args;  // after "replace"
        std::string said;
    };
    const Case cases[] = {
        {"no such entry", {dir / "a.qov", "text/nothing.txt", dir / "new.txt"}, "no such entry"},
        {"a folder", {dir / "a.qov", "text", dir / "new.txt"}, "a folder, not an entry"},
        {"a name without its file", {dir / "a.qov", "empty"}, "needs the FILE"},
        {"the same entry twice", {dir / "a.qov", "empty", dir / "new.txt", "empty", dir / "new.txt"}, "named twice"},
        {"a missing file", {dir / "a.qov", "empty", dir / "missing.txt"}, "missing.txt"},
        {"past 2 GiB", {dir / "a.qov", "empty", dir / "huge"}, "32-bit"},
        {"a damaged entry", {dir / "damaged.qov", "a.txt", dir / "new.txt"}, "damaged entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"replace", "-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::QovResult r = Qov(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    EXPECT_EQ(test::ReadFile(dir / "a.qov"), original);
    EXPECT_EQ(test::ReadFile(dir / "damaged.qov"), damaged);
    EXPECT_EQ(test::PathsBelow(dir.Path()), (std::vector<std::string>{"a.qov", "damaged.qov", "huge", "new.txt"}));
}

// The window replaces through the state of its analysis: an archive changed
// since is refused, and nothing is written.
TEST_F(Replace, AnArchiveChangedSinceItsAnalysisIsRefused)
{
    TArchiveState state;
    ASSERT_TRUE(AnalyseArchive(dir / "a.qov", state).Succeeded());
    test::WriteFile(dir / "new.txt", "new");
    std::string changed = original;
    changed[changed.size() / 2] ^= 1;
    test::SleepMs(20);
    test::WriteFile(dir / "a.qov", changed);
    EXPECT_THROW(ReplaceEntries(state, {{0, dir / "new.txt"}}, dir / "a.qov"), ArchiveChangedError);
    EXPECT_THROW(ReplaceEntries(state, {{0, dir / "new.txt"}}, dir / "b.qov"), ArchiveChangedError);
    EXPECT_EQ(test::ReadFile(dir / "a.qov"), changed);
    EXPECT_FALSE(test::Exists(dir / "b.qov"));
}

}  // namespace
}  // namespace qov
