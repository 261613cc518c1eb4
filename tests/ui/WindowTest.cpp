// The Qt window: its layout as designed, and its widgets' events reaching
// the handlers (whose behaviour has its own tests, without a window).

#include "archive/Writer.h"
#include "platform/qt/Dialogs.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiSupport.h"
#include "ui/Texts.h"
#include "ui/qt/EntryTree.h"
#include "ui/qt/FindBox.h"
#include "ui/qt/QtForm1.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QAbstractButton>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace qov {
namespace {

using test::Entry;
using Kind = test::FakeDialogs::Kind;
using Lines = std::vector<std::string>;

// What Analyse says of good.qov, the fixture of two sound entries.
const std::string kGoodAnalysed = kTextAnalysed;  // exactly as designed when nothing is damaged

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TQtForm1>(dialogs);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        test::WriteFile(dir / "good.qov", BuildArchive(9, {Entry("a\\b.txt", "bee"), Entry("c.txt", "sea")}));
        test::MakeDir(dir / "out");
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

    void Drop(const std::vector<std::string>& paths, QPointF at)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
        mime.setUrls(urls);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &drop);
    }

    test::TempDir dir;
    test::FakeDialogs dialogs;
    std::unique_ptr<TQtForm1> form;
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
    EXPECT_EQ(form->windowTitle(), QString::fromStdString(kTitle));
    EXPECT_EQ(form->minimumSize(), QSize(552, 383));
    EXPECT_EQ(form->maximumSize(), QSize(552, 383));
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->Label1->font().pixelSize(), 14);
    EXPECT_EQ(form->Label1->font().families().first(), QStringLiteral("宋体"));
    EXPECT_EQ(form->Edit1->font().pixelSize(), 11);
    EXPECT_EQ(form->TreeView1->indentation(), 19);
    EXPECT_EQ(form->TreeView1->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(test::TreeLines(form->TreeModel()), test::Q(IntroductoryText()));

    // Tab order: Edit1, Button1, TreeView1, Edit2, Button2, Button3, Button4, ProgressBar1.
    const QList<QWidget*> expected = {form->Edit1, form->Button1, form->TreeView1, form->Edit2,
                                      form->Button2, form->Button3, form->Button4, form->ProgressBar1};
    QList<QWidget*> chain;
    for (QWidget* w = form->Edit1; chain.size() < expected.size(); w = w->nextInFocusChain())
        if (expected.contains(w) && !chain.contains(w))
            chain << w;
    EXPECT_EQ(chain, expected);
}

// The buttons run their handlers; the tree, the bar and the boxes show what
// the handlers did.
TEST_F(Window, ButtonsRunTheirHandlersAndTheWidgetsShowTheResult)
{
    dialogs.fileAnswers = {dir / "good.qov"};
    dialogs.directoryAnswers = {dir / "out"};
    Click(form->Button1);
    Click(form->Button2);
    EXPECT_EQ(form->Edit1->text().toStdString(), dir / "good.qov");
    EXPECT_EQ(form->Edit2->text().toStdString(), dir / "out");
    EXPECT_EQ(dialogs.Texts(Kind::OpenFile), Lines{kOpenFilter});

    Click(form->Button3);
    EXPECT_EQ(test::TreeLines(form->TreeModel()), QStringList({"good.qov", "  a", "    b.txt", "  c.txt"}));
    EXPECT_TRUE(test::AllExpanded(*form->TreeView1));
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    EXPECT_EQ(form->ProgressBar1->maximum(), 2);
    Click(form->Button4);
    EXPECT_EQ(form->ProgressBar1->value(), 2);
    EXPECT_EQ(dialogs.Messages(), (Lines{kGoodAnalysed, kTextExported}));
    EXPECT_EQ(test::PathsBelow(dir / "out"), (Lines{"a", "a/b.txt", "c.txt"}));
    EXPECT_TRUE(ButtonsEnabled());
}

