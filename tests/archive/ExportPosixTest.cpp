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
        ASSERT_TRUE(result.Succeeded()) << result.Reason();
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
    for (size_t size : {100000u, 3000000u}) {  // read whole, and copied in the kernel
        SCOPED_TRACE(size);
        TempDir target;
        Load({Entry("small", "fits"), Entry("dir\\large", test::Pattern(size)), Entry("after", "never")});
        const std::string expectedPath = target.Path() + "/dir/large";
        const auto child = [&] {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{65536, 65536};
                setrlimit(RLIMIT_FSIZE, &limit);
                ExportReport report;
                try {
                    ExportEntries(state, target.Path(), codec, {}, report);
                    std::fprintf(stderr, "no error\n");
                } catch (const FileWriteError& e) {
                    const bool ok = e.Path() == expectedPath && !test::Exists(expectedPath)
                        && test::Exists(target / "small") && !test::Exists(target / "after") && report.Written == 1;
                    std::fprintf(stderr, "%s: %s\n", ok ? "clean" : "unclean", e.what());
                }
                std::_Exit(0);
        };
        EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "clean: cannot write file .*/dir/large\": File too large");
    }
}

}  // namespace
}  // namespace qov
