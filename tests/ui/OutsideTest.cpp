// What the Qt window gives the file manager and other programs: a drag's
// data read back as a drop target reads it, the tree's drag begun by the
// mouse, the watch on a file saved by another program, and the window's
// write-back of such a save, with the real watch.

#include "archive/Writer.h"
#include "platform/Paths.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/TestSupport.h"
#include "ui/Texts.h"
#include "ui/qt/EntryTree.h"
#include "ui/qt/Outside.h"
#include "ui/qt/QtForm1.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdlib>

namespace qov {
namespace {

using test::Entry;
using Lines = std::vector<std::string>;

// The drop target's reading: text/uri-list, each line a file:// address.
TEST(DragData, CarriesEachPathAsAFileAddressTheTargetReadsBack)
{
    test::TempDir dir;
    const std::string file = dir / "名字 with #, % and ?.txt";
    const std::string folder = dir / "a folder";
    test::WriteFile(file, "bytes\r\n");
    test::MakeDir(folder);
    test::WriteFile(folder + "/inner.bin", test::Pattern(300));

    const std::unique_ptr<QMimeData> mime = DragMimeData({file, folder});
    ASSERT_TRUE(mime->hasFormat("text/uri-list"));
    const QList<QByteArray> lines = mime->data("text/uri-list").trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    std::vector<std::string> read;
    for (const QByteArray& line : lines) {
        // Plain ASCII in the list: what a name holds is encoded.
        for (const char c : line.trimmed())
            EXPECT_TRUE(c > ' ' && c < 0x7F && c != '#' && c != '?') << line.toStdString();
        const QUrl url = QUrl::fromEncoded(line.trimmed(), QUrl::StrictMode);
        ASSERT_TRUE(url.isLocalFile()) << line.toStdString();
        read.push_back(url.toLocalFile().toStdString());
    }
    EXPECT_EQ(read, (Lines{file, folder}));
    EXPECT_EQ(test::ReadFile(read[0]), "bytes\r\n");
    EXPECT_EQ(test::FilesBelow(read[1]), (std::map<std::string, std::string>{{"inner.bin", test::Pattern(300)}}));
}

// QFileSystemWatcher's changes, settled: a write in place, another file
// renamed over it (watched again after), each told once; none after StopAll.
TEST(QtFileWatch, TellsOfWritesAndOfFilesPutInThePlaceSettled)
{
    test::TempDir dir;
    const std::string file = dir / "watched.txt";
    test::WriteFile(file, "one");
    test::WriteFile(dir / "other.txt", "other");
    TQtFileWatch watch(std::chrono::milliseconds(50));
    int told = 0;
    watch.Watch(file, [&] { ++told; });
    const auto settled = [&](int count) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return told >= count; }, 5000)) << count;
        QTest::qWait(200);  // and no more than once for the burst
        EXPECT_EQ(told, count);
    };
    const struct {
        const char* how;
        std::function<void()> save;
    } saves[] = {
        {"in place, in steps", [&] { test::WriteFile(file, "two"); test::WriteFile(file, "two, longer"); }},
        {"renamed over it", [&] { test::WriteFile(file + ".new", "three"); test::RenameFile(file + ".new", file); }},
        {"in place again", [&] { test::WriteFile(file, "four"); }},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.how);
        const int before = told;
        save.save();
        settled(before + 1);
    }
    // A change of another file in the folder is told (the window looks
    // at its file itself), and nothing once stopped.
    watch.StopAll();
    const int before = told;
    test::WriteFile(file, "five");
    QTest::qWait(300);
    EXPECT_EQ(told, before);
}

