#include "archive/Analysis.h"
#include "archive/Export.h"
#include "archive/Format.h"
#include "archive/Writer.h"
#include "cli/QovCommand.h"
#include "content/Kind.h"
#include "tests/cli/CliSupport.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace qov {
namespace {

using test::Entry;
using test::TempDir;

using Result = test::QovResult;
using test::Qov;

std::string Quoted(const std::string& text)
{
    return std::string(1, '"').append(text).append(1, '"');
}

class Command : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string bytes = BuildArchive(0xDEADBEEF, {Entry(test::Gbk("图片\\乗.png"), "png", 3), Entry("b.txt", "bee", 200),
                                                      Entry("..\\evil", "x"), Entry("damaged", "d")});
        // Move the last entry's data past the end of the file.
        test::Put32(bytes, test::Get32(bytes, 12) + 4 + 16 * 3, uint32_t(bytes.size()));
        archive = dir / "a.qov";
        test::WriteFile(archive, bytes);
        test::WriteFile(dir / "sound.qov", BuildArchive(1, {Entry("x\\y.txt", "why")}));
        test::WriteFile(dir / "not.qov", "QOV?this is not one");
        test::MakeDir(dir / "out");
    }

    TempDir dir;
    std::string archive;
};

TEST_F(Command, ListPrintsOneLinePerEntryInArchiveOrder)
{
    const Result r = Qov({"list", archive});
    EXPECT_EQ(r.code, kExitOk);
    std::istringstream lines(r.out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);)
        got.push_back(line);
    ASSERT_EQ(got.size(), 4u);
    // Each name as the path it stands for, with this system's separator.
    EXPECT_EQ(got[0], std::string("0\t50\t3\t3\t").append(test::Shown("图片/乗.png")));
    EXPECT_EQ(got[1], "1\t53\t3\t200\tb.txt");
    EXPECT_EQ(got[2].substr(got[2].rfind('\t') + 1), test::Shown("../evil"));
    EXPECT_NE(r.err.find("1 entries have data outside"), std::string::npos);
}

TEST_F(Command, ListJsonDescribesTheArchive)
{
    const Result r = Qov({"list", "--json", archive});
    ASSERT_EQ(r.code, kExitOk);
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["archive"], archive);
    EXPECT_EQ(json["entry_count"], 4);
    EXPECT_EQ(json["name_key"], 0xDEADBEEFu);
    ASSERT_EQ(json["entries"].size(), 4u);
    EXPECT_EQ(json["entries"][0],
              nlohmann::json::parse(R"({"index":0,"name":"图片\\乗.png","offset":50,"size":3,"key":3,"damaged":false})"));
    EXPECT_EQ(json["entries"][3]["damaged"], true);
    // Another code page decodes the same bytes otherwise.
    const auto utf8 = nlohmann::json::parse(Qov({"list", "--json", "--encoding", "utf-8", archive}).out);
    EXPECT_NE(utf8["entries"][0]["name"], json["entries"][0]["name"]);
}

TEST_F(Command, ExtractWritesWhatTheExportWritesAndReportsTheRest)
{
    const Result r = Qov({"extract", archive, dir / "out"});
    EXPECT_EQ(r.code, kExitIncomplete);
    EXPECT_NE(r.err.find(Quoted(test::Shown("../evil"))), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\"damaged\""), std::string::npos) << r.err;

    TArchiveState state;
    ASSERT_TRUE(AnalyseArchive(archive, state).Succeeded());
    TempDir direct;
    ExportReport report;
    ExportEntries(state, direct.Path(), TextCodec("GBK"), {}, report);
    EXPECT_EQ(test::FilesBelow(dir / "out"), test::FilesBelow(direct.Path()));
    EXPECT_EQ(test::FilesBelow(dir / "out").at("图片/乗.png"), "png");
}

