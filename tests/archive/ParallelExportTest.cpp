// The export on several threads writes what the export one entry after
// another writes, and reports it the same way.

#include "archive/Analysis.h"
#include "archive/Export.h"
#include "archive/Format.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace qov {
namespace {

using test::Entry;
using test::TempDir;

// "PREFIX<a>SEPARATOR<b>", made without operator+ (which GCC 12 warns about
// wrongly here).
std::string Path(const char* format, int a, int b)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

struct Exported {
    std::map<std::string, std::string> tree;
    ExportReport report;
};

// The report with the export folder's own path taken out of the details.
std::vector<std::string> Described(const ExportReport& report, const std::string& folder)
{
    std::vector<std::string> out;
    for (const SkippedEntry& s : report.Skipped) {
        std::string detail;
        if (s.Detail.Trouble) {
            detail = s.Detail.Trouble->Path() + " " + std::to_string(int(s.Detail.Trouble->Kind()));
            if (detail.rfind(folder, 0) == 0)
                detail.replace(0, folder.size(), "OUT");
        }
        if (s.Detail.Refusal)
            detail += " refused " + std::to_string(int(s.Detail.Refusal->Kind));
        detail += " " + std::to_string(int(s.Detail.Damage));
        out.push_back(std::to_string(s.Index) + " " + s.Name + ": " + std::to_string(int(s.Reason)) + " " + detail);
    }
    return out;
}

class ParallelExport : public ::testing::Test {
protected:
    void Load(const std::vector<TPackEntry>& entries, const std::function<void(std::string&)>& damage = {})
    {
        std::string bytes = BuildArchive(0x5151, entries);
        if (damage)
            damage(bytes);
        test::WriteFile(work / "a.qov", bytes);
        ASSERT_TRUE(AnalyseArchive(work / "a.qov", state).Succeeded());
    }

    // Exports into a fresh folder, prepared by `prepare`, with `jobs` threads.
    Exported Export(int jobs, const std::function<void(const std::string&)>& prepare = {})
    {
        const std::string out = work / ("out" + std::to_string(++runs));
        test::MakeDir(out);
        if (prepare)
            prepare(out);
        Exported run;
        ExportOptions options;
        options.Jobs = jobs;
        ExportEntries(state, out, codec, {}, run.report, options);
        run.tree = test::Snapshot(out);
        return run;
    }

