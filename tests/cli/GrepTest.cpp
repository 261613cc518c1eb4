/*
 * Runs the grep command on small archives built for each test and checks its exit code, the places
 * it prints and its messages. The fixture writes one archive with a damaged last entry and one
 * without damage, and keeps the entries' plain bytes, from which the tests work out most of the
 * expected offsets. Searches over the whole damaged archive must end in failure yet still print
 * what the other entries hold, while naming paths limits a search to intact entries. The last test
 * builds a larger archive of its own and compares one whole search with a hundred single ones.
 */
#include "archive/Writer.h"
#include "platform/TextCodec.h"
#include "tests/cli/CliSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qov {
namespace {

using test::Entry;
using test::Qov;

// The result is dereferenced without a check, so the text must be one that the code page can hold.
std::string In(const char* page, const char* utf8)
{
    return *TextCodec(page).FromUtf8(utf8);
}

// Writes each unit low byte first and adds no byte order mark: "h" becomes 68 00.
std::string Utf16(const char* utf8)
{
    std::string out;
    for (const char16_t unit : Utf8ToUtf16(utf8)) {
        out.push_back(char(unit & 0xFF));
        out.push_back(char(unit >> 8));
    }
    return out;
}

class Grep : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Built up: GCC 12 takes "literal" + std::string for an overlapping copy and warns.
        text = std::string("first line\r\nthe HERO ").append(test::Gbk("勇者")).append(" here\nlast\n");
        // Three bytes stand before the GBK text, hence the offset 3 expected for head.txt.
        head = std::string("ab ").append(test::Gbk("勇者")).append(" in the head");
        // One byte "x" and three units "ab\n" put the Chinese text at offset 1 + 6 = 7 and "hero"
        // at 7 + 4 + 10 = 21. A search that tried even offsets only would miss both.
        wide = std::string("x").append(Utf16("ab\n勇者 and hero\n"));  // UTF-16 at an odd offset
        // The text's bytes across the first 1 MiB read of the entry.
        big = std::string((1 << 20) - 2, '.') + test::Gbk("勇者") + std::string(100, '.');
        // The order matters: "damaged" must stay at index 7, because its data offset is
        // overwritten by position. The word at byte 12 of the archive gives the directory's start,
        // and after 4 bytes there each entry has a record of 16, so its record begins 116 bytes
        // in.
        std::string bytes = BuildArchive(
            7, {Entry(test::Gbk("文本\\a.txt"), text), Entry("head.txt", head, 0xA7), Entry("wide.txt", wide),
                Entry("big.bin", big), Entry("big5.txt", In("BIG5", "勇者 big5")),
                Entry("sjis.txt", In("SHIFT_JIS", "ひらがな sjis")), Entry("other\\x.txt", "nothing here"),
                Entry("damaged", "d")});
        // The last entry's data past the end of the file.
        test::Put32(bytes, test::Get32(bytes, 12) + 4 + 16 * 7, uint32_t(bytes.size()));
        archiveBytes = bytes;
        test::WriteFile(archive, bytes);
        test::WriteFile(sound, BuildArchive(1, {Entry("a.txt", text), Entry("b.txt", "plain")}));
    }

    // Must stay above the two paths: members are initialised in the order they are declared, and
    // both paths are made from it.
    test::TempDir dir;
    const std::string archive = dir / "a.qov";
    const std::string sound = dir / "sound.qov";
    std::string text, head, wide, big, archiveBytes;
};

