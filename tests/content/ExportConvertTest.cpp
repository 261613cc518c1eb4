// The export's converter over a whole export: what it cannot make of an
// entry is that entry's alone, written as it is and named.

#include "archive/Analysis.h"
#include "archive/Export.h"
#include "archive/Writer.h"
#include "content/ExportConvert.h"
#include "platform/TextCodec.h"
#include "tests/support/Pictures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

namespace qov {
namespace {

using test::Entry;

// A DDS of 32-bit pixels (A8R8G8B8 by its masks), every pixel `argb`.
std::string RgbaDds(uint32_t width, uint32_t height, uint32_t argb)
{
    std::string dds = test::DdsHeader("DXT1", width, height);
    test::Put32(dds, 80, 0x41);  // RGB, with alpha
    test::Put32(dds, 84, 0);
    test::Put32(dds, 88, 32);
    test::Put32(dds, 92, 0x00FF0000);
    test::Put32(dds, 96, 0x0000FF00);
    test::Put32(dds, 100, 0x000000FF);
    test::Put32(dds, 104, 0xFF000000);
    for (uint64_t i = 0; i < uint64_t(width) * height; ++i)
        dds += test::Little32(argb);
    return dds;
}

std::string FailingEncoder(const TImage&, const TWork&)
{
    throw std::runtime_error("the PNG encoder failed");
}

struct Exported {
    ExportReport report;
    std::map<std::string, std::string> files;
};

Exported ExportConverted(const std::vector<TPackEntry>& entries, const TExportConverter& converter)
{
    test::TempDir work;
    const std::string archive = work / "in.qov";
    WriteArchive(archive, 0xC0FFEE11, entries);
    TArchiveState state;
    EXPECT_TRUE(AnalyseArchive(archive, state).Succeeded());
    test::TempDir out;
    Exported exported;
    ExportOptions options;
    options.Convert = &converter;
    ExportEntries(state, out.Path(), TextCodec("GBK"), {}, exported.report, options);
    exported.files = test::FilesBelow(out.Path());
    return exported;
}

TEST(ExportConvert, APictureTheEncoderFailsOnIsWrittenAsItIsAndNamed)
{
    const std::string texture = RgbaDds(4, 4, 0x80FF0000);
    const std::string text = test::Gbk("你好\r\n");
    const Exported e = ExportConverted({Entry("tex\\a.dds", texture), Entry("tex\\s.txt", text), Entry("tex\\b.dds", texture)},
                                       TExportConverter("GBK", &FailingEncoder));
    // The export goes on: the text converted, both textures as they are.
    EXPECT_EQ(e.files, (std::map<std::string, std::string>{
                           {"tex/a.dds", texture}, {"tex/s.txt", "你好\r\n"}, {"tex/b.dds", texture}}));
    EXPECT_EQ(e.report.Written, 3);
    EXPECT_EQ(e.report.Converted, 1);
    ASSERT_EQ(e.report.NotConvertedCount, 2);
    ASSERT_EQ(e.report.NotConverted.size(), 2u);
    EXPECT_EQ(e.report.NotConverted[0].Name, "tex\\a.dds");
    EXPECT_EQ(e.report.NotConverted[1].Name, "tex\\b.dds");
    for (const ExportReport::Unconverted& u : e.report.NotConverted)
        EXPECT_EQ(u.Problem.Reason, TReason::PictureNotEncoded);
}

// A picture the system's encoder itself refuses: wider than libpng writes
// (a million pixels), though not too large to decode. Where the system
// writes it (WIC), it is converted.
TEST(ExportConvert, APictureTooWideForThePngEncoderEndsNoExport)
{
    const std::string wide = RgbaDds(1'000'001, 1, 0xFF00FF00);
    const Exported e = ExportConverted({Entry("wide.dds", wide), Entry("small.dds", RgbaDds(2, 2, 0xFF0000FF))},
                                       TExportConverter("GBK"));
    EXPECT_EQ(e.report.Written, 2);
    ASSERT_TRUE(e.files.count("small.dds.png"));
    if (e.files.count("wide.dds.png")) {
        EXPECT_EQ(e.report.Converted, 2);
        return;
    }
    EXPECT_EQ(e.files.at("wide.dds"), wide);
    EXPECT_EQ(e.report.Converted, 1);
    ASSERT_EQ(e.report.NotConverted.size(), 1u);
    EXPECT_EQ(e.report.NotConverted[0].Name, "wide.dds");
    EXPECT_EQ(e.report.NotConverted[0].Problem.Reason, TReason::PictureNotEncoded);
}

}  // namespace
}  // namespace qov
