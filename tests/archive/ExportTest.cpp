#include "archive/Analysis.h"
#include "archive/Export.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <gtest/gtest.h>

namespace qov {
namespace {

using test::Entry;
using test::Reasons;
using test::TempDir;

class Export : public ::testing::Test {
protected:
    // Writes the archive into its own folder and analyses it.
    void Load(const std::vector<TPackEntry>& entries, const TWriteOptions& options = {})
    {
        archivePath = work / "in.qov";
        WriteArchive(archivePath, 0xC0FFEE11, entries, options);
        const AnalysisResult result = AnalyseArchive(archivePath, state);
        ASSERT_TRUE(result.Succeeded());
    }

    ExportReport Run(const TWork& work = {}, const ExportOptions& options = {})
    {
        ExportReport report;
        ExportEntries(state, out.Path(), codec, work, report, options);
        return report;
    }

    // The entries handled, as the progress told them from the first one on,
    // each count once.
    static TWork Counting(std::vector<int32_t>& progress)
    {
        TWork work;
        work.Progress = [&progress](int64_t n, int64_t) {
            if (n > 0 && (progress.empty() || progress.back() != n))
                progress.push_back(int32_t(n));
        };
        return work;
    }

    TempDir work;
    TempDir out;
    std::string archivePath;
    TArchiveState state;
    TextCodec codec{"GBK"};
};

// Sizes around the 20-byte head and the copy blocks, small and large.
TEST_F(Export, EveryEntryComesOutExactlyAsItWentIn)
{
    std::vector<TPackEntry> entries;
    std::map<std::string, std::string> expected;
    uint32_t seed = 1;
    for (size_t size : {0u, 1u, 19u, 20u, 21u, 1044u, 1045u, 2068u, 262144u, 262145u, 3000001u}) {
        const std::string name = "size\\" + std::to_string(size) + ".bin";
        entries.push_back(Entry(name, test::Pattern(size, seed), uint8_t(seed * 37)));
        ++seed;
        expected["size/" + std::to_string(size) + ".bin"] = entries.back().Data;
    }
    Load(entries);
    const ExportReport report = Run();
    EXPECT_TRUE(report.Skipped.empty());
    EXPECT_EQ(report.Written, int32_t(entries.size()));
    EXPECT_EQ(test::FilesBelow(out.Path()), expected);
}

TEST_F(Export, LaterDuplicateWinsInArchiveOrderWhateverTheDataOrder)
{
    // Data blocks lie in reverse order in the file.
    Load({Entry("dup.txt", "first"), Entry("x\\y\\z.dat", "deep"), Entry("dup.txt", "second")}, {{2, 1, 0}});
    std::vector<int32_t> progress;
    const ExportReport report = Run(Counting(progress));
    EXPECT_EQ(progress, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(test::FilesBelow(out.Path()),
              (std::map<std::string, std::string>{{"dup.txt", "second"}, {"x/y/z.dat", "deep"}}));
    EXPECT_EQ(report.Written, 3);
}

TEST_F(Export, TrailingSeparatorOfTheExportDirectoryMakesNoDifference)
{
    Load({Entry("a\\b.txt", "b")});
    ExportReport report;
    ExportEntries(state, out.Path() + "/", codec, {}, report);
    EXPECT_EQ(test::PathsBelow(out.Path()), (std::vector<std::string>{"a", "a/b.txt"}));
}

TEST_F(Export, GbkNamesAreSplitOnDecodedText)
{
    // 乗 and 誠 end in the byte 0x5C; only the real backslash makes a folder.
    Load({Entry(test::Gbk("资源\\乗誠.txt"), "x")});
    Run();
    EXPECT_EQ(test::PathsBelow(out.Path()), (std::vector<std::string>{"资源", "资源/乗誠.txt"}));
}

// Names that could leave the directory or give no file are reported, the
// export goes on, and nothing lands outside the directory.
TEST_F(Export, HostileAndEmptyNamesAreReportedAndNothingLeavesTheDirectory)
{
    struct Case {
        std::string name;
        std::optional<SkipReason> skipped;  // nullopt: written, inside
    };
    const Case cases[] = {
        {"..\\escape1", SkipReason::ParentComponent},
        {"a\\..\\..\\escape2", SkipReason::ParentComponent},
        {"a/../escape3", SkipReason::ParentComponent},
        {"..", SkipReason::ParentComponent},
        {"", SkipReason::NoFileName},
        {"folder\\", SkipReason::NoFileName},
        {"folder/", SkipReason::NoFileName},
        {".", SkipReason::NoFileName},
        {"dir\\.", SkipReason::NoFileName},
        {"\\rooted.txt", std::nullopt},
        {"/etc/inside.txt", std::nullopt},
        {"two\\\\seps.txt", std::nullopt},
        // Windows drops a last dot, so there it is no name of its own.
        {"...", RefusedName("...") ? std::optional(SkipReason::NameNotAllowed) : std::nullopt},
        {"..dots", std::nullopt},
    };
    std::vector<TPackEntry> entries;
    for (const auto& c : cases)
        entries.push_back(Entry(c.name, "data"));
    entries.push_back(Entry("last.txt", "still written"));
    // The output folder sits alone in its parent, so an escape would show.
    const std::string exportDir = work / "out";
    test::MakeDir(exportDir);
    Load(entries);

    std::vector<int32_t> progress;
    ExportReport report;
    ExportEntries(state, exportDir, codec, Counting(progress), report);

    std::vector<SkipReason> expectedReasons;
    for (const auto& c : cases)
        if (c.skipped)
            expectedReasons.push_back(*c.skipped);
    EXPECT_EQ(Reasons(report), expectedReasons);
    EXPECT_EQ(report.Skipped[0].Name, "..\\escape1");
    EXPECT_EQ(progress.back(), int32_t(entries.size()));
    std::vector<std::string> expected = {"in.qov", "out", "out/..dots", "out/etc", "out/etc/inside.txt",
                                         "out/last.txt", "out/rooted.txt", "out/two", "out/two/seps.txt"};
    if (!RefusedName("..."))
        expected.insert(expected.begin() + 2, "out/...");
    EXPECT_EQ(test::PathsBelow(work.Path()), expected);
}

TEST_F(Export, DamagedEntriesWriteNoFileAndTheExportGoesOn)
{
    Load({Entry("bad1", "abc"), Entry("bad2", "defgh"), Entry("good", "ok")});
    // Point the first entry past the end and give the second a negative size.
    state.EntryList.Record(0).Offset = int32_t(state.ArchiveSize - 1);
    state.EntryList.Record(1).Size = -5;
    const ExportReport report = Run();
    EXPECT_EQ(Reasons(report), (std::vector<SkipReason>{SkipReason::DataOutsideFile, SkipReason::DataOutsideFile}));
    EXPECT_EQ(test::PathsBelow(out.Path()), std::vector<std::string>{"good"});
}

// The analysis stands for one file as it was: replaced, or changed in place,
// it is not exported from (its entries' positions would be read from another
// file), and nothing is written.
TEST_F(Export, ArchiveChangedSinceTheAnalysisWritesNothing)
{
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"replaced by another archive",
         [&] {
             WriteArchive(work / "other.qov", 1, {Entry("a", "other"), Entry("b", test::Pattern(300))});
             test::RenameFile(work / "other.qov", archivePath);
         }},
        {"rewritten in place, same size",
         [&] {
             std::string bytes = test::ReadFile(archivePath);
             bytes.back() ^= 1;
             // A file system's clock may not move between two quick writes.
             test::SleepMs(20);
             test::WriteFile(archivePath, bytes);
         }},
        {"cut short", [&] { test::ResizeFile(archivePath, 100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load({Entry("a", test::Pattern(100)), Entry("b", test::Pattern(300000)), Entry("c", "tail")});
        c.change();
        EXPECT_THROW(Run(), ArchiveChangedError);
        EXPECT_TRUE(test::PathsBelow(out.Path()).empty());
    }
}

TEST_F(Export, ExistingFilesAreReplacedAndTheArchiveItselfNeverIs)
{
    Load({Entry("in.qov", "would destroy the archive"), Entry("old.txt", "new")});
    const std::string before = test::ReadFile(archivePath);
    test::WriteFile(work / "old.txt", "a much longer old content");
    ExportReport report;
    ExportEntries(state, work.Path(), codec, {}, report);
    EXPECT_EQ(Reasons(report), std::vector<SkipReason>{SkipReason::WouldOverwriteArchive});
    EXPECT_EQ(test::ReadFile(archivePath), before);
    EXPECT_EQ(test::ReadFile(work / "old.txt"), "new");
}

// One entry after another, a stop lands inside the large entry; the export
// on several threads has its own test.
TEST_F(Export, StopRequestEndsTheExportWithoutAPartFile)
{
    Load({Entry("one", "1"), Entry("big", test::Pattern(20 << 20)), Entry("three", "3")});
    ExportOptions serial;
    serial.Jobs = 1;
    bool stop = false;
    int yieldsInBig = 0;
    TWork work;
    work.Yield = [&] {
        // The first yield after "one" is between entries; later ones come
        // from inside "big".
        if (test::Exists(out / "one") && ++yieldsInBig == 3)
            stop = true;
    };
    work.StopRequested = [&] { return stop; };
    ExportReport report;
    EXPECT_THROW(ExportEntries(state, out.Path(), codec, work, report, serial), WorkStopped);
    EXPECT_EQ(report.Handled, 1);
    EXPECT_EQ(test::PathsBelow(out.Path()), std::vector<std::string>{"one"});
}

TEST_F(Export, OnlyTheChosenEntries)
{
    Load({Entry("a", "1"), Entry("b\\c", "2"), Entry("d", "3")});
    const std::vector<int32_t> only = {1, 2};
    ExportOptions options;
    options.Only = &only;
    const ExportReport report = Run({}, options);
    EXPECT_EQ(report.Handled, 2);
    EXPECT_EQ(test::PathsBelow(out.Path()), (std::vector<std::string>{"b", "b/c", "d"}));
}

}  // namespace
}  // namespace qov

namespace qov {
namespace {

// A converter that wants the entries whose data starts with "WANT", turns
// them into their bytes reversed under NAME.rev, and notes what it was
// shown: a large entry's start first, and the whole only of one it wants.
class TReversingConverter final : public TExportEntryConverter {
public:
    int64_t MaxBytes() const override { return int64_t(3) << 20; }
    TExportConversion Convert(std::string_view fileName, std::string_view data, bool whole, const TWork&) const override
    {
        {
            const std::lock_guard lock(mutex_);
            shown_.push_back(std::string(fileName) + (whole ? " whole " : " start ") + std::to_string(data.size()));
        }
        TExportConversion out;
        if (data.substr(0, 4) != "WANT")
            return out;
        out.Outcome = TExportConversion::Converted;
        out.Suffix = ".rev";
        out.Bytes.assign(data.rbegin(), data.rend());
        return out;
    }
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> shown = shown_;
        std::sort(shown.begin(), shown.end());
        return shown;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::string> shown_;
};

TEST_F(Export, AConverterSeesTheStartOfLargeEntriesAndTheWholeOfThoseItWants)
{
    const size_t head = kExportedEntryHeadBytes;
    const std::string small = "WANT small";
    const std::string wanted = "WANT" + test::Pattern(head + 10);
    const std::string tooLarge = "WANT" + test::Pattern(size_t(3) << 20);
    const std::string other = test::Pattern(head * 2);
    Load({Entry("small", small), Entry("wanted", wanted), Entry("too-large", tooLarge), Entry("other", other),
          Entry("plain", "plain")});
    const TReversingConverter converter;
    ExportOptions options;
    options.Convert = &converter;
    const ExportReport report = Run({}, options);

    EXPECT_EQ(converter.Shown(),
              (std::vector<std::string>{"other start " + std::to_string(head), "plain whole 5", "small whole 10",
                                        "too-large start " + std::to_string(head), "wanted start " + std::to_string(head),
                                        "wanted whole " + std::to_string(wanted.size())}));
    const auto files = test::FilesBelow(out.Path());
    EXPECT_EQ(files.at("small.rev"), std::string(small.rbegin(), small.rend()));
    EXPECT_EQ(files.at("wanted.rev"), std::string(wanted.rbegin(), wanted.rend()));
    EXPECT_EQ(files.at("too-large"), tooLarge);
    EXPECT_EQ(files.at("other"), other);
    EXPECT_EQ(files.at("plain"), "plain");
    EXPECT_EQ(files.size(), 5u);
    EXPECT_EQ(report.Written, 5);
    EXPECT_EQ(report.Converted, 2);
    ASSERT_EQ(report.NotConvertedCount, 1);
    EXPECT_EQ(report.NotConverted.at(0).Name, "too-large");
    EXPECT_EQ(report.NotConverted.at(0).Problem.Reason, TReason::TooLargeToConvert);
    EXPECT_EQ(report.NotConverted.at(0).Problem.Number, converter.MaxBytes());
}

}  // namespace
}  // namespace qov
