// The players' patcher without its window: the patch it carries found at
// its end, what it is started with, the archive beside it, and the silent
// run's exit statuses (against the test double of the patch functions).

#include "archive/CarriedPatch.h"
#include "patcher/Patcher.h"
#include "platform/Paths.h"
#include "tests/support/FakePatch.h"
#include "tests/support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

namespace qov {
namespace {

using test::Pattern;

std::string Trailer(uint64_t offset, uint64_t size)
{
    std::string trailer(kCarriedPatchMagic, sizeof kCarriedPatchMagic);
    for (const uint64_t value : {offset, size})
        for (int i = 0; i < 8; ++i)
            trailer += char(value >> (8 * i));
    return trailer;
}

// Written stub + patch + trailer, found again where it was put; a patcher
// given as the stub gives its stub alone, not its patch as well.
TEST(CarriedPatch, IsFoundWhereItWasWrittenAndAStubCarriesOnlyOne)
{
    const test::TempDir dir;
    const std::string stub = Pattern(3 << 20 | 5, 1);  // past one block of the copy
    const std::string patch = Pattern(1000, 2);
    test::WriteFile(dir / "stub.exe", stub);
    test::WriteFile(dir / "fix.qovpatch", patch);
    EXPECT_FALSE(FindCarriedPatch(dir / "stub.exe"));

    WritePatchProgram(dir / "stub.exe", dir / "fix.qovpatch", dir / "fix.exe", {});
    EXPECT_EQ(test::ReadFile(dir / "fix.exe"), stub + patch + Trailer(stub.size(), patch.size()));
    const auto found = FindCarriedPatch(dir / "fix.exe");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Path, dir / "fix.exe");
    EXPECT_EQ(found->Offset, int64_t(stub.size()));
    EXPECT_EQ(found->Size, int64_t(patch.size()));

    test::WriteFile(dir / "other.qovpatch", "another patch");
    WritePatchProgram(dir / "fix.exe", dir / "other.qovpatch", dir / "other.exe", {});
    EXPECT_EQ(test::ReadFile(dir / "other.exe"), stub + "another patch" + Trailer(stub.size(), 13));
    // Over the stub itself: read whole before it is replaced.
    WritePatchProgram(dir / "other.exe", dir / "fix.qovpatch", dir / "other.exe", {});
    EXPECT_EQ(test::ReadFile(dir / "other.exe"), stub + patch + Trailer(stub.size(), patch.size()));
}

// A patcher made straight from two archives leaves nothing else beside it,
// whether it is made or the patch fails.
TEST(CarriedPatch, APatcherMadeFromTwoArchivesLeavesNoPatchBehind)
{
    const test::TempDir dir;
    test::MakeDir(dir / "out");
    test::WriteFile(dir / "stub.exe", "MZ stub");
    test::ResetPatches();
    const auto make = [&](const std::string& patch) -> std::optional<TPatchSummary> {
        return CreatePatch(dir / "old.qov", dir / "new.qov", patch, {"GBK"}, {});
    };
    const auto summary = CreatePatchProgram(dir / "stub.exe", dir / "out/fix.exe", make, {});
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->MadeAgainst, test::Patches().Summary.MadeAgainst);
    EXPECT_EQ(test::Patches().Functions(), std::vector<std::string>{"CreatePatch"});
    EXPECT_EQ(test::Patches().Calls[0].Encoding, "GBK");
    EXPECT_EQ(test::PathsBelow(dir / "out"), std::vector<std::string>{"fix.exe"});
    EXPECT_EQ(test::ReadFile(dir / "out/fix.exe"), "MZ stuba patch" + Trailer(7, 7));

    // A patch refused (by a folder's review, say): nothing written.
    const auto none = [&](const std::string& patch) -> std::optional<TPatchSummary> {
        test::WriteFile(patch, "half");
        return std::nullopt;
    };
    EXPECT_FALSE(CreatePatchProgram(dir / "stub.exe", dir / "out/other.exe", none, {}));
    EXPECT_EQ(test::PathsBelow(dir / "out"), std::vector<std::string>{"fix.exe"});
    test::Patches().Damaged = TProblem{TReason::NotAnArchive, dir / "new.qov"};
    EXPECT_THROW(CreatePatchProgram(dir / "stub.exe", dir / "out/other.exe", make, {}), ProblemError);
    EXPECT_EQ(test::PathsBelow(dir / "out"), std::vector<std::string>{"fix.exe"});
}

// A trailer that does not add up is no patch: the program carries none.
TEST(CarriedPatch, ATrailerThatDoesNotAddUpIsNone)
{
    const test::TempDir dir;
    const std::string stub = "MZ stub";
    const std::string patch = "patch!";
    const uint64_t huge = uint64_t(1) << 63;
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"no trailer", stub + patch},
        {"shorter than a trailer", Trailer(0, 0).substr(0, 31)},
        {"the magic changed", stub + patch + "X" + Trailer(stub.size(), patch.size()).substr(1)},
        {"the trailer cut short", stub + patch + Trailer(stub.size(), patch.size()).substr(0, 31)},
        {"no stub before it", patch + Trailer(0, patch.size())},
        {"no patch", stub + Trailer(stub.size(), 0)},
        {"a size past its end", stub + patch + Trailer(stub.size(), patch.size() + 1)},
        {"a size short of the trailer", stub + patch + Trailer(stub.size(), patch.size() - 1)},
        {"an offset past the file", stub + patch + Trailer(1000, patch.size())},
        {"sums that wrap", stub + patch + Trailer(huge, huge + stub.size() + patch.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(dir / "p.exe", c.file);
        EXPECT_FALSE(FindCarriedPatch(dir / "p.exe"));
    }
}

