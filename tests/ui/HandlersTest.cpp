// The window's behaviour, without any window: TForm1's handlers against a
// view that only remembers what it was told.

#include "archive/Compare.h"
#include "archive/EntryData.h"
#include "archive/EntryPath.h"
#include "archive/Writer.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/FakePatch.h"
#include "tests/support/Pictures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TreeLines.h"
#include "ui/Naming.h"
#include "ui/Preview.h"
#include "ui/Texts.h"
#include "platform/PlatformError.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "ui/Unit1.h"

#include <condition_variable>
#include <cstdlib>
#include <csignal>
#include <deque>
#include <mutex>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qov {
namespace {

using test::Entry;
using Kind = test::FakeDialogs::Kind;
using Lines = std::vector<std::string>;
using test::TreeLines;

// What Analyse says of good.qov, the fixture of two sound entries.
const std::string kGoodAnalysed = kTextAnalysed;  // exactly as designed when nothing is damaged

// A watch that tells of a change when the test says a file was saved.
class FakeWatch final : public TFileWatch {
public:
    void Watch(const std::string& path, std::function<void()> changed) override
    {
        watched.emplace_back(path, std::move(changed));
    }
    void StopAll() override
    {
        watched.clear();
        stopped = true;
    }
    // What the system would tell once `path` was saved.
    void Saved(const std::string& path)
    {
        const auto copy = watched;
        for (const auto& [file, changed] : copy)
            if (file == path)
                changed();
    }
    std::vector<std::pair<std::string, std::function<void()>>> watched;
    bool stopped = false;
};

class FakeView final : public TForm1View {
public:
    std::string Text(TControl edit) const override { return edit == TControl::Edit1 ? edit1 : edit2; }
    void SetText(TControl edit, const std::string& text) override { (edit == TControl::Edit1 ? edit1 : edit2) = text; }
    void SetProgress(int p, int m) override
    {
        position = p;
        maximum = m;
        maxima.push_back(m);
    }
    void ShowTree(std::shared_ptr<const TTreeNodes> nodes) override
    {
        shown = std::move(nodes);
        if (onShowTree)
            onShowTree();
    }
    std::optional<TNodeId> CurrentNode() const override { return current; }
    void SelectNode(TNodeId node) override
    {
        if (selectFails)
            throw std::runtime_error("the tree cannot choose it");
        current = node;
    }
    void SetCaption(const std::string& text) override { captions.push_back(text); }
    void CommandsChanged() override
    {
        commandsEnabled = form->CommandOn(TCommand::Analyse);
        // As a toolkit does: a control turned off loses the focus to the next.
        if (!commandsEnabled && (focused == TControl::Button3 || focused == TControl::Button4))
            focused = TControl::Edit1;
    }
    TControl Focused() const override { return focused; }
    void Focus(TControl control) override { focused = control; }
    std::function<void()> onShowTree;
    void ProcessEvents() override
    {
        if (onProcessEvents)
            onProcessEvents();
    }
    void ShowPreview(TPreview p, bool inFront) override
    {
        previews.push_back(std::move(p));
        previewsInFront.push_back(inFront);
    }
    // The decoded picture takes the place of the preview that waited for it.
    void PreviewDecoded(TPreview p) override
    {
        ASSERT_FALSE(previews.empty());
        ASSERT_TRUE(previews.back().Decoding);
        previews.back() = std::move(p);
    }
    void Post(std::function<void()> task) override
    {
        const std::lock_guard lock(postedMutex);
        posted.push_back(std::move(task));
        postedWake.notify_one();
    }
    // Waits for a task posted from another thread and runs it, as the
    // window's loop would; false when none came in time.
    bool RunPosted(std::chrono::seconds wait = std::chrono::seconds(30))
    {
        std::function<void()> task;
        {
            std::unique_lock lock(postedMutex);
            if (!postedWake.wait_for(lock, wait, [&] { return !posted.empty(); }))
                return false;
            task = std::move(posted.front());
            posted.pop_front();
        }
        task();
        return true;
    }
    void Close() override
    {
        if (form->FormCloseQuery())
            closed = true;
    }
    void OpenFindBox() override { findBoxOpened = true; }
    void FindNext(bool forward) override { findSteps.push_back(forward); }
    bool OpenWithSystem(const std::string& path) override
    {
        openedWith.push_back(path);
        return opens;
    }
    TFileWatch& FileWatch() override { return watch; }
    std::vector<TNodeId> ChosenNodes() const override
    {
        return chosen.empty() ? TForm1View::ChosenNodes() : chosen;
    }
    void EditNodeText(TNodeId node) override { edited.push_back(node); }
    // The node whose texts, top first, are `path`.
    TNodeId NodeAt(const Lines& path)
    {
        const auto was = current;
        Choose(path);
        const TNodeId node = current.value_or(TTreeNodes::kTop);
        current = was;
        return node;
    }
    void LanguageChanged() override { ++languageChanges; }
    bool OpenFolder(const std::string& path) override
    {
        foldersOpened.push_back(path);
        return openFolderWorks;
    }

    const TTreeNodes& Tree() const { return *shown; }
    // The node whose texts, top first, are `path`, as a user clicks it.
    void Choose(const Lines& path)
    {
        TNodeId node = TTreeNodes::kTop;
        for (const auto& text : path) {
            TNodeId found = TTreeNodes::kTop;
            for (int32_t row = 0; row < shown->ChildCount(node) && found == TTreeNodes::kTop; ++row)
                if (shown->TextOf(shown->Child(node, row)) == Utf8ToUtf16(text))
                    found = shown->Child(node, row);
            ASSERT_NE(found, TTreeNodes::kTop) << "no node " << text;
            node = found;
        }
        current = node;
    }

    std::string edit1;
    std::string edit2;
    int languageChanges = 0;
    int position = 0;
    int maximum = 0;
    std::vector<int> maxima;  // every end the bar was given, in order
    std::optional<TNodeId> current;
    std::shared_ptr<const TTreeNodes> shown;
    bool commandsEnabled = true;
    TControl focused = TControl::Edit1;
    std::function<void()> onProcessEvents;
    bool closed = false;
    bool selectFails = false;
    bool findBoxOpened = false;
    std::vector<bool> findSteps;  // FindNext's directions
    std::vector<TNodeId> chosen;  // several nodes chosen; empty: the current one alone
    std::vector<TNodeId> edited;  // the nodes whose text was to be edited in place
    std::vector<std::string> foldersOpened;
    bool openFolderWorks = true;
    std::vector<TPreview> previews;
    std::vector<bool> previewsInFront;
    std::vector<std::string> captions;
    std::vector<std::string> openedWith;  // what OpenWithSystem was given
    bool opens = true;                    // whether the system has a program for it
    FakeWatch watch;
    std::mutex postedMutex;
    std::condition_variable postedWake;
    std::deque<std::function<void()>> posted;
    TForm1* form = nullptr;
};

class Handlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ResetPatches();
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
    EXPECT_EQ(TreeLines(view.Tree()), (Lines{"QOV资源文件解包器", "", "本工具可以解开这款游戏的大部分资源包。", "",
                                             "使用中如有疑问，欢迎到作者的网页上留言。", "", "", "", "",
                                             "—— 本工具作者"}));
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
        {"sound archive", dir / "good.qov", kGoodAnalysed},
        {"entry outside the file", dir / "bad-entry.qov",
         kTextAnalysed + "\n共 2 个条目，其中 1 个的数据超出了文件范围，导出时将跳过它们。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        Analyse(c.path);
        EXPECT_EQ(dialogs.Messages(), Lines{c.message});
        EXPECT_TRUE(view.commandsEnabled);
    }
    EXPECT_EQ(TreeLines(view.Tree()), (Lines{"bad-entry.qov", "  x", "  z"}));
}

TEST_F(Handlers, UnopenableFileGoesToTheErrorBoxAndTheWindowGoesOn)
{
    Analyse(dir / "missing.qov");
    const Lines errors = dialogs.Texts(Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "无法打开文件“" + dir / "missing.qov" + "”。\n找不到该文件或其所在的文件夹。");
    EXPECT_TRUE(dialogs.Messages().empty());
    EXPECT_TRUE(view.commandsEnabled);
    Analyse(dir / "good.qov");
    EXPECT_EQ(dialogs.Messages(), Lines{kGoodAnalysed});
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

// The bar stands at zero of the entries after an analysis and at their
// count after an export, as designed; any other work that moved it leaves
// it as the analysis does, whatever came before.
TEST_F(Handlers, ProgressStandsAtZeroAfterAnalysisAndAtTheCountAfterExport)
{
    test::WriteFile(dir / "old.qov", BuildArchive(9, {Entry("c.txt", "old")}));
    struct Step {
        const char* name;
        std::function<void()> run;
        int position;
    };
    const Step steps[] = {
        {"analysis", [&] { Analyse(dir / "good.qov"); }, 0},
        {"export", [&] { Export(dir / "out"); }, 2},
        {"content search", [&] { EXPECT_EQ(form->FindStep("bee", true, true), "第 1 个，共 1 个"); }, 0},
        {"export again", [&] { Export(dir / "out"); }, 2},
        {"comparison",
         [&] {
             dialogs.fileAnswers = {dir / "old.qov"};
             form->CompareClick();
         },
         0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        EXPECT_EQ(view.position, step.position);
        EXPECT_EQ(view.maximum, 2);
    }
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
    // Names with this system's separators; a name is one line, whatever it holds.
    EXPECT_EQ(lines[2], "“../up.txt”：名称含有“..”，会写到导出目录之外");
    EXPECT_EQ(lines[3], "“ctl\\x1b[2J\\n.txt/”：名称中没有文件名");
    EXPECT_EQ(lines[4], "“empty0/”：名称中没有文件名");
    EXPECT_EQ(lines[12], "……另有 3 个未列出。");
    EXPECT_EQ(test::PathsBelow(dir / "out"), Lines{"fine.txt"});
}

// Thousands of entries that all cover one block declare far more than the
// archive holds: each of the window's exports asks before it writes, and
// writes nothing when told no. (They land nowhere, so that going on
// writes only a.txt.)
TEST_F(Handlers, ExportAsksBeforeWritingWhatDeclaresFarMoreThanTheArchiveHolds)
{
    constexpr int64_t kBlock = int64_t(1) << 20;
    std::vector<test::TPlaced> entries = {{"a.txt", kBlock, 1, 0}};
    for (int k = 0; k < 2048; ++k)
        entries.push_back({test::Numbered("..\\e", k), 0, kBlock});
    const std::string archive = test::PlacedArchive(entries, test::Pattern(size_t(kBlock)) + "a");
    test::WriteFile(dir / "hostile.qov", archive);
    const std::string asked = "要导出的条目共有 2,147,483,649 字节 (2.0 GB)，远远超过资源文件本身的大小（"
                              + ByteSizeText(archive.size()) + "）：其中很多条目指向同一段数据。\n是否仍要导出？";
    Analyse(dir / "hostile.qov");
    view.edit2 = dir / "out";
    view.Choose({"hostile.qov"});
    for (const auto& click : {&TForm1::Button4Click, &TForm1::ExportSelectedClick, &TForm1::ExportConvertedClick}) {
        dialogs.shown.clear();
        dialogs.confirmAnswers = {false};
        (form.get()->*click)();
        EXPECT_EQ(dialogs.Texts(Kind::Ask), Lines{asked});
        EXPECT_EQ(dialogs.Kinds(), std::vector<Kind>{Kind::Ask});
        EXPECT_TRUE(test::PathsBelow(dir / "out").empty());
        EXPECT_TRUE(view.commandsEnabled);
    }
    dialogs.shown.clear();
    dialogs.confirmAnswers = {true};
    form->Button4Click();
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].rfind(kTextExported + "\n有 2048 个条目没有导出：", 0), 0u);
    EXPECT_EQ(test::FilesBelow(dir / "out"), (std::map<std::string, std::string>{{"a.txt", "a"}}));

    // Of several archives, the one it is about is named; told no, that one
    // fails with the reason, nothing of it made, and the others go on.
    std::filesystem::remove_all(test::PathOf(dir / "out"));
    test::MakeDir(dir / "out");
    dialogs.shown.clear();
    dialogs.confirmAnswers = {false};
    form->FilesDropped({dir / "hostile.qov", dir / "good.qov"}, false);
    const std::string reason = asked.substr(0, asked.rfind('\n'));
    EXPECT_EQ(dialogs.Texts(Kind::Ask), Lines{"“hostile.qov”：" + asked});
    EXPECT_EQ(dialogs.Texts(Kind::Warning),
              Lines{"有 1 个资源文件导出失败：\n“hostile.qov”：" + reason + "\n\ngood.qov → " + dir / "out/good"
                    + "\n导出 2 个文件。"});
    EXPECT_EQ(test::PathsBelow(dir / "out"), (Lines{"good", "good/a", "good/a/b.txt", "good/c.txt"}));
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
    EXPECT_NE(errors[0].find("有 1 个条目没有导出：\n“../up”"), std::string::npos) << errors[0];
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
    const Lines tree = TreeLines(view.Tree());
    Analyse(dir / "not.qov");
    EXPECT_EQ(TreeLines(view.Tree()), tree);
    EXPECT_EQ(view.position, 2);
    EXPECT_EQ(form->State().LoadedArchive, dir / "good.qov");
    // Putting the analysed path back allows the export again.
    dialogs.shown.clear();
    view.edit1 = dir / "good.qov";
    Export(dir / "out");
    EXPECT_EQ(dialogs.Messages(), Lines{kTextExported});
}

// Once another archive is analysed, the tree of the one before goes, with
// the names it kept, before the new tree is built: never a tree of the old
// entries over the new ones, nor both in memory.
TEST_F(Handlers, AnotherAnalysisLetsTheOldTreeGoFirst)
{
    test::WriteFile(dir / "second.qov", BuildArchive(3, {Entry("d\\e.txt", "dee")}));
    Analyse(dir / "good.qov");
    std::weak_ptr<const TTreeNodes> old = view.shown;
    std::vector<std::pair<size_t, bool>> shows;  // nodes shown, and whether the old tree was gone
    view.onShowTree = [&] { shows.emplace_back(view.shown->Count(), old.expired()); };
    Analyse(dir / "second.qov");
    view.onShowTree = nullptr;
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_EQ(shows[0], std::pair(size_t(0), true));
    EXPECT_GT(shows[1].first, 0u);
    EXPECT_EQ(view.Tree().TextOf(1), u"second.qov");
}

