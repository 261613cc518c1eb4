// What runs killed while they wrote an archive left beside it is removed
// when another is written there: files under a temporary name whose process
// is gone, of one name, open nowhere. Nothing else of a like name is.

#include "platform/OutputTree.h"
#include "platform/System.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <windows.h>

namespace qov {
namespace {

using test::TempDir;

std::wstring Wide(const std::string& path)
{
    return std::wstring(path.begin(), path.end());  // the test's folder is ASCII
}

TEST(LeftTemporaries, OnlyFilesOfRunsThatAreGoneAndOpenNowhereAreRemoved)
{
    TempDir dir;
    const std::string archive = dir / "a.qov";
    test::WriteFile(archive, "old");
    // An odd number, which no Windows process has.
    const std::string dead = dir / ".qovtmp-2147483647-";
    const std::string ours = dir / (".qovtmp-" + std::to_string(CurrentProcessId()) + "-77");
    for (const std::string& path : {dead + "0", dead + "1.old", dead + "2.txt", dead + "4", dead + "5", ours})
        test::WriteFile(path, "left");
    test::MakeDir(dead + "3");
    // Open in a process (this one), as a file being written is.
    HANDLE open = ::CreateFileW(Wide(dead + "4").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(::CreateHardLinkW(Wide(dir / "second name").c_str(), Wide(dead + "5").c_str(), nullptr));

    ReplacementFile file(archive);
    file.Stream().Write("new", 3);
    file.Commit();
    ::CloseHandle(open);
    const std::string kept = dead.substr(dead.find(".qovtmp"));
    // Sorted, as the listing is: where this run's own file falls depends on
    // its process number.
    std::vector<std::string> left{kept + "1.old", kept + "2.txt", kept + "3", kept + "4", kept + "5",
                                  ours.substr(ours.find(".qovtmp")), "a.qov", "second name"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(test::PathsBelow(dir.Path()), left);
    EXPECT_EQ(test::ReadFile(archive), "new");
}

}  // namespace
}  // namespace qov