TEST_F(Grep, FindsTheTextInEachEncodingWhereverItStands)
{
    const std::string gbk = test::Gbk("勇者");
    // The head is stored scrambled: the text is not in the file as it is.
    ASSERT_EQ(archiveBytes.find(head.substr(0, 7)), std::string::npos);
    const std::string a = test::Shown("文本/a.txt");
    // Gives the byte offset of the first occurrence only; later places need a search of their own,
    // as in the row for the lines.
    const auto at = [](const std::string& data, const std::string& what) { return std::to_string(data.find(what)); };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string out;
    };
    // Finding nothing gives kExitIncomplete; a damaged entry within the search, or a request that
    // cannot be carried out, gives kExitFailed even if places were printed. An ASCII text has the
    // same bytes in GBK and UTF-8, so one place is labelled with both. With -n a line is printed
    // once per place: "the HERO ... here" holds three small "e" and so comes three times.
    const Case cases[] = {
        {"every encoding, the head and a 1 MiB read boundary",
         {"grep", "勇者", archive},
         kExitFailed,  // the damaged entry is named and said so
         a + "\t" + at(text, gbk) + "\tGBK\n" + "head.txt\t3\tGBK\n" + "wide.txt\t" + at(wide, Utf16("勇者")) +
             "\tUTF-16LE\n" + "big.bin\t" + std::to_string((1 << 20) - 2) + "\tGBK\n"},
        {"a sound archive", {"grep", "HERO", sound}, kExitOk, "a.txt\t" + at(text, "HERO") + "\tGBK,UTF-8\n"},
        {"nothing found", {"grep", "dragon", sound}, kExitIncomplete, ""},
        {"ASCII case, in UTF-16 too",
         {"grep", "-i", "hero", archive, "文本", "wide.txt"},
         kExitOk,
         a + "\t" + at(text, "HERO") + "\tGBK,UTF-8\n" + "wide.txt\t" + at(wide, Utf16("hero")) + "\tUTF-16LE\n"},
        {"case kept without -i", {"grep", "hero", archive, "文本"}, kExitIncomplete, ""},
        {"the lines, CR dropped, decoded",
         {"grep", "-n", "e", sound, "a.txt"},
         kExitOk,
         "a.txt\t" + at(text, "e") + "\tGBK,UTF-8\tfirst line\n" + "a.txt\t" + std::to_string(text.find("e HERO")) +
             "\tGBK,UTF-8\tthe HERO 勇者 here\n" + "a.txt\t" + std::to_string(text.find("ere")) +
             "\tGBK,UTF-8\tthe HERO 勇者 here\n" + "a.txt\t" + std::to_string(text.rfind("e\n")) +
             "\tGBK,UTF-8\tthe HERO 勇者 here\n"},
        {"a UTF-16 line", {"grep", "-n", "勇者", archive, "wide.txt"}, kExitOk,
         "wide.txt\t" + at(wide, Utf16("勇者")) + "\tUTF-16LE\t勇者 and hero\n"},
        {"names only", {"grep", "-l", "e", sound}, kExitOk, "a.txt\n"},
        {"BIG5", {"grep", "--encoding", "BIG5", "勇者", archive, "big5.txt", "other"}, kExitOk, "big5.txt\t0\tBIG5\n"},
        {"BIG5's bytes are not GBK's", {"grep", "勇者", archive, "big5.txt"}, kExitIncomplete, ""},
        {"Shift-JIS", {"grep", "-n", "--encoding", "SHIFT_JIS", "ひらがな", archive, "sjis.txt"}, kExitOk,
         "sjis.txt\t0\tSHIFT_JIS\tひらがな sjis\n"},
        {"a path naming no entry", {"grep", "e", archive, "gone"}, kExitFailed, ""},
        {"an empty text", {"grep", "", sound}, kExitFailed, ""},
        {"not an archive", {"grep", "e", dir / "gone.qov"}, kExitFailed, ""},
    };
    for (const Case& c : cases) {
        const test::QovResult r = Qov(c.args);
        EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
    // The archive named first and the text second: said which comes first.
    const test::QovResult swapped = Qov({"grep", sound, "主角"});
    EXPECT_EQ(swapped.code, kExitFailed);
    EXPECT_NE(swapped.err.find("qov: the text comes first, then the archive, as in 'qov grep TEXT ARCHIVE'\n"),
              std::string::npos)
        << swapped.err;
}

TEST_F(Grep, ADamagedEntryIsNamedAndTheRestSearched)
{
    const test::QovResult r = Qov({"grep", "-l", "a", archive});
    EXPECT_EQ(r.code, kExitFailed);
    EXPECT_NE(r.out.find("head.txt\n"), std::string::npos);
    EXPECT_NE(r.err.find("not searched: entry 7 \"damaged\": "), std::string::npos) << r.err;
    // Outside the damaged entry, nothing to say.
    EXPECT_EQ(Qov({"grep", "-l", "a", archive, "head.txt"}).code, kExitOk);
}

TEST_F(Grep, JsonGivesThePlacesAndLines)
{
    const test::QovResult r = Qov({"grep", "--json", "-n", "勇者", archive, "文本", "head.txt"});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["text"], "勇者");
    ASSERT_EQ(json["matches"].size(), 2u);
    // JSON keeps the backslash of the stored name, where the plain output shows a slash. Both
    // sides are compared as parsed values, so spacing and the order of the keys do not matter. The
    // offset here is 12 + 9 = 21.
    EXPECT_EQ(json["matches"][0], nlohmann::json::parse(R"({"index":0,"name":"文本\\a.txt","offset":)" +
                                                        std::to_string(text.find(test::Gbk("勇者"))) +
                                                        R"(,"encoding":"GBK","line":"the HERO 勇者 here"})"));
    EXPECT_EQ(json["matches"][1]["line"], "ab 勇者 in the head");
}

// Many entries with many places, one damaged among them: printed in the
// archive's order as each entry prints alone, however far the workers ran
// ahead (the first entries are the largest), the damaged one named.
TEST_F(Grep, ManyEntriesPrintAsEachAlone)
{
    std::vector<TPackEntry> entries;
    for (int i = 0; i < 100; ++i) {
        std::string data;
        for (int l = 0; l < 300 - 3 * i; ++l)
            data += l % (i % 5 + 1) ? std::string("nothing\n") : "the hero " + std::to_string(l) + " and HERO\r\n";
        entries.push_back(Entry("d\\e" + std::to_string(i), data));
    }
    std::string bytes = BuildArchive(7, entries);
    // Entry 50's data past the end of the file.
    test::Put32(bytes, test::Get32(bytes, 12) + 4 + 16 * 50, uint32_t(bytes.size()));
    const std::string many = dir / "many.qov";
    test::WriteFile(many, bytes);
    for (const std::vector<std::string>& options : {std::vector<std::string>{"-n", "-i"}, {"-l"}}) {
        std::vector<std::string> args{"grep"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"hero", many});
        SCOPED_TRACE(testing::PrintToString(args));
        const test::QovResult whole = Qov(args);
        EXPECT_EQ(whole.code, kExitFailed);
        EXPECT_NE(whole.err.find("not searched: entry 50 \"" + test::Shown("d/e50") + "\""), std::string::npos)
            << whole.err;
        std::string alone;
        // A path has to match whole components: if "d/e5" also took in e50 to e59, their output
        // would appear twice here and the comparison would fail.
        for (int i = 0; i < 100; ++i) {
            std::vector<std::string> one = args;
            one.push_back("d/e" + std::to_string(i));
            alone += Qov(one).out;
        }
        EXPECT_EQ(whole.out, alone);
    }
}

}  // namespace
}  // namespace qov