// Every file dialog the window opens is titled with what it is for, and
// each kind of file in its filter is named, not shown as its pattern alone.
TEST_F(Handlers, EveryFileDialogHasItsOwnTitleAndNamedFilters)
{
    test::WriteFile(dir / "new.txt", "new");
    test::MakeDir(dir / "work");
    Analyse(dir / "good.qov");
    view.Choose({"good.qov", "c.txt"});
    dialogs.shown.clear();
    struct Case {
        const char* name;
        std::function<void()> run;
        size_t dialogs;  // the file dialogs it opens, the last cancelled
    };
    const Case cases[] = {
        {"browse for the archive", [&] { form->Button1Click(); }, 1},
        {"add files", [&] { form->AddFilesClick(); }, 1},
        {"replace",
         [&] {
             dialogs.fileAnswers = {dir / "new.txt"};
             form->ReplaceClick();
         },
         2},
        {"pack like the original",
         [&] {
             dialogs.directoryAnswers = {dir / "work"};
             form->PackLikeClick();
         },
         1},
        {"compare", [&] { form->CompareClick(); }, 1},
        {"make a patch",
         [&] {
             dialogs.confirmAnswers = {true};
             dialogs.fileAnswers = {dir / "good.qov"};
             form->MakePatchClick();
         },
         2},
        {"apply a patch", [&] { form->ApplyPatchClick(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        c.run();
        size_t seen = 0;
        for (const auto& shown : dialogs.shown) {
            if (shown.kind != Kind::OpenFile && shown.kind != Kind::SaveFile)
                continue;
            ++seen;
            EXPECT_FALSE(shown.caption.empty()) << shown.text;
            const std::string& filter = shown.kind == Kind::SaveFile ? shown.filter : shown.text;
            std::vector<std::string> parts;
            for (size_t from = 0, bar = 0; bar != std::string::npos; from = bar + 1)
                parts.push_back(filter.substr(from, (bar = filter.find('|', from)) - from));
            ASSERT_EQ(parts.size() % 2, 0u) << filter;
            for (size_t i = 0; i < parts.size(); i += 2)
                EXPECT_NE(parts[i], parts[i + 1]) << filter;
        }
        EXPECT_EQ(seen, c.dialogs);
    }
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
        form->FilesDropped({c.path}, c.onEdit2);
        EXPECT_EQ(view.edit1, c.edit1);
        EXPECT_EQ(view.edit2, c.edit2);
    }
    EXPECT_TRUE(form->State().LoadedArchive.empty());
    EXPECT_EQ(dialogs.shown.size(), 4u);
}

// The focus goes back where it was once long work ends. The analysis's
// closing message finds the commands enabled; the export's comes first and
// the commands are enabled once it is closed, as designed.
TEST_F(Handlers, FocusComesBackAndTheClosingMessagesComeAsDesigned)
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
    EXPECT_FALSE(enabledAtMessage);
    EXPECT_TRUE(view.commandsEnabled);
    EXPECT_TRUE(disabledDuringWork);
    EXPECT_EQ(dialogs.Messages(), (Lines{kGoodAnalysed, kTextExported}));
}

TEST_F(Handlers, CloseAsksCancelKeepsEverythingOkCloses)
{
    Analyse(dir / "good.qov");
    view.edit2 = "/some/dir";
    const Lines tree = TreeLines(view.Tree());
    dialogs.confirmAnswers = {false, true};
    EXPECT_FALSE(form->FormCloseQuery());
    EXPECT_EQ(view.edit2, "/some/dir");
    EXPECT_EQ(TreeLines(view.Tree()), tree);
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
    // The close comes at the first yield once the work is under way (armed),
    // or once every entry is written (atTheEnd).
    bool armed = false;
    struct Case {
        const char* name;
        std::function<void()> work;
        std::function<void()> check;
        bool atTheEnd = false;  // nothing left to stop, nothing to say
    };
    const auto analysed = [&](const std::string& archive) {
        Analyse(archive);
        dialogs.shown.clear();
        armed = true;
    };
    const auto outIsEmpty = [&](bool empty) {
        return [&, empty] { EXPECT_EQ(test::PathsBelow(dir / "out").empty(), empty); };
    };
    const std::string big = test::ReadFile(dir / "big.qov");
    test::WriteFile(dir / "new.bin", test::Pattern(1000));
    test::MakeDir(dir / "src");
    test::WriteFile(dir / "src/big.bin", big);
    const Case cases[] = {
        {"an analysis and its tree", [&] { armed = true, Analyse(dir / "many.qov"); }, outIsEmpty(true)},
        {"an export", [&] { analysed(dir / "big.qov"), Export(dir / "out"); }, outIsEmpty(true)},
        {"an export at its last entry", [&] { analysed(dir / "good.qov"), Export(dir / "out"); }, outIsEmpty(false), true},
        // The archive written again, or packed anew: nothing is written,
        // even when every byte was.
        {"a replacement",
         [&] {
             analysed(dir / "big.qov");
             view.Choose({"big.qov", "big.bin"});
             dialogs.fileAnswers = {dir / "new.bin"};
             dialogs.saveAnswers = {dir / "big.qov"};
             form->ReplaceClick();
         },
         [&] { EXPECT_TRUE(test::ReadFile(dir / "big.qov") == big); }},
        {"a pack like the original",
         [&] {
             analysed(dir / "big.qov");
             dialogs.directoryAnswers = {dir / "src"};
             dialogs.saveAnswers = {dir / "packed.qov"};
             form->PackLikeClick();
         },
         [&] { EXPECT_FALSE(test::Exists(dir / "packed.qov")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(test::PathOf(dir / "out"));
        test::MakeDir(dir / "out");
        form = std::make_unique<TForm1>(view, dialogs);
        view.form = form.get();
        view.closed = false;
        form->SetYieldInterval(std::chrono::milliseconds(0));
        dialogs.confirmAnswers = {true};
        armed = false;
        bool asked = false;
        view.onProcessEvents = [&] {
            if (!armed || asked || (c.atTheEnd && (!form->Busy() || view.position < view.maximum)))
                return;
            asked = true;
            EXPECT_TRUE(form->Busy());
            EXPECT_FALSE(view.commandsEnabled);
            view.Close();  // the user closes the window
            EXPECT_FALSE(view.closed);
        };
        c.work();
        view.onProcessEvents = nullptr;
        EXPECT_TRUE(asked);
        EXPECT_TRUE(view.closed);
        EXPECT_EQ(dialogs.Texts(Kind::Confirm), Lines{"是否真的要退出？"});
        EXPECT_TRUE(dialogs.Messages().empty());
        EXPECT_TRUE(dialogs.Texts(Kind::Error).empty());
        c.check();
        dialogs.shown.clear();
    }
}

// 导出选中项: the entries at or below every node chosen, each once (a folder
// and a file inside it, the archive's node and anything), in one run that
// says one report; the bar runs over the entries it writes.
TEST_F(Handlers, ExportSelectedTakesTheEntriesBelowTheChosenNodes)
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
        std::vector<Lines> chosen;  // the current one first
        std::string message;
        Lines files;
        int maximum;
    };
    const Lines everything = {"a", "a/1.txt", "a/x", "a/x/2.txt", "b", "b/3.txt", "top.txt"};
    const Case cases[] = {
        {"nothing chosen", {}, kTextSelectFirst, {}, 4},
        {"a folder", {{"a.qov", "a"}}, kTextExported, {"a", "a/1.txt", "a/x", "a/x/2.txt"}, 2},
        {"a file", {{"a.qov", "top.txt"}}, kTextExported, {"top.txt"}, 1},
        {"the archive's own node", {{"a.qov"}}, kTextExported, everything, 4},
        {"two folders", {{"a.qov", "b"}, {"a.qov", "a", "x"}}, kTextExported, {"a", "a/x", "a/x/2.txt", "b", "b/3.txt"}, 2},
        {"a folder, a file inside it and a file beside",
         {{"a.qov", "a", "x", "2.txt"}, {"a.qov", "top.txt"}, {"a.qov", "a"}},
         kTextExported, {"a", "a/1.txt", "a/x", "a/x/2.txt", "top.txt"}, 3},
        {"the archive's own node and a folder", {{"a.qov", "b"}, {"a.qov"}}, kTextExported, everything, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir out;
        view.edit2 = out.Path();
        view.current = std::nullopt;
        view.chosen.clear();
        for (auto node = c.chosen.rbegin(); node != c.chosen.rend(); ++node)
            view.chosen.insert(view.chosen.begin(), view.NodeAt(*node));
        if (!c.chosen.empty())
            view.Choose(c.chosen.front());
        dialogs.shown.clear();
        form->ExportSelectedClick();
        EXPECT_EQ(dialogs.Messages(), Lines{c.message});
        EXPECT_EQ(test::PathsBelow(out.Path()), c.files);
        EXPECT_EQ(view.maximum, c.maximum);
        EXPECT_TRUE(view.commandsEnabled);
    }
}

// 导出为常用格式…: the chosen nodes' entries, a texture as a PNG, a GBK text
// as UTF-8, a picture that cannot be converted as it is, and the report
// says which.
TEST_F(Handlers, ExportConvertedConvertsTheEntriesBelowTheChosenNodes)
{
    const std::string bc1 = test::DdsHeader("DXT1", 4, 4) + std::string("\x00\xF8\x1F\x00\x00\x00\x00\x00", 8);
    WriteArchive(dir / "c.qov", 1, {Entry("tex\\a.dds", bc1), Entry("tex\\bad.dds", "DDS broken"),
                                    Entry("tex\\s.txt", test::Gbk("你好\r\n")), Entry("top.dds", bc1)});
    Analyse(dir / "c.qov");
    view.edit2 = dir / "out";
    view.current = std::nullopt;
    dialogs.shown.clear();
    form->ExportConvertedClick();
    EXPECT_EQ(dialogs.Messages(), Lines{kTextSelectFirst});

    // The folder and a file beside it, chosen together: one run, one report.
    view.Choose({"c.qov", "tex"});
    view.chosen = {view.NodeAt({"c.qov", "tex"}), view.NodeAt({"c.qov", "top.dds"})};
    dialogs.shown.clear();
    form->ExportConvertedClick();
    EXPECT_EQ(dialogs.Messages(), Lines{kTextExported + "\n有 3 个条目转换成了常用格式。\n有 1 个条目无法转换，按原样导出："
                                        "\n“tex" + std::string(1, kNativeSeparator) + "bad.dds”：图片已损坏或不完整。"});
    EXPECT_EQ(test::PathsBelow(dir / "out"), (Lines{"tex", "tex/a.dds.png", "tex/bad.dds", "tex/s.txt", "top.dds.png"}));
    EXPECT_EQ(test::ReadFile(dir / "out/tex/s.txt"), "你好\r\n");
    EXPECT_EQ(test::ReadFile(dir / "out/tex/bad.dds"), "DDS broken");
    const TDecodedImage png = DecodeImage(test::ReadFile(dir / "out/tex/a.dds.png"), "PNG");
    ASSERT_EQ(png.Image.Rgba.size(), 4u * 4 * 4);
    EXPECT_EQ(std::vector<uint8_t>(png.Image.Rgba.begin(), png.Image.Rgba.begin() + 4),
              std::vector<uint8_t>({255, 0, 0, 255}));
    EXPECT_TRUE(view.commandsEnabled);
}

TEST_F(Handlers, ChoosingAnEncodingDecodesTheNamesAgainForTreeAndExport)
{
    const TextCodec big5("BIG5");
    WriteArchive(dir / "tw.qov", 1, {Entry(*big5.FromUtf8("許\\功.txt"), "x")});
    Analyse(dir / "tw.qov");
    EXPECT_NE(TreeLines(view.Tree()).at(1), "  許");
    form->EncodingClick("BIG5");
    EXPECT_EQ(form->EncodingName(), "BIG5");
    EXPECT_EQ(TreeLines(view.Tree()), (Lines{"tw.qov", "  許", "    功.txt"}));
    Export(dir / "out");
    EXPECT_EQ(test::PathsBelow(dir / "out"), (Lines{"許", "許/功.txt"}));
}

TEST_F(Handlers, ChoosingALanguageSpeaksItAtOnceAndAtTheNextStart)
{
    const std::string config = dir / "config";
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    struct TBack {
        std::string Config;
        bool Had;
        ~TBack()
        {
            SetLanguage(TLanguage::Chinese);
            if (Had)
                ::setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
            else
                ::unsetenv("XDG_CONFIG_HOME");
        }
    } back{savedConfig, saved != nullptr};

    form->Run(TCommand::Language, "en");
    EXPECT_EQ(Language(), TLanguage::English);
    EXPECT_EQ(view.languageChanges, 1);
    EXPECT_EQ(view.captions, Lines{"QOV Unpacker"});
    EXPECT_EQ(dialogs.title, "QOV Unpacker");
    // The introductory text, shown until the first analysis, is given again.
    EXPECT_EQ(TreeLines(view.Tree()).at(0), "QOV Unpacker");
    EXPECT_EQ(TreeLines(view.Tree()).at(2), "This tool opens most of this game's resource archives.");
    // The language already spoken: nothing to do.
    form->Run(TCommand::Language, "en");
    EXPECT_EQ(view.languageChanges, 1);
    // The next start speaks it too.
    SetLanguage(TLanguage::Chinese);
    UseRememberedLanguage();
    EXPECT_EQ(Language(), TLanguage::English);

    // An archive's tree stays as it is; messages come in the language chosen.
    Analyse(dir / "good.qov");
    EXPECT_EQ(dialogs.Messages(), Lines{"Analysis finished"});
    form->Run(TCommand::Language, "zh");
    EXPECT_EQ(Language(), TLanguage::Chinese);
    EXPECT_EQ(TreeLines(view.Tree()).at(0), "good.qov");
    EXPECT_EQ(view.captions.back(), "QOV资源文件解包器");
    SetLanguage(TLanguage::English);
    UseRememberedLanguage();
    EXPECT_EQ(Language(), TLanguage::Chinese);
}

TEST_F(Handlers, PreviewShowsTheEntryAsTheExportWritesIt)
{
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\x07');
    const std::string gbk = *TextCodec("GBK").FromUtf8("中文说明\r\n第二行\r\n");
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(char(i));
    std::string archive = BuildArchive(3, {Entry("img\\a.png", png, 0x33), Entry("doc\\readme.txt", gbk, 0xC5),
                                           Entry("bin\\x.dat", bytes), Entry("dup.txt", "first"),
                                           Entry("dup.txt", "second"), Entry("bad.dat", "lost"),
                                           Entry("a\\b.txt", "earlier"), Entry("a\\.\\b.txt", "later, at a/b.txt too")});
    test::Put32(archive, test::Get32(archive, 12) + 4 + 16 * 5 + 4, 0x7FFFFFF0);
    test::WriteFile(dir / "p.qov", archive);
    Analyse(dir / "p.qov");

    struct Case {
        const char* name;
        Lines chosen;
        TPreviewKind kind;
        std::string format;
        std::string data;
        std::string problem;
        std::optional<TReason> picture{};  // as the decoding thread hands it back, a code
    };
    const Case cases[] = {
        {"a damaged image", {"p.qov", "img", "a.png"}, TPreviewKind::Image, "PNG", png, "", TReason::PictureDamaged},
        {"a GBK text", {"p.qov", "doc", "readme.txt"}, TPreviewKind::Text, "GBK", gbk, ""},
        {"bytes", {"p.qov", "bin", "x.dat"}, TPreviewKind::Bytes, "", bytes, ""},
        {"a name twice: the last one", {"p.qov", "dup.txt"}, TPreviewKind::Text, "UTF-8", "second", ""},
        {"a damaged entry", {"p.qov", "bad.dat"}, TPreviewKind::Problem, "", "", kPreviewDamaged},
        {"a later twin of the same path", {"p.qov", "a", "b.txt"}, TPreviewKind::Text, "UTF-8", "later, at a/b.txt too", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.Choose(c.chosen);
        view.previews.clear();
        form->PreviewClick();
        ASSERT_EQ(view.previews.size(), 1u);
        // A picture is decoded off the window's thread, and then shown.
        if (c.kind == TPreviewKind::Image) {
            EXPECT_TRUE(view.previews[0].Decoding);
            ASSERT_TRUE(view.RunPosted());
        }
        const TPreview& p = view.previews[0];
        EXPECT_EQ(p.Kind, c.kind);
        EXPECT_EQ(p.Format, c.format);
        EXPECT_EQ(p.Data, c.data);
        EXPECT_EQ(p.Problem, c.problem);
        EXPECT_EQ(p.PictureProblem ? std::optional(p.PictureProblem->Reason) : std::nullopt, c.picture);
        EXPECT_FALSE(p.Truncated);
    }
    EXPECT_EQ(dialogs.Messages(), Lines{kTextAnalysed + "\n共 8 个条目，其中 1 个的数据超出了文件范围，导出时将跳过它们。"});

    // Edit1 names another archive now: the preview says to analyse first.
    view.edit1 = dir / "other.qov";
    view.previews.clear();
    dialogs.shown.clear();
    form->PreviewClick();
    EXPECT_EQ(dialogs.Messages(), Lines{kTextAnalyseFirst});
    EXPECT_TRUE(view.previews.empty());
    view.edit1 = dir / "p.qov";

    // 导出选中项 on that node leaves what a whole export leaves there.
    test::TempDir out;
    view.edit2 = out.Path();
    view.Choose({"p.qov", "a", "b.txt"});
    form->ExportSelectedClick();
    EXPECT_EQ(test::ReadFile(out / "a/b.txt"), "later, at a/b.txt too");
    dialogs.shown.clear();

    // A folder: the menu asks for a file; a double click leaves it to the tree.
    view.Choose({"p.qov", "img"});
    view.previews.clear();
    dialogs.shown.clear();
    form->TreeNodeActivated();
    EXPECT_TRUE(dialogs.shown.empty());
    form->PreviewClick();
    EXPECT_EQ(dialogs.Messages(), Lines{kTextChooseFile});
    EXPECT_TRUE(view.previews.empty());
    view.Choose({"p.qov", "doc", "readme.txt"});
    form->TreeNodeActivated();
    EXPECT_EQ(view.previews.size(), 1u);

    // The archive replaced since the analysis: nothing of the new file is shown.
    WriteArchive(dir / "other.qov", 3, {Entry("doc\\readme.txt", "other")});
    test::RenameFile(dir / "other.qov", dir / "p.qov");
    view.previews.clear();
    form->PreviewClick();
    ASSERT_EQ(view.previews.size(), 1u);
    EXPECT_EQ(view.previews[0].Kind, TPreviewKind::Problem);
    EXPECT_EQ(view.previews[0].Problem, kPreviewChanged);
    EXPECT_TRUE(view.previews[0].Data.empty());
}

// While the preview is open it shows what the tree chooses, without taking
// the focus; folders leave the last entry shown; closed, it stays closed.
TEST_F(Handlers, ThePreviewFollowsTheTreeWhileOpen)
{
    WriteArchive(dir / "f.qov", 1, {Entry("a.txt", "first"), Entry("d\\b.txt", "second")});
    Analyse(dir / "f.qov");
    view.Choose({"f.qov", "a.txt"});
    form->TreeSelectionChanged();
    EXPECT_TRUE(view.previews.empty());
    form->TreeNodeActivated();
    ASSERT_EQ(view.previews.size(), 1u);
    EXPECT_TRUE(view.previewsInFront.back());
    view.Choose({"f.qov", "d", "b.txt"});
    form->TreeSelectionChanged();
    ASSERT_EQ(view.previews.size(), 2u);
    EXPECT_EQ(view.previews.back().Data, "second");
    EXPECT_FALSE(view.previewsInFront.back());
    view.Choose({"f.qov", "d"});
    form->TreeSelectionChanged();
    // Edit1 naming another archive: nothing shown, and nothing said.
    view.edit1 = dir / "other.qov";
    view.Choose({"f.qov", "a.txt"});
    form->TreeSelectionChanged();
    EXPECT_EQ(view.previews.size(), 2u);
    view.edit1 = dir / "f.qov";
    form->PreviewClosed();
    form->TreeSelectionChanged();
    EXPECT_EQ(view.previews.size(), 2u);
    EXPECT_EQ(dialogs.Messages(), Lines{kTextAnalysed});
}

TEST_F(Handlers, ArchivesNamedAtStartAreAnalysedOrExportedEach)
{
    form->OpenAtStart({dir / "good.qov"});
    EXPECT_EQ(view.edit1, dir / "good.qov");
    EXPECT_EQ(dialogs.Messages(), Lines{kGoodAnalysed});
    EXPECT_EQ(TreeLines(view.Tree()), (Lines{"good.qov", "  a", "    b.txt", "  c.txt"}));

    // Several, as a file manager opens them: the export folder asked for
    // (no answer: nothing done), then each exported into a folder of its own.
    WriteArchive(dir / "one.qov", 1, {Entry("a.txt", "1")});
    WriteArchive(dir / "two.qov", 1, {Entry("b.txt", "2")});
    dialogs.shown.clear();
    dialogs.directoryAnswers = {std::nullopt, dir / "out"};
    form->OpenAtStart({dir / "one.qov", dir / "two.qov"});
    EXPECT_EQ(dialogs.Kinds(), std::vector<Kind>{Kind::SelectDirectory});
    EXPECT_TRUE(view.edit2.empty());
    form->OpenAtStart({dir / "one.qov", dir / "two.qov"});
    EXPECT_EQ(view.edit2, dir / "out");
    EXPECT_EQ(test::PathsBelow(dir / "out"), (Lines{"one", "one/a.txt", "two", "two/b.txt"}));
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].rfind(kTextExported + "\n\none.qov → ", 0), 0u) << dialogs.Messages()[0];
    EXPECT_EQ(view.edit1, dir / "good.qov");  // the window's own archive is left alone
}

TEST_F(Handlers, TooltipsGiveThePathAndWhatLiesBelow)
{
    EXPECT_EQ(NodeTooltip(view.Tree(), view.Tree().Child(TTreeNodes::kTop, 0)), "");  // the introductory text
    WriteArchive(dir / "t.qov", 1, {Entry("a\\b.txt", "bee"), Entry("a\\c\\d.bin", std::string(1500, 'd')),
                                    Entry("a\\b.txt", "bees"), Entry("e\x01.txt", "")});
    Analyse(dir / "t.qov");
    const TTreeNodes& nodes = view.Tree();
    const TNodeId root = nodes.Child(TTreeNodes::kTop, 0);
    const TNodeId a = nodes.Child(root, 0);
    struct Case {
        const char* name;
        TNodeId node;
        std::string tooltip;
    };
    const Case cases[] = {
        {"the archive", root, "t.qov\n共 4 个条目，合计 1,507 字节"},
        {"a folder", a, "a\n共 3 个条目，合计 1,507 字节"},
        {"a file named twice: its last entry", nodes.Child(a, 0), "a/b.txt\n大小：4 字节"},
        {"a folder's file", nodes.Child(nodes.Child(a, 1), 0), "a/c/d.bin\n大小：1,500 字节"},
        {"a control character", nodes.Child(root, 1), "e\\x01.txt\n大小：0 字节"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NodeTooltip(nodes, c.node), c.tooltip);
    }
    EXPECT_EQ(Utf16ToUtf8(ShownText(nodes, nodes.Child(root, 1))), "e\\x01.txt");
}

// Each entry stands in the tree where an export puts it: '/' separates as
// '\\' does, "." components are no folders, so twins are one file, which
// its tooltip, the preview and an export of it agree is the later twin. A
// name that lands nowhere stands by itself below the archive, named as the
// export's report names it.
TEST_F(Handlers, TheTreeShowsEachEntryWhereTheExportPutsIt)
{
    WriteArchive(dir / "w.qov", 1, {Entry("a\\b.txt", "bee"), Entry("c/d.txt", "dee"), Entry("a\\.\\b.txt", "later twin"),
                                    Entry("Mix\\Up.TXT", "mixed"), Entry("..\\up.txt", "up")});
    Analyse(dir / "w.qov");
    EXPECT_EQ(TreeLines(view.Tree()),
              (Lines{"w.qov", "  a", "    b.txt", "  c", "    d.txt", "  Mix", "    Up.TXT", "  ../up.txt"}));
    const std::string skipped = "“../up.txt”：名称含有“..”，会写到导出目录之外";
    struct Case {
        const char* name;
        Lines chosen;
        std::string tooltip;
        std::string data;     // what the preview shows
        std::string summary;  // how the preview's summary starts
        Lines files;          // what exporting the chosen node writes
        std::string said;
    };
    const Case cases[] = {
        {"twins", {"w.qov", "a", "b.txt"}, "a/b.txt\n大小：10 字节", "later twin", "a/./b.txt\n大小：10 字节",
         {"a", "a/b.txt"}, kTextExported},
        {"a name with '/'", {"w.qov", "c", "d.txt"}, "c/d.txt\n大小：3 字节", "dee", "c/d.txt\n大小：3 字节",
         {"c", "c/d.txt"}, kTextExported},
        {"letter case as stored", {"w.qov", "Mix", "Up.TXT"}, "Mix/Up.TXT\n大小：5 字节", "mixed",
         "Mix/Up.TXT\n大小：5 字节", {"Mix", "Mix/Up.TXT"}, kTextExported},
        {"a name that lands nowhere", {"w.qov", "../up.txt"}, "../up.txt\n大小：2 字节", "up", "../up.txt\n大小：2 字节",
         {}, kTextExported + "\n有 1 个条目没有导出：\n" + skipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.Choose(c.chosen);
        EXPECT_EQ(NodeTooltip(view.Tree(), *view.current), c.tooltip);
        view.previews.clear();
        form->PreviewClick();
        ASSERT_EQ(view.previews.size(), 1u);
        EXPECT_EQ(view.previews[0].Data, c.data);
        EXPECT_EQ(PreviewSummary(view.previews[0]).substr(0, c.summary.size()), c.summary);
        test::TempDir out;
        view.edit2 = out.Path();
        dialogs.shown.clear();
        form->ExportSelectedClick();
        EXPECT_EQ(test::PathsBelow(out.Path()), c.files);
        if (!c.files.empty()) {
            EXPECT_EQ(test::ReadFile(out / c.files.back()), c.data);  // the entry the preview showed
        }
        EXPECT_EQ(dialogs.Messages(), Lines{c.said});
    }
    // The whole export leaves the same.
    dialogs.shown.clear();
    Export(dir / "out");
    EXPECT_EQ(test::PathsBelow(dir / "out"), (Lines{"Mix", "Mix/Up.TXT", "a", "a/b.txt", "c", "c/d.txt"}));
    EXPECT_EQ(test::ReadFile(dir / "out/a/b.txt"), "later twin");
    EXPECT_EQ(dialogs.Messages(), Lines{kTextExported + "\n有 1 个条目没有导出：\n" + skipped});
}

}  // namespace
}  // namespace qov

namespace qov {
namespace {

std::string PathText(const TTreeNodes& nodes, TNodeId node)
{
    std::string path;
    for (const std::u16string& text : PathOf(nodes, node)) {
        if (!path.empty())
            path += '\\';
        path += Utf16ToUtf8(text);
    }
    return path;
}

// Find goes through the file nodes whose entry's path holds the text, in the
// order the tree shows them, letter case ignored and '/' the same as '\',
// round at both ends; folders alone never match.
TEST_F(Handlers, FindStepsThroughTheMatchesInTheTreesOrder)
{
    WriteArchive(dir / "f.qov", 1, {Entry("Data\\Ui\\Title.PNG", "1"), Entry("data\\readme.txt", "2"),
                                    Entry("ui\\title.png", "3"), Entry("Other\\data/ui/x.png", "4"),
                                    Entry("data\\ui", "5")});
    EXPECT_EQ(form->FindStep("title", true), kTextFindNothing);  // no archive yet
    Analyse(dir / "f.qov");
    struct Step {
        const char* text;
        bool forward;
        std::string said;
        std::string chosen;  // the node's path, archive first; empty when none is chosen
    };
    const Step steps[] = {
        {"DATA/UI", true, "第 1 个，共 3 个", "f.qov\\Data\\Ui\\Title.PNG"},
        {"DATA/UI", true, "第 2 个，共 3 个", "f.qov\\data\\ui"},
        {"DATA/UI", true, "第 3 个，共 3 个", "f.qov\\Other\\data\\ui\\x.png"},
        {"DATA/UI", true, "第 1 个，共 3 个", "f.qov\\Data\\Ui\\Title.PNG"},
        {"data\\ui", false, "第 3 个，共 3 个", "f.qov\\Other\\data\\ui\\x.png"},
        {"title.png", false, "第 2 个，共 2 个", "f.qov\\ui\\title.png"},
        {"title.png", false, "第 1 个，共 2 个", "f.qov\\Data\\Ui\\Title.PNG"},
        {"other", true, "第 1 个，共 1 个", "f.qov\\Other\\data\\ui\\x.png"},
        {"nowhere", true, kTextFindNothing, "f.qov\\Other\\data\\ui\\x.png"},
        {"", true, "", "f.qov\\Other\\data\\ui\\x.png"},
        {"ui/", true, "第 1 个，共 3 个", "f.qov\\Data\\Ui\\Title.PNG"},
        {"ui/", true, "第 2 个，共 3 个", "f.qov\\ui\\title.png"},
        {"data／ui／", true, "第 2 个，共 2 个", "f.qov\\Other\\data\\ui\\x.png"},
    };
    view.current.reset();
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.text) + (s.forward ? " forward" : " back"));
        EXPECT_EQ(form->FindStep(s.text, s.forward), s.said);
        EXPECT_EQ(view.current ? PathText(view.Tree(), *view.current) : "", s.chosen);
    }
}

