#include "platform/OutputTree.h"
#include "platform/Directories.h"
#include "platform/Paths.h"
#include "platform/Unicode.h"
#include "platform/FileStream.h"
#include "platform/PlatformError.h"
#include "platform/System.h"
#include "platform/TemporaryNames.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace qov {
namespace {

using test::TempDir;

TEST(FileStream, OpenAndCreateErrorsNameTheFileAndTheReason)
{
    TempDir dir;
    const std::string missing = dir / "missing.qov";
    try {
        FileStream f(missing, FileMode::OpenRead);
        FAIL() << "opened a missing file";
    } catch (const FileOpenError& e) {
        EXPECT_EQ(e.Path(), missing);
        EXPECT_EQ(e.Kind(), ErrorKind::NotFound);
        EXPECT_FALSE(e.Reason().empty());  // the system's own words
    }
    EXPECT_THROW(FileStream(dir.Path(), FileMode::OpenRead), FileOpenError);  // a directory
    EXPECT_THROW(FileStream(dir / "no/such/dir/x", FileMode::Create), FileCreateError);
}

// The system's words for an error go in the middle of a message ("cannot
// open file "a.qov": Sharing violation; a.qov was not written"): they end
// in no full stop nor line end of their own.
TEST(SystemReason, EndsInNoStopOfItsOwn)
{
    for (int code = 1; code < 200; ++code) {
        const std::string reason = SystemReason(code);
        ASSERT_FALSE(reason.empty()) << code;
        EXPECT_TRUE(reason.back() != '.' && reason.back() != '\n' && reason.back() != '\r' && reason.back() != ' ')
            << code << ": " << reason;
        EXPECT_FALSE(reason.size() >= 3 && reason.compare(reason.size() - 3, 3, "\u3002") == 0) << code << ": " << reason;
    }
}

TEST(FileStream, CreateEmptiesAnExistingFileAndSeeksAreAbsolute)
{
    TempDir dir;
    const std::string path = dir / "f";
    test::WriteFile(path, "old content that is long");
    {
        FileStream out(path, FileMode::Create);
        out.Write("abcdef", 6);
        out.Seek(2);
        out.Write("XY", 2);
        out.Close();
    }
    EXPECT_EQ(test::ReadFile(path), "abXYef");
    FileStream in(path, FileMode::OpenRead);
    char buffer[8] = {};
    in.Seek(4);
    EXPECT_EQ(in.Read(buffer, 8), 2u);  // short only at the end
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(in.Size(), 6);
}

TEST(ReplacementFile, ReplacesOnCommitAndLeavesNothingOtherwise)
{
    TempDir dir;
    const std::string path = dir / "a.qov";
    test::WriteFile(path, "old");
    {
        ReplacementFile file(path);
        file.Stream().Write("new", 3);
        EXPECT_EQ(test::ReadFile(path), "old");  // untouched until the end
    }
    EXPECT_EQ(test::PathsBelow(dir.Path()), std::vector<std::string>{"a.qov"});
    ReplacementFile file(path);
    file.Stream().Write("new", 3);
    file.Commit();
    EXPECT_EQ(test::ReadFile(path), "new");
    EXPECT_EQ(test::PathsBelow(dir.Path()), std::vector<std::string>{"a.qov"});
}

// What another program may do at the name while the new file is written:
// committed with the version first seen, only that very file is replaced,
// and anything else is left at the name with no temporary file beside it.
TEST(ReplacementFile, CommitReplacesOnlyTheFileExpected)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> meanwhile;
        std::optional<ErrorKind> refused;
        std::optional<std::string> left;  // at the name afterwards
    };
    const Case cases[] = {
        {"nothing", [](const std::string&) {}, std::nullopt, "new"},
        {"another renamed into place",
         [](const std::string& path) {
             test::WriteFile(path + ".theirs", "theirs");
             test::RenameFile(path + ".theirs", path);
         },
         ErrorKind::Changed, "theirs"},
        {"rewritten in place, same size",
         [](const std::string& path) {
             test::WriteFile(path, "ol2");
             fs::last_write_time(test::PathOf(path), fs::last_write_time(test::PathOf(path)) - std::chrono::hours(1));
         },
         ErrorKind::Changed, "ol2"},
        {"removed", [](const std::string& path) { fs::remove(test::PathOf(path)); }, ErrorKind::Changed, std::nullopt},
        {"given another hard link",
         [](const std::string& path) { fs::create_hard_link(test::PathOf(path), test::PathOf(path + ".2")); },
         ErrorKind::HardLinks, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "a.qov";
        test::WriteFile(path, "old");
        const FileVersion seen = FileStream(path, FileMode::OpenRead).Stat().Version();
        std::optional<ErrorKind> refused;
        try {
            ReplacementFile file(path);
            file.Stream().Write("new", 3);
            c.meanwhile(path);
            file.Commit(seen);
        } catch (const PlatformError& e) {
            refused = e.Kind();
            EXPECT_EQ(e.Path(), path);
        }
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(test::Exists(path) ? std::optional(test::ReadFile(path)) : std::nullopt, c.left);
        for (const std::string& name : test::PathsBelow(dir.Path()))
            EXPECT_FALSE(IsTemporaryName(name)) << name;
    }

    // Refused from the start, before anything is written: a file with
    // other hard links, and a folder.
    TempDir dir;
    test::WriteFile(dir / "linked", "x");
    fs::create_hard_link(test::PathOf(dir / "linked"), test::PathOf(dir / "other name"));
    test::MakeDir(dir / "folder");
    const std::pair<std::string, ErrorKind> refusals[] = {{dir / "linked", ErrorKind::HardLinks},
                                                          {dir / "folder", ErrorKind::IsAFolder}};
    for (const auto& [path, kind] : refusals) {
        try {
            ReplacementFile file(path);
            ADD_FAILURE() << "made a file to replace " << path;
        } catch (const FileCreateError& e) {
            EXPECT_EQ(e.Kind(), kind) << path;
        }
    }
    EXPECT_EQ(test::PathsBelow(dir.Path()), (std::vector<std::string>{"folder", "linked", "other name"}));
}

