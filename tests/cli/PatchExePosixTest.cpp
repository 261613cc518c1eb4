// qov patch create --exe as installed: qov in bin/, the patcher's stub in
// lib/qov/ beside it (as the .deb puts them), or nowhere.

#include "archive/CarriedPatch.h"
#include "archive/Writer.h"
#include "tests/cli/CliSupport.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace qov {
namespace {

using test::Entry;

TEST(PatchExe, IsMadeFromTheStubInstalledBesideQovAndRefusedWithoutIt)
{
    const test::TempDir dir;
    test::MakeDir(dir / "bin");
    std::filesystem::copy_file(test::QovProgram(), dir / "bin/qov");
    const std::string qov = dir / "bin/qov";
    test::MakeDir(dir / "out");
    WriteArchive(dir / "data.qov", 1, {Entry("text\\a.txt", "a"), Entry("b.txt", "b")});
    WriteArchive(dir / "mod.qov", 1, {Entry("text\\a.txt", "A!"), Entry("b.txt", "b")});

    // No stub: refused, nothing written.
    auto made = test::RunProcess(qov, {"patch", "create", "-q", "--exe", dir / "out/fix.exe", dir / "data.qov",
                                       dir / "mod.qov", dir / "out/fix.qovpatch"});
    EXPECT_EQ(made.exitCode, 2);
    EXPECT_NE(made.err.find("qov-patcher.exe is not installed beside qov"), std::string::npos) << made.err;
    EXPECT_TRUE(test::PathsBelow(dir / "out").empty());

    test::MakeDir(dir / "lib");
    test::MakeDir(dir / "lib/qov");
    test::WriteFile(dir / "lib/qov/qov-patcher.exe", "MZ the stub");
    // The patch and its patcher, which carries that very patch.
    made = test::RunProcess(qov, {"patch", "create", "-q", "--exe", dir / "out/fix.exe", dir / "data.qov",
                                  dir / "mod.qov", dir / "out/fix.qovpatch"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_NE(made.out.find(dir / "out/fix.exe" + ": the players' patcher, 1 changed, 0 added, 0 removed"),
              std::string::npos)
        << made.out;
    const std::string program = test::ReadFile(dir / "out/fix.exe");
    const std::string patch = test::ReadFile(dir / "out/fix.qovpatch");
    const auto carried = FindCarriedPatch(dir / "out/fix.exe");
    ASSERT_TRUE(carried);
    EXPECT_EQ(program.substr(0, 11), "MZ the stub");
    EXPECT_EQ(program.substr(size_t(carried->Offset), size_t(carried->Size)), patch);
    EXPECT_EQ(ReadPatchSummary(*carried, {}).MadeAgainst, "data.qov");

    // The patcher alone: nothing else is left beside it.
    made = test::RunProcess(qov, {"patch", "create", "-q", "--exe", dir / "out/only.exe", dir / "data.qov",
                                  dir / "mod.qov"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(test::PathsBelow(dir / "out"), (std::vector<std::string>{"fix.exe", "fix.qovpatch", "only.exe"}));
    const auto alone = FindCarriedPatch(dir / "out/only.exe");
    ASSERT_TRUE(alone);
    EXPECT_EQ(ReadPatchSummary(*alone, {}).Changes.size(), 1u);

    // A patcher is read as the patch it carries: info says the same, and
    // applying it writes what applying that patch writes.
    const auto info = test::RunProcess(qov, {"patch", "info", dir / "out/fix.exe"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(info.out, test::RunProcess(qov, {"patch", "info", dir / "out/fix.qovpatch"}).out);
    for (const char* given : {"out/fix.exe", "out/fix.qovpatch"}) {
        made = test::RunProcess(qov, {"patch", "apply", "-q", dir / "data.qov", dir / given, "-o",
                                      dir / (std::string(given) + ".qov")});
        ASSERT_EQ(made.exitCode, 0) << given << made.err;
    }
    EXPECT_EQ(test::ReadFile(dir / "out/fix.exe.qov"), test::ReadFile(dir / "out/fix.qovpatch.qov"));
    std::filesystem::remove(dir / "out/fix.exe.qov");
    std::filesystem::remove(dir / "out/fix.qovpatch.qov");

    // Neither a patch nor a patcher asked for: a mistaken command line.
    made = test::RunProcess(qov, {"patch", "create", "-q", dir / "data.qov", dir / "mod.qov"});
    EXPECT_EQ(made.exitCode, 2);
    EXPECT_NE(made.err.find("PATCH"), std::string::npos) << made.err;
}

}  // namespace
}  // namespace qov