// The replace dialog offers files of the entry's kind first, by its
// extension in any letter case, and for a texture the pictures it can be
// converted from; a name is untrusted, so an extension that
// would break the filter's syntax gives every file only.
TEST(ReplaceDialog, FiltersByTheEntrysKind)
{
    const std::string every = "所有文件 (*.*)|*.*";
    // Textures are offered every file they are made from first, a PNG (what
    // an export makes of them) before their own kind, then a PNG alone and
    // their own kind alone.
    const std::string others = "*.jpg;*.JPG;*.jpeg;*.JPEG;*.bmp;*.BMP;*.gif;*.GIF;*.webp;*.WEBP";
    const std::string png = "PNG 图片 (*.png)|*.png;*.PNG|";
    const std::string forDds = "可用于该条目的文件 (*.png;*.dds;*.jpg;*.bmp;*.gif;*.webp;*.tga)|*.png;*.PNG;*.dds;*.DDS;"
                               + others + ";*.tga;*.TGA|" + png;
    const std::string forTga = "可用于该条目的文件 (*.png;*.tga;*.jpg;*.bmp;*.gif;*.webp)|*.png;*.PNG;*.tga;*.TGA;"
                               + others + "|" + png;
    const std::pair<std::string, std::string> cases[] = {
        {"title.dds", forDds + "DDS 纹理 (*.dds)|*.dds;*.DDS|" + every},
        {"Title.Dds", "可用于该条目的文件 (*.png;*.dds;*.jpg;*.bmp;*.gif;*.webp;*.tga)|*.png;*.PNG;*.dds;*.DDS;*.Dds;"
                          + others + ";*.tga;*.TGA|" + png + "DDS 纹理 (*.dds)|*.dds;*.DDS;*.Dds|" + every},
        {"face.TGA", forTga + "TGA 图片 (*.tga)|*.tga;*.TGA|" + every},
        {"story.TXT", "文本文件 (*.txt)|*.txt;*.TXT|" + every},
        {"a.tar.gz", "GZ 文件 (*.gz)|*.gz;*.GZ|" + every},
        {"noextension", every},
        {".hidden", every},
        {"dot.", every},
        {"x.d|s", every},
        {"x.a;b", every},
        {"x.*", every},
        {"x.图片", every},
    };
    for (const auto& [name, filter] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReplaceFilter(name), filter);
    }
    EXPECT_EQ(ReplaceTitle("title.dds"), "替换 title.dds");
}

// Closing the find box gives the keyboard's focus to the match its last step
// chose, in the tree (Enter then previews it, not what had the focus
// before); after a step that found nothing, the focus goes back as it was.
TEST_F(Handlers, ClosingTheFindBoxFocusesTheMatchInTheTree)
{
    Analyse(dir / "good.qov");
    struct Case {
        const char* text;
        TControl focused;  // once the box is closed
    };
    const Case cases[] = {
        {"b.txt", TControl::TreeView1},
        {"nowhere", TControl::Button3},
        {"", TControl::Button3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        view.focused = TControl::Button3;
        form->FindStep(c.text, true);
        form->FindClosed();
        EXPECT_EQ(view.focused, c.focused);
    }
    // The match is the chosen node: Enter previews it.
    form->FindStep("b.txt", true);
    form->FindClosed();
    form->TreeNodeActivated();
    ASSERT_EQ(view.previews.size(), 1u);
    EXPECT_EQ(view.previews[0].Name, "a\\b.txt");  // as stored
    // An analysis since makes another tree: the match is gone with the old one.
    form->FindStep("b.txt", true);
    Analyse(dir / "good.qov");
    view.focused = TControl::Button3;
    form->FindClosed();
    EXPECT_EQ(view.focused, TControl::Button3);
}

// The tree as the windows show it: each node's mark before its text.
Lines ShownLines(const TTreeNodes& nodes, TNodeId parent = TTreeNodes::kTop, int depth = 0)
{
    Lines out;
    for (int32_t row = 0; row < nodes.ChildCount(parent); ++row) {
        const TNodeId node = nodes.Child(parent, row);
        out.push_back(std::string(size_t(depth) * 2, ' ') + Utf16ToUtf8(ShownText(nodes, node)));
        const Lines below = ShownLines(nodes, node, depth + 1);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

// Compare marks what the archive shown added or changed since an older one
// (a file where every entry is new as new, one where any is new or changed
// as changed), names the removed entries, the first few, and F3 with no
// text steps through the marks; the next analysis clears them.
TEST_F(Handlers, CompareMarksWhatChangedSinceAnOlderArchive)
{
    std::vector<TPackEntry> older = {Entry("ui\\same.png", "s"), Entry("ui\\changed.png", "old"),
                                     Entry("keyed.txt", "0123456789abcdefghijklmnop", 1), Entry("twice", "1")};
    for (int i = 0; i < kReportedEntries + 2; ++i)
        older.push_back(Entry("gone\\" + std::to_string(i) + ".txt", "g"));
    WriteArchive(dir / "old.qov", 1, older);
    WriteArchive(dir / "new.qov", 2,
                 {Entry("ui\\same.png", "s"), Entry("ui/added.png", "a"), Entry("ui\\changed.png", "new"),
                  Entry("keyed.txt", "0123456789abcdefghijklmnop", 2), Entry("dup", "1"), Entry("dup", "2"),
                  Entry("twice", "1"), Entry("twice", "2")});
    // Nothing to compare before an analysis; a cancelled choice does nothing.
    dialogs.fileAnswers = {dir / "old.qov"};
    form->CompareClick();
    EXPECT_EQ(dialogs.Messages(), Lines{kTextAnalyseFirst});
    EXPECT_FALSE(form->CommandOn(TCommand::Compare));
    Analyse(dir / "new.qov");
    EXPECT_TRUE(form->CommandOn(TCommand::Compare));
    dialogs.shown.clear();
    dialogs.fileAnswers = {std::nullopt, dir / "old.qov"};
    form->CompareClick();
    EXPECT_TRUE(dialogs.Messages().empty());

    form->CompareClick();
    Lines said = {"比较完毕。较早的资源文件：\n" + dir / "old.qov" + "\n新增 4 个，改动 1 个，删除 12 个。\n"
                  "列表中新增的条目标有“[新]”，改动的标有“[改]”；查找框为空时，按 F3 逐个查看。\n删除的条目："};
    for (int i = 0; i < kReportedEntries; ++i)
        said[0].append("\n").append(test::Shown("gone/" + std::to_string(i) + ".txt"));
    said[0] += "\n……另有 2 个";
    EXPECT_EQ(dialogs.Messages(), said);
    EXPECT_EQ(ShownLines(view.Tree()), (Lines{"new.qov", "  ui", "    same.png", "    [新] added.png",
                                               "    [改] changed.png", "  keyed.txt", "  [新] dup", "  [改] twice"}));
    EXPECT_EQ(view.maximum, 8);

    struct Step {
        bool forward;
        std::string said;
        std::string chosen;
    };
    const Step steps[] = {
        {true, "第 1 个，共 4 个", "new.qov\\ui\\added.png"}, {true, "第 2 个，共 4 个", "new.qov\\ui\\changed.png"},
        {true, "第 3 个，共 4 个", "new.qov\\dup"},             {true, "第 4 个，共 4 个", "new.qov\\twice"},
        {true, "第 1 个，共 4 个", "new.qov\\ui\\added.png"}, {false, "第 4 个，共 4 个", "new.qov\\twice"},
    };
    view.current.reset();
    for (const Step& s : steps) {
        EXPECT_EQ(form->FindStep("", s.forward), s.said);
        EXPECT_EQ(view.current ? PathText(view.Tree(), *view.current) : "", s.chosen);
    }
    // A text finds as before, marks or not.
    EXPECT_EQ(form->FindStep("same", true), "第 1 个，共 1 个");

    // Analysed again: no marks, and an empty find text finds nothing.
    Analyse(dir / "new.qov");
    EXPECT_EQ(ShownLines(view.Tree()), TreeLines(view.Tree()));
    EXPECT_EQ(form->FindStep("", true), "");
}

TEST_F(Handlers, CompareSaysWhenNothingDiffersOrTheOlderIsNoArchive)
{
    WriteArchive(dir / "same.qov", 3, {Entry("c.txt", "sea", 0x11), Entry("a/b.txt", "bee", 0x22)});
    Analyse(dir / "good.qov");
    dialogs.shown.clear();
    dialogs.fileAnswers = {dir / "same.qov", dir / "not.qov"};
    form->CompareClick();
    EXPECT_EQ(dialogs.Messages(), Lines{"比较完毕。较早的资源文件：\n" + dir / "same.qov" + "\n两个资源文件的条目和内容完全相同。"});
    EXPECT_EQ(ShownLines(view.Tree()), TreeLines(view.Tree()));
    form->CompareClick();
    EXPECT_EQ(dialogs.Texts(Kind::Warning), Lines{"无法与这个文件比较：\n" + dir / "not.qov" + "\n" + kTextNotQov});
    EXPECT_TRUE(view.commandsEnabled);
}

// Archives whose entries share their data, placed otherwise in each, past
// what a comparison reads: the box says how many were left uncompared.
TEST_F(Handlers, CompareSaysWhatItLeftForOverlappingData)
{
    constexpr int64_t kBlock = int64_t(1) << 20;
    std::vector<test::TPlaced> older, newer;
    for (int k = 0; k < 64; ++k) {
        const std::string name = std::to_string(k) + ".bin";
        older.push_back({name, 0, kBlock});
        newer.push_back({name, k, kBlock});
    }
    const std::string block(size_t(kBlock + 64), 'x');
    test::WriteFile(dir / "old.qov", test::PlacedArchive(older, block));
    test::WriteFile(dir / "new.qov", test::PlacedArchive(newer, block));
    TArchiveState olderState, newerState;
    ASSERT_TRUE(AnalyseArchive(dir / "old.qov", olderState).Succeeded());
    ASSERT_TRUE(AnalyseArchive(dir / "new.qov", newerState).Succeeded());
    const size_t left = CompareArchives(olderState, newerState, TextCodec("GBK")).Uncompared.size();
    ASSERT_GT(left, 0u);
    Analyse(dir / "new.qov");
    dialogs.shown.clear();
    dialogs.fileAnswers = {dir / "old.qov"};
    form->CompareClick();
    EXPECT_EQ(dialogs.Messages(), Lines{"比较完毕。较早的资源文件：\n" + dir / "old.qov" + "\n新增 0 个，改动 0 个，删除 0 个。\n另有 "
                                        + std::to_string(left)
                                        + " 个条目的数据与其他条目重叠，且在两个资源文件中的位置各不相同，"
                                          "逐一比较的工作量过大，没有比较。"});
}

// Replace writes the entry an export leaves at the chosen file, every other
// byte of the archive as it was, and analyses the archive again.
TEST_F(Handlers, ReplaceWritesTheChosenEntryAndAnalysesAgain)
{
    WriteArchive(dir / "r.qov", 7, {Entry("a\\story.txt", "old story!", 0x21), Entry("b.bin", test::Pattern(5000), 0x42),
                                    Entry("a\\story.txt", "later same", 0x63)});
    const std::string before = test::ReadFile(dir / "r.qov");
    test::WriteFile(dir / "new.txt", "NEW STORY!");
    Analyse(dir / "r.qov");
    dialogs.shown.clear();

    view.current.reset();
    form->ReplaceClick();
    view.Choose({"r.qov", "a"});
    form->ReplaceClick();
    view.Choose({"r.qov", "a", "story.txt"});
    dialogs.fileAnswers = {std::nullopt, dir / "new.txt"};
    dialogs.saveAnswers = {std::nullopt};
    form->ReplaceClick();  // no file chosen
    form->ReplaceClick();  // not saved
    EXPECT_EQ(dialogs.Messages(), (Lines{kTextChooseFileToReplace, kTextChooseFileToReplace}));
    EXPECT_EQ(test::ReadFile(dir / "r.qov"), before);

    dialogs.fileAnswers = {dir / "new.txt"};
    dialogs.saveAnswers = {dir / "r.qov"};
    form->ReplaceClick();
    // Titled with the entry's name, its kind first; with nothing exported
    // there yet, the dialog starts where the system likes.
    const auto open = std::find_if(dialogs.shown.rbegin(), dialogs.shown.rend(),
                                   [](const test::FakeDialogs::Shown& shown) { return shown.kind == Kind::OpenFile; });
    ASSERT_NE(open, dialogs.shown.rend());
    EXPECT_EQ(open->text, "文本文件 (*.txt)|*.txt;*.TXT|所有文件 (*.*)|*.*");
    EXPECT_EQ(open->caption, "替换 story.txt");
    EXPECT_EQ(open->start, "");
    EXPECT_EQ(dialogs.Texts(Kind::SaveFile).back(), dir / "r.qov");  // over itself unless saved as another
    EXPECT_EQ(dialogs.Messages().back(), "替换完毕，已重新分析资源文件：\n" + dir / "r.qov");
    EXPECT_TRUE(view.commandsEnabled);
    // The tree, built again, has the replaced entry chosen.
    ASSERT_TRUE(view.current);
    EXPECT_EQ(PathText(view.Tree(), *view.current), "r.qov\\a\\story.txt");
    const std::string after = test::ReadFile(dir / "r.qov");
    ASSERT_EQ(after.size(), before.size());
    const TArchiveEntry replaced = form->State().EntryList[2];
    EXPECT_EQ(replaced.Key, 0x63);
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] != before[i]) {
            ASSERT_TRUE(int64_t(i) >= replaced.Offset && int64_t(i) < replaced.Offset + replaced.Size) << i;
        }
    }
    Export(dir / "out");
    EXPECT_EQ(test::ReadFile(dir / "out/a/story.txt"), "NEW STORY!");
    EXPECT_EQ(test::ReadFile(dir / "out/b.bin"), test::Pattern(5000));

    // Exported, the entry's file is where the dialog starts; saved as
    // another archive, the entry is still the one chosen.
    test::WriteFile(dir / "newer.bin", "BIN");
    view.Choose({"r.qov", "b.bin"});
    dialogs.shown.clear();
    dialogs.fileAnswers = {dir / "newer.bin"};
    dialogs.saveAnswers = {dir / "r2.qov"};
    form->ReplaceClick();
    ASSERT_EQ(dialogs.shown.at(0).kind, Kind::OpenFile);
    EXPECT_EQ(dialogs.shown[0].text, "BIN 文件 (*.bin)|*.bin;*.BIN|所有文件 (*.*)|*.*");
    EXPECT_EQ(dialogs.shown[0].caption, "替换 b.bin");
    EXPECT_EQ(dialogs.shown[0].start, dir / "out");
    ASSERT_TRUE(view.current);
    EXPECT_EQ(PathText(view.Tree(), *view.current), "r2.qov\\b.bin");
    view.Choose({"r2.qov", "a", "story.txt"});
    dialogs.shown.clear();
    form->ReplaceClick();  // cancelled
    EXPECT_EQ(dialogs.shown.at(0).start, dir / "out" + "/a");
}