// A file whose size the system does not tell is read to its end, within a
// limit.
TEST(ReadToEnd, ReadsAllThereIsUpToTheLimit)
{
    TempDir dir;
    const std::string data = test::Pattern(200000);
    test::WriteFile(dir / "f", data);
    EXPECT_EQ(ReadToEnd(dir / "f", data.size()), data);
    EXPECT_EQ(ReadToEnd(dir / "f", data.size() - 1), std::nullopt);
    EXPECT_THROW(ReadToEnd(dir.Path(), 100), FileOpenError);
    try {
        ReadToEnd(dir / "missing", 100);
        ADD_FAILURE() << "read a missing file";
    } catch (const FileOpenError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::NotFound);
    }
}

// The window's temporary folders: each new and the user's alone, and
// removed whole, a read-only file too; a link in one is removed, what it
// leads to left as it was.
TEST(TemporaryFolder, EachIsNewAndGoesWholeLeavingWhatItsLinksLeadTo)
{
    test::TempDir dir;
    test::MakeDir(dir / "outside");
    test::WriteFile(dir / "outside/kept.txt", "kept");
    const std::string a = MakeTemporaryFolder("qov-test-");
    const std::string b = MakeTemporaryFolder("qov-test-");
    EXPECT_NE(a, b);
    EXPECT_EQ(FileNameOf(a).rfind("qov-test-", 0), 0u) << a;
    ASSERT_TRUE(DirectoryExists(a));
    EXPECT_TRUE(test::PathsBelow(a).empty());
#ifndef _WIN32
    EXPECT_EQ(std::filesystem::status(test::PathOf(a)).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
#endif

    MakeDirectories(PathBelow(PathBelow(a, "x"), "y"));
    test::WriteFile(a + "/x/y/deep.bin", test::Pattern(100));
    test::WriteFile(a + "/top.txt", "top");
    test::WriteFile(a + "/read-only.txt", "ro");
    std::filesystem::permissions(test::PathOf(a + "/read-only.txt"), std::filesystem::perms::owner_read);
    const bool links = test::TryMakeSymlink(dir / "outside", a + "/to-folder")
                       && test::TryMakeSymlink(dir / "outside/kept.txt", a + "/to-file");
    RemoveTreeQuietly(a);
    EXPECT_FALSE(test::Exists(a));
    EXPECT_TRUE(DirectoryExists(b));
    EXPECT_EQ(test::FilesBelow(dir / "outside"), (std::map<std::string, std::string>{{"kept.txt", "kept"}}))
        << "links " << links;
    RemoveTreeQuietly(b);
    EXPECT_FALSE(test::Exists(b));
    RemoveTreeQuietly("");  // nothing
}

// What the system's program for a file would run: letter case aside, by
// the file's own name, not by a folder above it.
TEST(RunsAsProgram, TellsProgramsAndShortcutsFromWhatIsShown)
{
    const struct {
        const char* name;
        bool runs;
    } cases[] = {
        {"a.txt", false}, {"a.png", false}, {"a.dds.png", false}, {"noextension", false}, {"a.exe", true},
        {"A.EXE", true}, {"x.jar", true}, {"dir.exe/readme.txt", false},
#ifdef _WIN32
        {"a.lnk", true}, {"a.url", true}, {"a.bat", true}, {"a.Ps1", true}, {"a.msi", true}, {"a.scr", true},
        {"dir.exe\\readme.txt", false}, {"x.desktop", false},
#else
        {"x.desktop", true}, {"a.AppImage", true},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunsAsProgram(c.name), c.runs);
    }
}

