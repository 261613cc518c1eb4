#include "archive/Writer.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiSupport.h"
#include "ui/EntryTree.h"
#include "ui/Texts.h"
#include "ui/Unit1.h"

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace qov {
namespace {

using test::Entry;
using Kind = test::FakeDialogs::Kind;

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TForm1>(dialogs);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        test::WriteFile(dir / "good.qov", BuildArchive(9, {Entry("a\\b.txt", "bee"), Entry("c.txt", "sea")}));
        test::WriteFile(dir / "not.qov", "not an archive at all");
        ASSERT_EQ(::mkdir((dir / "out").c_str(), 0777), 0);
    }

    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    void Analyse(const std::string& path)
    {
        form->Edit1->setText(QString::fromStdString(path));
        Click(form->Button3);
    }

    void Export(const std::string& target)
    {
        form->Edit2->setText(QString::fromStdString(target));
        Click(form->Button4);
    }

    bool ButtonsEnabled() const { return form->Button3->isEnabled() && form->Button4->isEnabled(); }

    test::TempDir dir;
    test::FakeDialogs dialogs;
    std::unique_ptr<TForm1> form;
};

TEST_F(Window, LayoutAsDesigned)
{
    struct Part {
        const char* name;
        QRect geometry;
        QString text;
    };
    const Part parts[] = {
        {"Label1", {16, 8, 70, 14}, QStringLiteral("资源文件：")},
        {"Edit1", {16, 24, 473, 21}, ""},
        {"Button1", {496, 24, 41, 21}, "..."},
        {"Label2", {16, 48, 70, 14}, QStringLiteral("导出目录：")},
        {"Edit2", {16, 64, 473, 21}, ""},
        {"Button2", {496, 64, 41, 21}, "..."},
        {"ProgressBar1", {16, 104, 521, 21}, ""},
        {"TreeView1", {16, 136, 521, 177}, ""},
        {"Button3", {168, 336, 75, 25}, QStringLiteral("分析文件")},
        {"Button4", {288, 336, 75, 25}, QStringLiteral("开始导出")},
    };
    for (const Part& p : parts) {
        SCOPED_TRACE(p.name);
        const QWidget* w = form->findChild<QWidget*>(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), p.geometry);
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            EXPECT_EQ(label->text(), p.text);
        } else if (const auto* button = qobject_cast<const QPushButton*>(w)) {
            EXPECT_EQ(button->text(), p.text);
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
            EXPECT_EQ(edit->text(), p.text);
        }
    }
    EXPECT_EQ(form->windowTitle(), kTitle);
    EXPECT_EQ(form->minimumSize(), QSize(552, 383));
    EXPECT_EQ(form->maximumSize(), QSize(552, 383));
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->Label1->font().pixelSize(), 14);
    EXPECT_EQ(form->Label1->font().families().first(), QStringLiteral("宋体"));
    EXPECT_EQ(form->Edit1->font().pixelSize(), 11);
    EXPECT_EQ(form->TreeView1->indentation(), 19);
    EXPECT_EQ(form->TreeView1->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(form->OpenDialog1.Filter, "*.qov|*.qov|*.*|*.*");
    EXPECT_EQ(test::TreeLines(form->TreeModel()), IntroductoryText());

    // Tab order: Edit1, Button1, TreeView1, Edit2, Button2, Button3, Button4, ProgressBar1.
    const QList<QWidget*> expected = {form->Edit1, form->Button1, form->TreeView1, form->Edit2,
                                      form->Button2, form->Button3, form->Button4, form->ProgressBar1};
    QList<QWidget*> chain;
    for (QWidget* w = form->Edit1; chain.size() < expected.size(); w = w->nextInFocusChain())
        if (expected.contains(w) && !chain.contains(w))
            chain << w;
    EXPECT_EQ(chain, expected);
}