TEST_F(Handlers, AReplacementThatCannotBeMadeLeavesTheArchiveAsItWas)
{
    const std::string good = test::ReadFile(dir / "good.qov");
    struct Case {
        const char* name;
        std::string file;
        std::function<void()> before;  // after the analysis
        std::string said;              // the start of the error box
    };
    const Case cases[] = {
        {"a missing file", dir / "missing.txt", [] {}, "没有替换，资源文件保持原样。\n无法打开文件“" + dir / "missing.txt" + "”。\n找不到该文件或其所在的文件夹。"},
        {"the archive changed since", dir / "not.qov",
         [&] {
             std::string changed = good;
             changed.back() ^= 1;
             test::SleepMs(20);
             test::WriteFile(dir / "good.qov", changed);
         },
         "没有替换，资源文件保持原样。\n请先点击“分析”按钮，对资源文件进行分析\n资源文件在分析之后已经改变。"},
        // Said in Chinese, as every reason the window gives.
        {"an archive with other hard links", dir / "not.qov",
         [&] { std::filesystem::create_hard_link(test::PathOf(dir / "good.qov"), test::PathOf(dir / "linked.qov")); },
         "没有替换，资源文件保持原样。\n无法创建文件“" + dir / "good.qov" + "”。\n"
                                                  "该文件还有其他硬链接，替换后它们仍会指向旧文件，因此没有替换。请另存为其他文件名。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(dir / "good.qov", good);
        Analyse(dir / "good.qov");
        c.before();
        const std::string archive = test::ReadFile(dir / "good.qov");
        dialogs.shown.clear();
        view.Choose({"good.qov", "c.txt"});
        dialogs.fileAnswers = {c.file};
        dialogs.saveAnswers = {dir / "good.qov"};
        form->ReplaceClick();
        EXPECT_EQ(dialogs.Texts(Kind::Warning), Lines{c.said});
        EXPECT_EQ(test::ReadFile(dir / "good.qov"), archive);
        EXPECT_TRUE(view.commandsEnabled);
    }
    // Edit1 names another archive than the tree shows: each command of the
    // tree says to analyse first.
    Analyse(dir / "good.qov");
    view.edit1 = dir / "not.qov";
    view.edit2 = dir / "out";
    view.Choose({"good.qov", "c.txt"});
    dialogs.shown.clear();
    form->ReplaceClick();
    form->PackLikeClick();
    form->PreviewClick();
    form->ExportSelectedClick();
    EXPECT_EQ(dialogs.Messages(), Lines(4, kTextAnalyseFirst));
    EXPECT_TRUE(test::PathsBelow(dir / "out").empty());
}

// 添加文件…, 删除 and 重命名, and files dropped on the tree: each one write
// of the archive over itself, analysed again, the tree showing the result
// and the node of what changed chosen; a refusal leaves the archive as it
// was and says why in the warning box.
TEST_F(Handlers, AddRemoveAndRenameWriteTheArchiveAndShowTheResult)
{
    const std::string e = dir / "e.qov";
    WriteArchive(e, 0x5EED, {Entry("a\\b.txt", "bee", 0x11), Entry("a\\c.txt", "sea", 0x12), Entry("d.txt", "dee", 0x13)});
    test::WriteFile(dir / "new.txt", "new");
    test::MakeDir(dir / "c");
    test::WriteFile(dir / "c/c.txt", "SEA");
    test::MakeDir(dir / "drop");
    test::MakeDir(dir / "drop/sub");
    test::WriteFile(dir / "drop/x.txt", "ex");
    test::WriteFile(dir / "drop/sub/y.txt", "why");
    Analyse(e);
    const auto names = [&] {
        TArchiveState state;
        EXPECT_TRUE(AnalyseArchive(e, state).Succeeded());
        Lines all;
        for (size_t i = 0; i < state.EntryList.size(); ++i)
            all.emplace_back(state.EntryList.NameText(i));
        return all;
    };
    const auto chosen = [&] { return view.current ? PathText(view.Tree(), *view.current) : std::string(); };

    // A file's node adds into its folder; the new entry is chosen.
    view.Choose({"e.qov", "a", "b.txt"});
    dialogs.shown.clear();
    dialogs.manyFileAnswers = {{dir / "new.txt"}};
    form->AddFilesClick();
    EXPECT_EQ(dialogs.Messages(), Lines{EditedText(TEditKind::Add, 1, e)});
    EXPECT_EQ(names(), (Lines{"a\\b.txt", "a\\c.txt", "d.txt", "a\\new.txt"}));
    EXPECT_EQ(chosen(), "e.qov\\a\\new.txt");

    // A name that is an entry's already: asked, and No leaves the archive as it was.
    std::string before = test::ReadFile(e);
    view.Choose({"e.qov", "a"});
    dialogs.shown.clear();
    dialogs.manyFileAnswers = {{dir / "c/c.txt"}};
    dialogs.confirmAnswers = {false};
    form->AddFilesClick();
    EXPECT_EQ(dialogs.Texts(Kind::Ask), Lines{ReplaceQuestionText({"a/c.txt"})});
    EXPECT_TRUE(dialogs.Messages().empty());
    EXPECT_EQ(test::ReadFile(e), before);
    // Yes gives it the file's data, its place kept.
    dialogs.manyFileAnswers = {{dir / "c/c.txt"}};
    dialogs.confirmAnswers = {true};
    form->AddFilesClick();
    EXPECT_EQ(names(), (Lines{"a\\b.txt", "a\\c.txt", "d.txt", "a\\new.txt"}));
    EXPECT_EQ(form->State().EntryList[1].Key, 0x12);

    // A folder dropped on a folder's node goes below it by its own name; an
    // archive dropped alone is opened as any drop opens it.
    // What the walk left out is said with what was added, as added, not packed.
    const bool linked = test::TryMakeSymlink(dir / "new.txt", dir / "drop/link.txt");
    test::WriteFile(dir / "drop/.qovtmp-1-2", "named like a run's temporary file");
    dialogs.shown.clear();
    form->FilesDroppedOnNode({dir / "drop"}, view.NodeAt({"e.qov", "a"}));
    EXPECT_EQ(names(), (Lines{"a\\b.txt", "a\\c.txt", "d.txt", "a\\new.txt", "a\\drop\\sub\\y.txt",
                              "a\\drop\\x.txt"}));
    EXPECT_EQ(dialogs.Messages(),
              Lines{EditedText(TEditKind::Add, 2, e) + "\n以下文件没有添加：\n“" + dir / "drop/.qovtmp-1-2"
                    + "”：名称与本程序的临时文件相同（可能是中断的运行留下的），没有加入；改名后即可加入。"
                    + (linked ? "\n有 1 个符号链接没有添加。" : "")});
    form->FilesDroppedOnNode({dir / "good.qov"}, view.NodeAt({"e.qov", "a"}));
    EXPECT_EQ(view.edit1, dir / "good.qov");
    view.edit1 = e;

    // Several nodes removed at once, after a question; No removes nothing.
    view.chosen = {view.NodeAt({"e.qov", "a", "drop"}), view.NodeAt({"e.qov", "d.txt"})};
    before = test::ReadFile(e);
    dialogs.shown.clear();
    dialogs.confirmAnswers = {false, true};
    form->RemoveClick();
    EXPECT_EQ(test::ReadFile(e), before);
    form->RemoveClick();
    EXPECT_EQ(dialogs.Texts(Kind::Ask), Lines(2, RemoveQuestionText({"a/drop", "d.txt"}, 3)));
    EXPECT_EQ(dialogs.Messages(), Lines{EditedText(TEditKind::Remove, 3, e)});
    EXPECT_EQ(names(), (Lines{"a\\b.txt", "a\\c.txt", "a\\new.txt"}));
    view.chosen.clear();

    // 重命名 edits the node in place (not the archive's own node); the text
    // given renames the folder with all it holds, and the folder is chosen.
    view.Choose({"e.qov"});
    dialogs.shown.clear();
    form->RenameClick();
    EXPECT_EQ(dialogs.Messages(), Lines{kTextChooseToRename});
    view.Choose({"e.qov", "a"});
    form->RenameClick();
    ASSERT_EQ(view.edited, std::vector<TNodeId>{*view.current});
    form->NodeTextEdited(*view.current, "z");
    EXPECT_EQ(names(), (Lines{"z\\b.txt", "z\\c.txt", "z\\new.txt"}));
    EXPECT_EQ(chosen(), "e.qov\\z");
    view.Choose({"e.qov", "z", "new.txt"});
    form->NodeTextEdited(*view.current, "n/ew.txt");
    EXPECT_EQ(names(), (Lines{"z\\b.txt", "z\\c.txt", "z\\n\\ew.txt"}));
    EXPECT_EQ(chosen(), "e.qov\\z\\n\\ew.txt");

    // Refused: said in the warning box, the archive as it was.
    struct Case {
        Lines node;
        std::string text;
        std::string said;
    };
    const Case cases[] = {
        {{"e.qov", "z", "b.txt"}, "c.txt", "“z/c.txt”已有条目（第 1 个条目）。"},
        {{"e.qov", "z", "b.txt"}, "..", "“z/..”含有“..”，会落到导出目录之外。"},
        {{"e.qov", "z", "b.txt"}, "한", "“z/한”：名称无法用 GBK 编码写入。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        before = test::ReadFile(e);
        dialogs.shown.clear();
        view.Choose(c.node);
        form->NodeTextEdited(*view.current, c.text);
        EXPECT_EQ(dialogs.Texts(Kind::Warning), Lines{EditFailedText(TEditKind::Rename, c.said)});
        EXPECT_EQ(test::ReadFile(e), before);
        EXPECT_TRUE(view.commandsEnabled);
    }
}

// A pipe dropped on the tree, or a link to one, is refused as no regular
// file at once: read, it would hold the window's work until a writer came,
// with no way to stop it. (A writer waits here to be let go by whichever
// open comes first, so that a read of the pipe ends, and is seen.)
TEST_F(Handlers, APipeDroppedOnTheTreeIsRefusedWithoutWaitingForAWriter)
{
    const std::string fifo = dir / "pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(test::TryMakeSymlink(fifo, dir / "link.txt"));
    Analyse(dir / "good.qov");
    const std::string before = test::ReadFile(dir / "good.qov");
    for (const std::string& dropped : {fifo, dir / "link.txt"}) {
        SCOPED_TRACE(dropped);
        std::thread writer([&] {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        });
        dialogs.shown.clear();
        form->FilesDroppedOnNode({dropped}, view.NodeAt({"good.qov", "a"}));
        const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer.join();
        ::close(release);
        ASSERT_EQ(dialogs.Texts(Kind::Warning).size(), 1u);
        EXPECT_NE(dialogs.Texts(Kind::Warning)[0].find(std::string(words::kErrorNotRegularFile)), std::string::npos)
            << dialogs.Texts(Kind::Warning)[0];
        EXPECT_EQ(test::ReadFile(dir / "good.qov"), before);
    }
}

// Pack like the original: the folder (the export folder first offered)
// into "<name>-new.qov" beside it, the original's order and keys kept, new
// files after them; then the new archive analysed if wished.
TEST_F(Handlers, PackLikeTheOriginalKeepsItsOrderAndKeysAndAnalysesTheNewArchive)
{
    WriteArchive(dir / "g.qov", 0xABCD, {Entry("z\\last.txt", "z", 0x11), Entry("a.txt", "a", 0x22)});
    Analyse(dir / "g.qov");
    Export(dir / "out");
    test::WriteFile(dir / "out/a.txt", "changed a");
    test::WriteFile(dir / "out/new.txt", "n");
    dialogs.shown.clear();
    dialogs.directoryAnswers = {dir / "out"};
    dialogs.saveAnswers = {dir / "g-new.qov"};
    dialogs.confirmAnswers = {true};
    form->PackLikeClick();
    EXPECT_EQ(dialogs.directoryStarts.back(), dir / "out");
    EXPECT_EQ(dialogs.Texts(Kind::SaveFile), Lines{dir / "g-new.qov"});
    // A question of Yes and No.
    EXPECT_TRUE(dialogs.Texts(Kind::Confirm).empty());
    ASSERT_EQ(dialogs.Texts(Kind::Ask).size(), 1u);
    EXPECT_EQ(dialogs.Texts(Kind::Ask)[0], "打包完毕：\n" + dir / "g-new.qov" + "\n" + kTextAnalyseNew);
    EXPECT_EQ(dialogs.Messages(), Lines{kTextAnalysed});
    EXPECT_EQ(view.edit1, dir / "g-new.qov");
    const TArchiveState& state = form->State();
    ASSERT_EQ(state.LoadedArchive, dir / "g-new.qov");
    EXPECT_EQ(state.NameKey, 0xABCDu);
    ASSERT_EQ(state.EntryList.size(), 3u);
    EXPECT_EQ(state.EntryList.NameText(0), "z\\last.txt");
    EXPECT_EQ(state.EntryList.NameText(1), "a.txt");
    EXPECT_EQ(state.EntryList.NameText(2), "new.txt");
    EXPECT_EQ(state.EntryList[0].Key, 0x11);
    EXPECT_EQ(state.EntryList[1].Key, 0x22);
    EXPECT_EQ(TreeLines(view.Tree()), (Lines{"g-new.qov", "  z", "    last.txt", "  a.txt", "  new.txt"}));

    // A name the archive's code page cannot hold: refused, nothing written.
    test::WriteFile(dir / "out/\xED\x95\x9C.txt", "x");
    dialogs.shown.clear();
    dialogs.directoryAnswers = {dir / "out"};
    dialogs.saveAnswers = {dir / "h.qov"};
    form->PackLikeClick();
    ASSERT_EQ(dialogs.Kinds(), (std::vector<Kind>{Kind::SelectDirectory, Kind::SaveFile, Kind::Warning}));
    EXPECT_EQ(dialogs.Texts(Kind::Warning)[0].rfind("没有打包", 0), 0u) << dialogs.Texts(Kind::Warning)[0];
    EXPECT_FALSE(test::Exists(dir / "h.qov"));
    EXPECT_TRUE(view.commandsEnabled);
}

// 替换… and 按原样打包… make a file into its entry's format as the command
// does, and say what they converted; a conversion refused writes nothing.
TEST_F(Handlers, ReplaceAndPackLikeConvertAndSaySo)
{
    const std::string textures = std::string(std::getenv("QOV_TEST_DATA")) + "/textures/";
    const std::string dds = test::ReadFile(textures + "dxt1-mips.dds");
    WriteArchive(dir / "c.qov", 1, {Entry("tex\\a.dds", dds), Entry("s.txt", test::Gbk("旧的\r\n"))});
    test::WriteFile(dir / "a.png", test::ReadFile(textures + "pic64.png"));
    test::WriteFile(dir / "bad.txt", "好\n😀");
    Analyse(dir / "c.qov");

    dialogs.shown.clear();
    view.Choose({"c.qov", "tex", "a.dds"});
    dialogs.fileAnswers = {dir / "a.png"};
    dialogs.saveAnswers = {dir / "c.qov"};
    form->ReplaceClick();
    EXPECT_EQ(dialogs.Messages(), Lines{"替换完毕，已重新分析资源文件：\n" + dir / "c.qov"
                                        + "\n已转换为条目原来的格式：\n“" + dir / "a.png" + "” → DXT1 DDS，64 × 64，7 级 mipmap"});
    ASSERT_EQ(form->State().EntryList[0].Size, int64_t(dds.size()));

    const std::string before = test::ReadFile(dir / "c.qov");
    dialogs.shown.clear();
    view.Choose({"c.qov", "s.txt"});
    dialogs.fileAnswers = {dir / "bad.txt"};
    dialogs.saveAnswers = {dir / "c.qov"};
    form->ReplaceClick();
    EXPECT_EQ(dialogs.Texts(Kind::Warning),
              Lines{"没有替换，资源文件保持原样。\n第 2 行第 1 列的字符 U+1F600 无法用 GBK 编码写入。"});
    EXPECT_EQ(test::ReadFile(dir / "c.qov"), before);
    // Neither UTF-8 nor GBK: a UTF-8 text with a stray byte.
    test::WriteFile(dir / "stray.txt", "好\n世\xFF界");
    dialogs.shown.clear();
    dialogs.fileAnswers = {dir / "stray.txt"};
    dialogs.saveAnswers = {dir / "c.qov"};
    form->ReplaceClick();
    EXPECT_EQ(dialogs.Texts(Kind::Warning),
              Lines{"没有替换，资源文件保持原样。\n第 2 行第 2 列的字节 0xFF 不是 UTF-8，文件也不是 GBK 编码的文本。"});
    EXPECT_EQ(test::ReadFile(dir / "c.qov"), before);

    test::MakeDir(dir / "work");
    test::MakeDir(dir / "work/tex");
    test::WriteFile(dir / "work/tex/a.dds.png", test::ReadFile(textures + "pic64.png"));
    test::WriteFile(dir / "work/s.txt", "新的\n");
    dialogs.shown.clear();
    dialogs.directoryAnswers = {dir / "work"};
    dialogs.saveAnswers = {dir / "d.qov"};
    dialogs.confirmAnswers = {false};
    form->PackLikeClick();
    EXPECT_EQ(dialogs.Texts(Kind::Ask),
              Lines{"打包完毕：\n" + dir / "d.qov" + "\n已转换为条目原来的格式：\n“tex/a.dds.png” → DXT1 DDS，64 × 64，7 级 mipmap"
                    + "\n“s.txt” → GBK 编码的文本\n" + kTextAnalyseNew});
}

// The working folder in the window: 替换… starts where the export put the
// entry's file, in either form, and offers its forms first; the open
// preview shows what the entry holds after it; 按原样打包… offers a new
// name, never the archive read nor another file, packs an untouched
// converted export back to the very archive, and over the archive read
// keeps it until the new one is whole.
TEST_F(Handlers, TheWorkingFolderRoundTripsThroughTheWindow)
{
    const std::string textures = std::string(std::getenv("QOV_TEST_DATA")) + "/textures/";
    WriteArchive(dir / "w.qov", 9, {Entry("tex\\a.dds", test::ReadFile(textures + "dxt1-mips.dds"), 0x21),
                                    Entry("s.txt", test::Gbk("旧的\r\n"), 0x22)});
    const std::string before = test::ReadFile(dir / "w.qov");
    Analyse(dir / "w.qov");
    view.edit2 = dir / "out";
    view.Choose({"w.qov"});
    form->ExportConvertedClick();
    ASSERT_EQ(test::PathsBelow(dir / "out"), (Lines{"s.txt", "tex", "tex/a.dds.png"}));

    // Packed like the archive, over it: the same bytes; the name offered
    // is a new one, past the one an earlier pack took.
    test::WriteFile(dir / "w-new.qov", "an earlier pack");
    dialogs.shown.clear();
    dialogs.directoryAnswers = {dir / "out"};
    dialogs.saveAnswers = {dir / "w.qov"};
    dialogs.confirmAnswers = {true};  // analysed again
    form->PackLikeClick();
    EXPECT_EQ(dialogs.Texts(Kind::SaveFile), Lines{dir / "w-new-2.qov"});
    EXPECT_EQ(test::ReadFile(dir / "w.qov"), before);
    EXPECT_EQ(test::ReadFile(dir / "w-new.qov"), "an earlier pack");
    // Both forms edited: refused over the archive read, which stays.
    test::WriteFile(dir / "out/tex/a.dds", test::ReadFile(textures + "dxt5-mips.dds"));
    test::WriteFile(dir / "out/tex/a.dds.png", test::ReadFile(textures + "pic64.png"));
    dialogs.shown.clear();
    dialogs.directoryAnswers = {dir / "out"};
    dialogs.saveAnswers = {dir / "w.qov"};
    form->PackLikeClick();
    ASSERT_EQ(dialogs.Texts(Kind::Warning).size(), 1u);
    EXPECT_NE(dialogs.Texts(Kind::Warning)[0].find("“tex/a.dds”：它和“tex/a.dds.png”都与第 0 个条目“tex/a.dds”不同"),
              std::string::npos) << dialogs.Texts(Kind::Warning)[0];
    EXPECT_EQ(test::ReadFile(dir / "w.qov"), before);
    std::filesystem::remove(test::PathOf(dir / "out/tex/a.dds"));

    // 替换… of the texture: only its PNG is in the folder, where the dialog
    // starts; a PNG is offered before the texture's own kind.
    view.Choose({"w.qov", "tex", "a.dds"});
    form->PreviewClick();
    ASSERT_TRUE(view.RunPosted());
    const std::vector<uint8_t> old = view.previews.back().Image.Rgba;
    dialogs.shown.clear();
    dialogs.fileAnswers = {dir / "out/tex/a.dds.png"};
    dialogs.saveAnswers = {dir / "w.qov"};
    form->ReplaceClick();
    ASSERT_EQ(dialogs.shown.at(0).kind, Kind::OpenFile);
    EXPECT_EQ(dialogs.shown[0].start, dir / "out/tex");
    EXPECT_EQ(dialogs.shown[0].text.rfind("可用于该条目的文件 (*.png;*.dds;", 0), 0u) << dialogs.shown[0].text;
    // The open preview shows the new picture, decoded off the window's thread.
    ASSERT_TRUE(view.previews.back().Decoding);
    ASSERT_TRUE(view.RunPosted());
    EXPECT_EQ(view.previews.back().Kind, TPreviewKind::Image);
    EXPECT_NE(view.previews.back().Image.Rgba, old);
}

// A picture for an entry whose data lies outside the archive: what it is to
// become cannot be told, and 按原样打包… says so, naming the entry, and
// writes nothing.
TEST_F(Handlers, PackLikeNamesAnEntryItCannotConvertForBeingDamaged)
{
    const std::string textures = std::string(std::getenv("QOV_TEST_DATA")) + "/textures/";
    std::string archive = BuildArchive(1, {Entry("tex\\a.dds", test::ReadFile(textures + "dxt1-mips.dds"))});
    test::Put32(archive, test::Get32(archive, 12) + 4, uint32_t(archive.size()));
    test::WriteFile(dir / "c.qov", archive);
    Analyse(dir / "c.qov");
    test::MakeDir(dir / "work");
    test::MakeDir(dir / "work/tex");
    test::WriteFile(dir / "work/tex/a.dds.png", test::ReadFile(textures + "pic64.png"));
    dialogs.shown.clear();
    dialogs.directoryAnswers = {dir / "work"};
    dialogs.saveAnswers = {dir / "d.qov"};
    form->PackLikeClick();
    EXPECT_EQ(dialogs.Texts(Kind::Warning),
              Lines{"没有打包：以下文件无法放进资源文件。\n“tex/a.dds.png”：它对应的第 0 个条目“tex/a.dds”已损坏（数据超出了资源"
                    "文件的范围），读不出条目原来的格式，无法把文件转换成它（已是条目格式的文件会按原样放入）。\n打包已停止，没有写出新"
                    "的资源文件。"});
    EXPECT_FALSE(test::Exists(dir / "d.qov"));
}

// Several archives at once: each into a folder of its own below the export
// folder, one after another; one that fails does not stop the others, and
// one summary tells what became of each.
TEST_F(Handlers, SeveralArchivesAreExportedEachIntoAFolderOfItsOwn)
{
    test::MakeDir(dir / "sub");
    WriteArchive(dir / "one.qov", 1, {Entry("a.txt", "1"), Entry("..\\escape.txt", "x")});
    WriteArchive(dir / "sub/one.qov", 1, {Entry("b.txt", "2")});
    view.edit2 = dir / "out";
    form->FilesDropped({dir / "one.qov", dir / "not.qov", dir / "sub/one.qov"}, false);
    EXPECT_EQ(test::PathsBelow(dir / "out"), (Lines{"one", "one-2", "one-2/b.txt", "one/a.txt"}));
    // A failure is said first, once, in a box that warns; the folder it
    // never made is not named.
    EXPECT_EQ(dialogs.Kinds(), std::vector<Kind>{Kind::Warning});
    ASSERT_EQ(dialogs.Texts(Kind::Warning).size(), 1u);
    EXPECT_EQ(dialogs.Texts(Kind::Warning)[0],
              "有 1 个资源文件导出失败：\n“not.qov”：" + kTextNotQov + "\n\none.qov → " + dir / "out/one"
                  + "\n导出 1 个文件，跳过 1 个：\n“../escape.txt”：名称含有“..”，会写到导出目录之外\n\none.qov → "
                  + dir / "out/one-2" + "\n导出 1 个文件。");
    EXPECT_EQ(view.captions, (Lines{"QOV资源文件解包器 - 正在导出第 1 个，共 3 个：one.qov",
                                    "QOV资源文件解包器 - 正在导出第 2 个，共 3 个：not.qov",
                                    "QOV资源文件解包器 - 正在导出第 3 个，共 3 个：one.qov", "QOV资源文件解包器"}));
    EXPECT_TRUE(form->State().LoadedArchive.empty());  // the window's own archive is left alone
    EXPECT_TRUE(view.edit1.empty());

    // Every one sound: "export finished", as one export says it.
    dialogs.shown.clear();
    std::filesystem::remove_all(test::PathOf(dir / "out"));
    test::MakeDir(dir / "out");
    form->FilesDropped({dir / "one.qov", dir / "sub/one.qov"}, false);
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].rfind(kTextExported + "\n\none.qov → ", 0), 0u) << dialogs.Messages()[0];

    // Chosen together in the open dialog; no export folder yet.
    dialogs.shown.clear();
    view.edit2.clear();
    dialogs.manyFileAnswers = {{dir / "one.qov", dir / "sub/one.qov"}};
    form->Button1Click();
    EXPECT_EQ(dialogs.Messages(), Lines{kTextBoxesEmpty});
}

