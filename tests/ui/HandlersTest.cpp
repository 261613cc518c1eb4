// The window's behaviour, without any window: TForm1's handlers against a
// view that only remembers what it was told.

#include "archive/Writer.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/TestSupport.h"
#include "ui/Texts.h"
#include "ui/Unit1.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>

namespace qov {
namespace {

using test::Entry;
using Kind = test::FakeDialogs::Kind;
using Lines = std::vector<std::string>;

// One line per node, indented two spaces per level, in display order.
Lines TreeLines(const TTreeNodes& nodes, TNodeId parent = TTreeNodes::kTop, int depth = 0)
{
    Lines out;
    for (int32_t row = 0; row < nodes.ChildCount(parent); ++row) {
        const TNodeId node = nodes.Child(parent, row);
        out.push_back(std::string(size_t(depth) * 2, ' ') + Utf16ToUtf8(nodes.Text(node)));
        const Lines below = TreeLines(nodes, node, depth + 1);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

class FakeView final : public TForm1View {
public:
    std::string Text(TControl edit) const override { return edit == TControl::Edit1 ? edit1 : edit2; }
    void SetText(TControl edit, const std::string& text) override { (edit == TControl::Edit1 ? edit1 : edit2) = text; }
    void SetProgress(int p, int m) override
    {
        position = p;
        maximum = m;
    }
    void ShowTree(TTreeNodes nodes) override { tree = std::move(nodes); }
    std::optional<std::vector<std::u16string>> CurrentNodePath() const override { return current; }
    void SetCommandsEnabled(bool enabled) override
    {
        commandsEnabled = enabled;
        // As a toolkit does: a control turned off loses the focus to the next.
        if (!enabled && (focused == TControl::Button3 || focused == TControl::Button4))
            focused = TControl::Edit1;
    }
    TControl Focused() const override { return focused; }
    void Focus(TControl control) override { focused = control; }
    void ProcessEvents() override
    {
        if (onProcessEvents)
            onProcessEvents();
    }
    void Close() override
    {
        if (form->FormCloseQuery())
            closed = true;
    }

    // The node whose texts, top first, are `path`.
    void Choose(const Lines& path)
    {
        std::vector<std::u16string> texts;
        for (const auto& t : path)
            texts.push_back(Utf8ToUtf16(t));
        current = texts;
    }

    std::string edit1;
    std::string edit2;
    int position = 0;
    int maximum = 0;
    TTreeNodes tree;
    std::optional<std::vector<std::u16string>> current;
    bool commandsEnabled = true;
    TControl focused = TControl::Edit1;
    std::function<void()> onProcessEvents;
    bool closed = false;
    TForm1* form = nullptr;
};

class Handlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TForm1>(view, dialogs);
        view.form = form.get();
        form->SetYieldInterval(std::chrono::milliseconds(0));
        test::WriteFile(dir / "good.qov", BuildArchive(9, {Entry("a\\b.txt", "bee"), Entry("c.txt", "sea")}));
        test::WriteFile(dir / "not.qov", "not an archive at all");
        test::MakeDir(dir / "out");
    }

    void Analyse(const std::string& path)
    {
        view.edit1 = path;
        form->Button3Click();
    }

    void Export(const std::string& target)
    {
        view.edit2 = target;
        form->Button4Click();
    }

    test::TempDir dir;
    test::FakeDialogs dialogs;
    FakeView view;
    std::unique_ptr<TForm1> form;
};

TEST_F(Handlers, StartsWithTheIntroductoryTextAndAnEmptyState)
{
    EXPECT_EQ(TreeLines(view.tree), IntroductoryText());
    EXPECT_TRUE(form->State().LoadedArchive.empty());
    EXPECT_TRUE(form->State().EntryList.empty());
    EXPECT_EQ(form->EncodingName(), "GBK");
}

TEST_F(Handlers, AnalyseAnswersEachCaseWithItsMessage)
{
    std::string damaged = BuildArchive(1, {Entry("x", "y")});
    test::Put32(damaged, 12, test::Get32(damaged, 12) + 100);
    test::WriteFile(dir / "damaged.qov", damaged);
    std::string badEntry = BuildArchive(1, {Entry("x", "y"), Entry("z", "w")});
    test::Put32(badEntry, test::Get32(badEntry, 12) + 4 + 16, 0x7FFFFFF0);
    test::WriteFile(dir / "bad-entry.qov", badEntry);

    struct Case {
        const char* name;
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {"empty box", "", kTextWhichFile},
        {"not a QOV file", dir / "not.qov", kTextNotQov},
        {"damaged archive", dir / "damaged.qov", kTextNotQov + "\n文件已损坏：目录表超出了文件末尾。"},
        {"sound archive", dir / "good.qov", kTextAnalysed},
        {"entry outside the file", dir / "bad-entry.qov",
         kTextAnalysed + "\n其中 1 个条目的数据超出了文件范围，导出时将跳过它们。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        Analyse(c.path);
        EXPECT_EQ(dialogs.Messages(), Lines{c.message});
        EXPECT_TRUE(view.commandsEnabled);
    }
    EXPECT_EQ(TreeLines(view.tree), (Lines{"bad-entry.qov", "  x", "  z"}));
}

TEST_F(Handlers, UnopenableFileGoesToTheErrorBoxAndTheWindowGoesOn)
{
    Analyse(dir / "missing.qov");
    const Lines errors = dialogs.Texts(Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("无法打开文件“" + dir / "missing.qov" + "”。\n", 0), 0u) << errors[0];
    EXPECT_TRUE(dialogs.Messages().empty());
    EXPECT_TRUE(view.commandsEnabled);
    Analyse(dir / "good.qov");
    EXPECT_EQ(dialogs.Messages(), Lines{kTextAnalysed});
}

TEST_F(Handlers, ExportChecksRunInOrderAndTheFirstFailingDecides)
{
    struct Case {
        const char* name;
        std::string edit1;
        std::string edit2;
        std::string message;
    };
    const std::string good = dir / "good.qov";
    const std::string out = dir / "out";
    const Case beforeAnalysis[] = {
        {"both empty", "", "", kTextBoxesEmpty},
        {"directory empty", good, "", kTextBoxesEmpty},
        {"file empty, directory missing", "", dir / "nowhere", kTextBoxesEmpty},
        {"directory missing", good, dir / "nowhere", kTextNoExportDir},
        {"directory is a file", good, good, kTextNoExportDir},
        {"no analysis yet", good, out, kTextAnalyseFirst},
    };
    const auto run = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        view.edit1 = c.edit1;
        Export(c.edit2);
        EXPECT_EQ(dialogs.Messages(), Lines{c.message});
        EXPECT_TRUE(view.commandsEnabled);
        EXPECT_FALSE(test::Exists(dir / "nowhere"));
    };
    for (const Case& c : beforeAnalysis)
        run(c);
    EXPECT_TRUE(test::PathsBelow(out).empty());

    Analyse(good);
    test::WriteFile(dir / "GOOD.qov", test::ReadFile(good));
    const Case afterAnalysis[] = {
        {"another file", dir / "not.qov", out, kTextAnalyseFirst},
        {"same path in other letter case", dir / "GOOD.qov", out, kTextAnalyseFirst},
        {"the analysed file", good, out, kTextExported},
    };
    for (const Case& c : afterAnalysis)
        run(c);
    EXPECT_EQ(test::PathsBelow(out), (Lines{"a", "a/b.txt", "c.txt"}));
}

TEST_F(Handlers, ProgressStandsAtZeroAfterAnalysisAndAtTheCountAfterExport)
{
    Analyse(dir / "good.qov");
    EXPECT_EQ(view.position, 0);
    EXPECT_EQ(view.maximum, 2);
    Export(dir / "out");
    EXPECT_EQ(view.position, 2);
}

TEST_F(Handlers, ExportReportNamesWhatWasNotWritten)
{
    std::vector<TPackEntry> entries = {Entry("..\\up.txt", "x"), Entry("ctl\x1b[2J\n.txt\\", ""), Entry("fine.txt", "ok")};
    for (int i = 0; i < 11; ++i)
        entries.push_back(Entry("empty" + std::to_string(i) + "\\", ""));
    test::WriteFile(dir / "odd.qov", BuildArchive(3, entries));
    Analyse(dir / "odd.qov");
    dialogs.shown.clear();
    Export(dir / "out");
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    Lines lines;
    std::istringstream text(dialogs.Messages()[0]);
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], kTextExported);
    EXPECT_EQ(lines[1], "有 13 个条目没有导出：");
    EXPECT_EQ(lines[2], "“..\\up.txt”：名称含有“..”，会写到导出目录之外");
    // A name is one line, whatever it holds.
    EXPECT_EQ(lines[3], "“ctl\\x1b[2J\\n.txt\\”：名称中没有文件名");
    EXPECT_EQ(lines[4], "“empty0\\”：名称中没有文件名");
    EXPECT_EQ(lines[12], "……另有 3 个未列出。");
    EXPECT_EQ(test::PathsBelow(dir / "out"), Lines{"fine.txt"});
}

