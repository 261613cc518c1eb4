#include "archive/Analysis.h"
#include "archive/EntryData.h"
#include "archive/PackPlan.h"
#include "archive/Writer.h"
#include "platform/PlatformError.h"
#include "platform/SourceTree.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <gtest/gtest.h>

namespace qov {
namespace {

using test::Entry;

// Judges every file given for an entry edited, made into upper case, as a
// stand-in for the working folder's rule; counts its calls, which come
// from the judging's several threads.
class UpperCase final : public TFolderRule {
public:
    std::string_view ConvertedEnding() const override { return ".png"; }
    TFolderVerdict Judge(const TArchiveState&, int32_t, TFolderFile* raw, TFolderFile*, const TWork&) const override
    {
        ++calls;
        std::string file(size_t(raw->Size()), '\0');
        file.resize(raw->ReadAt(0, file.data(), file.size()));
        TFolderVerdict verdict;
        verdict.Fate = TFolderVerdict::TFate::Edited;
        verdict.Made.emplace();
        for (char c : file)
            verdict.Made->Data += char(c >= 'a' && c <= 'z' ? c - 32 : c);
        verdict.Made->What.Kind = TConversion::TKind::Text;
        return verdict;
    }
    mutable std::atomic<int> calls{0};
};

std::map<std::string, std::string> EntriesOf(const std::string& path)
{
    TArchiveState state;
    EXPECT_TRUE(AnalyseArchive(path, state).Succeeded());
    std::map<std::string, std::string> entries;
    for (size_t i = 0; i < state.EntryList.size(); ++i) {
        std::string& data = entries[std::string(state.EntryList.NameText(i))];
        ReadEntryData(state, int32_t(i), INT64_MAX,
                      [&](const unsigned char* bytes, size_t n) { data.append(reinterpret_cast<const char*>(bytes), n); });
    }
    return entries;
}

// What the conversions made is held up to a bound; past it a file is
// converted again as it is written, to the same bytes, and a file changed
// since the planning is refused rather than packed as something else.
TEST(PackPlan, ConvertedDataPastTheBoundIsMadeAgainWhenWritten)
{
    test::TempDir dir;
    WriteArchive(dir / "like.qov", 7, {Entry("a.txt", "old a"), Entry("b.txt", "old b"), Entry("c.txt", "old c")});
    TArchiveState like;
    ASSERT_TRUE(AnalyseArchive(dir / "like.qov", like).Succeeded());
    test::MakeDir(dir / "src");
    test::WriteFile(dir / "src/a.txt", "first");
    test::WriteFile(dir / "src/b.txt", "second one");
    test::WriteFile(dir / "src/c.txt", "third");
    const TextCodec codec("GBK");
    for (const int64_t keep : {int64_t(1) << 20, int64_t(5), int64_t(0)}) {
        UpperCase converter;
        TPackPlanOptions options;
        options.Like = &like;
        options.Rule = &converter;
        options.KeptConvertedBytes = keep;
        const auto root = SourceFolder::Open(dir / "src");
        TPackPlan plan(*root, codec, options);
        ASSERT_EQ(plan.Converted().size(), 3u) << keep;
        EXPECT_EQ(plan.TotalBytes(), 20) << keep;
        WriteArchive(dir / "out.qov", plan.NameKey(), plan.Source());
        EXPECT_EQ(EntriesOf(dir / "out.qov"),
                  (std::map<std::string, std::string>{{"a.txt", "FIRST"}, {"b.txt", "SECOND ONE"}, {"c.txt", "THIRD"}}))
            << keep;
        // Each file converted once to plan, and again to write when not held.
        EXPECT_EQ(converter.calls.load(), keep == 0 ? 6 : keep == 5 ? 5 : 3) << keep;
    }

    UpperCase converter;
    TPackPlanOptions options;
    options.Like = &like;
    options.Rule = &converter;
    options.KeptConvertedBytes = 0;
    const auto root = SourceFolder::Open(dir / "src");
    TPackPlan plan(*root, codec, options);
    test::WriteFile(dir / "src/b.txt", "changed since");
    try {
        WriteArchive(dir / "changed.qov", plan.NameKey(), plan.Source());
        ADD_FAILURE() << "written";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::ChangedWhileRead);
    }
    EXPECT_FALSE(test::Exists(dir / "changed.qov"));
}

}  // namespace
}  // namespace qov