// A full disk (here a file-size limit) is a problem of the export folder,
// not of one archive: the batch stops there, says so first, and counts what
// is on disk.
TEST_F(Handlers, SeveralArchivesStopAtAProblemOfTheExportFolder)
{
    WriteArchive(dir / "one.qov", 1, {Entry("a.txt", "1")});
    std::vector<TPackEntry> entries;
    for (int i = 0; i < 40; ++i) {
        const std::string name = std::to_string(i) + ".txt";
        entries.push_back(Entry(name, "small"));
    }
    entries.push_back(Entry("big", test::Pattern(5000)));
    WriteArchive(dir / "two.qov", 1, entries);
    WriteArchive(dir / "three.qov", 1, {Entry("c.txt", "3")});
    view.edit2 = dir / "out";
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const rlimit limit{1000, saved.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    form->FilesDropped({dir / "one.qov", dir / "two.qov", dir / "three.qov"}, false);
    ::setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(dialogs.Kinds(), std::vector<Kind>{Kind::Warning});
    const std::string text = dialogs.Texts(Kind::Warning).at(0);
    EXPECT_EQ(text.rfind("导出已停止。\n“two.qov”：无法写入文件“" + dir / "out/two/big" + "”。", 0), 0u) << text;
    EXPECT_NE(text.find("\n没有导出：“three.qov”。\n\none.qov → " + dir / "out/one" + "\n导出 1 个文件。\n\ntwo.qov → "
                        + dir / "out/two" + "\n导出 "),
              std::string::npos)
        << text;
    EXPECT_FALSE(test::Exists(dir / "out/three"));
    const size_t onDisk = test::PathsBelow(dir / "out/two").size();
    EXPECT_NE(text.find("two.qov → " + dir / "out/two" + "\n导出 " + std::to_string(onDisk) + " 个文件。"), std::string::npos)
        << text;
    EXPECT_TRUE(view.commandsEnabled);
}

// Button1 stays on while work runs, as designed: several archives chosen
// then start nothing (the user is told to wait), one fills Edit1; the work
// under way goes on, busy to its end, and ends as it would have.
TEST_F(Handlers, SeveralArchivesChosenDuringWorkStartNothing)
{
    WriteArchive(dir / "one.qov", 1, {Entry("a.txt", "1")});
    WriteArchive(dir / "two.qov", 1, {Entry("b.txt", "2")});
    bool chosen = false;
    view.onProcessEvents = [&] {
        if (chosen || !form->Busy())
            return;
        chosen = true;
        dialogs.manyFileAnswers = {{dir / "one.qov", dir / "two.qov"}};
        form->Button1Click();
        EXPECT_TRUE(form->Busy());
        EXPECT_FALSE(view.commandsEnabled);
    };
    struct Case {
        const char* name;
        std::function<void()> work;
        Lines messages;
    };
    const Case cases[] = {
        {"during an analysis (its tree build)", [&] { Analyse(dir / "good.qov"); }, {kTextSeveralWhenIdle, kGoodAnalysed}},
        {"during an export", [&] { Export(dir / "out"); }, {kTextSeveralWhenIdle, kTextExported}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        chosen = false;
        c.work();
        EXPECT_TRUE(chosen);
        EXPECT_EQ(dialogs.Messages(), c.messages);
        EXPECT_FALSE(form->Busy());
        EXPECT_TRUE(view.commandsEnabled);
        EXPECT_EQ(TreeLines(view.Tree()), (Lines{"good.qov", "  a", "    b.txt", "  c.txt"}));
        // Nothing of the two archives was exported.
        EXPECT_FALSE(test::Exists(dir / "out/one"));
        EXPECT_FALSE(test::Exists(dir / "out/two"));
    }
    view.onProcessEvents = nullptr;
    EXPECT_EQ(test::PathsBelow(dir / "out"), (Lines{"a", "a/b.txt", "c.txt"}));
}

// Every command of the window runs its handler through Run, as its button,
// menu item or key does; one that is off (kCommandRules) does nothing at
// all: while work runs, or before an archive is shown for those that need one.
TEST_F(Handlers, EachCommandRunsItsHandlerAndDoesNothingWhenOff)
{
    struct Case {
        TCommand command;
        std::function<void()> check;  // that its handler ran, after Run
    };
    const Lines exportedAll = {"a", "a/b.txt", "c.txt"};
    const Case cases[] = {
        {TCommand::Analyse, [&] { EXPECT_EQ(dialogs.Messages(), Lines{kGoodAnalysed}); }},
        {TCommand::Export,
         [&] {
             EXPECT_EQ(dialogs.Messages(), Lines{kTextExported});
             EXPECT_EQ(test::PathsBelow(dir / "out"), exportedAll);
         }},
        {TCommand::Preview,
         [&] {
             ASSERT_EQ(view.previews.size(), 1u);
             EXPECT_EQ(view.previews[0].Name, "c.txt");
         }},
        {TCommand::Find, [&] { EXPECT_TRUE(view.findBoxOpened); }},
        {TCommand::FindNext, [&] { EXPECT_EQ(view.findSteps, std::vector<bool>{true}); }},
        {TCommand::Compare, [&] { EXPECT_EQ(dialogs.Kinds(), std::vector<Kind>{Kind::OpenFile}); }},
        {TCommand::Replace,
         [&] {
             EXPECT_EQ(dialogs.Kinds(), std::vector<Kind>{Kind::OpenFile});
             EXPECT_EQ(dialogs.shown.at(0).caption, ReplaceTitle("c.txt"));
         }},
        {TCommand::ExportSelected,
         [&] {
             EXPECT_EQ(dialogs.Messages(), Lines{kTextExported});
             EXPECT_EQ(test::PathsBelow(dir / "out"), Lines{"c.txt"});
         }},
        {TCommand::ExportConverted,
         [&] {
             ASSERT_EQ(dialogs.Messages().size(), 1u);
             EXPECT_EQ(dialogs.Messages()[0].rfind(kTextExported + "\n", 0), 0u) << dialogs.Messages()[0];
             EXPECT_EQ(test::PathsBelow(dir / "out"), Lines{"c.txt"});
         }},
        {TCommand::PackLike, [&] { EXPECT_EQ(dialogs.Kinds(), std::vector<Kind>{Kind::SelectDirectory}); }},
        {TCommand::AddFiles, [&] { EXPECT_EQ(dialogs.Kinds(), std::vector<Kind>{Kind::OpenFile}); }},
        {TCommand::Remove, [&] { EXPECT_EQ(dialogs.Kinds(), std::vector<Kind>{Kind::Ask}); }},
        {TCommand::Rename, [&] { EXPECT_EQ(view.edited, std::vector<TNodeId>{*view.current}); }},
        {TCommand::ApplyPatch, [&] { EXPECT_EQ(dialogs.Kinds(), std::vector<Kind>{Kind::OpenFile}); }},
        {TCommand::Encoding,
         [&] {
             EXPECT_EQ(form->EncodingName(), "BIG5");
             EXPECT_TRUE(dialogs.shown.empty());
         }},
        {TCommand::OpenWith,
         [&] {
             ASSERT_EQ(view.openedWith.size(), 1u);
             EXPECT_EQ(FileNameOf(view.openedWith[0]), "c.txt");
         }},
    };
    const auto run = [&](TCommand command) { form->Run(command, command == TCommand::Encoding ? "BIG5" : ""); };
    const auto clear = [&] {
        dialogs.shown.clear();
        view.previews.clear();
        view.findBoxOpened = false;
        view.findSteps.clear();
        view.openedWith.clear();
        view.edited.clear();
        std::filesystem::remove_all(std::string(dir / "out"));
        test::MakeDir(dir / "out");
    };
    // What a command left when it did nothing.
    const auto untouched = [&] {
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_TRUE(view.previews.empty());
        EXPECT_FALSE(view.findBoxOpened);
        EXPECT_TRUE(view.findSteps.empty());
        EXPECT_TRUE(view.openedWith.empty());
        EXPECT_TRUE(view.edited.empty());
        EXPECT_EQ(form->EncodingName(), "GBK");
        EXPECT_TRUE(test::PathsBelow(dir / "out").empty());
    };

    view.edit1 = dir / "good.qov";
    view.edit2 = dir / "out";
    // Before an analysis, the commands that need an archive shown are off.
    for (const TCommand command : {TCommand::Compare, TCommand::Replace, TCommand::PackLike, TCommand::OpenWith,
                                   TCommand::AddFiles, TCommand::Remove, TCommand::Rename,
                                   TCommand::MakePatch, TCommand::ApplyPatch, TCommand::Restore}) {
        SCOPED_TRACE(int(command));
        ASSERT_FALSE(form->CommandOn(command));
        run(command);
        untouched();
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.command));
        form->Run(TCommand::Encoding, "GBK");
        Analyse(dir / "good.qov");
        view.Choose({"good.qov", "c.txt"});
        clear();
        if (c.command == TCommand::Remove)
            dialogs.confirmAnswers = {false};
        ASSERT_TRUE(form->CommandOn(c.command));
        run(c.command);
        c.check();
    }
    form->Run(TCommand::Encoding, "GBK");

    // While work runs (an export, here), only those on during work run.
    Analyse(dir / "good.qov");
    view.Choose({"good.qov", "c.txt"});
    std::vector<TCommand> ranDuringWork;
    bool armed = true;
    view.onProcessEvents = [&] {
        if (!armed || !form->Busy())
            return;
        armed = false;
        for (const Case& c : cases) {
            const size_t shown = dialogs.shown.size();
            const size_t previews = view.previews.size();
            const std::string encoding = form->EncodingName();
            const bool opened = view.findBoxOpened;
            const size_t steps = view.findSteps.size();
            const size_t openedWith = view.openedWith.size();
            const size_t edits = view.edited.size();
            run(c.command);
            if (dialogs.shown.size() != shown || view.previews.size() != previews || form->EncodingName() != encoding
                || view.findBoxOpened != opened || view.findSteps.size() != steps
                || view.openedWith.size() != openedWith || view.edited.size() != edits)
                ranDuringWork.push_back(c.command);
            EXPECT_TRUE(form->Busy());
        }
    };
    clear();
    Export(dir / "out");
    view.onProcessEvents = nullptr;
    EXPECT_FALSE(armed);
    EXPECT_EQ(ranDuringWork, (std::vector<TCommand>{TCommand::Find, TCommand::FindNext}));
    EXPECT_EQ(dialogs.Messages(), Lines{kTextExported});
    EXPECT_EQ(test::PathsBelow(dir / "out"), exportedAll);
    EXPECT_FALSE(form->Busy());
}