// A full disk ends the export: the error names the file and says what was
// left out before it, and the commands come back.
TEST_F(Handlers, ExportErrorIsShownWithWhatWasLeftOut)
{
    test::WriteFile(dir / "full.qov", BuildArchive(9, {Entry("..\\up", "u"), Entry("big", test::Pattern(5000))}));
    Analyse(dir / "full.qov");
    dialogs.shown.clear();
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const rlimit limit{1000, saved.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Export(dir / "out");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    const Lines errors = dialogs.Texts(Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("无法写入文件“" + dir / "out/big" + "”", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("有 1 个条目没有导出：\n“..\\up”"), std::string::npos) << errors[0];
    EXPECT_TRUE(dialogs.Messages().empty());
    EXPECT_TRUE(view.commandsEnabled);
    EXPECT_TRUE(test::PathsBelow(dir / "out").empty());
}

TEST_F(Handlers, ArchiveChangedSinceTheAnalysisAsksForAnotherAnalysis)
{
    Analyse(dir / "good.qov");
    WriteArchive(dir / "other.qov", 1, {Entry("x", "other")});
    test::RenameFile(dir / "other.qov", dir / "good.qov");
    dialogs.shown.clear();
    Export(dir / "out");
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0], kTextAnalyseFirst + "\n资源文件在分析之后已经改变。");
    EXPECT_TRUE(test::PathsBelow(dir / "out").empty());
    EXPECT_TRUE(view.commandsEnabled);
}

