#include "archive/Analysis.h"
#include "archive/Format.h"
#include "platform/Paths.h"
#include "cli/QovCommand.h"
#include "tests/cli/CliSupport.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace qov {
namespace {

using test::Entry;
using test::TempDir;

using Result = test::QovResult;
using test::Qov;

using test::MakeTree;
using test::Names;

class Pack : public ::testing::Test {
protected:
    TempDir dir;
    const std::map<std::string, std::string> files = {
        {"data/table.bin", test::Pattern(5000)},
        {"data/empty", ""},
        {"资源/图片/乗.png", test::Pattern(700000, 3)},
        {"top.txt", "top"},
        {"z/a/b/c/d.txt", "deep"},
    };
};

TEST_F(Pack, RoundTripIsExactAndTheSameFolderGivesTheSameBytes)
{
    MakeTree(dir / "src", files);
    // The same files made in another order.
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        MakeTree(dir / "src2", {*it});
    ASSERT_EQ(Qov({"pack", "-q", dir / "src", dir / "a.qov"}).code, 0);
    ASSERT_EQ(Qov({"pack", "-q", dir / "src2", dir / "b.qov"}).code, 0);
    EXPECT_EQ(test::ReadFile(dir / "a.qov"), test::ReadFile(dir / "b.qov"));
    EXPECT_EQ(Names(dir / "a.qov"), (std::vector<std::string>{"data\\empty", "data\\table.bin", "top.txt",
                                                               "z\\a\\b\\c\\d.txt", test::Gbk("资源\\图片\\乗.png")}));

    test::MakeDir(dir / "out");
    ASSERT_EQ(Qov({"extract", "-q", dir / "a.qov", dir / "out"}).code, 0);
    EXPECT_EQ(test::FilesBelow(dir / "out"), test::FilesBelow(dir / "src"));
}

TEST_F(Pack, RefusesWhatTheArchiveCannotHoldAndWritesNothing)
{
    struct Case {
        const char* name;
        std::string file;       // made below the source folder
        std::string mentioned;  // what standard error must name
    };
    const Case cases[] = {
        {"not in the code page", "\xED\x95\x9C.txt", "cannot be written in the GBK code page"},
        {"longer than 255 bytes", std::string(130, 'x') + "/" + std::string(130, 'y'), "at most 255"},
        {"backslash in a file name", "a\\b.txt", "backslash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Where a backslash separates folders, no file name holds one.
        if (c.file.find('\\') != std::string::npos && FileNameOf("a\\b") != "a\\b")
            continue;
        TempDir src;
        MakeTree(src.Path(), {{"ok.txt", "fine"}, {c.file, "x"}});
        const Result r = Qov({"pack", src.Path(), dir / "a.qov"});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.file.substr(c.file.rfind('/') + 1)), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.mentioned), std::string::npos) << r.err;
        EXPECT_FALSE(test::Exists(dir / "a.qov"));
    }
    // Past the format's 32-bit positions: refused before a byte is read.
    TempDir big;
    for (const char* name : {"one", "two"}) {
        test::WriteFile(big / name, "");
        test::ResizeFile(big / name, uint64_t(1100) << 20);
    }
    const Result r = Qov({"pack", big.Path(), dir / "big.qov"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(dir / "big.qov"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("32-bit"), std::string::npos) << r.err;
    EXPECT_TRUE(test::PathsBelow(dir.Path()).empty());
}

TEST_F(Pack, LikeKeepsTheOrderAndKeysOfTheNamesItSharesAndAppendsTheRest)
{
    WriteArchive(dir / "orig.qov", 0xABCDEF01,
                 {Entry("c.txt", "old c", 11), Entry("b\\x.txt", "old b", 22), Entry("a.txt", "old a", 33)});
    MakeTree(dir / "src", {{"a.txt", "new a"}, {"b/x.txt", "new b"}, {"d.txt", "new d"}, {"0.txt", "zero"}});
    ASSERT_EQ(Qov({"pack", "-q", "--like", dir / "orig.qov", dir / "src", dir / "new.qov"}).code, 0);
    TArchiveState state;
    ASSERT_TRUE(AnalyseArchive(dir / "new.qov", state).Succeeded());
    EXPECT_EQ(state.NameKey, 0xABCDEF01u);
    EXPECT_EQ(Names(dir / "new.qov"), (std::vector<std::string>{"b\\x.txt", "a.txt", "0.txt", "d.txt"}));
    EXPECT_EQ(state.EntryList[0].Key, 22);
    EXPECT_EQ(state.EntryList[1].Key, 33);

    ASSERT_EQ(Qov({"pack", "-q", "--name-key", "0x00C0FFEE", dir / "src", dir / "k.qov"}).code, 0);
    ASSERT_TRUE(AnalyseArchive(dir / "k.qov", state).Succeeded());
    EXPECT_EQ(state.NameKey, 0x00C0FFEEu);
    EXPECT_EQ(Qov({"pack", "--name-key", "xyz", dir / "src", dir / "k.qov"}).code, 2);

    // The archive named first and the folder second: said so, nothing written.
    const auto before = test::Snapshot(dir.Path());
    const auto swapped = Qov({"pack", dir / "k.qov", dir / "src"});
    EXPECT_EQ(swapped.code, 2);
    EXPECT_NE(swapped.err.find("qov: the folder comes first, then the archive to write, as in 'qov pack SRCDIR ARCHIVE'\n"),
              std::string::npos)
        << swapped.err;
    EXPECT_EQ(test::Snapshot(dir.Path()), before);
}

class Info : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(Info, DescribesHeaderDataDamageOverlapsAndUnusedBytes)
{
    std::string bytes = BuildArchive(0x01020304, {Entry("a", "aaaa"), Entry("b", "bbbbbb"), Entry("c", "cc"),
                                                  Entry("gone", "g")});
    const size_t directory = test::Get32(bytes, 12) + 4;
    // b points into a's data; "gone" points past the end; 10 unused bytes at the end.
    test::Put32(bytes, directory + 16 * 1, test::Get32(bytes, directory) + 2);
    test::Put32(bytes, directory + 16 * 3, 0x7FFF0000);
    bytes += std::string(10, 'j');
    test::WriteFile(dir / "odd.qov", bytes);

    const Result r = Qov({"info", dir / "odd.qov"});
    EXPECT_EQ(r.code, 1);
    for (const char* line : {"entry count:        4", "name key:           0x01020304", "damaged entries:    1",
                             "  entry 3 \"gone\": data runs past the end of the file", "overlapping data:   1 entries",
                             "  entry 1 \"b\" overlaps entry 0 \"a\"", "entry data:         12 bytes in 3 entries"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    // The last 2 of b's own 6 bytes and g's byte are no longer covered; and the 10 added.
    EXPECT_NE(r.out.find("unused bytes:       13"), std::string::npos) << r.out;

    test::WriteFile(dir / "sound.qov", BuildArchive(1, {Entry("x", "y")}));
    EXPECT_EQ(Qov({"info", dir / "sound.qov"}).code, 0);
    std::string negative = BuildArchive(1, {});
    test::Put32(negative, 4, uint32_t(-3));
    test::WriteFile(dir / "negative.qov", negative);
    // Every command that reads the entries calls it damaged alike.
    for (std::vector<std::string> args : {std::vector<std::string>{"info"}, {"list"}, {"extract"},
                                          {"extract", "--changed-since", dir / "sound.qov"}}) {
        args.push_back(dir / "negative.qov");
        if (args[0] == "extract")
            args.push_back(dir.Path());
        const Result n = Qov(args);
        EXPECT_EQ(n.code, 1) << args[0];
        EXPECT_NE(n.err.find("damaged archive: the entry count is below zero (-3)"), std::string::npos)
            << args[0] << ": " << n.err;
    }
    test::WriteFile(dir / "not.qov", "nothing");
    EXPECT_EQ(Qov({"info", dir / "not.qov"}).code, 2);
}

TEST(ExtractPaths, OnlyTheEntriesAtOrBelowEachPath)
{
    TempDir dir;
    WriteArchive(dir / "a.qov", 1,
                 {Entry("ui\\icons\\a.png", "a"), Entry("ui\\icons\\b.png", "b"), Entry("ui\\title.png", "t"),
                  Entry("sound\\x.wav", "x"), Entry("uix.txt", "u"), Entry(test::Gbk("资源\\乗.dat"), "j")});
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"a folder, either separator", {"ui/icons"}, {"ui/icons/a.png", "ui/icons/b.png"}},
        {"a folder and a file", {"ui\\icons\\", "sound/x.wav"}, {"sound/x.wav", "ui/icons/a.png", "ui/icons/b.png"}},
        {"a prefix is not a folder", {"ui"}, {"ui/icons/a.png", "ui/icons/b.png", "ui/title.png"}},
        {"a Chinese folder", {"资源"}, {"资源/乗.dat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        std::vector<std::string> args = {"extract", "-q", dir / "a.qov", out.Path()};
        args.insert(args.end(), c.paths.begin(), c.paths.end());
        const Result r = Qov(args);
        EXPECT_EQ(r.code, 0) << r.err;
        std::vector<std::string> got;
        for (const auto& [path, data] : test::FilesBelow(out.Path()))
            got.push_back(path);
        EXPECT_EQ(got, c.files);
    }
    TempDir out;
    const Result r = Qov({"extract", dir / "a.qov", out.Path(), "ui/icons", "no/such"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("no/such: no such entry or folder"), std::string::npos) << r.err;
    EXPECT_TRUE(test::PathsBelow(out.Path()).empty());
}

TEST(Progress, DrawnOnATerminalOnlyAndSilencedByQuiet)
{
    TempDir dir;
    MakeTree(dir / "src", {{"a", test::Pattern(1000)}, {"b", "b"}});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool terminal;
        bool drawn;
        bool escapes = true;  // the terminal takes escape sequences
    };
    const Case cases[] = {
        {"pack on a terminal", {"pack", dir / "src", dir / "a.qov"}, true, true},
        {"pack, quiet", {"pack", "--quiet", dir / "src", dir / "a.qov"}, true, false},
        {"pack into a pipe", {"pack", dir / "src", dir / "a.qov"}, false, false},
        {"extract on a terminal", {"extract", dir / "a.qov", dir / "src"}, true, true},
        {"extract, quiet", {"extract", "-q", dir / "a.qov", dir / "src"}, true, false},
        {"extract into a pipe", {"extract", dir / "a.qov", dir / "src"}, false, false},
        {"extract on a console without escape sequences", {"extract", dir / "a.qov", dir / "src"}, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Qov(c.args, c.terminal, c.escapes);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err.find("2/2 entries  1001 B of 1001 B") != std::string::npos, c.drawn) << r.err;
        EXPECT_EQ(r.err.find('\x1b') != std::string::npos, c.drawn && c.escapes) << r.err;
        if (!c.drawn) {
            EXPECT_TRUE(r.err.empty()) << r.err;
        }
        // An extract's progress ends with what came of it, on a line of its own.
        const bool summed = c.drawn && c.args[0] == "extract";
        EXPECT_EQ(std::regex_search(r.err, std::regex(R"(\nqov: 2 written, 0 not written, [0-9]+\.[0-9] s\n$)")), summed)
            << r.err;
    }
}

TEST(Help, EveryCommandSaysWhatItDoesWithAnExample)
{
    for (const char* command : {"list", "info", "diff", "extract", "pack", "replace"}) {
        const Result r = Qov({command, "--help"});
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.out.find("Example"), std::string::npos) << command;
    }
    EXPECT_NE(Qov({"--help"}).out.find("qov pack out/ new.qov"), std::string::npos);
}

}  // namespace
}  // namespace qov
