// `qov add`, `qov remove` and `qov rename`, and the rewrite under them. What
// they write is read here by a reader of the file layout of this test's own
// (not the library's), so a fault shared by the writer and the reader still
// shows: every entry not changed keeps its stored name, key and data bytes,
// new names are scrambled with the archive's name key, new entries and
// their data come last; a refusal leaves the archive byte for byte as it was.

#include "archive/Edit.h"
#include "platform/TextCodec.h"
#include "tests/cli/CliSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace qov {
namespace {

using test::Entry;
using test::Qov;
using test::TempDir;

uint32_t Le32(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b.at(at))) | uint32_t(uint8_t(b.at(at + 1))) << 8 | uint32_t(uint8_t(b.at(at + 2))) << 16
           | uint32_t(uint8_t(b.at(at + 3))) << 24;
}

// One entry as the file holds it.
struct RawEntry {
    std::string Name;       // unscrambled, every stored byte
    std::string Scrambled;  // as stored
    uint32_t Offset = 0;
    uint32_t Size = 0;
    uint8_t Key = 0;
    std::string Stored;     // the data bytes, head still scrambled
    std::string Data;       // the head unscrambled
};

struct RawArchive {
    uint32_t NameKey = 0;
    std::vector<RawEntry> Entries;
};

// The header, the name records from byte 16 (each word of a name xored
// with the name key, the last length % 4 bytes as they are), the directory
// (4 bytes, then 16 a record: position, size, key) and the data (its first
// 20 bytes xored with the entry's key).
RawArchive ReadRaw(const std::string& file)
{
    RawArchive a;
    EXPECT_EQ(file.substr(0, 4), std::string("QO\0\0", 4));
    const uint32_t count = Le32(file, 4);
    a.NameKey = Le32(file, 8);
    size_t at = 16;
    for (uint32_t i = 0; i < count; ++i) {
        RawEntry e;
        const size_t length = uint8_t(file.at(at));
        e.Scrambled = file.substr(at + 1, length);
        e.Name = e.Scrambled;
        for (size_t b = 0; b + 4 <= length; b += 4)
            for (size_t k = 0; k < 4; ++k)
                e.Name[b + k] = char(uint8_t(e.Name[b + k]) ^ uint8_t(a.NameKey >> (8 * k)));
        at += 1 + length;
        a.Entries.push_back(std::move(e));
    }
    const size_t directory = Le32(file, 12) + 4;
    for (uint32_t i = 0; i < count; ++i) {
        RawEntry& e = a.Entries[i];
        const size_t r = directory + 16 * i;
        e.Offset = Le32(file, r);
        e.Size = Le32(file, r + 4);
        e.Key = uint8_t(file.at(r + 8));
        e.Stored = file.substr(e.Offset, e.Size);
        e.Data = e.Stored;
        for (size_t b = 0; b < e.Data.size() && b < 20; ++b)
            e.Data[b] = char(uint8_t(e.Data[b]) ^ e.Key);
    }
    EXPECT_EQ(directory + 16 * count, file.size());
    return a;
}

// The packer's data key of a stored name: the low byte of its FNV-1a.
uint8_t NameKeyByte(std::string_view name)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : name)
        h = (h ^ c) * 16777619u;
    return uint8_t(h);
}

class Edit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A name with bytes after a zero, a name twice, a folder two deep,
        // data stored in another order than the entries, an empty entry,
        // and keys that follow no rule (so new ones are the packer's).
        TWriteOptions order;
        order.DataOrder = {3, 1, 0, 5, 2, 4};
        WriteArchive(dir / "a.qov", 0x12345678,
                     {Entry("text\\story.txt", test::Pattern(3000), 0x11),
                      Entry(std::string("odd\0after", 9), "short", 0x22), Entry("text\\story.txt", "later one", 0x33),
                      Entry("img\\big.dds", test::Pattern(300000, 7), 0x44), Entry("empty", "", 0x55),
                      Entry("text\\sub\\deep.txt", "deep", 0x66)},
                     order);
        original = test::ReadFile(dir / "a.qov");
        test::WriteFile(dir / "new.txt", "new text, longer than a head of twenty bytes");
        test::MakeDir(dir / "folder");
        test::MakeDir(dir / "folder/sub");
        test::WriteFile(dir / "folder/one.txt", "one");
        test::WriteFile(dir / "folder/sub/two.bin", test::Pattern(70000, 3));
    }

    TempDir dir;
    std::string original;
};

// What an entry of the result should be: entry From of the original
// (renamed when Name is given), or a new one.
struct Expected {
    int From = -1;
    std::string Name;  // stored, with '\'
    std::string Data;  // a new entry's
};

Expected Kept(int from, std::string renamed = {})
{
    return {from, std::move(renamed), {}};
}
Expected Added(std::string name, std::string data)
{
    return {-1, std::move(name), std::move(data)};
}

