// `qov extract` run as a process into a folder that already holds files and
// links: nothing outside the folder may change, whatever the folder holds;
// problems of one entry skip it, problems of the whole run end it, and the
// report names every entry left out either way.

#include "archive/Writer.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qov {
namespace {

using test::Entry;
using test::TempDir;

std::string Repeat(std::string_view text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

struct Case {
    const char* name;
    std::vector<TPackEntry> entries;
    // Prepares the export folder `out` and its neighbour `outside`.
    std::function<void(const std::string& out, const std::string& outside)> prepare;
    std::map<std::string, std::string> expectedOut;
    std::vector<std::string> reported;  // each must appear on standard error
    int exitCode;
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

void Link(const std::string& target, const std::string& at)
{
    ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
}

void HardLink(const std::string& target, const std::string& at)
{
    ASSERT_EQ(::link(target.c_str(), at.c_str()), 0) << at;
}

TEST(ExtractSafety, NothingOutsideTheFolderChangesAndEveryProblemIsReported)
{
    const std::string longName = test::Gbk(Repeat("中", 127));             // 254 bytes here, 381 in UTF-8
    const std::string longFolder = test::Gbk(Repeat("中", 126)) + "\\f";  // a folder name of 378 bytes
    // Many files of one folder, written by every thread: links planted
    // among them, and twins whose earlier entry is large and slow.
    std::vector<TPackEntry> crowd;
    std::map<std::string, std::string> crowdOut{{"f", "dir"}};
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        crowd.push_back(Entry(std::string("f\\n").append(n), std::string("n").append(n)));
        crowdOut[std::string("f/n").append(n)] = std::string("file: n").append(n);
    }
    crowd.insert(crowd.begin() + 40, Entry("f\\d.txt", test::Pattern(1100000)));
    crowd.insert(crowd.begin() + 42, Entry("f\\d.txt", "new d"));
    crowd.insert(crowd.begin() + 100, Entry("f\\h.txt", test::Pattern(1100000)));
    crowd.insert(crowd.begin() + 230, Entry("f\\h.txt", "new h"));
    crowdOut["f/d.txt"] = "file: new d";
    crowdOut["f/h.txt"] = "file: new h";
    const Case cases[] = {
        {"links and twins among many files of one folder",
         crowd,
         [](const std::string& out, const std::string& outside) {
             ASSERT_EQ(::mkdir((out + "/f").c_str(), 0777), 0);
             Link("../../outside/v.txt", out + "/f/d.txt");
             HardLink(outside + "/h.txt", out + "/f/h.txt");
         },
         crowdOut,
         {},
         0},
        {"symbolic link to an outside file",
         {Entry("d.txt", "new d")},
         [](const std::string& out, const std::string&) { Link("../outside/v.txt", out + "/d.txt"); },
         {{"d.txt", "file: new d"}},
         {},
         0},
        {"hard link to an outside file",
         {Entry("h.txt", "new h")},
         [](const std::string& out, const std::string& outside) { HardLink(outside + "/h.txt", out + "/h.txt"); },
         {{"h.txt", "file: new h"}},
         {},
         0},
        {"symbolic link as a folder of the path",
         {Entry("a\\b.txt", "b"), Entry("a\\c\\d.txt", "d"), Entry("e.txt", "e")},
         [](const std::string& out, const std::string&) { Link("../outside/dir", out + "/a"); },
         {{"a", "link -> ../outside/dir"}, {"e.txt", "file: e"}},
         {"entry 0 \"a/b.txt\": the path passes through a symbolic link",
          "entry 1 \"a/c/d.txt\": the path passes through a symbolic link", "1 of 3 entries written"},
         1},
        {"a file where a folder is needed",
         {Entry("a", "file a"), Entry("a\\b", "b"), Entry("z", "z")},
         {},
         {{"a", "file: file a"}, {"z", "file: z"}},
         {"entry 1 \"a/b\": a file stands where a folder of the path is needed"},
         1},
        {"a folder where the file goes",
         {Entry("x\\y", "y"), Entry("x", "file x"), Entry("z", "z")},
         {},
         {{"x", "dir"}, {"x/y", "file: y"}, {"z", "file: z"}},
         {"entry 1 \"x\": a folder stands where the file would go"},
         1},
        {"names too long for the file system",
         {Entry(longName, "long"), Entry(longFolder, "deep"), Entry("short", "s")},
         {},
         {{"short", "file: s"}},
         {"entry 0 \"" + Repeat("中", 127) + "\": a name in the path is too long",
          "entry 1 \"" + Repeat("中", 126) + "/f\": a name in the path is too long"},
         1},
        {"an earlier skip, then a full disk",
         {Entry("..\\up", "u"), Entry("small", "s"), Entry("big", test::Pattern(200000)), Entry("after", "a")},
         [](const std::string& out, const std::string&) { test::WriteFile(out + "/big", "old big"); },
         {{"small", "file: s"}, {"big", "file: old big"}},
         {"entry 0 \"../up\": the name holds a \"..\" component", "cannot write file", "/out/big\": File too large",
          "stopped after 2 of 4 entries"},
         2,
         65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const std::string out = root / "out";
        const std::string outside = root / "outside";
        ASSERT_EQ(::mkdir(out.c_str(), 0777), 0);
        ASSERT_EQ(::mkdir(outside.c_str(), 0777), 0);
        ASSERT_EQ(::mkdir((outside + "/dir").c_str(), 0777), 0);
        test::WriteFile(outside + "/v.txt", "outside v");
        test::WriteFile(outside + "/h.txt", "outside h");
        const std::string archive = root / "a.qov";
        WriteArchive(archive, 0x1234, c.entries);
        if (c.prepare)
            c.prepare(out, outside);
        const auto outsideBefore = test::Snapshot(outside);

        const rlim_t limit = c.fileSizeLimit;
        const test::ProcessResult r = test::RunProcess(test::QovProgram(), {"extract", archive, out}, [limit] {
            const rlimit l{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &l);
        });
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(test::Snapshot(outside), outsideBefore);
        EXPECT_EQ(test::Snapshot(out), c.expectedOut);
        for (const std::string& text : c.reported)
            EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    }
}

TEST(ExtractSafety, KeepLeavesExistingFilesAndNamesThem)
{
    TempDir root;
    const std::string out = root / "out";
    ASSERT_EQ(::mkdir(out.c_str(), 0777), 0);
    test::WriteFile(out + "/k.txt", "mine");
    WriteArchive(root / "a.qov", 1, {Entry("k.txt", "theirs"), Entry("n.txt", "new"), Entry("n.txt", "again")});
    const test::ProcessResult r = test::RunProcess(test::QovProgram(), {"extract", "--keep", root / "a.qov", out});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(test::Snapshot(out), (std::map<std::string, std::string>{{"k.txt", "file: mine"}, {"n.txt", "file: new"}}));
    EXPECT_NE(r.err.find("entry 0 \"k.txt\": the file already exists and was kept"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("entry 2 \"n.txt\": the file already exists and was kept"), std::string::npos) << r.err;
}

// Each folder an export holds open costs a file descriptor: however many
// folders an archive has, and whichever order its entries come in, the export
// holds a bounded number of them, so a low limit (ulimit -n) still lets it
// write every file.
TEST(ExtractSafety, TwentyThousandFoldersUnderALowOpenFileLimit)
{
    TempDir root;
    std::vector<TPackEntry> entries;
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 20000; ++i) {
        std::string folder = "d";
        folder += std::to_string(i);
        entries.push_back(Entry(folder + "\\f.txt", std::to_string(i)));
        expected[folder + "/f.txt"] = std::to_string(i);
    }
    // And one entry per folder again, out of order: no folder is open twice
    // for long.
    for (int i = 19999; i >= 0; i -= 7) {
        std::string folder = "d";
        folder += std::to_string(i);
        entries.push_back(Entry(folder + "\\g.txt", folder));
        expected[folder + "/g.txt"] = folder;
    }
    WriteArchive(root / "a.qov", 7, entries);
    for (const rlim_t limit : {rlim_t(128), rlim_t(1024)}) {
        SCOPED_TRACE(limit);
        const std::string out = root / std::to_string(limit);
        ASSERT_EQ(::mkdir(out.c_str(), 0777), 0);
        const test::ProcessResult r =
            test::RunProcess(test::QovProgram(), {"extract", "-q", root / "a.qov", out}, [limit] {
                const rlimit l{limit, limit};
                ::setrlimit(RLIMIT_NOFILE, &l);
            });
        ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 2000);
        EXPECT_EQ(test::FilesBelow(out), expected);
    }
}

}  // namespace
}  // namespace qov
