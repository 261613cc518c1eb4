// Names that Windows would store otherwise than they read, or not at all:
// refused and reported, never written anywhere else. Names that differ only
// in letter case are one file, the later entry's.

#include "archive/Analysis.h"
#include "archive/Export.h"
#include "platform/FileStream.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

using test::Entry;
using test::TempDir;

TEST(WindowsNames, RefusedNamesAreReportedAndNothingLandsElsewhere)
{
    struct Case {
        std::string name;
        bool refused;
    };
    const Case cases[] = {
        {"C:evil.txt", true},        {"a:stream", true},          {"d\\CON", true},
        {"con.txt", true},           {"Lpt1.log", true},          {"COM9", true},
        {"aux\\x.txt", true},        {"nul .txt", true},          {"name.", true},
        {"name ", true},             {"dir.\\x", true},           {"a<b", true},
        {"a>b", true},               {"a\"b", true},              {"a|b", true},
        {"a?b", true},               {"a*b", true},               {"x\x01y", true},
        {"\\\\?\\C:\\x", true},      {"COM0", true},              {"LPT0.txt", true},
        {"COM\u00B9", true},         {"com\u00B2.txt", true},     {"LPT\u00B3.png", true},
        {"CONIN$", true},            {"conout$.log", true},       {"COM\u2074", false},
        {"COM10", false},            {"CONX.txt", false},
        {"\\\\server\\share\\f.txt", false}, {"\\\\.\\pipe\\p", false}, {"a/b\\c.txt", false},
    };
    std::vector<TPackEntry> entries;
    for (const Case& c : cases)
        entries.push_back(Entry(c.name, "data"));
    entries.push_back(Entry("Dup.txt", "first"));
    entries.push_back(Entry("dup.TXT", "second"));

    TempDir work;
    const std::string archive = work / "a.qov";
    WriteArchive(archive, 1, entries);
    TArchiveState state;
    ASSERT_TRUE(AnalyseArchive(archive, state).Succeeded());
    // The export folder alone in its parent, so anything outside shows.
    const std::string out = work / "out";
    test::MakeDir(out);
    for (int jobs : {1, 4}) {
        SCOPED_TRACE(jobs);
        ExportOptions options;
        options.Jobs = jobs;
        ExportReport report;
        ExportEntries(state, out, TextCodec("UTF-8"), {}, report, options);
        std::vector<std::string> refused;
        for (const SkippedEntry& s : report.Skipped) {
            EXPECT_EQ(s.Reason, SkipReason::NameNotAllowed) << s.Name;
            refused.push_back(s.Name);
        }
        std::vector<std::string> expected;
        for (const Case& c : cases)
            if (c.refused)
                expected.push_back(c.name);
        EXPECT_EQ(refused, expected);
        EXPECT_EQ(test::PathsBelow(work.Path()),
                  (std::vector<std::string>{"a.qov", "out", "out/COM10", "out/COM\u2074", "out/CONX.txt", "out/Dup.txt", "out/a", "out/a/b",
                                            "out/a/b/c.txt", "out/pipe", "out/pipe/p", "out/server", "out/server/share",
                                            "out/server/share/f.txt"}));
        EXPECT_EQ(test::ReadFile(out + "/dup.txt"), "second");
    }
}

// Past MAX_PATH (260 characters) as well: the names fill the archive's 255
// bytes below an export folder 150 characters deep, so the folders' own
// paths pass it too (where Wine's GetFinalPathNameByHandle gives up).
TEST(WindowsNames, PathsLongerThanMaxPathAreWritten)
{
    const std::string name = std::string(100, 'a') + "\\" + std::string(100, 'b') + "\\" + std::string(49, 'c') + ".txt";
    TempDir work;
    WriteArchive(work / "a.qov", 1, {Entry(name, "far down")});
    TArchiveState state;
    ASSERT_TRUE(AnalyseArchive(work / "a.qov", state).Succeeded());
    const std::string out = work / std::string(150, 'o');
    test::MakeDir(out);
    ExportReport report;
    ExportEntries(state, out, TextCodec("GBK"), {}, report);
    EXPECT_EQ(report.Written, 1);
    EXPECT_EQ(report.SkippedCount, 0);
    const std::string folder = out + "/" + std::string(100, 'a') + "/" + std::string(100, 'b');
    ASSERT_GT(folder.size(), 300u);
    FileStream file(folder + "/" + std::string(49, 'c') + ".txt", FileMode::OpenRead);
    char data[16] = {};
    EXPECT_EQ(std::string(data, file.ReadAt(0, data, sizeof data)), "far down");
}

}  // namespace
}  // namespace qov