TEST(TemporaryNames, OnlyOurOwnAreTakenForThem)
{
    // The process of a temporary name; a file put aside has none, so that
    // it is never removed as one left behind.
    const std::pair<const char*, std::optional<uint64_t>> ours[] = {
        {".qovtmp-12-0", 12}, {".qovtmp-1-99999", 1}, {".qovtmp-99999999999999999999-1", UINT64_MAX},
        {".qovtmp-12-0.old", std::nullopt}};
    for (const auto& [name, process] : ours) {
        EXPECT_TRUE(IsTemporaryName(name)) << name;
        EXPECT_EQ(TemporaryNameProcess(name), process) << name;
    }
    for (const char* name : {"qovtmp-12-0", ".qovtmp-", ".qovtmp-12", ".qovtmp-12-", ".qovtmp-a-1", ".qovtmp-1-2.txt",
                             ".qovtmp-1-2.old.old", ".qovtmp-1-x.old"}) {
        EXPECT_FALSE(IsTemporaryName(name)) << name;
        EXPECT_EQ(TemporaryNameProcess(name), std::nullopt) << name;
    }
    EXPECT_TRUE(IsTemporaryName(NextTemporaryName()));
    EXPECT_TRUE(IsTemporaryName(NextSetAsideName()));
    EXPECT_EQ(TemporaryNameProcess(NextTemporaryName()), CurrentProcessId());
}

// Whether a temporary file's process still runs: this one does; a number no
// process has (odd, as no Windows process's is, and past Linux's largest)
// stands for one that is gone; 0 names none, which the system cannot say.
TEST(ProcessGone, OnlyANumberNoProcessRunsUnderIsGone)
{
    EXPECT_FALSE(ProcessGone(CurrentProcessId()));
    EXPECT_TRUE(ProcessGone(2147483647));
    EXPECT_FALSE(ProcessGone(0));
    EXPECT_FALSE(ProcessGone(UINT64_MAX));
}

TEST(EscapeControls, ControlCharactersBecomeEscapesAndNothingElseChanges)
{
    struct Case {
        std::string text;
        std::string names;  // escaping backslashes
        std::string paths;  // keeping them
    };
    const Case cases[] = {
        {"plain 中文.txt", "plain 中文.txt", "plain 中文.txt"},
        {"a\\b", "a\\\\b", "a\\b"},
        {"line\nbreak\ttab\rret", "line\\nbreak\\ttab\\rret", "line\\nbreak\\ttab\\rret"},
        {"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f", "\\x1b[2J\\x07\\x7f"},
        {"c1 \xc2\x9b end", "c1 \\u009b end", "c1 \\u009b end"},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp", "\xc2\xa0nbsp"},
        // A path of the file system need not be UTF-8: a lone 0x9B is CSI on
        // an 8-bit terminal.
        {"bad\x9b[2J \xe4\xb8 end\xff", "bad\\x9b[2J \\xe4\\xb8 end\\xff", "bad\\x9b[2J \\xe4\\xb8 end\\xff"},
        // Characters that turn or break the line a name is printed on.
        {"evil\u202Etxt.exe", "evil\\u202etxt.exe", "evil\\u202etxt.exe"},
        {"a\u2028b\u2029c\u2066d\u200fe\u061cf", "a\\u2028b\\u2029c\\u2066d\\u200fe\\u061cf",
         "a\\u2028b\\u2029c\\u2066d\\u200fe\\u061cf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeControls(c.text, true), c.names);
        EXPECT_EQ(EscapeControls(c.text, false), c.paths);
    }
}

}  // namespace
}  // namespace qov
