#include "archive/Format.h"
#include "archive/Writer.h"
#include "platform/FileStream.h"
#include "platform/PlatformError.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

using test::Entry;
using test::Get32;

TEST(Writer, LaysOutHeaderNamesDataAndDirectoryWithZerosWhereNothingIsRead)
{
    const std::string bytes = BuildArchive(0x01020304, {Entry("abcd", "0123456789abcdefghijKL", 0x10), Entry("e", "")});
    // header | 5 + 2 name bytes | 22 data bytes | 4 + 2 * 16 directory bytes
    ASSERT_EQ(bytes.size(), 16u + 7 + 22 + 36);
    EXPECT_EQ(bytes.substr(0, 4), std::string("QO\0\0", 4));
    EXPECT_EQ(Get32(bytes, 4), 2u);
    EXPECT_EQ(Get32(bytes, 8), 0x01020304u);
    EXPECT_EQ(Get32(bytes, 12), 45u);
    EXPECT_EQ(bytes.substr(16, 5), std::string("\x04" "\x65\x61\x61\x65", 5));  // "abcd" ^ 04 03 02 01
    EXPECT_EQ(bytes.substr(21, 2), "\x01" "e");
    EXPECT_EQ(bytes[23], char('0' ^ 0x10));
    EXPECT_EQ(bytes.substr(43, 2), "KL");  // past the head: plain
    EXPECT_EQ(Get32(bytes, 45), 0u);
    EXPECT_EQ(Get32(bytes, 49), 23u);
    EXPECT_EQ(Get32(bytes, 53), 22u);
    EXPECT_EQ(bytes.substr(57, 8), std::string("\x10\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(Get32(bytes, 65), 45u);  // the empty entry sits at the directory
}

TEST(Writer, StreamsFilesToTheSameBytesAsInMemory)
{
    test::TempDir dir;
    const std::string data = test::Pattern(3 << 20);
    test::WriteFile(dir / "src", data);
    TPackEntry fromFile = Entry("big", "", 9);
    fromFile.SourcePath = dir / "src";
    fromFile.SourceSize = int64_t(data.size());
    WriteArchive(dir / "a.qov", 5, {Entry("x", "small"), fromFile});
    EXPECT_EQ(test::ReadFile(dir / "a.qov"), BuildArchive(5, {Entry("x", "small"), Entry("big", data, 9)}));
}

TEST(Writer, RefusesWhatTheFormatCannotHold)
{
    test::TempDir dir;
    const auto reason = [](const auto& write) {
        try {
            write();
        } catch (const ProblemError& e) {
            return e.Problem().Reason;
        }
        return TReason::FileSystem;
    };
    EXPECT_EQ(reason([] { BuildArchive(0, {Entry(std::string(256, 'n'), "")}); }), TReason::NameTooLong);
    TPackEntry huge = Entry("huge", "");
    huge.SourcePath = dir / "never-read";
    huge.SourceSize = int64_t(1) << 31;
    EXPECT_EQ(reason([&] { WriteArchive(dir / "a.qov", 0, {huge}); }), TReason::ArchiveTooLarge);
    EXPECT_FALSE(test::Exists(dir / "a.qov"));
}

TEST(Writer, AFailedWriteLeavesTheEarlierArchiveAndNoTemporaryFile)
{
    test::TempDir dir;
    WriteArchive(dir / "a.qov", 1, {Entry("old", "data")});
    const std::string before = test::ReadFile(dir / "a.qov");
    TPackEntry missing = Entry("gone", "");
    missing.SourcePath = dir / "no-such-file";
    missing.SourceSize = 10;
    EXPECT_THROW(WriteArchive(dir / "a.qov", 1, {Entry("new", "data"), missing}), FileOpenError);
    EXPECT_EQ(test::ReadFile(dir / "a.qov"), before);
    EXPECT_EQ(test::PathsBelow(dir.Path()), std::vector<std::string>{"a.qov"});
}

// A file rewritten between the walk that measured it and the read, or while
// it is read, is refused even when its size stays: its time tells.
TEST(Writer, AFileChangedWhileItIsPackedIsRefused)
{
    test::TempDir dir;
    std::vector<TPackEntry> entries;
    for (const char* name : {"one", "two"}) {
        test::WriteFile(dir / name, "same size");
        TPackEntry e = Entry(name, "");
        e.SourcePath = dir / name;
        e.SourceSize = 9;
        e.SourceModifiedNs = FileStream(dir / name, FileMode::OpenRead).Stat().ModifiedNs;
        entries.push_back(e);
    }
    TWork work;
    bool rewritten = false;
    work.Progress = [&](int64_t done, int64_t) {
        if (done == 1 && !rewritten) {
            rewritten = true;
            test::SleepMs(20);  // past the file system's clock step
            test::WriteFile(dir / "two", "SAME SIZE");
        }
    };
    try {
        WriteArchive(dir / "a.qov", 1, entries, {}, work);
        ADD_FAILURE() << "no error";
    } catch (const FileReadError& e) {
        EXPECT_EQ(e.Path(), dir / "two");
        EXPECT_EQ(e.Kind(), ErrorKind::ChangedWhileRead);
    }
    EXPECT_EQ(test::PathsBelow(dir.Path()), (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace qov
