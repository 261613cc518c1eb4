#include "archive/Analysis.h"
#include "archive/OutputSize.h"
#include "platform/Directories.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

using test::TempDir;
using test::TPlaced;

constexpr int64_t kBlock = int64_t(1) << 20;

// `count` entries that all cover one block of 1 MiB.
std::vector<TPlaced> Sharing(int count)
{
    std::vector<TPlaced> entries;
    for (int k = 0; k < count; ++k)
        entries.push_back({test::Numbered("e", k), 0, kBlock});
    return entries;
}

// What an export may write is believed of ordinary and deduplicated
// archives, not of one whose entries declare far more than it holds, nor
// when the disk has not room for it.
TEST(OutputSize, AnExportIsRefusedWhatCannotBeBelievedOrDoesNotFit)
{
    const std::vector<int32_t> first = {0};
    std::vector<TPlaced> damaged = Sharing(2048);
    for (TPlaced& e : damaged)
        e.Offset = kBlock + 1;  // past the end: never written
    struct Case {
        const char* what;
        std::vector<TPlaced> entries;
        const std::vector<int32_t>* only;
        std::optional<int64_t> free;
        std::optional<TReason> refused;
    };
    const Case cases[] = {
        {"ordinary", {{"a", 0, 10}, {"b", 10, 20}, {"c", 30, kBlock - 30}}, nullptr, {}, {}},
        {"deduplicated: eight names for one block", Sharing(8), nullptr, {}, {}},
        {"thousands of names for one block", Sharing(2048), nullptr, {}, TReason::OutputBeyondArchive},
        {"one of them alone", Sharing(2048), &first, {}, {}},
        {"their data outside the archive", damaged, nullptr, {}, {}},
        {"more than the disk has free", Sharing(2), nullptr, 2 * kBlock - 1, TReason::OutputBeyondFreeSpace},
        {"as much as it has free", Sharing(2), nullptr, 2 * kBlock, {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(dir / "a.qov", test::PlacedArchive(c.entries, test::Pattern(size_t(kBlock))));
        TArchiveState state;
        ASSERT_TRUE(AnalyseArchive(dir / "a.qov", state).Succeeded());
        const std::optional<TProblem> problem = OutputSizeProblem(state, c.only, dir / "out", c.free);
        ASSERT_EQ(problem.has_value(), c.refused.has_value());
        if (!problem)
            continue;
        EXPECT_EQ(problem->Reason, *c.refused);
        EXPECT_EQ(problem->Number, kBlock * int64_t(c.entries.size()));
        if (problem->Reason == TReason::OutputBeyondArchive) {
            EXPECT_EQ(problem->Path, dir / "a.qov");
            EXPECT_EQ(problem->Limit, state.ArchiveSize);
        } else {
            EXPECT_EQ(problem->Path, dir / "out");
            EXPECT_EQ(problem->Limit, *c.free);
        }
    }
}

// The free space of a folder still to be made is that of the folder above
// it that exists.
TEST(OutputSize, TheFreeSpaceOfAFolderToBeMadeIsItsParentsDisks)
{
    TempDir dir;
    const std::optional<int64_t> here = FreeDiskSpace(dir.Path());
    ASSERT_TRUE(here.has_value());
    EXPECT_GT(*here, 0);
    const std::optional<int64_t> below = FreeDiskSpace(dir / "not/made/yet");
    ASSERT_TRUE(below.has_value());
    EXPECT_GT(*below, 0);
}

}  // namespace
}  // namespace qov