TEST_F(Window, AnalyseAnswersEachCaseWithItsMessage)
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
        QString message;
    };
    const Case cases[] = {
        {"empty box", "", kTextWhichFile},
        {"not a QOV file", dir / "not.qov", kTextNotQov},
        {"damaged archive", dir / "damaged.qov", kTextNotQov + QStringLiteral("\n文件已损坏：目录表超出了文件末尾。")},
        {"sound archive", dir / "good.qov", kTextAnalysed},
        {"entry outside the file", dir / "bad-entry.qov",
         kTextAnalysed + QStringLiteral("\n其中 1 个条目的数据超出了文件范围，导出时将跳过它们。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        Analyse(c.path);
        EXPECT_EQ(dialogs.Messages(), QStringList{c.message});
        EXPECT_TRUE(ButtonsEnabled());
    }
}

TEST_F(Window, UnopenableFileGoesToTheErrorBoxAndTheProgramGoesOn)
{
    Analyse(dir / "missing.qov");
    const QStringList errors = dialogs.Texts(Kind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("无法打开文件“") + QString::fromStdString(dir / "missing.qov")));
    EXPECT_TRUE(errors[0].contains("No such file")) << errors[0].toStdString();
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    EXPECT_TRUE(ButtonsEnabled());
    Analyse(dir / "good.qov");
    EXPECT_EQ(dialogs.Messages(), QStringList{kTextAnalysed});
}

TEST_F(Window, ExportChecksRunInOrderAndTheFirstFailingDecides)
{
    struct Case {
        const char* name;
        std::string edit1;
        std::string edit2;
        QString message;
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
        form->Edit1->setText(QString::fromStdString(c.edit1));
        Export(c.edit2);
        EXPECT_EQ(dialogs.Messages(), QStringList{c.message});
        EXPECT_TRUE(ButtonsEnabled());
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
    EXPECT_EQ(test::PathsBelow(out), (std::vector<std::string>{"a", "a/b.txt", "c.txt"}));
}

TEST_F(Window, ProgressBarStandsAtZeroAfterAnalysisAndAtTheCountAfterExport)
{
    Analyse(dir / "good.qov");
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    EXPECT_EQ(form->ProgressBar1->maximum(), 2);
    Export(dir / "out");
    EXPECT_EQ(form->ProgressBar1->value(), 2);
}

TEST_F(Window, ExportReportNamesWhatWasNotWritten)
{
    std::vector<TPackEntry> entries = {Entry("..\\up.txt", "x"), Entry("fine.txt", "ok")};
    for (int i = 0; i < 11; ++i)
        entries.push_back(Entry("empty" + std::to_string(i) + "\\", ""));
    test::WriteFile(dir / "odd.qov", BuildArchive(3, entries));
    Analyse(dir / "odd.qov");
    dialogs.shown.clear();
    Export(dir / "out");
    const QStringList lines = dialogs.Messages().value(0).split('\n');
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines[0], kTextExported);
    EXPECT_EQ(lines[1], QStringLiteral("有 12 个条目没有导出："));
    EXPECT_EQ(lines[2], QStringLiteral("“..\\up.txt”：名称含有“..”，会写到导出目录之外"));
    EXPECT_EQ(lines[3], QStringLiteral("“empty0\\”：名称中没有文件名"));
    EXPECT_EQ(lines[12], QStringLiteral("……另有 2 个未列出。"));
    EXPECT_EQ(test::PathsBelow(dir / "out"), std::vector<std::string>{"fine.txt"});
}

// A full disk ends the export: the error names the file, says what was left
// out before it, and the buttons come back.
TEST_F(Window, ExportErrorIsShownWithWhatWasLeftOutAndTheButtonsComeBack)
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
    const QStringList errors = dialogs.Texts(Kind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("无法写入文件“") + QString::fromStdString(dir / "out/big")))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("有 1 个条目没有导出：\n“..\\up”"))) << errors[0].toStdString();
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    EXPECT_TRUE(ButtonsEnabled());
    EXPECT_TRUE(test::PathsBelow(dir / "out").empty());
}

TEST_F(Window, ArchiveChangedSinceTheAnalysisAsksForAnotherAnalysis)
{
    Analyse(dir / "good.qov");
    WriteArchive(dir / "other.qov", 1, {Entry("x", "other")});
    ASSERT_EQ(::rename((dir / "other.qov").c_str(), (dir / "good.qov").c_str()), 0);
    dialogs.shown.clear();
    Export(dir / "out");
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith(kTextAnalyseFirst));
    EXPECT_TRUE(dialogs.Messages()[0].contains(QStringLiteral("已经改变")));
    EXPECT_TRUE(test::PathsBelow(dir / "out").empty());
    EXPECT_TRUE(ButtonsEnabled());
}