// A keyboard user: Analyse with Space, the message closed, Tab, Space to
// export. The focus comes back to the button that had it.
TEST_F(Window, FocusComesBackToTheButtonAfterAnalyseAndExport)
{
    form->Edit1->setText(QString::fromStdString(dir / "good.qov"));
    form->Edit2->setText(QString::fromStdString(dir / "out"));
    form->Button3->setFocus();
    QTest::keyClick(form->Button3, Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget(), form->Button3);
    QTest::keyClick(form.get(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->Button4);
    QTest::keyClick(form->Button4, Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget(), form->Button4);
    EXPECT_EQ(dialogs.Messages(), (Lines{kGoodAnalysed, kTextExported}));
    EXPECT_EQ(form->Edit1->text().toStdString(), dir / "good.qov");
}

TEST_F(Window, DropsFillTheBoxTheyLandOn)
{
    const QPointF onEdit2 = form->Edit2->geometry().center();
    const QPointF onTree = form->TreeView1->geometry().center();
    Drop({dir / "good.qov"}, onTree);
    EXPECT_EQ(form->Edit1->text().toStdString(), dir / "good.qov");
    Drop({dir / "out"}, onEdit2);
    EXPECT_EQ(form->Edit2->text().toStdString(), dir / "out");
    EXPECT_EQ(form->Edit1->text().toStdString(), dir / "good.qov");
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(test::TreeLines(form->TreeModel()), test::Q(IntroductoryText()));
}

// Several archives dropped at once are exported, each into its own folder
// below the export folder, with one summary; the title tells which one is
// at hand meanwhile and is the program's again after.
TEST_F(Window, SeveralArchivesDroppedAreExportedOneAfterAnother)
{
    test::WriteFile(dir / "second.qov", BuildArchive(1, {Entry("x\\y.txt", "why")}));
    form->Edit2->setText(QString::fromStdString(dir / "out"));
    QStringList titles;
    form->Form().SetYieldInterval(std::chrono::milliseconds(0));
    QObject::connect(form.get(), &QWidget::windowTitleChanged, [&](const QString& title) { titles << title; });
    Drop({dir / "good.qov", dir / "second.qov"}, form->TreeView1->geometry().center());
    EXPECT_EQ(test::PathsBelow(dir / "out"),
              (Lines{"good", "good/a", "good/a/b.txt", "good/c.txt", "second", "second/x", "second/x/y.txt"}));
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_NE(dialogs.Messages()[0].find(std::string("second.qov → ").append(dir / "out/second")), std::string::npos);
    // The title is the window's: it tells which archive is at hand, and is
    // the program's again after.
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_EQ(titles.front(), QStringLiteral("QOV资源文件解包器 - 正在导出第 1 个，共 2 个：good.qov"));
    EXPECT_EQ(titles.back(), QStringLiteral("QOV资源文件解包器"));
    EXPECT_TRUE(ButtonsEnabled());
    EXPECT_TRUE(form->Edit1->text().isEmpty());
}

// While an export runs the boxes take what is typed into them, as designed;
// the export goes on with what it was started with, and the focus is back on
// the button after.
TEST_F(Window, KeysTypedDuringWorkReachTheBoxes)
{
    test::WriteFile(dir / "big.qov", BuildArchive(1, {Entry("big.bin", test::Pattern(40 << 20))}));
    Analyse(dir / "big.qov");
    form->Edit2->setText(QString::fromStdString(dir / "out"));
    form->Form().SetYieldInterval(std::chrono::milliseconds(0));
    QTimer::singleShot(0, form.get(), [this] {
        ASSERT_TRUE(form->Form().Busy());
        QTest::keyClick(form->Edit2, Qt::Key_End);
        QTest::keyClicks(form->Edit2, "-later");
    });
    form->Button4->setFocus();
    QTest::keyClick(form->Button4, Qt::Key_Space);
    EXPECT_EQ(form->Edit2->text().toStdString(), dir / "out" + "-later");
    EXPECT_TRUE(test::Exists(dir / "out/big.bin"));
    EXPECT_EQ(dialogs.Messages().back(), kTextExported);
    EXPECT_EQ(QApplication::focusWidget(), form->Button4);
}

// An analysis shows its tree from the top, wherever the last one was scrolled.
TEST_F(Window, AnAnalysisShowsTheTreeFromItsTop)
{
    std::vector<TPackEntry> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(Entry(std::string("d\\f").append(std::to_string(i)), ""));
    test::WriteFile(dir / "many.qov", BuildArchive(1, many));
    Analyse(dir / "many.qov");
    QScrollBar* bar = form->TreeView1->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_GT(bar->value(), 0);
    Analyse(dir / "many.qov");
    EXPECT_EQ(bar->value(), 0);
}

// Ctrl+F opens the find box; Enter and F3 go to the next match, Shift+F3 to
// the one before, each chosen in the tree, and the box says where it is.
TEST_F(Window, TheFindBoxChoosesEachMatchInTheTree)
{
    Analyse(dir / "good.qov");
    form->TreeView1->setFocus();
    QTest::keyClick(form->TreeView1, Qt::Key_F, Qt::ControlModifier);
    TQtFindBox* box = form->FindBox;
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    QTest::keyClicks(box->Text, ".TXT");
    QTest::keyClick(box->Text, Qt::Key_Return);
    const auto chosen = [this] { return form->TreeView1->currentIndex().data().toString(); };
    EXPECT_EQ(chosen(), "b.txt");
    EXPECT_EQ(box->Status->text(), QStringLiteral("第 1 个，共 2 个"));
    QTest::keyClick(box->Text, Qt::Key_F3);
    EXPECT_EQ(chosen(), "c.txt");
    QTest::keyClick(form->TreeView1, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(chosen(), "b.txt");
    EXPECT_EQ(box->Status->text(), QStringLiteral("第 1 个，共 2 个"));
    box->Text->setText("nothing like it");
    QTest::keyClick(box->Text, Qt::Key_Return);
    EXPECT_EQ(box->Status->text(), QString::fromStdString(kTextFindNothing));
    EXPECT_EQ(chosen(), "b.txt");

    // The tree's menu steps on too (F3 beside it).
    box->Text->setText(".TXT");
    form->FindNextAction->trigger();
    EXPECT_EQ(chosen(), "c.txt");
    // Escape closes the box and leaves the focus on the match, in the tree.
    form->Edit2->setFocus();
    QTest::keyClick(box->Text, Qt::Key_Escape);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(form->focusWidget(), form->TreeView1);
    EXPECT_EQ(chosen(), "c.txt");
}

TEST_F(Window, CloseAsksCancelKeepsTheWindowOkCloses)
{
    dialogs.confirmAnswers = {false, true};
    form->close();
    EXPECT_TRUE(form->isVisible());
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(dialogs.Texts(Kind::Confirm), (Lines{kTextReallyQuit, kTextReallyQuit}));
}

// Closing while the work runs, with the window's real event loop: the work
// stops at its next yield and the window closes.
TEST_F(Window, ClosingDuringAnExportStopsItAndCloses)
{
    test::WriteFile(dir / "big.qov", BuildArchive(1, {Entry("big.bin", test::Pattern(40 << 20))}));
    Analyse(dir / "big.qov");
    dialogs.shown.clear();
    dialogs.confirmAnswers = {true};
    form->Form().SetYieldInterval(std::chrono::milliseconds(0));
    QTimer::singleShot(0, form.get(), [this] {
        EXPECT_TRUE(form->Form().Busy());
        EXPECT_FALSE(form->Button3->isEnabled());
        EXPECT_FALSE(form->ExportSelectedAction->isEnabled());
        EXPECT_FALSE(form->EncodingMenu->isEnabled());
        form->close();
    });
    Export(dir / "out");
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(dialogs.Texts(Kind::Confirm), Lines{"是否真的要退出？"});
    EXPECT_TRUE(dialogs.Messages().empty());
    EXPECT_TRUE(test::PathsBelow(dir / "out").empty());
}

// The message boxes as they are: Chinese captions, texts and buttons.
struct BoxSeen {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    Qt::TextFormat format = Qt::AutoText;
    QString details;
};

// Waits from the event loop for the next modal message box, notes what it
// shows and presses `press` on it. The timer belongs to `owner`, so one that
// is still pending when the test ends goes with it.
void AnswerNextBox(QObject* owner, QMessageBox::StandardButton press, BoxSeen& seen)
{
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [timer, press, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.format = box->textFormat();
        seen.details = box->detailedText();
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text();
        seen.buttons.sort();
        box->button(press)->click();
        timer->deleteLater();
    });
    timer->start(10);
}

TEST(WindowBoxes, CloseConfirmationAndMessagesAreChineseBoxes)
{
    TQtDialogs dialogs(nullptr, kTitle);
    TQtForm1 form(dialogs);
    dialogs.SetOwner(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    BoxSeen confirm;
    AnswerNextBox(&form, QMessageBox::Cancel, confirm);
    form.close();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(confirm.caption, QStringLiteral("提示"));
    EXPECT_EQ(confirm.text, QString::fromStdString(kTextReallyQuit));
    EXPECT_EQ(confirm.icon, QMessageBox::Question);
    EXPECT_EQ(confirm.buttons, QStringList({QStringLiteral("取消"), QStringLiteral("确定")}));

    BoxSeen message;
    AnswerNextBox(&form, QMessageBox::Ok, message);
    QTest::mouseClick(form.Button3, Qt::LeftButton);  // nothing to analyse
    EXPECT_EQ(message.caption, QString::fromStdString(kTitle));
    EXPECT_EQ(message.text, QString::fromStdString(kTextWhichFile));
    EXPECT_EQ(message.buttons, QStringList({QStringLiteral("确定")}));
    // Names in a message (of a skipped entry "<b>x</b>", say) are never markup.
    EXPECT_EQ(message.format, Qt::PlainText);
    // The window's focus stays where it was (offscreen nothing is active
    // once the box has gone, so the window's own is what tells).
    EXPECT_EQ(form.focusWidget(), form.Button3);

    // A long list goes in the box's details, whole, as text.
    BoxSeen listed;
    AnswerNextBox(&form, QMessageBox::Ok, listed);
    dialogs.ShowMessageDetails("删除的条目：", "a/<b>1</b>.txt\nb/2.txt", kTextCopyDetails);
    EXPECT_EQ(listed.text, QStringLiteral("删除的条目："));
    EXPECT_EQ(listed.details, QStringLiteral("a/<b>1</b>.txt\nb/2.txt"));
    EXPECT_EQ(listed.format, Qt::PlainText);

    BoxSeen again;
    AnswerNextBox(&form, QMessageBox::Ok, again);
    form.close();
    EXPECT_FALSE(form.isVisible());
}

// Waits from the event loop for the next modal file dialog, notes its title
// and the kinds of file it offers, and cancels it.
struct FileDialogSeen {
    QString title;
    QStringList filters;
};

void CancelNextFileDialog(QObject* owner, FileDialogSeen& seen)
{
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [timer, &seen] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen.title = dialog->windowTitle();
        if (const auto* kinds = dialog->findChild<QComboBox*>("fileTypeCombo"))
            for (int i = 0; i < kinds->count(); ++i)
                seen.filters << kinds->itemText(i);
        dialog->reject();
        timer->deleteLater();
    });
    timer->start(10);
}

