#include "archive/Analysis.h"
#include "archive/Export.h"
#include "archive/Format.h"
#include "platform/PlatformError.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace qov {
namespace {

using test::Entry;
using test::Put32;
using test::TempDir;

constexpr uint32_t kKey = 0x12345678;

std::string Sample()
{
    return BuildArchive(kKey, {Entry("a\\b.txt", "hello"), Entry("c.bin", test::Pattern(40), 0x77),
                               Entry("d", "")});
}

class Analysis : public ::testing::Test {
protected:
    std::string Save(const std::string& bytes, const std::string& name = "x.qov")
    {
        const std::string path = dir / name;
        test::WriteFile(path, bytes);
        return path;
    }

    TempDir dir;
    TArchiveState state;
};

// A copy of a list shares its records and names until one of them changes
// them; what was handed them keeps them through a clear; a list moved from
// is empty and usable.
TEST(EntryList, RecordsAndNamesAreSharedUntilChanged)
{
    TEntryList a;
    AllocEntries(a, 2);
    a.SetName(0, "first");
    a.Record(0).Size = 7;
    TEntryList b = a;
    const std::shared_ptr<const std::string> shared = a.SharedNames();
    const std::shared_ptr<const std::vector<TArchiveEntry>> records = a.SharedRecords();
    EXPECT_EQ(b.SharedNames(), shared);
    EXPECT_EQ(b.SharedRecords(), records);
    b.Record(0).Size = 9;
    EXPECT_EQ(a[0].Size, 7);
    EXPECT_EQ(b[0].Size, 9);
    b.SetName(1, "second");
    EXPECT_EQ(a.NameText(0), "first");
    EXPECT_EQ(a.NameText(1), "");
    EXPECT_EQ(b.NameText(0), "first");
    EXPECT_EQ(b.NameText(1), "second");
    EXPECT_EQ(*shared, "first");
    ClearEntries(a);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(*shared, "first");
    EXPECT_EQ((*records)[0].Size, 7);
    TEntryList c = std::move(b);
    EXPECT_EQ(c.NameText(1), "second");
    AllocEntries(b, 1);
    b.SetName(0, "again");
    EXPECT_EQ(b.NameText(0), "again");
    EXPECT_EQ(*TEntryList().SharedNames(), "");
    EXPECT_TRUE(TEntryList().SharedRecords()->empty());
}

TEST_F(Analysis, ReadsHeaderNamesAndDirectory)
{
    const std::string name255(255, 'n');
    const std::vector<TPackEntry> entries = {
        Entry("", "x"), Entry("a", "y"), Entry("ab", ""), Entry("abc", "z"), Entry("abcdefg", test::Pattern(30), 0x31),
        Entry(name255, "w"), Entry(test::Gbk("资源\\乗.txt"), "q"),
    };
    const std::string bytes = BuildArchive(kKey, entries);
    const std::string path = Save(bytes);

    const AnalysisResult result = AnalyseArchive(path, state);
    ASSERT_TRUE(result.Succeeded()) << int(result.Damage);
    EXPECT_EQ(result.DamagedEntries, 0);
    EXPECT_EQ(state.LoadedArchive, path);
    EXPECT_EQ(state.EntryCount, 7);
    EXPECT_EQ(state.NameKey, kKey);
    EXPECT_EQ(uint32_t(state.DirectoryOffset), test::Get32(bytes, kDirectoryPositionField));
    ASSERT_EQ(state.EntryList.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const TArchiveEntry& e = state.EntryList[i];
        EXPECT_EQ(e.NameLength, entries[i].Name.size());
        EXPECT_EQ(state.EntryList.NameText(e), entries[i].Name);
        EXPECT_EQ(e.Size, int32_t(entries[i].Data.size()));
        EXPECT_EQ(e.Key, entries[i].Key);
        std::string data = bytes.substr(size_t(e.Offset), size_t(e.Size));
        ScrambleHead(reinterpret_cast<unsigned char*>(data.data()), data.size(), e.Key);
        EXPECT_EQ(data, entries[i].Data);
    }
}

// The names are read through a buffer of 1 MiB; 30-byte names put a length
// byte at its very last place (16 + 33,825 * 31 = 1,048,591).
TEST_F(Analysis, NamesAcrossTheReadBufferComeOutWhole)
{
    std::vector<TPackEntry> entries;
    for (int i = 0; i < 40000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "dir\\%025d", i);
        entries.push_back(Entry(name, ""));
    }
    ASSERT_TRUE(AnalyseArchive(Save(BuildArchive(kKey, entries)), state).Succeeded());
    ASSERT_EQ(state.EntryList.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        ASSERT_EQ(state.EntryList.NameText(i), entries[i].Name) << i;
}

TEST_F(Analysis, NameEndsAtItsFirstZeroByte)
{
    const std::string path = Save(BuildArchive(kKey, {Entry(std::string("ab\0cdefg", 8), "x")}));
    ASSERT_TRUE(AnalyseArchive(path, state).Succeeded());
    EXPECT_EQ(state.EntryList[0].NameLength, 8);
    EXPECT_EQ(state.EntryList.NameText(0), "ab");
}

TEST_F(Analysis, EverySignatureByteCounts)
{
    const std::string good = Sample();
    for (size_t at = 0; at < 4; ++at) {
        std::string bytes = good;
        bytes[at] ^= 0x20;
        EXPECT_EQ(AnalyseArchive(Save(bytes), state).Outcome, AnalysisOutcome::NotQov) << "byte " << at;
    }
    EXPECT_EQ(AnalyseArchive(Save(std::string("QO\0", 3)), state).Outcome, AnalysisOutcome::NotQov);
    EXPECT_EQ(AnalyseArchive(Save(""), state).Outcome, AnalysisOutcome::NotQov);
    EXPECT_TRUE(state.LoadedArchive.empty());
}

TEST_F(Analysis, ZeroOrNegativeCountGivesNoRecordsAndSucceeds)
{
    for (int32_t count : {0, -1, INT32_MIN}) {
        std::string bytes(16, '\0');
        Put32(bytes, 0, kSignature);
        Put32(bytes, 4, uint32_t(count));
        Put32(bytes, 12, 0xFFFFFFFF);  // never read without entries
        const std::string path = Save(bytes);
        const AnalysisResult result = AnalyseArchive(path, state);
        ASSERT_TRUE(result.Succeeded()) << count;
        EXPECT_EQ(state.EntryCount, count);
        EXPECT_TRUE(state.EntryList.empty());
        EXPECT_EQ(state.LoadedArchive, path);
    }
}

// Each damaged archive is rejected with its reason, and the state of the
// previous analysis stays whole.
TEST_F(Analysis, DamagedArchivesAreRejectedAndLeaveTheStateAlone)
{
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        ArchiveDamage expected;
    };
    const std::string good = Sample();
    const Case cases[] = {
        {"header cut short", [](std::string& b) { b.resize(10); }, ArchiveDamage::ShortHeader},
        {"count of 2^31-1", [](std::string& b) { Put32(b, 4, 0x7FFFFFFF); }, ArchiveDamage::CountTooLarge},
        {"count just too large", [](std::string& b) { Put32(b, 4, uint32_t(b.size() / 16)); }, ArchiveDamage::CountTooLarge},
        {"directory below zero", [](std::string& b) { Put32(b, 12, 0xFFFFFFF0); }, ArchiveDamage::DirectoryBelowZero},
        {"directory at 2^31-1", [](std::string& b) { Put32(b, 12, 0x7FFFFFFF); }, ArchiveDamage::DirectoryPastEnd},
        {"directory one byte late", [](std::string& b) { Put32(b, 12, test::Get32(b, 12) + 1); }, ArchiveDamage::DirectoryPastEnd},
        {"names past the end", [](std::string& b) { b[16 + 8 + 6] = char(0xFF); }, ArchiveDamage::NamesPastEnd},
    };
    const std::string goodPath = Save(good, "good.qov");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(AnalyseArchive(goodPath, state).Succeeded());
        const TArchiveState before = state;
        std::string bytes = good;
        c.damage(bytes);
        const AnalysisResult result = AnalyseArchive(Save(bytes, "bad.qov"), state);
        EXPECT_EQ(result.Outcome, AnalysisOutcome::Damaged);
        EXPECT_EQ(result.Damage, c.expected);
        EXPECT_EQ(state.LoadedArchive, goodPath);
        EXPECT_EQ(state.EntryCount, before.EntryCount);
        EXPECT_EQ(state.NameKey, before.NameKey);
        EXPECT_EQ(state.DirectoryOffset, before.DirectoryOffset);
        ASSERT_EQ(state.EntryList.size(), before.EntryList.size());
        EXPECT_EQ(state.EntryList.NameText(0), "a\\b.txt");
    }
}