TEST_F(Command, ExitCodes)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* errText;  // a part of what standard error says
    };
    const std::string out = dir / "out";
    const Case cases[] = {
        {"extract, all written", {"extract", dir / "sound.qov", out}, kExitOk, ""},
        // A missing output folder is made, with the folders above it.
        {"extract, missing output folder", {"extract", dir / "sound.qov", dir / "made/below"}, kExitOk, ""},
        {"extract, a file at the output folder's name", {"extract", dir / "sound.qov", dir / "not.qov"}, kExitFailed,
         "not.qov"},
        {"extract, a file above the output folder", {"extract", dir / "sound.qov", dir / "not.qov/below"}, kExitFailed,
         "not.qov"},
        {"extract, not a QOV file, into a missing folder", {"extract", dir / "not.qov", dir / "never"}, kExitFailed,
         "not a QOV file"},
        {"extract, not a QOV file", {"extract", dir / "not.qov", out}, kExitFailed, "not a QOV file"},
        {"extract, missing archive", {"extract", dir / "gone.qov", out}, kExitFailed, "cannot open file"},
        {"list, not a QOV file", {"list", dir / "not.qov"}, kExitFailed, "not a QOV file"},
        {"list, unknown encoding", {"list", "--encoding", "EBCDIC-XX", archive}, kExitFailed, "unknown encoding"},
        {"no command", {}, kExitFailed, ""},
        {"missing operand", {"extract", archive}, kExitFailed, "OUTDIR"},
        {"help", {"--help"}, kExitOk, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Qov(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.errText), std::string::npos) << r.err;
    }
    EXPECT_TRUE(std::filesystem::is_directory(test::PathOf(dir / "made/below")));
    // Nothing is made for an archive that is none.
    EXPECT_FALSE(std::filesystem::exists(test::PathOf(dir / "never")));
}