TEST_F(Window, RejectedFileLeavesTreeBarAndStateInPlace)
{
    Analyse(dir / "good.qov");
    Export(dir / "out");
    const QStringList tree = test::TreeLines(form->TreeModel());
    Analyse(dir / "not.qov");
    EXPECT_EQ(test::TreeLines(form->TreeModel()), tree);
    EXPECT_EQ(form->ProgressBar1->value(), 2);
    EXPECT_EQ(form->State().LoadedArchive, dir / "good.qov");
    // Putting the analysed path back allows the export again.
    dialogs.shown.clear();
    form->Edit1->setText(QString::fromStdString(dir / "good.qov"));
    Export(dir / "out");
    EXPECT_EQ(dialogs.Messages(), QStringList{kTextExported});
}

TEST_F(Window, BrowseButtonsFillTheBoxes)
{
    dialogs.fileAnswers = {"/picked/file.qov", QString()};
    dialogs.directoryAnswers = {"/picked/dir", QString()};
    form->Edit2->setText("/typed/before");
    for (int i = 0; i < 2; ++i) {
        Click(form->Button1);
        Click(form->Button2);
    }
    EXPECT_EQ(form->Edit1->text(), "/picked/file.qov");  // cancel changed nothing
    EXPECT_EQ(form->Edit2->text(), "/picked/dir");
    EXPECT_EQ(dialogs.Texts(Kind::OpenFile), QStringList({"*.qov|*.qov|*.*|*.*", "*.qov|*.qov|*.*|*.*"}));
    EXPECT_EQ(dialogs.Texts(Kind::SelectDirectory), QStringList({kTextChooseExportDir, kTextChooseExportDir}));
    EXPECT_EQ(ToQtNameFilters("*.qov|*.qov|*.*|*.*"), QStringList({"*.qov (*.qov)", "*.* (*)"}));
}

TEST_F(Window, DroppedFileGoesToTheFileBoxAndNothingElseHappens)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir / "good.qov"))});
    QDragEnterEvent enter(QPoint(100, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    EXPECT_EQ(form->Edit1->text(), QString::fromStdString(dir / "good.qov"));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(form->State().LoadedArchive.empty());
    EXPECT_EQ(test::TreeLines(form->TreeModel()), IntroductoryText());
}

TEST_F(Window, CloseAsksCancelKeepsEverythingOkCloses)
{
    Analyse(dir / "good.qov");
    form->Edit2->setText("/some/dir");
    const QStringList tree = test::TreeLines(form->TreeModel());
    dialogs.confirmAnswers = {false, true};
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Edit2->text(), "/some/dir");
    EXPECT_EQ(test::TreeLines(form->TreeModel()), tree);
    EXPECT_EQ(form->State().LoadedArchive, dir / "good.qov");
    form->close();
    EXPECT_FALSE(form->isVisible());
    const std::vector<test::FakeDialogs::Shown>& shown = dialogs.shown;
    ASSERT_EQ(dialogs.Texts(Kind::Confirm), QStringList({kTextReallyQuit, kTextReallyQuit}));
    EXPECT_EQ(shown.back().caption, kCaptionNotice);
}

// Closing while the work runs: asked as always; on OK the work stops at its
// next yield, no partly written file stays, and the window closes.
TEST_F(Window, ClosingDuringAnExportStopsItAndCloses)
{
    test::WriteFile(dir / "big.qov", BuildArchive(1, {Entry("big.bin", test::Pattern(40 << 20)), Entry("next", "n")}));
    Analyse(dir / "big.qov");
    dialogs.shown.clear();
    dialogs.confirmAnswers = {true};
    form->SetYieldInterval(0);
    QTimer::singleShot(0, form.get(), [this] {
        EXPECT_TRUE(form->Busy());
        EXPECT_FALSE(form->Button3->isEnabled());
        EXPECT_FALSE(form->ExportSelectedAction->isEnabled());
        EXPECT_FALSE(form->EncodingMenu->isEnabled());
        form->close();
    });
    Export(dir / "out");
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(dialogs.Texts(Kind::Confirm), QStringList{kTextReallyQuit});
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    EXPECT_TRUE(test::PathsBelow(dir / "out").empty());
}

TEST_F(Window, ClosingDuringATreeBuildStopsItAndCloses)
{
    std::vector<TPackEntry> entries;
    for (int i = 0; i < 200; ++i)
        entries.push_back(Entry("d\\e\\f" + std::to_string(i), ""));
    test::WriteFile(dir / "many.qov", BuildArchive(1, entries));
    dialogs.confirmAnswers = {true};
    form->SetYieldInterval(0);
    QTimer::singleShot(0, form.get(), [this] { form->close(); });
    Analyse(dir / "many.qov");
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

}  // namespace
}  // namespace qov