TEST_F(Edit, EveryOtherEntryStaysAsStoredAndNewNamesAreScrambledWithTheKey)
{
    const std::string two = test::Pattern(70000, 3);
    const std::string text = "new text, longer than a head of twenty bytes";
    struct Case {
        const char* name;
        std::vector<std::string> args;  // after the command word, before ARCHIVE -o OUT
        std::vector<Expected> result;
    };
    const auto all = [](std::vector<Expected> more) {
        std::vector<Expected> e = {Kept(0), Kept(1), Kept(2), Kept(3), Kept(4), Kept(5)};
        e.insert(e.end(), more.begin(), more.end());
        return e;
    };
    const Case cases[] = {
        {"add one file", {"add", "@", "new/a.txt", dir / "new.txt"}, all({Added("new\\a.txt", text)})},
        {"add two, separators of both kinds and empty components",
         {"add", "@", "x/y//z.txt", dir / "new.txt", "\\top.bin", dir / "folder/sub/two.bin"},
         all({Added("x\\y\\z.txt", text), Added("top.bin", two)})},
        {"add a folder below a prefix", {"add", "@", "--as", "mods/m", dir / "folder"},
         all({Added("mods\\m\\one.txt", "one"), Added("mods\\m\\sub\\two.bin", two)})},
        {"add a folder at the top", {"add", "@", "--as", "", dir / "folder"},
         all({Added("one.txt", "one"), Added("sub\\two.bin", two)})},
        {"add into a folder the archive has", {"add", "@", "text/sub/more.txt", dir / "new.txt"},
         all({Added("text\\sub\\more.txt", text)})},
        {"remove an entry", {"remove", "@", "img/big.dds"}, {Kept(0), Kept(1), Kept(2), Kept(4), Kept(5)}},
        {"remove a name held twice: both", {"remove", "@", "text\\story.txt"}, {Kept(1), Kept(3), Kept(4), Kept(5)}},
        {"remove a folder and an entry", {"remove", "@", "text", "empty"}, {Kept(1), Kept(3)}},
        {"remove every entry", {"remove", "@", "text", "empty", "odd", "img"}, {}},
        {"rename an entry", {"rename", "@", "img/big.dds", "pics/large.dds"},
         {Kept(0), Kept(1), Kept(2), Kept(3, "pics\\large.dds"), Kept(4), Kept(5)}},
        {"rename a folder", {"rename", "@", "text", "words"},
         {Kept(0, "words\\story.txt"), Kept(1), Kept(2, "words\\story.txt"), Kept(3), Kept(4),
          Kept(5, "words\\sub\\deep.txt")}},
        {"move a folder into itself", {"rename", "@", "text/sub", "text/sub/inner"},
         {Kept(0), Kept(1), Kept(2), Kept(3), Kept(4), Kept(5, "text\\sub\\inner\\deep.txt")}},
        {"rename the name with bytes after a zero", {"rename", "@", "odd", "even"},
         {Kept(0), Kept(1, "even"), Kept(2), Kept(3), Kept(4), Kept(5)}},
    };
    const RawArchive before = ReadRaw(original);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        std::replace(args.begin(), args.end(), std::string("@"), dir / "a.qov");
        args.insert(args.begin() + 1, {"-o", dir / "out.qov"});
        const test::QovResult r = Qov(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(test::ReadFile(dir / "a.qov"), original);
        const RawArchive after = ReadRaw(test::ReadFile(dir / "out.qov"));
        EXPECT_EQ(after.NameKey, before.NameKey);
        ASSERT_EQ(after.Entries.size(), c.result.size());
        uint32_t lastKept = 0;
        std::vector<std::pair<uint32_t, uint32_t>> keptOffsets;  // (before, after)
        for (size_t i = 0; i < c.result.size(); ++i) {
            SCOPED_TRACE(i);
            const Expected& want = c.result[i];
            const RawEntry& got = after.Entries[i];
            if (want.From >= 0) {
                const RawEntry& was = before.Entries[size_t(want.From)];
                EXPECT_EQ(got.Name, want.Name.empty() ? was.Name : want.Name);
                EXPECT_EQ(got.Key, was.Key);
                EXPECT_EQ(got.Stored, was.Stored);
                keptOffsets.emplace_back(was.Offset, got.Offset);
                lastKept = std::max(lastKept, got.Offset + got.Size);
            } else {
                EXPECT_EQ(got.Name, want.Name);
                EXPECT_EQ(got.Key, NameKeyByte(want.Name));
                EXPECT_EQ(got.Data, want.Data);
                EXPECT_GE(got.Offset, lastKept);
            }
        }
        // The blocks kept in the order they had.
        std::sort(keptOffsets.begin(), keptOffsets.end());
        for (size_t i = 1; i < keptOffsets.size(); ++i)
            EXPECT_LE(keptOffsets[i - 1].second, keptOffsets[i].second);
    }
    // The same edit written over the archive itself.
    ASSERT_EQ(Qov({"rename", "-q", dir / "a.qov", "text", "words"}).code, 0);
    EXPECT_EQ(ReadRaw(test::ReadFile(dir / "a.qov")).Entries[5].Name, "words\\sub\\deep.txt");
    EXPECT_EQ(test::PathsBelow(dir.Path()),
              (std::vector<std::string>{"a.qov", "folder", "folder/one.txt", "folder/sub", "folder/sub/two.bin",
                                        "new.txt", "out.qov"}));
}