    TempDir work;
    TArchiveState state;
    const TextCodec codec{"GBK"};
    int runs = 0;
};

TEST_F(ParallelExport, WritesTheSameTreeAndReportAsOneEntryAfterAnother)
{
    std::vector<TPackEntry> entries;
    // Many small files over folders in turn, so every thread has work.
    for (int i = 0; i < 3000; ++i)
        entries.push_back(Entry(Path("f%d\\n%d", i % 40, i), test::Pattern(size_t(i % 97), uint32_t(i))));
    const std::vector<TPackEntry> odd = {
        Entry("dup.txt", "first"),      Entry("f1\\dup", "one"),     Entry("..\\up", "u"),
        Entry("", "empty name"),        Entry("c", "a file"),        Entry("c\\x", "below the file c"),
        Entry("d\\y", "in folder d"),   Entry("d", "onto folder d"), Entry("lnk\\z", "through a link"),
        Entry("big", test::Pattern(600000)), Entry("damaged", "moved past the end"), Entry("dup.txt", "second"),
        Entry("f1\\dup", "two"),        Entry("f1\\dup", "three, but damaged"),     Entry("zero", ""),
        Entry("f7\\dup", ""),           Entry("f7\\dup", "later, fuller"),
    };
    // Spread through the plain ones, so they meet the threads at work.
    for (size_t k = 0; k < odd.size(); ++k)
        entries.insert(entries.begin() + std::ptrdiff_t(100 + k * 170), odd[k]);
    const auto indexOf = [&](const std::string& name, int nth) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].Name == name && nth-- == 0)
                return i;
        return size_t(0);
    };
    const size_t damaged[] = {indexOf("damaged", 0), indexOf("f1\\dup", 2)};
    Load(entries, [&](std::string& bytes) {
        for (size_t i : damaged)
            test::Put32(bytes, test::Get32(bytes, kDirectoryPositionField) + 4 + 16 * i, uint32_t(bytes.size()));
    });
    // Where links can be made, one stands in the way of an entry.
    bool linked = false;
    const auto prepare = [&](const std::string& out) { linked = test::TryMakeSymlink("/nonexistent-elsewhere", out + "/lnk"); };

    const Exported serial = Export(1, prepare);
    EXPECT_EQ(serial.report.Handled, int32_t(entries.size()));
    EXPECT_EQ(serial.tree.at("dup.txt"), "file: second");
    EXPECT_EQ(serial.tree.at("f1/dup"), "file: two");
    EXPECT_EQ(serial.tree.at("f7/dup"), "file: later, fuller");
    EXPECT_EQ(serial.report.Skipped.size(), linked ? 7u : 6u);
    for (int jobs : {2, 3, 8}) {
        SCOPED_TRACE(jobs);
        const Exported parallel = Export(jobs, prepare);
        EXPECT_EQ(parallel.tree, serial.tree);
        EXPECT_EQ(parallel.report.Handled, serial.report.Handled);
        EXPECT_EQ(parallel.report.Written, serial.report.Written);
        EXPECT_EQ(parallel.report.BytesWritten, serial.report.BytesWritten);
        EXPECT_EQ(Described(parallel.report, work / ("out" + std::to_string(runs))),
                  Described(serial.report, work / "out1"));
    }
}

// Entries of one folder go to every thread, so what one after another kept
// right must hold across threads: of twins the later wins, a folder is made
// only once a file of its name given before is written (and refused as one
// after another refuses it), a file is refused where a folder stands, a link
// planted at a file's name is replaced and nothing is written through it.
// Each pair sits among plain files of its folder, its two entries a
// distance apart (in one batch, across batches, far apart), the earlier
// large and slow to write, the later small and quick.
TEST_F(ParallelExport, TwinsAndClashesOfOneFolderLandAsOneEntryAfterAnother)
{
    struct Case {
        const char* first;
        const char* second;
    };
    const Case pairs[] = {
        {"flat\\twin", "flat\\twin"},     // twins
        {"flat\\TwIn2", "flat\\twin2"},   // twins where letter case is folded
        {"flat\\clash", "flat\\clash\\below"},  // a file, then a folder of its name
        {"flat\\held\\x", "flat\\held"},       // a folder, then a file of its name
        {"flat\\linked", "flat\\linked"},        // twins at a planted link
    };
    for (int distance : {1, 65, 300}) {
        SCOPED_TRACE(distance);
        std::vector<TPackEntry> entries;
        for (int i = 0; i < 1200; ++i)
            entries.push_back(Entry(Path("flat\\n%d%d", 0, i), test::Pattern(size_t(i % 300), uint32_t(i))));
        for (size_t k = 0; k < std::size(pairs); ++k) {
            const auto at = std::ptrdiff_t(50 + k * 200);
            entries.insert(entries.begin() + at + distance, Entry(pairs[k].second, "later, small"));
            entries.insert(entries.begin() + at, Entry(pairs[k].first, test::Pattern(1100000, uint32_t(k))));
        }
        Load(entries);
        const std::string outside = work / "outside";
        test::WriteFile(outside, "not to be written");
        bool linked = false;
        const auto prepare = [&](const std::string& out) {
            test::MakeDir(out + "/flat");
            linked = test::TryMakeSymlink(outside, out + "/flat/linked");
        };
        const Exported serial = Export(1, prepare);
        const std::string serialFolder = work / ("out" + std::to_string(runs));
        EXPECT_EQ(serial.tree.at("flat/twin"), "file: later, small");
        EXPECT_EQ(serial.tree.at("flat/linked"), "file: later, small");
        for (int jobs : {2, 8, 32}) {
            SCOPED_TRACE(jobs);
            const Exported parallel = Export(jobs, prepare);
            EXPECT_TRUE(parallel.tree == serial.tree);
            EXPECT_EQ(parallel.report.Written, serial.report.Written);
            EXPECT_EQ(Described(parallel.report, work / ("out" + std::to_string(runs))),
                      Described(serial.report, serialFolder));
        }
        EXPECT_EQ(test::ReadFile(outside), "not to be written");
        EXPECT_TRUE(linked || !test::Exists(outside + "x"));  // the link, where links can be made
    }
}

