// The export where only a POSIX system can put it: under a file-size limit.

#include "archive/Analysis.h"
#include "archive/Export.h"
#include "platform/PlatformError.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace qov {
namespace {

using test::Entry;
using test::TempDir;

class ExportPosix : public ::testing::Test {
protected:
    void Load(const std::vector<TPackEntry>& entries)
    {
        archivePath = work / "in.qov";
        WriteArchive(archivePath, 0xC0FFEE11, entries);
        const AnalysisResult result = AnalyseArchive(archivePath, state);
        ASSERT_TRUE(result.Succeeded());
    }

    TempDir work;
    std::string archivePath;
    TArchiveState state;
    TextCodec codec{"GBK"};
};

// A write that fails halfway through an entry, in a child process under a
// file-size limit: the error names the file, the export stops, and the
// partly written file is gone.
TEST_F(ExportPosix, FailedWriteStopsTheExportAndLeavesNoPartFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        size_t size;
        bool onPage;  // the large entry's data starts on a page of the archive
    };
    // Read whole; through the buffer; copied by the system.
    for (const Case c : {Case{100000, false}, Case{3000000, false}, Case{3000000, true}}) {
        SCOPED_TRACE(std::to_string(c.size) + (c.onPage ? " on a page" : ""));
        TempDir target;
        const auto load = [&](size_t pad) {
            Load({Entry("small", "fits" + std::string(pad, '.')), Entry("dir\\large", test::Pattern(c.size)),
                  Entry("after", "never")});
        };
        load(0);
        const auto offset = size_t(state.EntryList[1].Offset);
        if (c.onPage && offset % 4096 != 0)
            load(4096 - offset % 4096);
        ASSERT_EQ(state.EntryList[1].Offset % 4096 == 0, c.onPage);
        const std::string expectedPath = target.Path() + "/dir/large";
        const auto child = [&] {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{65536, 65536};
                setrlimit(RLIMIT_FSIZE, &limit);
                ExportReport report;
                ExportOptions serial;  // one entry after another: nothing after the failure
                serial.Jobs = 1;
                try {
                    ExportEntries(state, target.Path(), codec, {}, report, serial);
                    std::fprintf(stderr, "no error\n");
                } catch (const FileWriteError& e) {
                    const bool ok = e.Path() == expectedPath && !test::Exists(expectedPath)
                        && test::Exists(target / "small") && !test::Exists(target / "after") && report.Written == 1;
                    std::fprintf(stderr, "%s: %s: %s\n", ok ? "clean" : "unclean", e.Path().c_str(), e.Reason().c_str());
                }
                std::_Exit(0);
        };
        EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "clean: .*/dir/large: File too large");
    }
}

// A full disk met by one of the threads of a parallel export: the files
// the others finished meanwhile stay, and the report counts each of them.
// How many there are depends on the threads' timing: five runs. Files over
// folders, and all in one.
TEST_F(ExportPosix, AFullDiskLeavesTheReportCountingWhatIsOnDisk)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int folders : {8, 1}) {
        SCOPED_TRACE(folders);
        std::vector<TPackEntry> entries;
        for (int i = 0; i < 400; ++i) {
            std::string name = "d0\\";
            name[1] = char('0' + i % folders);
            entries.push_back(Entry(name + std::to_string(i), "small"));
        }
        entries.insert(entries.begin() + 20, Entry(folders == 1 ? "d0\\big" : "big", test::Pattern(200000)));
        Load(entries);
        const auto child = [&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{65536, 65536};
            setrlimit(RLIMIT_FSIZE, &limit);
            for (int run = 0; run < 5; ++run) {
                TempDir target;
                ExportReport report;
                ExportOptions options;
                options.Jobs = 8;
                try {
                    ExportEntries(state, target.Path(), codec, {}, report, options);
                    std::_Exit(2);
                } catch (const FileWriteError&) {
                }
                size_t files = 0;
                for (const auto& [path, what] : test::Snapshot(target.Path()))
                    files += what.rfind("file:", 0) == 0;
                std::fprintf(stderr, "%zu on disk, %d written, %d handled\n", files, report.Written, report.Handled);
                if (files != size_t(report.Written) || report.Written < 20 || report.Handled < report.Written)
                    std::_Exit(1);
            }
            std::_Exit(0);
        };
        EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "on disk");
    }
}

}  // namespace
}  // namespace qov
