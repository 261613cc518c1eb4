#include "platform/Directories.h"
#include "platform/FileStream.h"
#include "platform/PlatformError.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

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
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos);
    }
    EXPECT_THROW(FileStream(dir.Path(), FileMode::OpenRead), FileOpenError);  // a directory
    EXPECT_THROW(FileStream(dir / "no/such/dir/x", FileMode::Create), FileCreateError);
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

TEST(Directories, ForceDirectoriesMakesEveryMissingParent)
{
    TempDir dir;
    EXPECT_TRUE(ForceDirectories(dir / "a/b/c/"));
    EXPECT_TRUE(DirectoryExists(dir / "a/b/c"));
    EXPECT_TRUE(ForceDirectories(dir / "a/b"));  // already there
    test::WriteFile(dir / "file", "x");
    EXPECT_FALSE(DirectoryExists(dir / "file"));
    EXPECT_FALSE(ForceDirectories(dir / "file"));
    EXPECT_FALSE(ForceDirectories(dir / "file/sub"));
}

}  // namespace
}  // namespace qov