// The data of the small files a thread is about to write is read at once, as
// much as its share of memory holds, and the rest after it: the more
// threads, the smaller their shares, down to none for reading ahead. One
// folder, so one thread writes all; data blocks partly in reverse order,
// entries larger than the room, one larger than any buffer, empty ones and
// each entry's own key.
TEST_F(ParallelExport, ReadsAheadAsMuchAsAThreadHoldsAndTheRestAfter)
{
    std::vector<TPackEntry> entries;
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 400; ++i) {
        const size_t size = i % 50 == 7 ? 0 : i == 150 ? 300000 : 1000 + size_t(i * 733 % 30000);
        entries.push_back(Entry(Path("d%d\\f%d", 0, i), test::Pattern(size, uint32_t(i)), uint8_t(i * 13)));
        expected[Path("d%d/f%d", 0, i)] = "file: " + entries.back().Data;
    }
    TWriteOptions options;
    for (size_t i = 0; i < entries.size(); ++i)
        options.DataOrder.push_back(i % 100 < 30 ? (i / 100) * 100 + 29 - i % 100 : i);
    test::WriteFile(work / "a.qov", BuildArchive(0x5151, entries, options));
    ASSERT_TRUE(AnalyseArchive(work / "a.qov", state).Succeeded());
    expected["d0"] = "dir";
    for (int jobs : {1, 4, 8, 24, 30, 32, 256}) {
        SCOPED_TRACE(jobs);
        const Exported run = Export(jobs);
        EXPECT_EQ(run.report.Written, int32_t(entries.size()));
        EXPECT_TRUE(run.tree == expected);
    }
}

// A stop ends the export with no file cut short; what the report counts
// as handled is on disk. Files over folders, and all in one, which every
// thread writes into.
TEST_F(ParallelExport, StopLeavesOnlyWholeFiles)
{
    for (int folders : {8, 1}) {
        SCOPED_TRACE(folders);
        std::vector<TPackEntry> entries;
        for (int i = 0; i < 2000; ++i)
            entries.push_back(Entry(Path("d%d\\f%d", i % folders, i), test::Pattern(size_t(i * 37 % 5000), uint32_t(i))));
        Load(entries);
        const std::string out = work / ("stopped" + std::to_string(folders));
        test::MakeDir(out);
        TWork work;
        int64_t seen = 0;
        work.Progress = [&](int64_t handled, int64_t) { seen = handled; };
        work.StopRequested = [&] { return seen >= 500; };
        ExportOptions options;
        options.Jobs = 4;
        ExportReport report;
        EXPECT_THROW(ExportEntries(state, out, codec, work, report, options), WorkStopped);
        EXPECT_GE(report.Handled, 500);
        EXPECT_LT(report.Handled, 2000);
        const auto files = test::FilesBelow(out);
        for (int32_t i = 0; i < report.Handled; ++i)
            EXPECT_TRUE(files.count(Path("d%d/f%d", i % folders, i))) << i;
        for (const auto& [path, data] : files) {
            const int i = std::stoi(path.substr(path.find("/f") + 2));
            EXPECT_EQ(data, entries[size_t(i)].Data) << path;
        }
    }
}

}  // namespace
}  // namespace qov