TEST_F(Analysis, CountsWhoseRecordsWouldPassTheMemoryLimitAreRefused)
{
    // 3 entries fit the file; records for 3 need more than the limit here.
    const std::string path = Save(Sample());
    AnalysisLimits tight;
    tight.MaxRecordBytes = 3 * int64_t(sizeof(TArchiveEntry));  // and no room for the names
    const AnalysisResult result = AnalyseArchive(path, state, tight);
    EXPECT_EQ(result.Damage, ArchiveDamage::CountBeyondMemory);
    EXPECT_TRUE(state.LoadedArchive.empty());
    EXPECT_TRUE(AnalyseArchive(path, state).Succeeded());
}

TEST_F(Analysis, UnreadableFileRaisesAndLeavesTheStateAlone)
{
    const std::string good = Save(Sample());
    ASSERT_TRUE(AnalyseArchive(good, state).Succeeded());
    EXPECT_THROW(AnalyseArchive(dir / "missing.qov", state), FileOpenError);
    EXPECT_EQ(state.LoadedArchive, good);
    EXPECT_EQ(state.EntryList.size(), 3u);
}

TEST_F(Analysis, EntriesWithDataOutsideTheFileAreMarkedNotFatal)
{
    std::string bytes = BuildArchive(kKey, {Entry("ok", "abc"), Entry("neg-offset", "x"), Entry("neg-size", "y"),
                                            Entry("past-end", "z"), Entry("ends-at-end", "")});
    const size_t dir = test::Get32(bytes, 12) + 4;
    Put32(bytes, dir + 16 * 1 + 0, 0xFFFFFFFF);
    Put32(bytes, dir + 16 * 2 + 4, 0xFFFFFFFE);
    Put32(bytes, dir + 16 * 3 + 4, uint32_t(bytes.size()));
    Put32(bytes, dir + 16 * 4 + 0, uint32_t(bytes.size()));  // zero bytes at the very end: fine
    const AnalysisResult result = AnalyseArchive(Save(bytes), state);
    ASSERT_TRUE(result.Succeeded());
    EXPECT_EQ(result.DamagedEntries, 3);
    const EntryDamage expected[] = {EntryDamage::None, EntryDamage::NegativeOffset, EntryDamage::NegativeSize,
                                    EntryDamage::PastEnd, EntryDamage::None};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(CheckEntryData(state.EntryList[i], state.ArchiveSize), expected[i]) << i;
}