// The open and save dialogs carry the title they are given, not the
// system's "Save As", and show each kind of file by its name.
TEST(WindowBoxes, FileDialogsShowTheirTitleAndTheNamesOfTheirFilters)
{
    TQtDialogs dialogs(nullptr, kTitle);
    TQtForm1 form(dialogs);
    dialogs.SetOwner(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    test::TempDir dir;
    const QStringList named = {QStringLiteral("QOV 资源文件 (*.qov)"), QStringLiteral("所有文件 (*.*)")};
    struct Case {
        const char* name;
        std::function<bool()> open;  // false: cancelled, as it should be
        const TText& title;
    };
    const Case cases[] = {
        {"save", [&] { return dialogs.SaveFile(kOpenFilter, kTextSavePacked, dir / "new.qov").has_value(); },
         kTextSavePacked},
        {"open one", [&] { return dialogs.OpenFile(kOpenFilter, kTextChooseOlder).has_value(); }, kTextChooseOlder},
        {"open several", [&] { return !dialogs.OpenFiles(kOpenFilter, kTextChooseArchive).empty(); },
         kTextChooseArchive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileDialogSeen seen;
        CancelNextFileDialog(&form, seen);
        EXPECT_FALSE(c.open());
        EXPECT_EQ(seen.title, QString::fromStdString(c.title));
        EXPECT_EQ(seen.filters, named);
    }
}

TEST(WindowBoxes, FolderPickerStartsAtTheDesktopOrElseAtHome)
{
    test::TempDir home;
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QByteArray::fromStdString(home.Path()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home / ".config"));
    EXPECT_EQ(StartFolder().toStdString(), home.Path());
    test::MakeDir(home / "Desktop");
    EXPECT_EQ(StartFolder().toStdString(), home / "Desktop");
    qputenv("HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", savedConfig);
}

TEST_F(Window, ArchiveNamedOnTheCommandLineOpensOnceTheWindowRuns)
{
    form->OpenArguments({"qov-unpacker", QString::fromStdString(dir / "good.qov")});
    EXPECT_TRUE(dialogs.shown.empty());  // not before the event loop runs
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogs.shown.empty(); }));
    EXPECT_EQ(form->Edit1->text().toStdString(), dir / "good.qov");
    EXPECT_EQ(dialogs.Messages(), Lines{kGoodAnalysed});
    EXPECT_EQ(test::TreeLines(form->TreeModel()), QStringList({"good.qov", "  a", "    b.txt", "  c.txt"}));

    // Several, as a file manager hands them over (%F): each exported into
    // a folder of its own, into the folder asked for.
    dialogs.shown.clear();
    dialogs.directoryAnswers = {dir / "out"};
    form->OpenArguments({"qov-unpacker", QString::fromStdString(dir / "good.qov"),
                         QString::fromStdString(dir / "good.qov")});
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialogs.Messages().size() == 1; }));
    EXPECT_EQ(form->Edit2->text().toStdString(), dir / "out");
    EXPECT_EQ(test::PathsBelow(dir / "out"),
              (Lines{"good", "good-2", "good-2/a", "good-2/a/b.txt", "good-2/c.txt", "good/a", "good/a/b.txt", "good/c.txt"}));
}

}  // namespace
}  // namespace qov