TEST_F(Handlers, RejectedFileLeavesTreeProgressAndStateInPlace)
{
    Analyse(dir / "good.qov");
    Export(dir / "out");
    const Lines tree = TreeLines(view.tree);
    Analyse(dir / "not.qov");
    EXPECT_EQ(TreeLines(view.tree), tree);
    EXPECT_EQ(view.position, 2);
    EXPECT_EQ(form->State().LoadedArchive, dir / "good.qov");
    // Putting the analysed path back allows the export again.
    dialogs.shown.clear();
    view.edit1 = dir / "good.qov";
    Export(dir / "out");
    EXPECT_EQ(dialogs.Messages(), Lines{kTextExported});
}

TEST_F(Handlers, BrowseButtonsFillTheBoxesAndDropsTheBoxTheyBelongTo)
{
    dialogs.fileAnswers = {"/picked/file.qov", std::nullopt};
    dialogs.directoryAnswers = {"/picked/dir", std::nullopt};
    view.edit2 = "/typed/before";
    for (int i = 0; i < 2; ++i) {
        form->Button1Click();
        form->Button2Click();
    }
    EXPECT_EQ(view.edit1, "/picked/file.qov");  // cancel changed nothing
    EXPECT_EQ(view.edit2, "/picked/dir");
    EXPECT_EQ(dialogs.Texts(Kind::OpenFile), (Lines{kOpenFilter, kOpenFilter}));
    EXPECT_EQ(dialogs.Texts(Kind::SelectDirectory), (Lines{kTextChooseExportDir, kTextChooseExportDir}));

    struct Case {
        const char* name;
        std::string path;
        bool onEdit2;
        std::string edit1;
        std::string edit2;
    };
    const Case cases[] = {
        {"a file anywhere", dir / "good.qov", false, dir / "good.qov", "/picked/dir"},
        {"a file on the export box", dir / "not.qov", true, dir / "not.qov", "/picked/dir"},
        {"a folder on the export box", dir / "out", true, dir / "not.qov", dir / "out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->FilesDropped(c.path, c.onEdit2);
        EXPECT_EQ(view.edit1, c.edit1);
        EXPECT_EQ(view.edit2, c.edit2);
    }
    EXPECT_TRUE(form->State().LoadedArchive.empty());
    EXPECT_EQ(dialogs.shown.size(), 4u);
}

// The focus goes back where it was once long work ends, and the closing
// message finds the commands enabled, so a keyboard user goes on from there.
TEST_F(Handlers, FocusComesBackAndTheClosingMessageFindsTheCommandsOn)
{
    bool enabledAtMessage = false;
    dialogs.onShow = [&](const test::FakeDialogs::Shown&) { enabledAtMessage = view.commandsEnabled; };
    bool disabledDuringWork = false;
    view.onProcessEvents = [&] { disabledDuringWork = disabledDuringWork || !view.commandsEnabled; };
    view.edit1 = dir / "good.qov";
    view.focused = TControl::Button3;
    form->Button3Click();
    EXPECT_EQ(view.focused, TControl::Button3);
    EXPECT_TRUE(enabledAtMessage);
    view.focused = TControl::Button4;
    Export(dir / "out");
    EXPECT_EQ(view.focused, TControl::Button4);
    EXPECT_TRUE(enabledAtMessage);
    EXPECT_TRUE(disabledDuringWork);
    EXPECT_EQ(dialogs.Messages(), (Lines{kTextAnalysed, kTextExported}));
}

TEST_F(Handlers, CloseAsksCancelKeepsEverythingOkCloses)
{
    Analyse(dir / "good.qov");
    view.edit2 = "/some/dir";
    const Lines tree = TreeLines(view.tree);
    dialogs.confirmAnswers = {false, true};
    EXPECT_FALSE(form->FormCloseQuery());
    EXPECT_EQ(view.edit2, "/some/dir");
    EXPECT_EQ(TreeLines(view.tree), tree);
    EXPECT_EQ(form->State().LoadedArchive, dir / "good.qov");
    EXPECT_TRUE(form->FormCloseQuery());
    const auto& shown = dialogs.shown;
    EXPECT_EQ(dialogs.Texts(Kind::Confirm), (Lines{kTextReallyQuit, kTextReallyQuit}));
    EXPECT_EQ(shown.back().caption, kCaptionNotice);
}

// Closing while the work runs: asked as always; on OK the work stops at its
// next yield, no partly written file stays, and the window closes.
TEST_F(Handlers, ClosingDuringLongWorkStopsItAndCloses)
{
    std::vector<TPackEntry> many;
    for (int i = 0; i < 200; ++i)
        many.push_back(Entry("d\\e\\f" + std::to_string(i), ""));
    test::WriteFile(dir / "many.qov", BuildArchive(1, many));
    test::WriteFile(dir / "big.qov", BuildArchive(1, {Entry("big.bin", test::Pattern(40 << 20))}));
    struct Case {
        const char* name;
        std::function<void()> work;
    };
    const Case cases[] = {
        {"an analysis and its tree", [&] { Analyse(dir / "many.qov"); }},
        {"an export", [&] {
             Analyse(dir / "big.qov");
             dialogs.shown.clear();
             Export(dir / "out");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir fresh;
        form = std::make_unique<TForm1>(view, dialogs);
        view.form = form.get();
        view.closed = false;
        form->SetYieldInterval(std::chrono::milliseconds(0));
        dialogs.confirmAnswers = {true};
        bool asked = false;
        view.onProcessEvents = [&] {
            if (asked)
                return;
            asked = true;
            EXPECT_TRUE(form->Busy());
            EXPECT_FALSE(view.commandsEnabled);
            view.Close();  // the user closes the window
            EXPECT_FALSE(view.closed);
        };
        c.work();
        view.onProcessEvents = nullptr;
        EXPECT_TRUE(view.closed);
        EXPECT_EQ(dialogs.Texts(Kind::Confirm), Lines{kTextReallyQuit});
        EXPECT_TRUE(dialogs.Messages().empty());
        EXPECT_TRUE(test::PathsBelow(dir / "out").empty());
        dialogs.shown.clear();
    }
}

TEST_F(Handlers, ExportSelectedTakesTheEntriesBelowTheChosenNode)
{
    WriteArchive(dir / "a.qov", 1, {Entry("a\\1.txt", "1"), Entry("b\\3.txt", "3"), Entry("a\\x\\2.txt", "2"),
                                    Entry("top.txt", "t")});
    // Before an analysis, the introductory text stands for no archive.
    view.edit1 = dir / "a.qov";
    view.edit2 = dir / "out";
    view.Choose({kTitle});
    form->ExportSelectedClick();
    EXPECT_EQ(dialogs.Messages(), Lines{kTextAnalyseFirst});

    Analyse(dir / "a.qov");
    dialogs.shown.clear();
    struct Case {
        const char* name;
        std::optional<Lines> chosen;
        std::string message;
        Lines files;
        int maximum;
    };
    const Case cases[] = {
        {"nothing chosen", std::nullopt, kTextSelectFirst, {}, 4},
        {"a folder", Lines{"a.qov", "a"}, kTextExported, {"a", "a/1.txt", "a/x", "a/x/2.txt"}, 2},
        {"a file", Lines{"a.qov", "top.txt"}, kTextExported, {"top.txt"}, 1},
        {"the archive's own node", Lines{"a.qov"}, kTextExported, {"a", "a/1.txt", "a/x", "a/x/2.txt", "b", "b/3.txt", "top.txt"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir out;
        view.edit2 = out.Path();
        view.current = std::nullopt;
        if (c.chosen)
            view.Choose(*c.chosen);
        dialogs.shown.clear();
        form->ExportSelectedClick();
        EXPECT_EQ(dialogs.Messages(), Lines{c.message});
        EXPECT_EQ(test::PathsBelow(out.Path()), c.files);
        EXPECT_EQ(view.maximum, c.maximum);
        EXPECT_TRUE(view.commandsEnabled);
    }
}

TEST_F(Handlers, ChoosingAnEncodingDecodesTheNamesAgainForTreeAndExport)
{
    const TextCodec big5("BIG5");
    WriteArchive(dir / "tw.qov", 1, {Entry(*big5.FromUtf8("許\\功.txt"), "x")});
    Analyse(dir / "tw.qov");
    EXPECT_NE(TreeLines(view.tree).at(1), "  許");
    form->EncodingClick("BIG5");
    EXPECT_EQ(form->EncodingName(), "BIG5");
    EXPECT_EQ(TreeLines(view.tree), (Lines{"tw.qov", "  許", "    功.txt"}));
    Export(dir / "out");
    EXPECT_EQ(test::PathsBelow(dir / "out"), (Lines{"許", "許/功.txt"}));
}

}  // namespace
}  // namespace qov