// Thousands of entries that all cover one block declare far more than the
// archive holds: every kind of extract refuses them before anything is
// made, and --no-size-check goes on all the same. (They land nowhere, so
// that going on writes only a.txt.)
TEST_F(Command, ExtractRefusesWhatDeclaresFarMoreThanTheArchiveHolds)
{
    constexpr int64_t kBlock = int64_t(1) << 20;
    std::vector<test::TPlaced> entries = {{"a.txt", kBlock, 1, 0}};
    for (int k = 0; k < 2048; ++k)
        entries.push_back({test::Numbered("..\\e", k), 0, kBlock});
    test::WriteFile(dir / "hostile.qov", test::PlacedArchive(entries, test::Pattern(size_t(kBlock)) + "a"));
    WriteArchive(dir / "older.qov", 1, {Entry("a.txt", "b")});
    const std::string hostile = dir / "hostile.qov";
    const std::string out = dir / "new/out";
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const Case cases[] = {
        {{"extract", hostile, out}, kExitFailed},
        {{"extract", "--convert", hostile, out}, kExitFailed},
        {{"extract", "-q", "--changed-since", dir / "older.qov", hostile, out}, kExitFailed},
        {{"extract", "-q", hostile, out, "a.txt"}, kExitOk},  // a PATH that declares little
        {{"extract", "-q", "--no-size-check", hostile, out}, kExitIncomplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        const Result r = Qov(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.code == kExitFailed) {
            EXPECT_EQ(r.err, "qov: " + Quoted(hostile) + ": its entries to be written declare "
                                 "2147483649 bytes (2.00 GiB), far more than the "
                                 + std::to_string(test::ReadFile(hostile).size()) + " bytes (1.0 MiB) "
                                 "the archive holds: many of them cover the same data; nothing written "
                                 "(--no-size-check writes it all the same)\n");
            EXPECT_FALSE(test::Exists(dir / "new"));
        } else {
            EXPECT_EQ(test::FilesBelow(out), (std::map<std::string, std::string>{{"a.txt", "a"}}));
            std::filesystem::remove_all(test::PathOf(dir / "new"));
        }
    }
}

TEST_F(Command, CatWritesOneEntryAsExtractWouldWriteIt)
{
    const std::string binary("\0\r\n\x1a\xff\n", 6);
    test::WriteFile(dir / "dup.qov", BuildArchive(7, {Entry("d\\x", "first", 0x41), Entry("d\\bin", binary, 0x99),
                                                      Entry("d\\x", "second, the one left in place", 0x42)}));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string out;
        const char* errText;
    };
    const Case cases[] = {
        {"a GBK name, '/' as separator", {"cat", archive, "图片/乗.png"}, kExitOk, "png", ""},
        {"'\\' as separator", {"cat", archive, "图片\\乗.png"}, kExitOk, "png", ""},
        {"a name twice: the last", {"cat", dir / "dup.qov", "d/x"}, kExitOk, "second, the one left in place", ""},
        {"bytes pass unchanged", {"cat", dir / "dup.qov", "d\\bin"}, kExitOk, binary, ""},
        {"a folder", {"cat", archive, "图片"}, kExitFailed, "", "a folder, not an entry"},
        {"no such entry", {"cat", archive, "nope.txt"}, kExitFailed, "", "nope.txt: no such entry in"},
        {"an empty name", {"cat", archive, ""}, kExitFailed, "", "qov: the name is empty: it names no entry of"},
        {"damaged data", {"cat", archive, "damaged"}, kExitFailed, "", "entry 3 \"damaged\": data runs past the end"},
        {"not a QOV file", {"cat", dir / "not.qov", "x"}, kExitFailed, "", "not a QOV file"},
        {"no name", {"cat", archive}, kExitFailed, "", "NAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Qov(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_NE(r.err.find(c.errText), std::string::npos) << r.err;
    }
}

// To a terminal, `cat` writes text (as the window's preview tells it), one
// in a code page as UTF-8, but not binary data, which it refuses, writing
// nothing, unless forced; redirected, it writes every entry as it is.
TEST_F(Command, CatToATerminalShowsTextInItsEncodingAndRefusesBinaryDataUnlessForced)
{
    const std::string binary("\x01\x02\0\xff\x1b[2J", 9);
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const std::string utf8 = "第一行\nline two\n";
    const std::string gbk = test::Gbk("中文文本\r\n");
    // Text in GBK as far as it is looked at to tell, with a byte GBK does
    // not read after that.
    std::string gbkThenNot;
    while (gbkThenNot.size() < kTextDetectionBytes)
        gbkThenNot += gbk;
    gbkThenNot += "\xff\n";
    test::WriteFile(dir / "t.qov", BuildArchive(5, {Entry("bin", binary), Entry("pic.png", png), Entry("utf8.txt", utf8),
                                                    Entry("gbk.txt", gbk), Entry("empty", ""),
                                                    Entry("gbk-then-not.txt", gbkThenNot)}));
    const std::string refusal = "refusing to write binary data to a terminal; redirect it or use --force";
    struct Case {
        const char* name;
        std::string entry;
        std::vector<std::string> options;
        bool terminal;
        int code;
        std::string out;
        std::string errText;
    };
    const Case cases[] = {
        {"bytes to a terminal", "bin", {}, true, kExitFailed, "", "qov: entry 0 \"bin\": " + refusal},
        {"a picture to a terminal", "pic.png", {}, true, kExitFailed, "", refusal},
        {"bytes forced", "bin", {"--force"}, true, kExitOk, binary, ""},
        {"bytes forced, short option", "bin", {"-f"}, true, kExitOk, binary, ""},
        {"bytes redirected", "bin", {}, false, kExitOk, binary, ""},
        {"bytes redirected, forced", "bin", {"--force"}, false, kExitOk, binary, ""},
        {"UTF-8 text to a terminal", "utf8.txt", {}, true, kExitOk, utf8, ""},
        {"GBK text to a terminal", "gbk.txt", {}, true, kExitOk, "中文文本\r\n", ""},
        {"GBK text forced", "gbk.txt", {"--force"}, true, kExitOk, "中文文本\r\n", ""},
        {"a text that does not decode throughout", "gbk-then-not.txt", {}, true, kExitOk, gbkThenNot, ""},
        {"the same redirected", "gbk-then-not.txt", {}, false, kExitOk, gbkThenNot, ""},
        {"GBK text redirected", "gbk.txt", {}, false, kExitOk, gbk, ""},
        {"an empty entry to a terminal", "empty", {}, true, kExitOk, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"cat"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {dir / "t.qov", c.entry});
        const Result r = Qov(args, false, true, c.terminal);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.out);
        if (c.errText.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.errText), std::string::npos) << r.err;
        }
    }
    // Damaged data are said as they are when redirected.
    const Result damaged = Qov({"cat", archive, "damaged"}, false, true, true);
    EXPECT_EQ(damaged.code, kExitFailed);
    EXPECT_NE(damaged.err.find("entry 3 \"damaged\": data runs past the end"), std::string::npos) << damaged.err;
    EXPECT_EQ(damaged.err.find(refusal), std::string::npos) << damaged.err;
}

