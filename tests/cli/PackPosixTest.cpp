// qov pack where only a POSIX system can put it: symbolic links, permissions.

#include "archive/Analysis.h"
#include "cli/QovCommand.h"
#include "tests/cli/CliSupport.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qov {
namespace {

using test::Entry;
using test::TempDir;
using Result = test::QovResult;
using test::Qov;

using test::MakeTree;
using test::Names;

class PackPosix : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(PackPosix, SymbolicLinksAreLeftOutWithOneWarningAndTheArchiveNeverPacksItself)
{
    MakeTree(dir / "src", {{"real/file.txt", "real"}});
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(::symlink((dir / "src/real/file.txt").c_str(), (dir / ("src/link" + std::to_string(i))).c_str()), 0);
    ASSERT_EQ(::symlink((dir / "src/real").c_str(), (dir / "src/linkdir").c_str()), 0);
    const Result r = Qov({"pack", dir / "src", dir / "src/self.qov"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "qov: warning: 6 symbolic links left out (--follow-links packs what they point to): "
                     "link0, link1, link2, ...\n");
    EXPECT_EQ(Names(dir / "src/self.qov"), std::vector<std::string>{"real\\file.txt"});
    // Again, with the archive now inside the folder it packs.
    EXPECT_EQ(Qov({"pack", "-q", dir / "src", dir / "src/self.qov"}).code, 0);
    EXPECT_EQ(Names(dir / "src/self.qov"), std::vector<std::string>{"real\\file.txt"});
}

TEST_F(PackPosix, FollowLinksPacksWhatTheyPointToInsideTheFolderOnly)
{
    MakeTree(dir / "src", {{"real/file.txt", "real"}, {"top.txt", "top"}});
    MakeTree(dir / "outside", {{"secret.txt", "not to be packed"}});
    const auto link = [&](const std::string& target, const std::string& at) {
        ASSERT_EQ(::symlink(target.c_str(), (dir / ("src/" + at)).c_str()), 0);
    };
    link("real/file.txt", "file-link.txt");
    link("real", "dir-link");
    link("../outside/secret.txt", "out-link.txt");
    link(dir / "outside", "out-dir");
    link("..", "real/up");  // a folder it is in
    link("missing", "dangling");
    const Result r = Qov({"pack", "--follow-links", dir / "src", dir / "a.qov"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Names(dir / "a.qov"), (std::vector<std::string>{"dir-link\\file.txt", "file-link.txt", "real\\file.txt",
                                                               "top.txt"}));
    for (const char* why : {"out-link.txt: a symbolic link to outside the folder given",
                            "out-dir: a symbolic link to outside the folder given",
                            "real/up: a symbolic link to a folder it is in", "dangling: a symbolic link that leads nowhere"})
        EXPECT_NE(r.err.find(why), std::string::npos) << why << "\n" << r.err;
    test::MakeDir(dir / "out");
    ASSERT_EQ(Qov({"extract", "-q", dir / "a.qov", dir / "out"}).code, 0);
    EXPECT_EQ(test::ReadFile(dir / "out/dir-link/file.txt"), "real");
}

TEST_F(PackPosix, AReplacedArchiveKeepsItsPermissionsAndOurTemporaryFilesAreLeftOutByName)
{
    MakeTree(dir / "src", {{"a.txt", "a"}, {".qovtmp-123-4", "left by a killed run"}, {"sub/.qovtmp-9-9", "also"}});
    test::WriteFile(dir / "a.qov", "old");
    ASSERT_EQ(::chmod((dir / "a.qov").c_str(), 0640), 0);
    const auto r = Qov({"pack", "-q", dir / "src", dir / "a.qov"});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(Names(dir / "a.qov"), std::vector<std::string>{"a.txt"});
    // An archive can hold such a name too: no file is dropped without a word.
    for (const char* left : {"src/.qovtmp-123-4: named like", "src/sub/.qovtmp-9-9: named like"})
        EXPECT_NE(r.err.find(left), std::string::npos) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a.qov").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace qov