// With several nodes chosen, 导出选中项 and 删除 take them all, 预览 looks at
// the current one, and the commands of one node do nothing, on again once
// one is chosen.
TEST_F(Handlers, WithSeveralNodesChosenTheCommandsOfOneNodeAreOff)
{
    Analyse(dir / "good.qov");
    view.edit2 = dir / "out";
    const auto choose = [&](const std::vector<Lines>& nodes) {
        view.chosen.clear();
        for (const Lines& node : nodes)
            view.chosen.push_back(view.NodeAt(node));
        view.Choose(nodes.front());
        dialogs.shown.clear();
    };
    const TCommand oneNode[] = {TCommand::OpenWith, TCommand::Replace, TCommand::AddFiles, TCommand::Rename};
    choose({{"good.qov", "c.txt"}, {"good.qov", "a", "b.txt"}});
    for (const TCommand command : oneNode) {
        SCOPED_TRACE(int(command));
        EXPECT_FALSE(form->CommandOn(command));
        form->Run(command);
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_TRUE(view.openedWith.empty());
        EXPECT_TRUE(view.edited.empty());
    }
    form->Run(TCommand::Preview);
    ASSERT_EQ(view.previews.size(), 1u);
    EXPECT_EQ(view.previews[0].Name, "c.txt");
    form->Run(TCommand::ExportSelected);
    EXPECT_EQ(dialogs.Messages(), Lines{kTextExported});
    EXPECT_EQ(test::PathsBelow(dir / "out"), (Lines{"a", "a/b.txt", "c.txt"}));
    dialogs.shown.clear();
    dialogs.confirmAnswers = {false};
    form->Run(TCommand::Remove);
    EXPECT_EQ(dialogs.Texts(Kind::Ask), Lines{RemoveQuestionText({"c.txt", "a/b.txt"}, 2)});

    // The archive's own node and one inside it: named once, for everything.
    choose({{"good.qov", "a"}, {"good.qov"}});
    dialogs.confirmAnswers = {false};
    form->Run(TCommand::Remove);
    EXPECT_EQ(dialogs.Texts(Kind::Ask), Lines{RemoveQuestionText({"good.qov"}, 2)});

    choose({{"good.qov", "c.txt"}});
    for (const TCommand command : oneNode)
        EXPECT_TRUE(form->CommandOn(command)) << int(command);
    form->Run(TCommand::Rename);
    EXPECT_EQ(view.edited, std::vector<TNodeId>{*view.current});
}

// The find box's steps go on while work runs (Find is on then): each finds
// in the tree shown and chooses its node, and leaves the busy state, the
// commands off and the work's own ending as they were; what a step raises
// is shown as any handler's is; the preview, open, does not follow the
// choice while the window is busy.
TEST_F(Handlers, FindStepWhileBusyLeavesTheWorkItsBusyState)
{
    Analyse(dir / "good.qov");
    view.Choose({"good.qov", "c.txt"});
    form->PreviewClick();
    ASSERT_EQ(view.previews.size(), 1u);
    // The steps: one that finds nothing, one whose choice the tree fails
    // (what it raises goes to the error box, the step says nothing), one
    // that finds.
    std::vector<std::string> said;
    view.onProcessEvents = [&] {
        if (!form->Busy() || said.size() >= 3)
            return;
        view.selectFails = said.size() == 1;
        said.push_back(form->FindStep(said.empty() ? "nowhere" : "b.txt", true));
        view.selectFails = false;
        EXPECT_TRUE(form->Busy());
        EXPECT_FALSE(view.commandsEnabled);
        EXPECT_FALSE(form->CommandOn(TCommand::Export));
    };
    dialogs.shown.clear();
    Export(dir / "out");
    view.onProcessEvents = nullptr;
    EXPECT_EQ(said, (Lines{kTextFindNothing, "", "第 1 个，共 1 个"}));
    EXPECT_EQ(PathText(view.Tree(), *view.current), "good.qov\\a\\b.txt");
    EXPECT_EQ(view.previews.size(), 1u);
    EXPECT_EQ(dialogs.Kinds(), (std::vector<Kind>{Kind::Error, Kind::Message}));
    EXPECT_EQ(dialogs.Texts(Kind::Error), Lines{"出现了意外的错误。"});
    EXPECT_EQ(dialogs.Messages(), Lines{kTextExported});
    EXPECT_FALSE(form->Busy());
    EXPECT_TRUE(view.commandsEnabled);
    // Closed now, the box leaves the focus on what it found.
    form->FindClosed();
    EXPECT_EQ(view.focused, TControl::TreeView1);
}

// Our temporary folder is made below `folder` while this stands.
class TemporaryFolderIn {
public:
    explicit TemporaryFolderIn(const std::string& folder)
    {
        if (const char* before = std::getenv("TMPDIR"))
            before_ = before;
        test::MakeDir(folder);
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderIn()
    {
        if (before_)
            ::setenv("TMPDIR", before_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> before_;
};

// The file saved by the program it was opened with: written anew under its
// own name, a second later in the file system's eyes.
void SaveAs(const std::string& path, const std::string& bytes)
{
    test::WriteFile(path + ".saving", bytes);
    test::RenameFile(path + ".saving", path);
}

// 用其他程序打开: the entry written converted into a folder of ours, opened
// there, and each save of it asked of; yes writes it back converted into
// the entry's own format and analyses again, no leaves the archive as it is.
TEST_F(Handlers, OpenWithWritesTheEntryAndWritesBackWhatIsSaved)
{
    const TemporaryFolderIn temporary(dir / "tmp");
    const std::string gbk = test::Gbk("第一行\r\n第二行\r\n");
    WriteArchive(dir / "t.qov", 5, {Entry("doc\\readme.txt", gbk, 0x21), Entry("b.bin", test::Pattern(3000), 0x42)});
    const std::string before = test::ReadFile(dir / "t.qov");
    Analyse(dir / "t.qov");
    dialogs.shown.clear();

    // A folder is no file to open.
    view.Choose({"t.qov", "doc"});
    form->Run(TCommand::OpenWith);
    EXPECT_EQ(dialogs.Messages(), Lines{kTextChooseFileToOpen});
    EXPECT_TRUE(view.openedWith.empty());
    dialogs.shown.clear();

    view.Choose({"t.qov", "doc", "readme.txt"});
    form->Run(TCommand::OpenWith);
    EXPECT_TRUE(dialogs.shown.empty());
    ASSERT_EQ(view.openedWith.size(), 1u);
    const std::string file = view.openedWith[0];
    EXPECT_TRUE(PathIsBelow(file, form->OutsideFolder())) << file;
    EXPECT_EQ(FileNameOf(file), "readme.txt");
    EXPECT_EQ(test::ReadFile(file), "第一行\r\n第二行\r\n");  // as 导出为常用格式… writes it
    ASSERT_EQ(view.watch.watched.size(), 1u);
    EXPECT_EQ(view.watch.watched[0].first, file);

    // Told of a change that is none (the file as it was), nothing is asked.
    view.watch.Saved(file);
    EXPECT_TRUE(dialogs.shown.empty());

    // Saved, and not written back: the archive is as it was.
    SaveAs(file, "改过一次\r\n第二行\r\n");
    dialogs.confirmAnswers = {false};
    view.watch.Saved(file);
    EXPECT_EQ(dialogs.Texts(Kind::Ask), Lines{WriteBackText("doc/readme.txt")});
    EXPECT_EQ(test::ReadFile(dir / "t.qov"), before);
    dialogs.shown.clear();

    // Saved again, and written back: in the entry's code page, every other
    // entry as it was, the entry chosen in the tree built again, and the
    // preview, open, showing what was written.
    form->PreviewClick();
    ASSERT_EQ(view.previews.size(), 1u);
    SaveAs(file, "改过两次了\r\n第二行\r\n");
    dialogs.confirmAnswers = {true};
    view.watch.Saved(file);
    EXPECT_EQ(dialogs.Texts(Kind::Ask), Lines{WriteBackText("doc/readme.txt")});
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].rfind("替换完毕，已重新分析资源文件：\n" + dir / "t.qov", 0), 0u)
        << dialogs.Messages()[0];
    ASSERT_TRUE(view.current);
    EXPECT_EQ(PathText(view.Tree(), *view.current), "t.qov\\doc\\readme.txt");
    ASSERT_EQ(view.previews.size(), 2u);
    EXPECT_EQ(view.previews.back().Data, test::Gbk("改过两次了\r\n第二行\r\n"));
    Export(dir / "out");
    EXPECT_EQ(test::ReadFile(dir / "out/doc/readme.txt"), test::Gbk("改过两次了\r\n第二行\r\n"));
    EXPECT_EQ(test::ReadFile(dir / "out/b.bin"), test::Pattern(3000));
    EXPECT_EQ(form->State().EntryList[0].Key, 0x21);
    dialogs.shown.clear();

    // Another archive analysed meanwhile: nothing is written to either.
    test::WriteFile(dir / "other.qov", BuildArchive(2, {Entry("doc\\readme.txt", gbk)}));
    Analyse(dir / "other.qov");
    const std::string written = test::ReadFile(dir / "t.qov");
    dialogs.shown.clear();
    SaveAs(file, "改过三次\r\n");
    view.watch.Saved(file);
    EXPECT_EQ(dialogs.Texts(Kind::Warning), Lines{WriteBackElsewhereText("doc/readme.txt", dir / "t.qov")});
    EXPECT_TRUE(dialogs.Texts(Kind::Ask).empty());
    EXPECT_EQ(test::ReadFile(dir / "t.qov"), written);
    EXPECT_EQ(test::ReadFile(dir / "other.qov"), BuildArchive(2, {Entry("doc\\readme.txt", gbk)}));
}

// A file given another program goes back into the entry it was written
// from, wherever the window's edits since have put that entry: not into
// the one that took its place after an earlier entry was removed; an
// entry renamed or removed meanwhile is said, and nothing is written.
TEST_F(Handlers, OpenWithWritesBackIntoItsOwnEntryAfterTheArchiveWasEdited)
{
    const TemporaryFolderIn temporary(dir / "tmp");
    const std::string t = dir / "t.qov";
    WriteArchive(t, 5, {Entry("a.txt", "a"), Entry("doc\\x.bin", "old x"), Entry("z.bin", "zed")});
    Analyse(t);
    view.Choose({"t.qov", "doc", "x.bin"});
    form->Run(TCommand::OpenWith);
    ASSERT_EQ(view.openedWith.size(), 1u);
    const std::string file = view.openedWith[0];
    const auto entries = [&] {
        TArchiveState state;
        EXPECT_TRUE(AnalyseArchive(t, state).Succeeded());
        std::map<std::string, std::string> all;
        for (size_t i = 0; i < state.EntryList.size(); ++i)
            all[std::string(state.EntryList.NameText(i))] = ReadEntryToConvert(state, int32_t(i), 1000, t);
        return all;
    };

    // a.txt removed in the window: x.bin is entry 1 no more.
    view.chosen = {view.NodeAt({"t.qov", "a.txt"})};
    dialogs.confirmAnswers = {true};
    form->RemoveClick();
    view.chosen.clear();
    dialogs.shown.clear();
    SaveAs(file, "new x");
    dialogs.confirmAnswers = {true};
    view.watch.Saved(file);
    EXPECT_EQ(dialogs.Texts(Kind::Ask), Lines{WriteBackText("doc/x.bin")});
    EXPECT_EQ(entries(), (std::map<std::string, std::string>{{"doc\\x.bin", "new x"}, {"z.bin", "zed"}}));

    // Renamed: nothing is written, and that is said.
    view.Choose({"t.qov", "doc", "x.bin"});
    form->NodeTextEdited(*view.current, "y.bin");
    const std::string before = test::ReadFile(t);
    dialogs.shown.clear();
    SaveAs(file, "newer x");
    view.watch.Saved(file);
    EXPECT_TRUE(dialogs.Texts(Kind::Ask).empty());
    EXPECT_EQ(dialogs.Texts(Kind::Warning), Lines{WriteBackGoneText("doc/x.bin", t)});
    EXPECT_EQ(test::ReadFile(t), before);
}

// A save heard of while long work runs is asked of once the window is free;
// a file the system has no program for is said, where it was written too.
TEST_F(Handlers, OpenWithAsksOfASaveDuringWorkAfterItAndSaysWhatItCouldNotOpen)
{
    const TemporaryFolderIn temporary(dir / "tmp");
    Analyse(dir / "good.qov");
    view.Choose({"good.qov", "c.txt"});
    view.opens = false;
    form->Run(TCommand::OpenWith);
    ASSERT_EQ(view.openedWith.size(), 1u);
    const std::string file = view.openedWith[0];
    EXPECT_EQ(dialogs.Texts(Kind::Warning), Lines{NotOpenedText("c.txt", file)});
    dialogs.shown.clear();

    bool saved = false;
    view.onProcessEvents = [&] {
        if (saved || !form->Busy())
            return;
        saved = true;
        SaveAs(file, "SEA!");
        view.watch.Saved(file);
    };
    Export(dir / "out");
    view.onProcessEvents = nullptr;
    ASSERT_TRUE(saved);
    EXPECT_EQ(dialogs.Messages(), Lines{kTextExported});
    EXPECT_TRUE(dialogs.Texts(Kind::Ask).empty());
    dialogs.confirmAnswers = {true};
    ASSERT_TRUE(view.RunPosted(std::chrono::seconds(1)));
    EXPECT_EQ(dialogs.Texts(Kind::Ask), Lines{WriteBackText("c.txt")});
    test::MakeDir(dir / "out2");
    Export(dir / "out2");
    EXPECT_EQ(test::ReadFile(dir / "out2/c.txt"), "SEA!");
}

// What the system would run rather than show is never handed to it, however
// its name is written; the same name converted to a picture is opened.
TEST_F(Handlers, OpenWithHandsTheSystemNothingItWouldRun)
{
    const TemporaryFolderIn temporary(dir / "tmp");
    WriteArchive(dir / "x.qov", 2, {Entry("tools\\run.desktop", "[Desktop Entry]\nExec=sh\n"),
                                    Entry("tools\\Setup.EXE", "MZ"), Entry("a.jar", "PK"), Entry("notes.txt", "n")});
    Analyse(dir / "x.qov");
    dialogs.shown.clear();
    for (const Lines& node : {Lines{"x.qov", "tools", "run.desktop"}, Lines{"x.qov", "tools", "Setup.EXE"},
                              Lines{"x.qov", "a.jar"}}) {
        SCOPED_TRACE(node.back());
        view.Choose(node);
        form->Run(TCommand::OpenWith);
        EXPECT_EQ(dialogs.Texts(Kind::Warning), Lines{RunsAsProgramText(ShownName(WithNativeSeparators(
                                                    node.size() == 3 ? node[1] + "\\" + node[2] : node[1])))});
        dialogs.shown.clear();
    }
    EXPECT_TRUE(view.openedWith.empty());
    EXPECT_TRUE(view.watch.watched.empty());
    view.Choose({"x.qov", "notes.txt"});
    form->Run(TCommand::OpenWith);
    EXPECT_EQ(view.openedWith.size(), 1u);
}

// A drag out of the tree: the node's entries written as an export writes
// them into a new folder of ours, and the paths it carries those of the
// node's file or folder there (the archive's node: what is at its top).
TEST_F(Handlers, DragOutWritesTheNodeIntoAFolderOfOurs)
{
    const TemporaryFolderIn temporary(dir / "tmp");
    WriteArchive(dir / "d.qov", 3, {Entry("a\\b.txt", "bee"), Entry("a\\x\\y.bin", test::Pattern(700)),
                                    Entry("c.txt", "sea"), Entry("a\\b.txt", "BEE later")});
    Analyse(dir / "d.qov");
    dialogs.shown.clear();
    struct Case {
        std::vector<Lines> nodes;  // chosen, the current one first
        Lines carried;  // below the drag's own folder
        std::map<std::string, std::string> files;  // below the drag's own folder
    };
    const Case cases[] = {
        {{{"d.qov", "c.txt"}}, {"c.txt"}, {{"c.txt", "sea"}}},
        {{{"d.qov", "a", "x"}}, {"a/x"}, {{"a/x/y.bin", test::Pattern(700)}}},
        {{{"d.qov", "a"}}, {"a"}, {{"a/b.txt", "BEE later"}, {"a/x/y.bin", test::Pattern(700)}}},
        {{{"d.qov"}},
         {"a", "c.txt"},
         {{"a/b.txt", "BEE later"}, {"a/x/y.bin", test::Pattern(700)}, {"c.txt", "sea"}}},
        // Several chosen: each one's file or folder; one inside another goes with it.
        {{{"d.qov", "c.txt"}, {"d.qov", "a", "x"}},
         {"c.txt", "a/x"},
         {{"a/x/y.bin", test::Pattern(700)}, {"c.txt", "sea"}}},
        {{{"d.qov", "a", "b.txt"}, {"d.qov", "a"}}, {"a"}, {{"a/b.txt", "BEE later"}, {"a/x/y.bin", test::Pattern(700)}}},
    };
    std::set<std::string> folders;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nodes.size() == 1 ? c.nodes[0].back() : "several");
        view.chosen.clear();
        for (const Lines& node : c.nodes)
            view.chosen.push_back(view.NodeAt(node));
        view.Choose(c.nodes.front());
        const std::vector<std::string> carried = form->DragOut();
        ASSERT_FALSE(carried.empty());
        const std::string folder(carried[0].substr(0, carried[0].find('/', form->OutsideFolder().size() + 1)));
        EXPECT_TRUE(PathIsBelow(folder, form->OutsideFolder())) << folder;
        EXPECT_TRUE(folders.insert(folder).second) << "each drag has a folder of its own";
        Lines below;
        for (const std::string& path : carried)
            below.push_back(path.substr(folder.size() + 1));
        EXPECT_EQ(below, c.carried);
        EXPECT_EQ(test::FilesBelow(folder), c.files);
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_FALSE(form->Busy());
    }
    view.chosen.clear();
    view.Choose({"d.qov"});
    ASSERT_FALSE(form->DragOut().empty());
    EXPECT_EQ(view.maximum, 4);  // the progress of the drag: every entry, twins too
    // Let go on the window itself, what a drag carries opens nothing.
    view.edit2 = dir / "out";
    const std::vector<std::string> carried = form->DragOut();
    form->FilesDropped(carried, false);
    form->FilesDropped({carried[0]}, true);
    EXPECT_EQ(view.edit1, dir / "d.qov");
    EXPECT_EQ(view.edit2, dir / "out");
    // Nor on a folder of the tree does it add anything.
    const std::string archiveBefore = test::ReadFile(dir / "d.qov");
    form->FilesDroppedOnNode(carried, view.NodeAt({"d.qov", "a"}));
    EXPECT_EQ(test::ReadFile(dir / "d.qov"), archiveBefore);
    EXPECT_TRUE(dialogs.shown.empty());

    // Nothing to drag: no node chosen, or the archive named no longer the one analysed.
    view.current.reset();
    EXPECT_TRUE(form->DragOut().empty());
    view.Choose({"d.qov"});
    view.edit1 = dir / "good.qov";
    EXPECT_TRUE(form->DragOut().empty());
    EXPECT_EQ(dialogs.Messages(), Lines{kTextAnalyseFirst});

    // Only our own folder is made in the system's temporary folder, and it
    // goes with the window, the watch stopped first.
    EXPECT_EQ(test::PathsBelow(dir / "tmp").front(), std::string(FileNameOf(form->OutsideFolder())));
    const std::string outside = form->OutsideFolder();
    form.reset();
    EXPECT_FALSE(test::Exists(outside));
    EXPECT_TRUE(view.watch.stopped);
    EXPECT_TRUE(test::PathsBelow(dir / "tmp").empty());
}

