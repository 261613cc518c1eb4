// A file another program holds open and shares with none (the game running
// over its archive) is said to be in use, not refused to us: the window
// tells the user to close that program, not that rights are missing.

#include "platform/FileStream.h"
#include "platform/PlatformError.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace qov {
namespace {

std::wstring Wide(const std::string& path)
{
    return std::wstring(path.begin(), path.end());  // the test's folder is ASCII
}

TEST(FileInUse, AFileHeldOpenByAnotherIsInUse)
{
    test::TempDir dir;
    const std::string archive = dir / "a.qov";
    test::WriteFile(archive, "archive");
    HANDLE held = ::CreateFileW(Wide(archive).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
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

}  // namespace
}  // namespace qov