// The stub beside qov (Windows, a build) comes first, then ../lib/qov/.
TEST(CarriedPatch, TheStubIsFoundBesideTheProgramOrInItsLibraryFolder)
{
    const test::TempDir dir;
    test::MakeDir(dir / "bin");
    const std::string program = PathBelow(PathBelow(dir.Path(), "bin"), "qov");
    EXPECT_FALSE(FindPatcherStub(program));
    test::MakeDir(dir / "lib");
    test::MakeDir(dir / "lib/qov");
    test::WriteFile(dir / "lib/qov/qov-patcher.exe", "stub");
    const auto installed = FindPatcherStub(program);
    ASSERT_TRUE(installed);
    EXPECT_EQ(test::ReadFile(*installed), "stub");
    test::WriteFile(dir / "bin/qov-patcher.exe", "beside");
    EXPECT_EQ(FindPatcherStub(program), PathBelow(PathBelow(dir.Path(), "bin"), "qov-patcher.exe"));
}

TEST(Patcher, TakesSilentAndAnArchiveAndNothingElse)
{
    struct Case {
        std::vector<std::string> arguments;
        std::optional<TPatcherStart> start;
    };
    const Case cases[] = {
        {{}, TPatcherStart{false, ""}},
        {{"/S"}, TPatcherStart{true, ""}},
        {{"/s", "C:\\Game\\data.qov"}, TPatcherStart{true, "C:\\Game\\data.qov"}},
        {{"data.qov", "/S"}, TPatcherStart{true, "data.qov"}},
        {{"data.qov"}, TPatcherStart{false, "data.qov"}},
        {{"/X"}, std::nullopt},
        {{"/S", "a.qov", "b.qov"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
        const auto start = ParsePatcherArguments(c.arguments);
        ASSERT_EQ(start.has_value(), c.start.has_value());
        if (start) {
            EXPECT_EQ(start->Silent, c.start->Silent);
            EXPECT_EQ(start->Archive, c.start->Archive);
        }
    }
}

// The name a patch gives is untrusted: only a plain file name of this
// system is looked for beside the patcher.
TEST(Patcher, LooksBesideItselfOnlyForAPlainFileName)
{
    const std::string program = PathBelow("game", "fix.exe");
    struct Case {
        const char* madeAgainst;
        bool taken;
    };
    const Case cases[] = {
        {"data.qov", true}, {"资源.qov", true},  {"", false},         {".", false},        {"..", false},
        {"../data.qov", false}, {"sub\\data.qov", false}, {"/etc/passwd", false}, {"a\nb.qov", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.madeAgainst);
        const auto beside = ArchiveBeside(program, c.madeAgainst);
        ASSERT_EQ(beside.has_value(), c.taken);
        if (beside) {
            EXPECT_EQ(*beside, PathBelow("game", c.madeAgainst));
        }
    }
    EXPECT_EQ(ArchiveBeside("fix.exe", "data.qov"), "data.qov");
}

// /S: applied (or already) 0, conflicts 1, refused 2, as `qov patch apply`.
TEST(Patcher, ApplySilentlyExitsAsTheCommandDoes)
{
    using TOutcome = TPatchApplyResult::TOutcome;
    const test::TempDir dir;
    test::WriteFile(dir / "data.qov", "original");
    test::WriteFile(dir / "patched.qov", "patched");
    const std::string program = dir / "fix.exe";
    const TPatchSource carried{program, 100, 10};
    struct Case {
        const char* name;
        std::optional<TOutcome> outcome;  // nothing: the patch is damaged
        int exit;
    };
    const Case cases[] = {
        {"applied", TOutcome::Applied, 0},           {"already applied", TOutcome::AlreadyApplied, 0},
        {"conflicts", TOutcome::Conflicts, 1},       {"damaged", std::nullopt, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetPatches();
        test::Patches().Summary.MadeAgainst = "data.qov";
        test::Patches().Result = dir / "patched.qov";
        if (c.outcome)
            test::Patches().Outcomes = {*c.outcome};
        else
            test::Patches().Damaged = TProblem{TReason::NotAnArchive, program};
        EXPECT_EQ(ApplySilently(program, carried, ""), c.exit);
        if (c.outcome) {
            ASSERT_EQ(test::Patches().Functions(), (std::vector<std::string>{"ReadPatchSummary", "ApplyPatch"}));
            EXPECT_EQ(test::Patches().Calls[1].Archive, PathBelow(dir.Path(), "data.qov"));
            EXPECT_EQ(test::Patches().Calls[1].Other, program);
        }
        std::filesystem::remove(std::string(dir / "data.qov.bak"));
    }
    // An archive named on the command line; no patch carried; a name that
    // is no plain file name.
    test::ResetPatches();
    test::Patches().Outcomes = {TOutcome::AlreadyApplied};
    EXPECT_EQ(ApplySilently(program, carried, dir / "patched.qov"), 0);
    EXPECT_EQ(test::Patches().Functions(), std::vector<std::string>{"ApplyPatch"});
    EXPECT_EQ(ApplySilently(program, std::nullopt, dir / "data.qov"), 2);
    test::Patches().Summary.MadeAgainst = "../data.qov";
    EXPECT_EQ(ApplySilently(program, carried, ""), 2);
}

}  // namespace
}  // namespace qov