// One rule for where an entry lands: `cat` of every path `extract` wrote,
// and of every name `list` printed, gives that file's bytes. On Windows,
// names that differ only in letter case are one file there, the later's.
TEST(EntryPaths, CatOfWhatExtractWroteAndOfWhatListPrintedGivesTheSameBytes)
{
    TempDir dir;
    WriteArchive(dir / "p.qov", 1,
                 {Entry("a\\b.txt", "first"), Entry("a\\.\\b.txt", "second, at a/b.txt"), Entry("a\\.\\b2.txt", "b2"),
                  Entry("c\\\\d.txt", "empty component"), Entry("e/f.txt", "forward slash"),
                  Entry("Mix\\Up.TXT", "upper"), Entry("mix\\up.txt", "lower"), Entry("%41.txt", "percent"),
                  Entry("tab\there", "control"), Entry("..\\up", "refused")});
    test::MakeDir(dir / "out");
    Qov({"extract", dir / "p.qov", dir / "out"});
    std::vector<std::string> files;
    for (const std::string& path : test::PathsBelow(dir / "out"))
        if (!test::IsDirectory(dir / ("out/" + path)))
            files.push_back(path);
    ASSERT_GE(files.size(), 6u);
    EXPECT_EQ(test::ReadFile(dir / "out/a/b.txt"), "second, at a/b.txt");
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const Result cat = Qov({"cat", dir / "p.qov", file});
        EXPECT_EQ(cat.code, kExitOk) << cat.err;
        EXPECT_EQ(cat.out, test::ReadFile(dir / ("out/" + file)));
    }
    const Result names = Qov({"list", "--names", dir / "p.qov"});
    std::istringstream lines(names.out);
    for (std::string name; std::getline(lines, name);) {
        SCOPED_TRACE(name);
        const std::string file = dir / ("out/" + UnescapeName(name));
        const Result cat = Qov({"cat", dir / "p.qov", name});
        if (name.find("..") != std::string::npos || !test::Exists(file)) {
            EXPECT_EQ(cat.code, kExitFailed);  // written nowhere, so at no path
            continue;
        }
        EXPECT_EQ(cat.code, kExitOk) << cat.err;
        EXPECT_EQ(cat.out, test::ReadFile(file));
    }
    // `extract PATH` takes the same paths, as list shows them or as typed.
    test::MakeDir(dir / "some");
    EXPECT_EQ(Qov({"extract", dir / "p.qov", dir / "some", test::Shown("a/b2.txt"), "%2541.txt"}).code, kExitOk);
    EXPECT_EQ(test::PathsBelow(dir / "some"), (std::vector<std::string>{"%41.txt", "a", "a/b2.txt"}));
}

// A name is untrusted text: whatever control characters it holds, it is one
// line, and it sends nothing to the terminal.
TEST(ControlCharacters, NamesAreEscapedInTheListingAndInMessages)
{
    TempDir dir;
    WriteArchive(dir / "c.qov", 1,
                 {Entry("two\nlines.txt", "a"), Entry("tab\there", "b"), Entry("\x1b[31mred", "c"),
                  Entry("..\\\x1b]0;title\x07", "d"), Entry("quote\"back\\\x7f\x08\x0c", "e")});
    const Result list = Qov({"list", dir / "c.qov"});
    EXPECT_EQ(list.code, kExitOk);
    std::vector<std::string> names;
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line.substr(line.rfind('\t') + 1));
    // Control characters as %XX, '%' too: an escape neither system takes
    // for a separator.
    EXPECT_EQ(names, (std::vector<std::string>{"two%0Alines.txt", "tab%09here", "%1B[31mred",
                                               test::Shown("../%1B]0;title%07"), test::Shown("quote\"back/%7F%08%0C")}));

    // JSON by its own rules, read back exactly.
    const auto json = nlohmann::json::parse(Qov({"list", "--json", dir / "c.qov"}).out);
    std::vector<std::string> decoded;
    for (const auto& entry : json["entries"])
        decoded.push_back(entry["name"]);
    EXPECT_EQ(decoded, (std::vector<std::string>{"two\nlines.txt", "tab\there", "\x1b[31mred", "..\\\x1b]0;title\x07",
                                                 "quote\"back\\\x7f\x08\x0c"}));
    EXPECT_NE(Qov({"list", "--json", dir / "c.qov"}).out.find(R"("quote\"back\\)" "\x7f" R"(\b\f")"), std::string::npos);

    test::MakeDir(dir / "out");
    const Result extract = Qov({"extract", dir / "c.qov", dir / "out"});
    EXPECT_EQ(extract.code, kExitIncomplete);
    EXPECT_NE(extract.err.find(Quoted(test::Shown("../%1B]0;title%07"))), std::string::npos) << extract.err;
    EXPECT_EQ(extract.err.find('\x1b'), std::string::npos);
    // Written under their real names all the same, where the system takes them.
    if (!RefusedName("two\nlines.txt")) {
        EXPECT_EQ(test::ReadFile(dir / "out/two\nlines.txt"), "a");
    }
}

}  // namespace
}  // namespace qov