class QtOutside : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* was = std::getenv("TMPDIR"))
            tmpdirWas = was;
        test::MakeDir(dir / "tmp");
        ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        form = std::make_unique<TQtForm1>(dialogs);
        form->OpenUrl = [this](const QUrl& url) {
            opened.push_back(url.toLocalFile().toStdString());
            return true;
        };
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override
    {
        form.reset();
        if (tmpdirWas)
            ::setenv("TMPDIR", tmpdirWas->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    void Analyse(const std::string& path)
    {
        form->Edit1->setText(QString::fromStdString(path));
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        dialogs.shown.clear();
    }
    QPoint RowOf(const QStringList& texts)
    {
        QModelIndex index;
        for (const QString& text : texts) {
            const auto& model = form->TreeModel();
            QModelIndex next;
            for (int row = 0; row < model.rowCount(index) && !next.isValid(); ++row)
                if (model.index(row, 0, index).data().toString() == text)
                    next = model.index(row, 0, index);
            index = next;
        }
        EXPECT_TRUE(index.isValid()) << texts.join('/').toStdString();
        return form->TreeView1->visualRect(index).center();
    }

    test::TempDir dir;
    std::optional<std::string> tmpdirWas;
    test::FakeDialogs dialogs;
    std::unique_ptr<TQtForm1> form;
    std::vector<std::string> opened;
};

// Shift+Enter on a file opens it with another program; a save of it asks
// (through QFileSystemWatcher) and yes writes it back; the window gone,
// its temporary folder is gone too.
TEST_F(QtOutside, ShiftEnterOpensTheEntryAndASaveIsWrittenBack)
{
    WriteArchive(dir / "w.qov", 4, {Entry("doc\\note.txt", test::Gbk("旧的\r\n")), Entry("x.bin", "xx")});
    Analyse(dir / "w.qov");
    QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {}, RowOf({"w.qov", "doc", "note.txt"}));
    QTest::keyClick(form->TreeView1, Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(test::ReadFile(opened[0]), "旧的\r\n");
    const std::string outside = form->Form().OutsideFolder();
    EXPECT_TRUE(PathIsBelow(opened[0], outside));

    dialogs.confirmAnswers = {true};
    test::WriteFile(opened[0] + ".tmp", "新的内容\r\n");
    test::RenameFile(opened[0] + ".tmp", opened[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.Messages().empty(); }, 5000));
    EXPECT_EQ(dialogs.Texts(test::FakeDialogs::Kind::Ask), Lines{WriteBackText("doc/note.txt")});
    test::MakeDir(dir / "out");
    form->Edit2->setText(QString::fromStdString(dir / "out"));
    QTest::mouseClick(form->Button4, Qt::LeftButton);
    EXPECT_EQ(test::ReadFile(dir / "out/doc/note.txt"), test::Gbk("新的内容\r\n"));
    EXPECT_EQ(test::ReadFile(dir / "out/x.bin"), "xx");

    form.reset();
    EXPECT_FALSE(test::Exists(outside));
}

// A drag begins once the mouse, its left button down on a row, has moved
// the system's drag distance; a click or a move with no button begins none.
TEST_F(QtOutside, TheTreeBeginsADragOnceTheMouseMovesFarEnoughWithTheButtonDown)
{
    WriteArchive(dir / "d.qov", 4, {Entry("a\\b.txt", "b"), Entry("c.txt", "c")});
    Analyse(dir / "d.qov");
    std::vector<std::optional<TNodeId>> begun;
    form->TreeView1->DragStarted = [&] { begun.push_back(form->CurrentNode()); };
    QWidget* viewport = form->TreeView1->viewport();
    const QPoint at = RowOf({"d.qov", "a"});
    const int far = QApplication::startDragDistance();

    QTest::mouseMove(viewport, at + QPoint(far * 2, 0));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    EXPECT_TRUE(begun.empty());

    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QMouseEvent little(QEvent::MouseMove, QPointF(at + QPoint(1, 0)), viewport->mapToGlobal(QPointF(at + QPoint(1, 0))),
                       Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &little);
    EXPECT_TRUE(begun.empty());
    QMouseEvent enough(QEvent::MouseMove, QPointF(at + QPoint(far, 0)), viewport->mapToGlobal(QPointF(at + QPoint(far, 0))),
                       Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enough);
    ASSERT_EQ(begun.size(), 1u);
    EXPECT_EQ(begun[0], form->CurrentNode());
    ASSERT_TRUE(begun[0]);
    QApplication::sendEvent(viewport, &enough);
    EXPECT_EQ(begun.size(), 1u);  // one drag for one press
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at + QPoint(far, 0));

    // What the drag carries is the chosen node's folder, written by the window.
    const std::vector<std::string> carried = form->Form().DragOut();
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_EQ(FileNameOf(carried[0]), "a");
    EXPECT_EQ(test::FilesBelow(carried[0]), (std::map<std::string, std::string>{{"b.txt", "b"}}));
}

}  // namespace
}  // namespace qov
