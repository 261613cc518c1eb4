// A file another program holds open (the game running over its archive, a
// picture open in a viewer) is said to be in use, not refused to us: the
// window tells the user to close that program, not that rights are missing.
// An export that is to write such a file again skips that entry alone.

#include "archive/Writer.h"
#include "platform/FileStream.h"
#include "platform/PlatformError.h"
#include "tests/cli/CliSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace qov {
namespace {

std::wstring Wide(const std::string& path)
{
    return std::wstring(path.begin(), path.end());  // the test's folder is ASCII
}

// Opens `path` as another program would, sharing only `sharing` with others.
HANDLE HoldOpen(const std::string& path, DWORD sharing)
{
    return ::CreateFileW(Wide(path).c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

TEST(FileInUse, AFileHeldOpenByAnotherIsInUse)
{
    test::TempDir dir;
    const std::string archive = dir / "a.qov";
    test::WriteFile(archive, "archive");
    HANDLE held = HoldOpen(archive, 0);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    try {
        FileStream opened(archive, FileMode::OpenRead);
        ADD_FAILURE() << "opened a file held open by another";
    } catch (const FileOpenError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::InUse);
    }
    ::CloseHandle(held);
    EXPECT_EQ(test::ReadFile(archive), "archive");
}

// The file in the export folder stays as it is, nothing of the new one is
// left beside it, the entries after it are written, and the command ends
// as for any entry it skipped. Held open sharing nothing (the game) or
// only reading (a viewer): either way it cannot be deleted, nor replaced.
TEST(FileInUse, AnExportOverAFileHeldOpenSkipsThatEntryAlone)
{
    test::TempDir dir;
    const std::string archive = dir / "a.qov";
    WriteArchive(archive, 7, {test::Entry("a.txt", "new a"), test::Entry("held.txt", "new held"), test::Entry("c.txt", "new c")});
    for (const DWORD sharing : {DWORD(0), DWORD(FILE_SHARE_READ)}) {
        SCOPED_TRACE(sharing);
        test::TempDir out;
        test::WriteFile(out / "held.txt", "old");
        HANDLE held = HoldOpen(out / "held.txt", sharing);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const test::QovResult r = test::Qov({"extract", archive, out.Path()});
        ::CloseHandle(held);
        EXPECT_EQ(r.code, kExitIncomplete) << r.err;
        EXPECT_NE(r.err.find("entry 1 \"held.txt\": the file already there is in use or cannot be replaced"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("stopped"), std::string::npos) << r.err;
        EXPECT_EQ(test::Snapshot(out.Path()),
                  (std::map<std::string, std::string>{
                      {"a.txt", "file: new a"}, {"c.txt", "file: new c"}, {"held.txt", "file: old"}}));
    }
}

}  // namespace
}  // namespace qov