TEST_F(Analysis, SecondAnalysisReplacesEveryRecordAndDuplicatesStayTwoRecords)
{
    ASSERT_TRUE(AnalyseArchive(Save(Sample(), "one.qov"), state).Succeeded());
    const std::string two = Save(BuildArchive(7, {Entry("same", "1"), Entry("same", "2")}), "two.qov");
    ASSERT_TRUE(AnalyseArchive(two, state).Succeeded());
    EXPECT_EQ(state.LoadedArchive, two);
    ASSERT_EQ(state.EntryList.size(), 2u);
    EXPECT_EQ(state.EntryList.NameText(0), "same");
    EXPECT_EQ(state.EntryList.NameText(1), "same");
    EXPECT_NE(state.EntryList[0].Offset, state.EntryList[1].Offset);
}

// A valid archive cut at every length: a clean rejection or a success, and
// an export of whatever was accepted writes only what lies inside the file.
TEST_F(Analysis, TruncatedAtEveryLengthNeverCrashes)
{
    const std::string good = BuildArchive(kKey, {Entry("a\\b.txt", test::Pattern(30)), Entry("c", "12345"),
                                                 Entry("d\\e\\f", test::Pattern(25, 3))});
    const TextCodec codec("GBK");
    for (size_t cut = 0; cut <= good.size(); ++cut) {
        SCOPED_TRACE(cut);
        TArchiveState fresh;
        const AnalysisResult result = AnalyseArchive(Save(good.substr(0, cut)), fresh);
        if (cut < 4) {
            EXPECT_EQ(result.Outcome, AnalysisOutcome::NotQov);
        } else if (cut < 16) {
            EXPECT_EQ(result.Damage, ArchiveDamage::ShortHeader);
        }
        if (cut == good.size()) {
            EXPECT_TRUE(result.Succeeded());
        }
        if (!result.Succeeded()) {
            EXPECT_TRUE(fresh.LoadedArchive.empty());
            continue;
        }
        TempDir out;
        ExportReport report;
        ExportEntries(fresh, out.Path(), codec, {}, report);
        EXPECT_EQ(report.Written + report.SkippedCount, fresh.EntryCount);
    }
}

}  // namespace
}  // namespace qov