// Names from the archive never lead out of our folder: what lands nowhere
// is left out and said, and then nothing is dragged.
TEST_F(Handlers, DragOutLeavesNothingOutsideOurFolderWhateverTheNames)
{
    const TemporaryFolderIn temporary(dir / "tmp");
    WriteArchive(dir / "evil.qov", 3, {Entry("..\\..\\up.txt", "up"), Entry("a\\..\\..\\b.txt", "b"),
                                       Entry("/abs.txt", "abs"), Entry("ok.txt", "ok")});
    const auto around = test::Snapshot(dir.Path());
    Analyse(dir / "evil.qov");
    dialogs.shown.clear();
    view.Choose({"evil.qov"});
    EXPECT_TRUE(form->DragOut().empty());
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_NE(dialogs.Messages()[0].find("up.txt"), std::string::npos) << dialogs.Messages()[0];
    // Only our folder is new, and in it what lands: ok.txt, and abs.txt
    // below it (a leading separator is an empty component).
    std::map<std::string, std::string> files;
    for (const auto& [path, bytes] : test::FilesBelow(form->OutsideFolder()))
        files[std::string(FileNameOf(path))] = bytes;
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"abs.txt", "abs"}, {"ok.txt", "ok"}}));
    auto now = test::Snapshot(dir.Path());
    for (auto it = now.begin(); it != now.end();)
        it = it->first.rfind("tmp", 0) == 0 ? now.erase(it) : std::next(it);
    auto was = around;
    for (auto it = was.begin(); it != was.end();)
        it = it->first.rfind("tmp", 0) == 0 ? was.erase(it) : std::next(it);
    EXPECT_EQ(now, was);
}

// Our folders that windows which ended without closing left are removed
// once ours is made; the folders of running windows, links, folders others
// may write in or another user's, and anything else named like them stay.
TEST_F(Handlers, TheTemporaryFoldersOfWindowsGoneAreRemovedOnceOursIsMade)
{
    const TemporaryFolderIn temporary(dir / "tmp");
    test::MakeDir(dir / "elsewhere");
    test::WriteFile(dir / "elsewhere/kept.txt", "kept");
    const std::string running = "qov-unpacker-" + std::to_string(CurrentProcessId()) + "-running";
    const std::string shared = "qov-unpacker-2147483645-shared", theirs = "qov-unpacker-2147483644-theirs";
    for (const std::string& name : {std::string("qov-unpacker-2147483647-gone"), running, shared, theirs,
                                    std::string("qov-unpacker-x-other"), std::string("qov-unpacker-2147483647")}) {
        test::MakeDir(dir / "tmp/" + name);
        test::WriteFile(dir / "tmp/" + name + "/f.txt", "f");
        // As ours are made: for this user alone.
        ::chmod((dir / "tmp/" + name).c_str(), name == shared ? 0777 : 0700);
    }
    // Another user's, where this user may give it away (as root).
    const bool given = ::chown((dir / "tmp/" + theirs).c_str(), 65534, 65534) == 0;
    const bool link = test::TryMakeSymlink(dir / "elsewhere", dir / "tmp/qov-unpacker-2147483646-link");
    Analyse(dir / "good.qov");
    view.Choose({"good.qov", "c.txt"});
    ASSERT_EQ(form->DragOut().size(), 1u);
    std::set<std::string> left;
    for (const std::string& path : test::PathsBelow(dir / "tmp"))
        if (path.find('/') == std::string::npos)
            left.insert(path);
    std::set<std::string> expected = {running, shared, "qov-unpacker-x-other", "qov-unpacker-2147483647",
                                      std::string(FileNameOf(form->OutsideFolder()))};
    if (link)
        expected.insert("qov-unpacker-2147483646-link");
    if (given)
        expected.insert(theirs);
    EXPECT_EQ(left, expected);
    EXPECT_EQ(test::ReadFile(dir / "tmp/" + shared + "/f.txt"), "f");
    if (given) {
        EXPECT_EQ(test::ReadFile(dir / "tmp/" + theirs + "/f.txt"), "f");
    }
    EXPECT_EQ(test::FilesBelow(dir / "elsewhere"), (std::map<std::string, std::string>{{"kept.txt", "kept"}}));
}

// ---- Patches ----------------------------------------------------------------

class PatchHandlers : public Handlers {
protected:
    void SetUp() override
    {
        Handlers::SetUp();
        // What a patch of good.qov gives: c.txt changed, d.txt added.
        test::WriteFile(dir / "patched.qov",
                        BuildArchive(9, {Entry("a\\b.txt", "bee"), Entry("c.txt", "SEA"), Entry("d.txt", "new")}));
        test::WriteFile(dir / "fix.qovpatch", "a patch");
        using TChange = TPatchSummary::TChange;
        TPatchSummary& summary = test::Patches().Summary;
        summary.Version = 1;
        summary.MadeAgainst = "good.qov";
        summary.OriginalSize = 100;
        summary.OriginalEntries = 2;
        summary.ResultEntries = 3;
        summary.Changes = {{TChange::TKind::Changed, "c.txt", 3}, {TChange::TKind::Added, "d.txt", 3}};
        summary.DataBytes = 6;
        test::Patches().Result = dir / "patched.qov";
    }
    Lines Entries() const { return TreeLines(view.Tree()); }
};

// 制作补丁…: from the analysed archive to a modified archive or a working
// folder, as the user says, saved where the user says (beside the modified
// one is offered); the save refused over an archive it is made from; a
// failure said in a warning, and nothing made when a dialog is cancelled.
TEST_F(PatchHandlers, MakePatchAsksWhatWasModifiedAndSavesThePatch)
{
    test::WriteFile(dir / "mod.qov", test::ReadFile(dir / "patched.qov"));
    test::MakeDir(dir / "work");
    struct Case {
        const char* name;
        bool archive;                        // the answer to "is it an archive?"
        std::optional<std::string> modified;  // the file or folder chosen
        std::optional<std::string> target;    // where it is saved
        bool made;
    };
    const Case cases[] = {
        {"a modified archive", true, dir / "mod.qov", dir / "fix.qovpatch", true},
        {"a working folder", false, dir / "work", dir / "work.qovpatch", true},
        {"the choice cancelled", true, std::nullopt, std::nullopt, false},
        {"the save cancelled", false, dir / "work", std::nullopt, false},
        {"saved over the analysed archive", true, dir / "mod.qov", dir / "good.qov", false},
        {"saved over the modified archive", true, dir / "mod.qov", dir / "mod.qov", false},
        // (No stub beside the tests' program.)
        {"saved as a patcher without its stub", true, dir / "mod.qov", dir / "fix.EXE", false},
    };
    view.edit2 = dir / "out";
    Analyse(dir / "good.qov");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        test::Patches().Calls.clear();
        dialogs.confirmAnswers = {c.archive};
        (c.archive ? dialogs.fileAnswers : dialogs.directoryAnswers) = {c.modified};
        dialogs.saveAnswers = {c.target};
        form->Run(TCommand::MakePatch);
        const Kind chooser = c.archive ? Kind::OpenFile : Kind::SelectDirectory;
        std::vector<Kind> kinds = {Kind::Ask, chooser};
        if (c.modified)
            kinds.push_back(Kind::SaveFile);
        if (c.target)
            kinds.push_back(c.made ? Kind::Message : Kind::Warning);
        EXPECT_EQ(dialogs.Kinds(), kinds);
        EXPECT_EQ(dialogs.shown.at(0).text, kTextModifiedIsArchive);
        if (!c.archive) {
            EXPECT_EQ(dialogs.directoryStarts.back(), dir / "out");
        }
        if (c.modified) {
            EXPECT_EQ(dialogs.shown.at(2).text, PatchBeside(*c.modified, dir / "good.qov"));
            EXPECT_EQ(dialogs.shown.at(2).filter, kPatchSaveFilter);
        }
        if (!c.made) {
            EXPECT_TRUE(test::Patches().Calls.empty());
            if (c.target) {
                EXPECT_EQ(dialogs.shown.back().text,
                          PatchNotMadeText(IsProgramName(*c.target) ? kTextNoPatcherStub : kTextPatchOverArchive));
            }
            continue;
        }
        ASSERT_EQ(test::Patches().Functions(), Lines{"CreatePatch"});
        const auto& call = test::Patches().Calls[0];
        EXPECT_EQ(call.Archive, dir / "good.qov");
        EXPECT_EQ(call.Other, *c.modified);
        EXPECT_EQ(call.Output, *c.target);
        EXPECT_EQ(call.Encoding, "GBK");
        EXPECT_EQ(dialogs.shown.back().text, PatchMadeText(*c.target, test::Patches().Summary));
    }
    EXPECT_EQ(test::ReadFile(dir / "good.qov"), BuildArchive(9, {Entry("a\\b.txt", "bee"), Entry("c.txt", "sea")}));

    // One the library refuses is said so, in a warning.
    dialogs.shown.clear();
    test::Patches().Damaged = TProblem{TReason::NotAnArchive, dir / "mod.qov"};
    dialogs.confirmAnswers = {true};
    dialogs.fileAnswers = {dir / "mod.qov"};
    dialogs.saveAnswers = {dir / "fix.qovpatch"};
    form->Run(TCommand::MakePatch);
    ASSERT_EQ(dialogs.Texts(Kind::Warning).size(), 1u);
    EXPECT_EQ(dialogs.Texts(Kind::Warning)[0],
              PatchNotMadeText(ProblemText(TProblem{TReason::NotAnArchive, dir / "mod.qov"})));
}

// 应用补丁… on the analysed archive: what the patch holds asked about, the
// patch applied with the bar as progress, the archive analysed again, the
// result naming the backup; 还原 is on then, asks, puts the backup back and
// analyses again, and is off once no backup is left.
TEST_F(PatchHandlers, ApplyPatchAppliesAnalysesAgainAndRestoreGivesTheOriginalBack)
{
    const std::string original = test::ReadFile(dir / "good.qov");
    Analyse(dir / "good.qov");
    const Lines before = Entries();
    EXPECT_FALSE(form->CommandOn(TCommand::Restore));
    dialogs.shown.clear();

    // Cancelled at the question: nothing applied.
    dialogs.fileAnswers = {dir / "fix.qovpatch"};
    dialogs.confirmAnswers = {false};
    form->Run(TCommand::ApplyPatch);
    EXPECT_EQ(dialogs.Kinds(), (std::vector<Kind>{Kind::OpenFile, Kind::Confirm}));
    EXPECT_EQ(dialogs.shown[0].text, kPatchFilter);
    EXPECT_EQ(dialogs.shown[1].text,
              ApplyPatchQuestionText(PatchSummaryText(test::Patches().Summary), dir / "good.qov"));
    EXPECT_EQ(test::Patches().Functions(), Lines{"ReadPatchSummary"});

    dialogs.shown.clear();
    dialogs.fileAnswers = {dir / "fix.qovpatch"};
    dialogs.confirmAnswers = {true};
    form->Run(TCommand::ApplyPatch);
    EXPECT_EQ(test::Patches().Functions(), (Lines{"ReadPatchSummary", "ReadPatchSummary", "ApplyPatch"}));
    EXPECT_EQ(test::Patches().Calls.back().Archive, dir / "good.qov");
    EXPECT_EQ(test::Patches().Calls.back().Other, dir / "fix.qovpatch");
    EXPECT_FALSE(test::Patches().Calls.back().SkipConflicts);
    EXPECT_EQ(test::ReadFile(dir / "good.qov.bak"), original);
    ASSERT_EQ(dialogs.Kinds(), (std::vector<Kind>{Kind::OpenFile, Kind::Confirm, Kind::Message}));
    const std::string said = dialogs.Messages()[0];
    EXPECT_NE(said.find(dir / "good.qov.bak"), std::string::npos) << said;
    EXPECT_EQ(said.rfind("补丁已应用", 0), 0u) << said;
    EXPECT_EQ(Entries(), (Lines{"good.qov", "  a", "    b.txt", "  c.txt", "  d.txt"}));
    EXPECT_EQ(view.edit1, dir / "good.qov");
    EXPECT_TRUE(form->CommandOn(TCommand::Restore));

    // 还原: asked first, then the original back and shown.
    dialogs.shown.clear();
    dialogs.confirmAnswers = {false};
    form->Run(TCommand::Restore);
    EXPECT_EQ(dialogs.Texts(Kind::Confirm), Lines{RestoreQuestionText(dir / "good.qov", dir / "good.qov.bak")});
    EXPECT_TRUE(test::Exists(dir / "good.qov.bak"));
    dialogs.shown.clear();
    dialogs.confirmAnswers = {true};
    form->Run(TCommand::Restore);
    EXPECT_EQ(test::Patches().Functions().back(), "RestoreBackup");
    EXPECT_EQ(test::ReadFile(dir / "good.qov"), original);
    EXPECT_EQ(dialogs.Messages(), Lines{RestoredText(dir / "good.qov", dir / "good.qov.bak")});
    EXPECT_EQ(Entries(), before);
    EXPECT_FALSE(form->CommandOn(TCommand::Restore));

    // A backup gone since the window looked: said, and 还原 is off.
    test::WriteFile(dir / "good.qov.bak", original);
    Analyse(dir / "good.qov");
    ASSERT_TRUE(form->CommandOn(TCommand::Restore));
    std::filesystem::remove(std::string(dir / "good.qov.bak"));
    dialogs.shown.clear();
    form->RestoreClick();
    EXPECT_EQ(dialogs.Messages(), Lines{kTextNoBackup});
    EXPECT_FALSE(form->CommandOn(TCommand::Restore));
}

