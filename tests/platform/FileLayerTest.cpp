#include "platform/OutputTree.h"
#include "platform/Unicode.h"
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
        EXPECT_EQ(e.Kind(), ErrorKind::NotFound);
        EXPECT_NE(std::string(e.what()).find(e.Reason()), std::string::npos);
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

TEST(TemporaryNames, OnlyOurOwnAreTakenForThem)
{
    for (const char* name : {".qovtmp-12-0", ".qovtmp-1-99999"})
        EXPECT_TRUE(IsTemporaryName(name)) << name;
    for (const char* name : {"qovtmp-12-0", ".qovtmp-", ".qovtmp-12", ".qovtmp-12-", ".qovtmp-a-1", ".qovtmp-1-2.txt"})
        EXPECT_FALSE(IsTemporaryName(name)) << name;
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