TEST_F(Edit, NewEntriesTakeTheKeyRuleTheArchivesEntriesFollow)
{
    struct Case {
        const char* name;
        std::vector<TPackEntry> entries;
        std::optional<uint8_t> key;  // nothing: the name's
    };
    const Case cases[] = {
        {"one key for all", {Entry("a", "1", 0x91), Entry("b", "2", 0x91), Entry("c", "3", 0x90)}, 0x91},
        {"keys from names",
         {Entry("a", "1", NameKeyByte("a")), Entry("b", "2", NameKeyByte("b")), Entry("c", "3", 0x91),
          Entry("d", "4", 0x91)},
         std::nullopt},
        {"no entries", {}, std::nullopt},
        {"one entry", {Entry("a", "1", 0x91)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteArchive(dir / "k.qov", 0xA1B2C3D4, c.entries);
        ASSERT_EQ(Qov({"add", "-q", dir / "k.qov", "new\\entry.txt", dir / "new.txt"}).code, 0);
        const RawArchive after = ReadRaw(test::ReadFile(dir / "k.qov"));
        ASSERT_EQ(after.Entries.size(), c.entries.size() + 1);
        EXPECT_EQ(after.Entries.back().Key, c.key ? *c.key : NameKeyByte("new\\entry.txt"));
        EXPECT_EQ(after.Entries.back().Scrambled.substr(0, 4),
                  std::string({char('n' ^ 0xD4), char('e' ^ 0xC3), char('w' ^ 0xB2), char('\\' ^ 0xA1)}));
    }
}

TEST_F(Edit, RefusalsLeaveTheArchiveAsItWas)
{
    const std::string file = dir / "new.txt";
    const std::string a = dir / "a.qov";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string said;
    };
    const Case cases[] = {
        {"add where an entry is", {"add", a, "text/story.txt", file}, "'qov replace' gives"},
        {"add where a folder is", {"add", a, "text/sub", file}, "a folder of the archive"},
        {"add below an entry", {"add", a, "img/big.dds/x", file}, "a file where the name needs a folder"},
        {"add with ..", {"add", a, "../x", file}, "'..'"},
        {"add with .. inside", {"add", a, "a/../b", file}, "'..'"},
        {"add a name without a file name", {"add", a, "text/", file}, "no file name"},
        {"add an empty name", {"add", a, "", file}, "qov: the name is empty; nothing written"},
        {"add a name the code page lacks", {"add", a, "한국어", file}, "cannot be written in the GBK code page"},
        {"add a name past 255 bytes", {"add", a, std::string(200, 'a') + "/" + std::string(60, 'b'), file},
         "261 bytes long in GBK"},
        {"add two names landing in one place", {"add", a, "n.txt", file, "./n.txt", file}, "two new names"},
        {"add a missing file", {"add", a, "n.txt", dir / "missing.txt"}, "missing.txt"},
        {"add a name without its file", {"add", a, "n.txt"}, "needs the FILE"},
        {"add a folder as a file", {"add", a, "m", dir / "folder"}, "'qov add ARCHIVE --as PREFIX FOLDER' adds the files below a folder"},
        {"add --as two folders", {"add", a, "--as", "m", dir / "folder", dir / "folder"}, "one FOLDER"},
        {"add --as below an entry", {"add", a, "--as", "img/big.dds", dir / "folder"}, "a file where the name needs"},
        {"add --as a missing folder", {"add", a, "--as", "m", dir / "none"}, "not an existing directory"},
        {"remove what is not there", {"remove", a, "text/nothing"}, "no such entry or folder"},
        {"remove one that is, one not", {"remove", a, "empty", "nothing"}, "nothing: no such entry"},
        {"remove an empty name", {"remove", a, ""}, "qov: the name is empty; nothing written"},
        {"rename what is not there", {"rename", a, "nothing", "x"}, "no such entry or folder"},
        {"rename onto an entry", {"rename", a, "img/big.dds", "empty"}, "entry 4 is already there"},
        {"rename onto a folder", {"rename", a, "empty", "text/sub"}, "a folder of the archive"},
        {"rename with ..", {"rename", a, "text", "../t"}, "'..'"},
        {"rename to no file name", {"rename", a, "empty", "."}, "no file name"},
        {"rename to an empty name", {"rename", a, "empty", ""}, "qov: the name is empty; nothing written"},
        {"rename an empty name", {"rename", a, "", "x"}, "qov: the name is empty; nothing written"},
        {"rename into the code page's lack", {"rename", a, "text", "한"}, "GBK code page"},
        {"rename a folder past 255 bytes", {"rename", a, "text", std::string(245, 't')}, "bytes long in GBK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::QovResult r = Qov(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(test::ReadFile(a), original);
    }
    EXPECT_EQ(test::PathsBelow(dir.Path()),
              (std::vector<std::string>{"a.qov", "folder", "folder/one.txt", "folder/sub", "folder/sub/two.bin",
                                        "new.txt"}));
}

// What the walk of a folder leaves out is said in words that fit whatever
// walked it: a folder added is not "packed", and only pack offers to follow
// the links left out.
TEST_F(Edit, WhatAWalkLeavesOutIsSaidAlikeWhenAddedOrPacked)
{
    test::WriteFile(dir / "folder/.qovtmp-1-2", "named like a run's temporary file");
    const bool linked = test::TryMakeSymlink(dir / "new.txt", dir / "folder/link.txt");
    const std::string links = "qov: warning: 1 symbolic link left out";
    const std::string said = ".qovtmp-1-2: named like qov's temporary files (left by an interrupted run), left out; "
                             "rename it to include it\n";
    const std::vector<std::pair<const char*, std::vector<std::string>>> walks = {
        {"add --as", {"add", "-q", dir / "a.qov", "--as", "m", dir / "folder"}},
        {"pack", {"pack", "-q", dir / "folder", dir / "packed.qov"}},
    };
    for (const auto& [what, args] : walks) {
        SCOPED_TRACE(what);
        const test::QovResult r = Qov(args);
        EXPECT_EQ(r.code, 0) << r.err;
        const size_t cut = r.err.find('\n') + 1;
        const std::string first = r.err.substr(0, cut);
        EXPECT_TRUE(first.starts_with("qov: warning: ") && first.ends_with(said)) << r.err;
        const std::string rest = r.err.substr(cut);
        const std::string hint = std::string(what) == "pack" ? " (--follow-links packs what they point to)" : "";
        EXPECT_EQ(rest, linked ? links + hint + ": link.txt\n" : "");
    }
}

// Data whose place is unknown cannot be carried over; an entry whose data
// lies outside the archive may still be removed, or given new data.
TEST_F(Edit, ADamagedEntryIsRemovedOrGivenNewDataButNeverCarriedOver)
{
    std::string damaged = BuildArchive(1, {Entry("a.txt", "aaa"), Entry("b.txt", "bbb")});
    test::Put32(damaged, damaged.size() - 16 + 4, 1000);
    test::WriteFile(dir / "d.qov", damaged);
    const test::QovResult added = Qov({"add", "-q", dir / "d.qov", "c.txt", dir / "new.txt"});
    EXPECT_EQ(added.code, 2);
    EXPECT_NE(added.err.find("damaged entries"), std::string::npos) << added.err;
    EXPECT_EQ(test::ReadFile(dir / "d.qov"), damaged);

    ASSERT_EQ(Qov({"remove", "-q", dir / "d.qov", "b.txt", "-o", dir / "removed.qov"}).code, 0);
    EXPECT_EQ(test::Names(dir / "removed.qov"), std::vector<std::string>{"a.txt"});

    TArchiveState state;
    ASSERT_TRUE(AnalyseArchive(dir / "d.qov", state).Succeeded());
    const TextCodec codec("GBK");
    const std::unique_ptr<TPackSource> files = MeasuredFiles({dir / "new.txt"});
    EXPECT_EQ(AddEntries(state, codec, {{"b.txt", 0}}, *files, dir / "replaced.qov", {}, TTakenName::Replace), 1u);
    EXPECT_EQ(Qov({"cat", dir / "replaced.qov", "b.txt"}).out, test::ReadFile(dir / "new.txt"));

    // An entry count below zero tells nothing of what the archive holds:
    // written again, all of it would go.
    std::string negative = BuildArchive(1, {Entry("a.txt", "aaa")});
    test::Put32(negative, 4, 0x80000000u);
    test::WriteFile(dir / "n.qov", negative);
    const test::QovResult onto = Qov({"add", "-q", dir / "n.qov", "c.txt", dir / "new.txt"});
    EXPECT_EQ(onto.code, 2);
    EXPECT_NE(onto.err.find("damaged archive: the entry count is below zero"), std::string::npos) << onto.err;
    EXPECT_EQ(test::ReadFile(dir / "n.qov"), negative);
}

}  // namespace
}  // namespace qov