// What does not apply: conflicts are named, nothing written, and the rest
// applied only when the user says so; an applied patch says so; a damaged
// patch is refused in a warning before anything is asked.
TEST_F(PatchHandlers, ApplyPatchNamesConflictsAndAppliesTheRestOnlyWhenAsked)
{
    using TOutcome = TPatchApplyResult::TOutcome;
    test::Patches().Conflicts = {{"c.txt", TPatchConflict::TKind::Differs}, {"gone.txt", TPatchConflict::TKind::Missing}};
    const std::string original = test::ReadFile(dir / "good.qov");
    struct Case {
        const char* name;
        std::deque<TOutcome> outcomes;
        std::deque<bool> answers;  // the question, then whether to skip the conflicts
        std::vector<bool> skips;   // each ApplyPatch's SkipConflicts
        std::vector<Kind> after;   // the boxes after the first question
        bool written;
    };
    const Case cases[] = {
        {"conflicts, kept as they are", {TOutcome::Conflicts}, {true, false}, {false}, {Kind::Ask}, false},
        {"conflicts, the rest applied",
         {TOutcome::Conflicts, TOutcome::AppliedSkipping},
         {true, true},
         {false, true},
         {Kind::Ask, Kind::Message},
         true},
        {"already applied", {TOutcome::AlreadyApplied}, {true}, {false}, {Kind::Message}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(dir / "good.qov", original);
        std::filesystem::remove(std::string(dir / "good.qov.bak"));
        Analyse(dir / "good.qov");
        dialogs.shown.clear();
        test::Patches().Calls.clear();
        test::Patches().Outcomes = c.outcomes;
        dialogs.fileAnswers = {dir / "fix.qovpatch"};
        dialogs.confirmAnswers = c.answers;
        form->Run(TCommand::ApplyPatch);
        std::vector<Kind> kinds = {Kind::OpenFile, Kind::Confirm};
        kinds.insert(kinds.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(dialogs.Kinds(), kinds);
        std::vector<bool> skips;
        for (const auto& call : test::Patches().Calls)
            if (call.Function == "ApplyPatch")
                skips.push_back(call.SkipConflicts);
        EXPECT_EQ(skips, c.skips);
        const std::string last = dialogs.shown.empty() ? std::string() : dialogs.shown.back().text;
        if (c.outcomes.front() == TOutcome::Conflicts) {
            const std::string asked = dialogs.Texts(Kind::Ask).at(0);
            EXPECT_NE(asked.find("c.txt：内容与制作补丁时的不同"), std::string::npos) << asked;
            EXPECT_NE(asked.find("gone.txt：资源文件中没有这个条目"), std::string::npos) << asked;
            EXPECT_NE(asked.find(kTextSkipConflicts), std::string::npos) << asked;
        }
        if (c.written) {
            EXPECT_NE(last.find("以下条目没有修补：\n  c.txt"), std::string::npos) << last;
            EXPECT_EQ(Entries().back(), "  d.txt");
        } else {
            EXPECT_EQ(test::ReadFile(dir / "good.qov"), original);
            EXPECT_FALSE(test::Exists(dir / "good.qov.bak"));
        }
        if (c.outcomes.front() == TOutcome::AlreadyApplied) {
            EXPECT_EQ(last.rfind("这个补丁已经应用过了", 0), 0u) << last;
        }
    }

    // Damaged: refused, in a warning, before anything is asked.
    Analyse(dir / "good.qov");
    dialogs.shown.clear();
    test::Patches().Damaged = TProblem{TReason::NotAnArchive, dir / "fix.qovpatch"};
    dialogs.fileAnswers = {dir / "fix.qovpatch"};
    form->Run(TCommand::ApplyPatch);
    EXPECT_EQ(dialogs.Kinds(), (std::vector<Kind>{Kind::OpenFile, Kind::Warning}));
    EXPECT_EQ(dialogs.Texts(Kind::Warning),
              Lines{PatchNotAppliedText(ProblemText(TProblem{TReason::NotAnArchive, dir / "fix.qovpatch"}))});
    EXPECT_FALSE(form->Busy());
}

// A patch opened (on the command line, as the association starts the
// window, or dropped): what it holds said, and applied to the analysed
// archive, or to one the user picks beside the patch, which is then shown.
TEST_F(PatchHandlers, APatchOpenedIsAppliedToTheArchiveTheUserSays)
{
    test::MakeDir(dir / "game");
    const std::string game = dir / "game/good.qov";
    test::WriteFile(game, test::ReadFile(dir / "good.qov"));
    const std::string summary = PatchSummaryText(test::Patches().Summary);

    // Nothing analysed: an archive picked, named by what the patch was made
    // against, starting beside the patch; asked once more, then applied.
    dialogs.fileAnswers = {game};
    dialogs.confirmAnswers = {true};
    form->OpenAtStart({dir / "fix.QOVPATCH"});
    EXPECT_EQ(dialogs.Kinds(), (std::vector<Kind>{Kind::OpenFile, Kind::Confirm, Kind::Message}));
    EXPECT_EQ(dialogs.shown[0].caption, ChooseArchiveForPatchTitle("good.qov"));
    EXPECT_EQ(dialogs.shown[0].start, dir.Path() + "/");
    EXPECT_EQ(dialogs.shown[1].text, ApplyPatchQuestionText(summary, game));
    EXPECT_EQ(test::Patches().Calls.back().Archive, game);
    EXPECT_EQ(view.edit1, game);
    EXPECT_EQ(form->State().LoadedArchive, game);
    EXPECT_TRUE(form->CommandOn(TCommand::Restore));

    // The analysed archive offered: Yes applies to it without more questions...
    Analyse(dir / "good.qov");
    dialogs.shown.clear();
    dialogs.confirmAnswers = {true};
    form->FilesDropped({dir / "fix.qovpatch"}, false);
    EXPECT_EQ(dialogs.Kinds(), (std::vector<Kind>{Kind::Ask, Kind::Message}));
    EXPECT_EQ(dialogs.Texts(Kind::Ask), Lines{ApplyToAnalysedText(summary, dir / "good.qov")});
    EXPECT_EQ(test::Patches().Calls.back().Archive, dir / "good.qov");
    EXPECT_EQ(view.edit1, dir / "good.qov");  // not the patch: it is no archive

    // ...No picks another, and a cancelled pick does nothing.
    dialogs.shown.clear();
    test::Patches().Calls.clear();
    dialogs.confirmAnswers = {false};
    dialogs.fileAnswers = {std::nullopt};
    form->OpenAtStart({dir / "fix.qovpatch"});
    EXPECT_EQ(dialogs.Kinds(), (std::vector<Kind>{Kind::Ask, Kind::OpenFile}));
    EXPECT_EQ(test::Patches().Functions(), Lines{"ReadPatchSummary"});
}

// 在内容中查找: the files whose entry's data hold the text in the names'
// code page, UTF-8 or UTF-16LE (at an odd offset too) are marked in the
// tree, in place of a comparison's marks, and the steps go through them;
// a file whose node stands for a later entry is marked by that entry's
// data alone; the same text steps without searching again, another text
// searches again, and an analysis clears the marks.
TEST_F(Handlers, FindInContentMarksTheFilesHoldingTheText)
{
    const std::string gbk = "\xC4\xE3\xBA\xC3";  // 你好 in GBK
    const std::string utf16(std::string("\x60\x4F\x7D\x59", 4));
    WriteArchive(dir / "c.qov", 3,
                 {Entry("text\\gbk.txt", "line one\nsay " + gbk + "!"), Entry("text\\plain.txt", "nothing here"),
                  Entry("u8.txt", "\xE4\xBD\xA0\xE5\xA5\xBD"), Entry("wide.bin", std::string("\x01", 1) + utf16),
                  Entry("twin.txt", gbk), Entry("twin.txt", "the later entry holds none")});
    Analyse(dir / "c.qov");
    // A comparison's marks before: the search's take their place.
    WriteArchive(dir / "old.qov", 3, {Entry("u8.txt", "old")});
    dialogs.fileAnswers = {dir / "old.qov"};
    form->CompareClick();
    ASSERT_TRUE(view.Tree().HasMarks());
    dialogs.shown.clear();

    view.current.reset();
    view.maxima.clear();
    EXPECT_EQ(form->FindStep("你好", true, true), "第 1 个，共 3 个");
    EXPECT_EQ(ShownLines(view.Tree()), (Lines{"c.qov", "  text", "    [含] gbk.txt", "    plain.txt", "  [含] u8.txt",
                                               "  [含] wide.bin", "  twin.txt"}));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(view.maxima.front(), 5);  // the entries the files stand for
    EXPECT_EQ(view.maximum, 6);         // and then ready for all of them
    EXPECT_FALSE(form->Busy());
    struct Step {
        bool forward;
        std::string said;
        std::string chosen;
    };
    const Step steps[] = {
        {true, "第 2 个，共 3 个", "c.qov\\u8.txt"},
        {true, "第 3 个，共 3 个", "c.qov\\wide.bin"},
        {true, "第 1 个，共 3 个", "c.qov\\text\\gbk.txt"},
        {false, "第 3 个，共 3 个", "c.qov\\wide.bin"},
    };
    EXPECT_EQ(PathText(view.Tree(), *view.current), "c.qov\\text\\gbk.txt");
    const auto searched = view.shown;
    for (const Step& s : steps) {
        EXPECT_EQ(form->FindStep("你好", s.forward, true), s.said);
        EXPECT_EQ(PathText(view.Tree(), *view.current), s.chosen);
    }
    EXPECT_EQ(view.shown, searched);  // not searched again
    // Unticked, the text is looked for in the paths, the marks left; with
    // no text, F3 steps through the marks.
    EXPECT_EQ(form->FindStep("plain", true, false), "第 1 个，共 1 个");
    EXPECT_EQ(form->FindStep("", true, false), "第 2 个，共 3 个");
    // Another text, another search (ASCII letters in either case); none
    // found says so and leaves no marks.
    EXPECT_EQ(form->FindStep("NoThing", true, true), "第 1 个，共 1 个");
    EXPECT_EQ(PathText(view.Tree(), *view.current), "c.qov\\text\\plain.txt");
    EXPECT_EQ(form->FindStep("absent", true, true), kTextFindNothing);
    EXPECT_FALSE(view.Tree().HasMarks());
    EXPECT_EQ(form->FindStep("你好", true, true), "第 1 个，共 3 个");
    Analyse(dir / "c.qov");
    EXPECT_FALSE(view.Tree().HasMarks());
    EXPECT_EQ(form->FindStep("", true, false), "");
}

// The preview of a file found opens at the first place found: the text's
// line and column (in the code page it reads as, lines ended any way), the
// hex dump's line; a file not found, or found before the tree was built
// again, opens at the top.
TEST_F(Handlers, ThePreviewOfAFileFoundOpensAtThePlaceFound)
{
    std::string bytes(100, '\x01');
    bytes.replace(37, 6, "needle");
    WriteArchive(dir / "p.qov", 3,
                 {Entry("a.txt", "first\r\nsecond\rthird needle and needle"), Entry("b.bin", bytes),
                  Entry("c.txt", "no match"), Entry("d.txt", "\xC4\xE3 needle")});
    Analyse(dir / "p.qov");
    ASSERT_EQ(form->FindStep("needle", true, true), "第 1 个，共 3 个");
    struct Case {
        Lines path;
        std::optional<TTextPlace> text;
        std::optional<size_t> hexLine;
    };
    const Case cases[] = {
        {{"p.qov", "a.txt"}, TTextPlace{2, 6, 6}, 1},
        {{"p.qov", "b.bin"}, TTextPlace{0, 37, 6}, 2},
        {{"p.qov", "c.txt"}, std::nullopt, std::nullopt},
        {{"p.qov", "d.txt"}, TTextPlace{0, 2, 6}, 0},  // one character for the GBK pair
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.back());
        view.Choose(c.path);
        form->TreeNodeActivated();
        ASSERT_FALSE(view.previews.empty());
        const TPreview& p = view.previews.back();
        const auto text = MatchInText(p, "GBK");
        ASSERT_EQ(text.has_value(), c.text.has_value());
        if (text) {
            EXPECT_EQ(text->Line, c.text->Line);
            EXPECT_EQ(text->Column, c.text->Column);
            EXPECT_EQ(text->Length, c.text->Length);
        }
        EXPECT_EQ(MatchInBytes(p), c.hexLine);
    }
    // The preview follows the tree to another file found, at its place.
    view.Choose({"p.qov", "a.txt"});
    form->TreeSelectionChanged();
    ASSERT_TRUE(view.previews.back().Match);
    EXPECT_EQ(view.previews.back().Match->Offset, 20);
    // A match past what the preview read is no place in it.
    TPreview cut = view.previews.back();
    cut.Data.resize(10);
    EXPECT_FALSE(MatchInText(cut, "GBK"));
    EXPECT_FALSE(MatchInBytes(cut));
    Analyse(dir / "p.qov");
    view.Choose({"p.qov", "a.txt"});
    form->TreeNodeActivated();
    EXPECT_FALSE(view.previews.back().Match);
}

// The search in the content is long work: never started while other work
// runs (the step says so), the commands off while it runs, a step asked
// meanwhile says it is searching; closing the find box stops it with
// nothing marked and nothing said; closing the window stops it and closes.
// A file whose data lie outside the archive is named as not searched.
TEST_F(Handlers, FindInContentIsLongWorkThatStops)
{
    std::vector<TPackEntry> entries;
    std::string data(size_t(64) << 10, 'x');
    data.append("needle");
    for (int i = 0; i < 40; ++i) {
        std::string name = "f";
        name.append(std::to_string(i)).append(".txt");
        entries.push_back(Entry(name, data));
    }
    WriteArchive(dir / "many.qov", 3, entries);
    Analyse(dir / "many.qov");
    // During an export: refused.
    std::vector<std::string> said;
    view.onProcessEvents = [&] {
        if (form->Busy() && said.empty())
            said.push_back(form->FindStep("needle", true, true));
    };
    view.edit2 = dir / "out";
    form->Button4Click();
    EXPECT_EQ(said, Lines{kTextFindWhenIdle});
    EXPECT_FALSE(view.Tree().HasMarks());
    // During itself: a step says it searches; the box closed stops it.
    said.clear();
    view.onProcessEvents = [&] {
        if (!form->Busy() || !said.empty())
            return;
        EXPECT_FALSE(view.commandsEnabled);
        said.push_back(form->FindStep("needle", true, true));
        form->FindClosed();
    };
    dialogs.shown.clear();
    EXPECT_EQ(form->FindStep("needle", true, true), "");
    EXPECT_EQ(said, Lines{kTextFindSearching});
    EXPECT_FALSE(view.Tree().HasMarks());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(view.commandsEnabled);
    view.onProcessEvents = nullptr;
    EXPECT_EQ(form->FindStep("needle", true, true), "第 1 个，共 40 个");
    // The window closed during it: stopped, and the window goes.
    dialogs.confirmAnswers = {true};
    view.onProcessEvents = [&] {
        if (form->Busy() && !view.closed)
            view.Close();
    };
    EXPECT_EQ(form->FindStep("other", true, true), "");
    EXPECT_TRUE(view.closed);
    EXPECT_FALSE(form->Busy());
}

TEST_F(Handlers, FindInContentNamesTheFilesItCouldNotSearch)
{
    std::string archive = BuildArchive(1, {Entry("x.txt", "needle"), Entry("z.txt", "needle too")});
    test::Put32(archive, test::Get32(archive, 12) + 4 + 16, 0x7FFFFFF0);
    test::WriteFile(dir / "bad.qov", archive);
    Analyse(dir / "bad.qov");
    dialogs.shown.clear();
    const std::string said = form->FindStep("needle", true, true);
    const Lines warnings = dialogs.Texts(Kind::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    const bool xDamaged = warnings[0].find("x.txt") != std::string::npos;
    EXPECT_EQ(warnings[0], "有 1 个条目的数据不完整（超出了资源文件的范围），没有在其中完整地查找：\n"
                               + std::string(xDamaged ? "x.txt" : "z.txt"));
    EXPECT_EQ(said, "第 1 个，共 1 个");
    EXPECT_EQ(ShownLines(view.Tree()), (Lines{"bad.qov", xDamaged ? "  x.txt" : "  [含] x.txt",
                                              xDamaged ? "  [含] z.txt" : "  z.txt"}));
}

// The search in the content reads the archive analysed, as the preview
// does: with Edit1 naming another it asks for an analysis; replaced since,
// it says so; either way nothing is marked.
TEST_F(Handlers, FindInContentSearchesOnlyTheArchiveAnalysed)
{
    WriteArchive(dir / "a.qov", 1, {Entry("x.txt", "needle")});
    WriteArchive(dir / "b.qov", 2, {Entry("y.txt", "needle"), Entry("z.txt", "needle")});
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string message;
    };
    const Case cases[] = {
        {"another named", [&] { view.edit1 = dir / "b.qov"; }, kTextAnalyseFirst},
        {"replaced", [&] { test::RenameFile(dir / "b.qov", dir / "a.qov"); }, ArchiveChangedText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analyse(dir / "a.qov");
        c.change();
        dialogs.shown.clear();
        EXPECT_EQ(form->FindStep("needle", true, true), "");
        EXPECT_EQ(dialogs.Messages(), Lines{c.message});
        EXPECT_FALSE(view.Tree().HasMarks());
        EXPECT_TRUE(view.commandsEnabled);
    }
}

// 打开导出目录 is on when the export box names a folder that is there, and
// shows it in the file manager; one the system cannot show is said so.
TEST_F(Handlers, OpenExportDirShowsTheFolderTheBoxNames)
{
    struct Case {
        std::string folder;
        bool on;
    };
    const Case cases[] = {
        {"", false}, {dir / "nowhere", false}, {dir / "good.qov", false}, {dir / "out", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        view.edit2 = c.folder;
        view.foldersOpened.clear();
        EXPECT_EQ(form->CommandOn(TCommand::OpenExportDir), c.on);
        form->Run(TCommand::OpenExportDir);
        EXPECT_EQ(view.foldersOpened, c.on ? Lines{c.folder} : Lines{});
    }
    EXPECT_TRUE(dialogs.shown.empty());
    view.openFolderWorks = false;
    form->Run(TCommand::OpenExportDir);
    EXPECT_EQ(dialogs.Texts(Kind::Warning), Lines{"无法在文件管理器中打开导出目录：\n" + dir / "out"});
}

// 比较…'s dialog asks for what it wants, from the folder of the archive
// shown; every removed entry can be read in the box's list, not only the
// first ones its text names.
TEST_F(Handlers, CompareAsksFromTheArchivesFolderAndListsEveryRemovedEntry)
{
    test::MakeDir(dir / "game");
    std::vector<TPackEntry> older;
    for (int i = 0; i < kReportedEntries + 3; ++i)
        older.push_back(Entry("gone\\" + std::to_string(i) + ".txt", "g"));
    WriteArchive(dir / "old.qov", 1, older);
    WriteArchive(dir / "game/new.qov", 1, {Entry("kept.txt", "k")});
    WriteArchive(dir / "few.qov", 1, {Entry("kept.txt", "k"), Entry("one.txt", "1")});
    Analyse(dir / "game/new.qov");
    dialogs.shown.clear();
    dialogs.fileAnswers = {dir / "old.qov", dir / "few.qov"};
    form->CompareClick();
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].kind, Kind::OpenFile);
    EXPECT_EQ(dialogs.shown[0].caption, kTextChooseOlder);
    EXPECT_EQ(dialogs.shown[0].start, dir / "game/");
    std::string every;
    for (int i = 0; i < kReportedEntries + 3; ++i) {
        std::string name = "gone/";
        name.append(std::to_string(i)).append(".txt");
        every.append(i ? "\n" : "").append(test::Shown(name));
    }
    EXPECT_EQ(dialogs.shown[1].details, every);
    // As many as the text names: no list besides.
    form->CompareClick();
    EXPECT_EQ(dialogs.shown.back().kind, Kind::Message);
    EXPECT_EQ(dialogs.shown.back().details, "");
}

}  // namespace
}  // namespace qov
