#include "archive/Analysis.h"
#include "archive/Patch.h"
#include "archive/Writer.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/Pictures.h"
#include "tests/ui/UiSupport.h"
#include "ui/Texts.h"
#include "ui/qt/EntryTree.h"
#include "ui/qt/FindBox.h"
#include "ui/qt/PreviewWindow.h"
#include "ui/qt/QtForm1.h"
#include "ui/Design.h"
#include "ui/Preview.h"

#include <QBuffer>
#include <cstdlib>
#include <QCheckBox>
#include <QScrollArea>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace qov {
namespace {

using test::Entry;

class TreeMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TQtForm1>(dialogs);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        test::MakeDir(dir / "out");
        form->Edit2->setText(QString::fromStdString(dir / "out"));
    }

    void Analyse(const std::string& path)
    {
        form->Edit1->setText(QString::fromStdString(path));
        QTest::mouseClick(form->Button3, Qt::LeftButton);
    }

    // The index of the node with these texts from the top, e.g. {"a.qov", "a"}.
    QModelIndex Node(const QStringList& texts)
    {
        QModelIndex index;
        for (const QString& text : texts) {
            const auto& model = form->TreeModel();
            QModelIndex next;
            for (int row = 0; row < model.rowCount(index) && !next.isValid(); ++row)
                if (model.index(row, 0, index).data().toString() == text)
                    next = model.index(row, 0, index);
            if (!next.isValid())
                return {};
            index = next;
        }
        return index;
    }

    // Clicks the node, then asks for the context menu on it as a right click does.
    void OpenMenuOn(const QModelIndex& index)
    {
        const QPoint pos = form->TreeView1->visualRect(index).center();
        QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {}, pos);
        OpenMenuAt(pos);
    }

    void OpenMenuAt(const QPoint& pos)
    {
        QWidget* viewport = form->TreeView1->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
        QApplication::sendEvent(viewport, &event);
        ASSERT_TRUE(form->TreeMenu->isVisible());
    }

    void ClickInMenu(QMenu* menu, QAction* action)
    {
        const QPoint pos = menu->actionGeometry(action).center();
        QTest::mouseMove(menu, pos);
        QTest::mouseClick(menu, Qt::LeftButton, {}, pos);
    }

    QAction* EncodingAction(const QString& name)
    {
        for (QAction* a : form->EncodingMenu->actions())
            if (a->text() == name)
                return a;
        return nullptr;
    }

    test::TempDir dir;
    test::FakeDialogs dialogs;
    std::unique_ptr<TQtForm1> form;
};

TEST_F(TreeMenu, ExportsTheEntriesAtOrBelowTheChosenNode)
{
    WriteArchive(dir / "a.qov", 1, {Entry("a\\1.txt", "1"), Entry("b\\3.txt", "3"), Entry("a\\x\\2.txt", "2"),
                                    Entry("top.txt", "t")});
    Analyse(dir / "a.qov");
    dialogs.shown.clear();

    OpenMenuOn(Node({"a.qov", "a"}));
    QStringList texts;
    for (const QAction* action : form->TreeMenu->actions())
        texts << action->text();
    EXPECT_EQ(texts, QStringList({QStringLiteral("预览"), QStringLiteral("用其他程序打开\tShift+Enter"),
                                  QStringLiteral("查找…\tCtrl+F"),
                                  QStringLiteral("查找下一个\tF3"), QStringLiteral("替换…"),
                                  QStringLiteral("添加文件…"), QStringLiteral("删除\tDelete"),
                                  QStringLiteral("重命名\tF2"),
                                  QStringLiteral("导出选中项"), QStringLiteral("导出为常用格式…"),
                                  QStringLiteral("打开导出目录"), QStringLiteral("按原样打包…"), QStringLiteral("比较…"), QStringLiteral("制作补丁…"),
                                  QStringLiteral("应用补丁…"), QStringLiteral("还原"), QStringLiteral("文件名编码"),
                                  QStringLiteral("语言 / Language")}));
    ClickInMenu(form->TreeMenu, form->ExportSelectedAction);
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{kTextExported});
    EXPECT_EQ(test::PathsBelow(dir / "out"), (std::vector<std::string>{"a", "a/1.txt", "a/x", "a/x/2.txt"}));
    EXPECT_EQ(form->ProgressBar1->value(), 2);
    EXPECT_EQ(form->ProgressBar1->maximum(), 2);

    OpenMenuOn(Node({"a.qov", "top.txt"}));
    ClickInMenu(form->TreeMenu, form->ExportSelectedAction);
    EXPECT_TRUE(test::Exists(dir / "out/top.txt"));
    EXPECT_FALSE(test::Exists(dir / "out/b"));

    // The archive's own node: everything.
    OpenMenuOn(Node({"a.qov"}));
    ClickInMenu(form->TreeMenu, form->ExportSelectedAction);
    EXPECT_TRUE(test::Exists(dir / "out/b/3.txt"));
    EXPECT_EQ(form->ProgressBar1->value(), 4);
}

// F2 edits the chosen node's text in place, and Enter renames its entry;
// Delete removes the nodes chosen with Ctrl, after a question; a file
// dropped on a folder's node is added below it. QOV_SHOTS names a folder
// to keep a picture of the rename in place in.
TEST_F(TreeMenu, RenameInPlaceRemoveSeveralAndDropOnAFolder)
{
    WriteArchive(dir / "a.qov", 1, {Entry("a\\1.txt", "1"), Entry("b\\3.txt", "3"), Entry("top.txt", "t")});
    test::WriteFile(dir / "new.txt", "new");
    Analyse(dir / "a.qov");
    dialogs.shown.clear();
    const auto names = [&] {
        TArchiveState state;
        EXPECT_TRUE(AnalyseArchive(dir / "a.qov", state).Succeeded());
        std::vector<std::string> all;
        for (size_t i = 0; i < state.EntryList.size(); ++i)
            all.emplace_back(state.EntryList.NameText(i));
        return all;
    };

    QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {},
                      form->TreeView1->visualRect(Node({"a.qov", "a", "1.txt"})).center());
    QTest::keyClick(form->TreeView1, Qt::Key_F2);
    auto* editor = form->TreeView1->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("1.txt"));
    editor->selectAll();
    editor->insert(QStringLiteral("一.txt"));  // (typed through an input method)
    if (const char* shots = std::getenv("QOV_SHOTS"))
        form->grab().save(QString::fromUtf8(shots) + "/rename-in-place.png");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(dialogs.Messages().size(), size_t(1));
    EXPECT_EQ(dialogs.Messages()[0], EditedText(TEditKind::Rename, 1, dir / "a.qov"));
    EXPECT_EQ(names(), (std::vector<std::string>{test::Gbk("a\\一.txt"), "b\\3.txt", "top.txt"}));
    EXPECT_EQ(form->TreeView1->currentIndex(), Node({"a.qov", "a", "一.txt"}));

    // Escape leaves the name as it was.
    QTest::keyClick(form->TreeView1, Qt::Key_F2);
    editor = form->TreeView1->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("x"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_EQ(dialogs.Messages().size(), size_t(1));

    // A file dropped on a folder's node goes below it.
    dialogs.shown.clear();
    const QPoint onB = form->TreeView1->viewport()->mapTo(
        form.get(), form->TreeView1->visualRect(Node({"a.qov", "b"})).center());
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir / "new.txt"))});
    QDragEnterEvent enter(onB, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    QDropEvent drop(QPointF(onB), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{EditedText(TEditKind::Add, 1, dir / "a.qov")});
    EXPECT_EQ(names(), (std::vector<std::string>{test::Gbk("a\\一.txt"), "b\\3.txt", "top.txt", "b\\new.txt"}));

    // Two nodes chosen with Ctrl, removed with Delete once Yes is said.
    dialogs.shown.clear();
    QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {},
                      form->TreeView1->visualRect(Node({"a.qov", "top.txt"})).center());
    QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      form->TreeView1->visualRect(Node({"a.qov", "a"})).center());
    dialogs.confirmAnswers = {true};
    QTest::keyClick(form->TreeView1, Qt::Key_Delete);
    EXPECT_EQ(dialogs.Texts(test::FakeDialogs::Kind::Ask), std::vector<std::string>{RemoveQuestionText({"a", "top.txt"}, 2)});
    EXPECT_EQ(names(), (std::vector<std::string>{"b\\3.txt", "b\\new.txt"}));
}

// Two folders and a file chosen with Ctrl and the mouse, the menu opened by
// a right click on one of them: the commands of one node are off, and
// 导出选中项 writes all three in one run with one report. Ctrl+click on a
// chosen node takes it out, though it is current then: Delete asks of the
// others alone. QOV_SHOTS names a folder to keep a picture of the menu in.
TEST_F(TreeMenu, SeveralNodesChosenAreExportedTogether)
{
    WriteArchive(dir / "m.qov", 1, {Entry("a\\1.txt", "1"), Entry("b\\2.txt", "2"), Entry("c\\3.txt", "3"),
                                    Entry("top.txt", "t")});
    Analyse(dir / "m.qov");
    dialogs.shown.clear();
    QWidget* viewport = form->TreeView1->viewport();
    const auto at = [&](const QStringList& node) { return form->TreeView1->visualRect(Node(node)).center(); };
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at({"m.qov", "a"}));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, at({"m.qov", "c"}));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, at({"m.qov", "top.txt"}));
    // A right click on one of them keeps them all chosen.
    QTest::mouseClick(viewport, Qt::RightButton, {}, at({"m.qov", "c"}));
    OpenMenuAt(at({"m.qov", "c"}));
    EXPECT_EQ(form->TreeView1->selectionModel()->selectedRows().size(), 3);
    if (const char* shots = std::getenv("QOV_SHOTS"))
        form->TreeMenu->grab().save(QString::fromUtf8(shots) + "/tree-menu-several.png");
    for (QAction* oneNode : {form->OpenWithAction, form->ReplaceAction, form->AddFilesAction, form->RenameAction})
        EXPECT_FALSE(oneNode->isEnabled()) << oneNode->text().toStdString();
    for (QAction* several : {form->PreviewAction, form->ExportSelectedAction, form->ExportConvertedAction, form->RemoveAction})
        EXPECT_TRUE(several->isEnabled()) << several->text().toStdString();
    ClickInMenu(form->TreeMenu, form->ExportSelectedAction);
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{kTextExported});
    EXPECT_EQ(test::PathsBelow(dir / "out"), (std::vector<std::string>{"a", "a/1.txt", "c", "c/3.txt", "top.txt"}));
    EXPECT_EQ(form->ProgressBar1->maximum(), 3);

    // top.txt taken out again; F2 is on once one node is left.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, at({"m.qov", "top.txt"}));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, at({"m.qov", "a"}));
    ASSERT_EQ(form->TreeView1->currentIndex(), Node({"m.qov", "a"}));
    EXPECT_TRUE(form->RenameAction->isEnabled());
    dialogs.shown.clear();
    dialogs.confirmAnswers = {false};
    QTest::keyClick(form->TreeView1, Qt::Key_Delete);
    EXPECT_EQ(dialogs.Texts(test::FakeDialogs::Kind::Ask), std::vector<std::string>{RemoveQuestionText({"c"}, 1)});
}

// 导出为常用格式… runs its handler on the chosen node: a GBK text comes out
// as UTF-8, what lies beside the node is left alone. QOV_SHOTS names a
// folder to keep a picture of the open menu in.
TEST_F(TreeMenu, ExportConvertedConvertsTheChosenNode)
{
    WriteArchive(dir / "a.qov", 1, {Entry("t\\s.txt", test::Gbk("你好\n")), Entry("u.txt", test::Gbk("好"))});
    Analyse(dir / "a.qov");
    dialogs.shown.clear();
    OpenMenuOn(Node({"a.qov", "t"}));
    if (const char* shots = std::getenv("QOV_SHOTS"))
        form->TreeMenu->grab().save(QString::fromUtf8(shots) + "/tree-menu.png");
    ClickInMenu(form->TreeMenu, form->ExportConvertedAction);
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{kTextExported + "\n有 1 个条目转换成了常用格式。"});
    EXPECT_EQ(test::PathsBelow(dir / "out"), (std::vector<std::string>{"t", "t/s.txt"}));
    EXPECT_EQ(test::ReadFile(dir / "out/t/s.txt"), "你好\n");
}

// The menu's command runs the handler, checks and all (which the handler
// tests go through): before an analysis, it asks for one.
TEST_F(TreeMenu, ExportSelectedRunsTheExportsChecks)
{
    WriteArchive(dir / "a.qov", 1, {Entry("f", "1")});
    form->Edit1->setText(QString::fromStdString(dir / "a.qov"));
    OpenMenuOn(form->TreeModel().index(0, 0));
    ClickInMenu(form->TreeMenu, form->ExportSelectedAction);
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"请先点击“分析”按钮，对资源文件进行分析"});
    EXPECT_TRUE(test::PathsBelow(dir / "out").empty());
    EXPECT_TRUE(form->Button4->isEnabled());
    EXPECT_TRUE(form->ExportSelectedAction->isEnabled());
}

TEST_F(TreeMenu, ChoosingAnEncodingDecodesTheNamesAgainForTreeAndExport)
{
    const TextCodec big5("BIG5");
    WriteArchive(dir / "tw.qov", 1, {Entry(*big5.FromUtf8("許\\功.txt"), "x")});
    Analyse(dir / "tw.qov");
    EXPECT_NE(test::TreeLines(form->TreeModel()).value(1), QStringLiteral("  許"));

    OpenMenuOn(Node({"tw.qov"}));
    ClickInMenu(form->TreeMenu, form->EncodingMenu->menuAction());
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->EncodingMenu->isVisible(); }));
    ClickInMenu(form->EncodingMenu, EncodingAction("BIG5"));
    EXPECT_EQ(test::TreeLines(form->TreeModel()),
              QStringList({"tw.qov", QStringLiteral("  許"), QStringLiteral("    功.txt")}));
    EXPECT_TRUE(EncodingAction("BIG5")->isChecked());
    EXPECT_FALSE(EncodingAction("GBK")->isChecked());

    QTest::mouseClick(form->Button4, Qt::LeftButton);
    EXPECT_EQ(test::PathsBelow(dir / "out"), (std::vector<std::string>{"許", "許/功.txt"}));
}

// The round trip from the menu: a file replaced (the tree shows the archive
// analysed again), then the exported folder packed back like the original
// and the new archive analysed.
TEST_F(TreeMenu, ReplaceAndPackLikeTheOriginalFromTheMenu)
{
    WriteArchive(dir / "t.qov", 3, {Entry("a\\b.txt", "old", 0x44), Entry("c.txt", "sea")});
    test::WriteFile(dir / "b.txt", "new and longer");
    // Before an analysis there is nothing to write again.
    OpenMenuOn(form->TreeModel().index(0, 0));
    EXPECT_FALSE(form->ReplaceAction->isEnabled());
    EXPECT_FALSE(form->PackLikeAction->isEnabled());
    EXPECT_TRUE(form->FindAction->isEnabled());
    form->TreeMenu->close();
    Analyse(dir / "t.qov");
    dialogs.shown.clear();
    dialogs.fileAnswers = {dir / "b.txt"};
    dialogs.saveAnswers = {dir / "t.qov"};
    OpenMenuOn(Node({"t.qov", "a", "b.txt"}));
    ClickInMenu(form->TreeMenu, form->ReplaceAction);
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"替换完毕，已重新分析资源文件：\n" + dir / "t.qov"});
    EXPECT_TRUE(Node({"t.qov", "a", "b.txt"}).data(Qt::ToolTipRole).toString().contains(QStringLiteral("14 字节")));
    EXPECT_EQ(form->TreeView1->currentIndex(), Node({"t.qov", "a", "b.txt"}));  // still chosen in the new tree
    EXPECT_TRUE(form->ReplaceAction->isEnabled());

    QTest::mouseClick(form->Button4, Qt::LeftButton);
    EXPECT_EQ(test::ReadFile(dir / "out/a/b.txt"), "new and longer");
    test::WriteFile(dir / "out/d.txt", "dee");
    dialogs.shown.clear();
    dialogs.directoryAnswers = {dir / "out"};
    dialogs.saveAnswers = {dir / "t-new.qov"};
    dialogs.confirmAnswers = {true};
    OpenMenuOn(Node({"t.qov"}));
    ClickInMenu(form->TreeMenu, form->PackLikeAction);
    EXPECT_EQ(form->Edit1->text().toStdString(), dir / "t-new.qov");
    EXPECT_EQ(test::TreeLines(form->TreeModel()),
              QStringList({"t-new.qov", "  a", "    b.txt", "  c.txt", "  d.txt"}));
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{kTextAnalysed});
}

// 比较… from the menu marks the added and changed files in the tree itself;
// in the find box with no text, F3 steps through them; analysed again, the
// marks are gone.
TEST_F(TreeMenu, CompareMarksTheTreeAndTheFindBoxStepsThroughTheMarks)
{
    WriteArchive(dir / "old.qov", 1, {Entry("a\\same.txt", "s"), Entry("a\\changed.txt", "1"), Entry("gone.txt", "g")});
    WriteArchive(dir / "new.qov", 2, {Entry("a\\same.txt", "s"), Entry("a\\changed.txt", "2"), Entry("added.txt", "n")});
    OpenMenuOn(form->TreeModel().index(0, 0));
    EXPECT_FALSE(form->CompareAction->isEnabled());
    form->TreeMenu->close();
    Analyse(dir / "new.qov");
    dialogs.shown.clear();
    dialogs.fileAnswers = {dir / "old.qov"};
    OpenMenuOn(Node({"new.qov"}));
    ASSERT_TRUE(form->CompareAction->isEnabled());
    ClickInMenu(form->TreeMenu, form->CompareAction);
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_NE(dialogs.Messages()[0].find("新增 1 个，改动 1 个，删除 1 个。"), std::string::npos);
    EXPECT_EQ(test::TreeLines(form->TreeModel()),
              QStringList({"new.qov", "  a", "    same.txt", QStringLiteral("    [改] changed.txt"),
                           QStringLiteral("  [新] added.txt")}));
    EXPECT_TRUE(test::AllExpanded(*form->TreeView1));

    OpenMenuOn(Node({"new.qov"}));
    ClickInMenu(form->TreeMenu, form->FindAction);
    TQtFindBox* box = form->FindBox;
    ASSERT_NE(box, nullptr);
    const auto chosen = [this] { return form->TreeView1->currentIndex().data().toString(); };
    QTest::keyClick(box->Text, Qt::Key_F3);
    EXPECT_EQ(chosen(), QStringLiteral("[改] changed.txt"));
    EXPECT_EQ(box->Status->text(), QStringLiteral("第 1 个，共 2 个"));
    QTest::keyClick(box->Text, Qt::Key_Return);
    EXPECT_EQ(chosen(), QStringLiteral("[新] added.txt"));
    QTest::keyClick(box->Text, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(chosen(), QStringLiteral("[改] changed.txt"));

    Analyse(dir / "new.qov");
    EXPECT_EQ(test::TreeLines(form->TreeModel()), QStringList({"new.qov", "  a", "    same.txt", "    changed.txt", "  added.txt"}));
}

// Under a desktop style whose "activate" is a single click, a single click
// only chooses the node; the preview waits for a double click or Enter.
TEST_F(TreeMenu, ASingleClickNeverOpensThePreview)
{
    class SingleClickStyle : public QProxyStyle {
    public:
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* returned) const override
        {
            if (hint == SH_ItemView_ActivateItemOnSingleClick)
                return 1;
            return QProxyStyle::styleHint(hint, option, widget, returned);
        }
    };
    SingleClickStyle style;
    form->TreeView1->setStyle(&style);
    WriteArchive(dir / "s.qov", 1, {Entry("a.txt", "text")});
    Analyse(dir / "s.qov");
    QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {},
                      form->TreeView1->visualRect(Node({"s.qov", "a.txt"})).center());
    EXPECT_EQ(form->TreeView1->currentIndex(), Node({"s.qov", "a.txt"}));
    EXPECT_EQ(form->Preview, nullptr);
    QTest::keyClick(form->TreeView1, Qt::Key_Return);
    ASSERT_NE(form->Preview, nullptr);
    EXPECT_TRUE(form->Preview->isVisible());
    form->TreeView1->setStyle(nullptr);
}

// The menu key and Shift+F10 open the tree's menu at the chosen entry.
TEST_F(TreeMenu, TheKeyboardOpensTheMenu)
{
    WriteArchive(dir / "k.qov", 1, {Entry("a.txt", "text")});
    Analyse(dir / "k.qov");
    form->TreeView1->setFocus();
    form->TreeView1->setCurrentIndex(Node({"k.qov", "a.txt"}));
    const QRect item = form->TreeView1->visualRect(Node({"k.qov", "a.txt"}));
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        QTest::keyClick(form->TreeView1, key, modifiers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->TreeMenu->isVisible(); })) << key;
        // (Moved up when there is no room below.)
        EXPECT_EQ(form->TreeMenu->pos().x(), form->TreeView1->viewport()->mapToGlobal(item.center()).x());
        form->TreeMenu->hide();
    }
}

// A BC7 texture is shown; one in a format not read says which, and shows
// its bytes.
TEST_F(TreeMenu, PreviewNamesTheTextureFormatItDoesNotRead)
{
    test::TBlockWriter bc7;  // mode 6: one subset, opaque white to black
    bc7.Put(1 << 6, 7).Repeat(0b00000001111111, 14, 4).Put(0b01, 2).Put(0, 3).Repeat(0, 4, 15);
    WriteArchive(dir / "t.qov", 1, {Entry("bc7.dds", test::Dx10Header(98, 4, 4) + bc7.Bytes()),
                                    Entry("float.dds", test::Dx10Header(10, 4, 4) + std::string(128, '\0'))});
    Analyse(dir / "t.qov");
    OpenMenuOn(Node({"t.qov", "bc7.dds"}));
    ClickInMenu(form->TreeMenu, form->PreviewAction);
    TQtPreview* preview = form->Preview;
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Content->currentWidget()->objectName() == "PreviewImage"; }));
    EXPECT_TRUE(preview->Summary->text().endsWith(QStringLiteral("图片：DDS，4 × 4 像素")));

    OpenMenuOn(Node({"t.qov", "float.dds"}));
    ClickInMenu(form->TreeMenu, form->PreviewAction);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Content->currentWidget()->objectName() == "PreviewHex"; }));
    EXPECT_TRUE(preview->Summary->text().endsWith(
        QStringLiteral("不支持的格式：R16G16B16A16_FLOAT (DXGI 10)，下面显示的是它的字节。")))
        << preview->Summary->text().toStdString();
    if (const char* shots = std::getenv("QOV_SHOTS")) {
        QTest::qWait(100);  // laid out and painted
        preview->grab().save(QString::fromUtf8(shots) + "/preview-unsupported.png");
    }
}

// 语言 / Language: English at once in every text the window shows of its
// own (title, labels, buttons, the menu, the preview, the find box), and
// Chinese again. QOV_SHOTS names a folder to keep pictures of the English
// window, its menu and the preview in.
TEST_F(TreeMenu, TheLanguageChosenIsSpokenAtOnceEverywhere)
{
    struct TBack {
        ~TBack() { SetLanguage(TLanguage::Chinese); }
    } back;
    WriteArchive(dir / "a.qov", 1, {Entry("t\\s.txt", "hello")});
    Analyse(dir / "a.qov");
    OpenMenuOn(Node({"a.qov", "t", "s.txt"}));
    ClickInMenu(form->TreeMenu, form->PreviewAction);
    ASSERT_NE(form->Preview, nullptr);
    form->Form().Run(TCommand::Find);
    ASSERT_NE(form->FindBox, nullptr);
    const auto language = [&](const char* code) {
        for (QAction* a : form->LanguageMenu->actions())
            if (a->objectName() == QString("Language-") + code)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    const auto menuTexts = [&] {
        QStringList texts;
        for (const QAction* action : form->TreeMenu->actions())
            texts << action->text();
        return texts;
    };
    ASSERT_NE(language("en"), nullptr);
    EXPECT_TRUE(language("zh")->isChecked());
    const QStringList chinese = menuTexts();

    language("en")->trigger();
    EXPECT_TRUE(language("en")->isChecked());
    EXPECT_EQ(form->windowTitle(), "QOV Unpacker");
    EXPECT_EQ(form->Label2->text(), "Export folder:");
    EXPECT_GE(form->Label2->width(), form->Label2->sizeHint().width());
    EXPECT_EQ(form->Button3->text(), "Analyse");
    EXPECT_EQ(form->Button4->text(), "Export");
    EXPECT_EQ(menuTexts(), QStringList({"Preview", "Open With Another Program\tShift+Enter", "Find…\tCtrl+F", "Find Next\tF3", "Replace…",
                                        "Add Files…", "Remove\tDelete", "Rename\tF2", "Export Selected",
                                        "Export in Common Formats…", "Open Export Folder", "Pack Like the Original…", "Compare…", "Make Patch…", "Apply Patch…", "Restore",
                                        "File Name Encoding", "语言 / Language"}));
    EXPECT_EQ(form->Preview->windowTitle(), "Preview");
    EXPECT_EQ(form->Preview->Fit->text(), "Fit");
    EXPECT_TRUE(form->Preview->findChild<QLabel*>("PreviewSummary")->text().contains("Size: 5 bytes"));
    ASSERT_NE(form->FindBox, nullptr);
    EXPECT_TRUE(form->FindBox->isVisible());
    EXPECT_EQ(form->FindBox->windowTitle(), "Find");
    if (const char* shots = std::getenv("QOV_SHOTS")) {
        form->grab().save(QString::fromUtf8(shots) + "/english-window.png");
        form->Preview->grab().save(QString::fromUtf8(shots) + "/english-preview.png");
        form->FindBox->grab().save(QString::fromUtf8(shots) + "/english-find.png");
        OpenMenuOn(Node({"a.qov", "t", "s.txt"}));
        form->TreeMenu->grab().save(QString::fromUtf8(shots) + "/english-menu.png");
        form->TreeMenu->hide();
    }

    language("zh")->trigger();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("QOV资源文件解包器"));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("导出目录："));
    EXPECT_EQ(form->Label2->width(), 70);
    EXPECT_EQ(menuTexts(), chinese);
    EXPECT_EQ(form->Preview->windowTitle(), QStringLiteral("预览"));
}

TEST_F(TreeMenu, PreviewShowsImagesTextAndBytesInOneWindow)
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    const std::string gbk = *TextCodec("GBK").FromUtf8("第一行\n第二行");
    WriteArchive(dir / "p.qov", 1, {Entry("img\\red.png", png.toStdString(), 0x9C), Entry("doc\\a.txt", gbk),
                                    Entry("x.bin", std::string("\x00\x01QOV\xFF", 6))});
    Analyse(dir / "p.qov");
    QWidget* viewport = form->TreeView1->viewport();
    const auto at = [this](const QStringList& path) { return form->TreeView1->visualRect(Node(path)).center(); };
    // As a user's: a press and release, then the second press.
    const auto doubleClick = [viewport](QPoint pos) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, pos);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, pos);
    };

    // A double click on an image.
    doubleClick(at({"p.qov", "img", "red.png"}));
    TQtPreview* preview = form->Preview;
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    // The picture decodes off the window's thread, and shows once it has.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Content->currentWidget()->objectName() == "PreviewImage"; }));
    EXPECT_TRUE(preview->Summary->text().startsWith(QStringLiteral("img/red.png\n大小：")));
    EXPECT_TRUE(preview->Summary->text().endsWith(QStringLiteral("图片：PNG，30 × 20 像素")));

    // Enter on a text: GBK, then read again as another code page.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at({"p.qov", "doc", "a.txt"}));
    QTest::keyClick(form->TreeView1, Qt::Key_Return);
    EXPECT_EQ(form->Preview, preview);
    EXPECT_EQ(preview->Content->currentWidget()->objectName(), "PreviewText");
    EXPECT_EQ(preview->Encoding->currentText(), "GBK");
    EXPECT_EQ(preview->Text->toPlainText(), QStringLiteral("第一行\n第二行"));
    preview->Encoding->setCurrentText("UTF-8");
    EXPECT_NE(preview->Text->toPlainText(), QStringLiteral("第一行\n第二行"));

    // The menu on bytes: a hex dump, with the code page still offered
    // (the archive's) and a button to read the bytes as text in it.
    OpenMenuOn(Node({"p.qov", "x.bin"}));
    ClickInMenu(form->TreeMenu, form->PreviewAction);
    EXPECT_EQ(preview->Content->currentWidget()->objectName(), "PreviewHex");
    EXPECT_TRUE(preview->Encoding->isVisible());
    EXPECT_EQ(preview->Encoding->currentText(), "GBK");
    ASSERT_EQ(preview->Hex->model()->rowCount(), 1);
    EXPECT_EQ(preview->Hex->model()->index(0, 0).data().toString(),
              "00000000  00 01 51 4f 56 ff                                 |..QOV.|");
    // Read as text and back: every byte there, the control bytes as marks.
    ASSERT_TRUE(preview->AsText->isVisible());
    QTest::mouseClick(preview->AsText, Qt::LeftButton);
    EXPECT_EQ(preview->Content->currentWidget()->objectName(), "PreviewText");
    EXPECT_TRUE(preview->Text->toPlainText().startsWith(QStringLiteral("\u2400\u2401QOV")));
    EXPECT_EQ(preview->AsText->text().toStdString(), kPreviewAsBytes);
    QTest::mouseClick(preview->AsText, Qt::LeftButton);
    EXPECT_EQ(preview->Content->currentWidget()->objectName(), "PreviewHex");
    EXPECT_EQ(preview->AsText->text().toStdString(), kPreviewAsText);
    QTest::mouseClick(preview->AsText, Qt::LeftButton);

    // A folder: the tree opens and closes it; no message, no preview.
    dialogs.shown.clear();
    doubleClick(at({"p.qov", "img"}));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(preview->Content->currentWidget()->objectName(), "PreviewText");

    // Tooltips.
    EXPECT_EQ(Node({"p.qov", "doc", "a.txt"}).data(Qt::ToolTipRole).toString(),
              QStringLiteral("doc/a.txt\n大小：") + QString::number(gbk.size()) + QStringLiteral(" 字节"));

    // Escape closes the preview; the next one opens it again.
    QTest::keyClick(preview, Qt::Key_Escape);
    EXPECT_FALSE(preview->isVisible());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at({"p.qov", "doc", "a.txt"}));
    QTest::keyClick(form->TreeView1, Qt::Key_Return);
    EXPECT_TRUE(preview->isVisible());

    // Closing the window closes the preview with it.
    dialogs.confirmAnswers = {true};
    form->close();
    EXPECT_FALSE(preview->isVisible());
}

}  // namespace
}  // namespace qov

namespace qov {
namespace {

// Opened, the preview stands beside the window and shows what the tree
// chooses, the focus staying in the tree; a folder leaves it as it was.
// Closed, it remembers where it stood, and opens there again.
TEST_F(TreeMenu, ThePreviewStandsBesideAndFollowsTheTree)
{
    WriteArchive(dir / "f.qov", 1, {Entry("a.txt", "first"), Entry("d\\b.txt", "second")});
    Analyse(dir / "f.qov");
    QWidget* viewport = form->TreeView1->viewport();
    const auto at = [this](const QStringList& path) { return form->TreeView1->visualRect(Node(path)).center(); };
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at({"f.qov", "a.txt"}));
    QTest::keyClick(form->TreeView1, Qt::Key_Return);
    TQtPreview* preview = form->Preview;
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    EXPECT_FALSE(preview->frameGeometry().intersects(form->frameGeometry()));
    EXPECT_EQ(preview->Text->toPlainText(), "first");
    // Enter leaves the keys in the tree: the arrows go on moving there.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), form.get());
    EXPECT_EQ(QApplication::focusWidget(), form->TreeView1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);  // d
    EXPECT_EQ(preview->Text->toPlainText(), "first");
    QTest::keyClick(form->TreeView1, Qt::Key_Down);  // d/b.txt
    EXPECT_EQ(preview->Text->toPlainText(), "second");
    // (An activation would come through the event loop.)
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), form.get());
    EXPECT_EQ(QApplication::focusWidget(), form->TreeView1);

    const QRect left(form->screen()->availableGeometry().topLeft() + QPoint(50, 40), QSize(400, 300));
    preview->setGeometry(left);
    QTest::keyClick(preview, Qt::Key_Escape);
    ASSERT_FALSE(preview->isVisible());
    QTest::keyClick(form->TreeView1, Qt::Key_Up);
    QTest::keyClick(form->TreeView1, Qt::Key_Up);  // a.txt
    EXPECT_EQ(preview->Text->toPlainText(), "");
    QTest::keyClick(form->TreeView1, Qt::Key_Return);
    ASSERT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->Text->toPlainText(), "first");
    EXPECT_EQ(preview->geometry(), left);
}

// A picture with transparent pixels is drawn over the checkerboard, fitted
// to the window or pixel for pixel as the user chooses.
TEST_F(TreeMenu, APictureOverTheCheckerboardFittedOrPixelForPixel)
{
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixelColor(0, 0, Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    WriteArchive(dir / "t.qov", 1, {Entry("t.png", png.toStdString())});
    Analyse(dir / "t.qov");
    QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {},
                      form->TreeView1->visualRect(Node({"t.qov", "t.png"})).center());
    QTest::keyClick(form->TreeView1, Qt::Key_Return);
    TQtPreview* preview = form->Preview;
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Content->currentWidget()->objectName() == "PreviewImage"; }));
    ASSERT_TRUE(preview->Fit->isVisible());
    ASSERT_TRUE(preview->Fit->isChecked());
    QWidget* picture = preview->ImageArea->widget();
    const auto grab = [&] { return picture->grab().toImage(); };
    // Fitted: 4 × 2 enlarged a whole number of times, centred.
    const int times = std::min(picture->width() / 4, picture->height() / 2);
    ASSERT_GT(times, 8);
    const QPoint origin((picture->width() - 4 * times) / 2, (picture->height() - 2 * times) / 2);
    QImage shown = grab();
    EXPECT_EQ(shown.pixelColor(origin + QPoint(times / 2, times / 2)), QColor(Qt::blue));
    // The transparent pixels show the board: its light and dark cells.
    const int cell = kDesignedPreview.CheckerCell;
    EXPECT_EQ(shown.pixelColor(origin + QPoint(times + 1, 1)).rgb() & 0xFFFFFF,
              CheckerLightAt(times + 1, 1, cell) ? kDesignedPreview.CheckerLight : kDesignedPreview.CheckerDark);
    EXPECT_EQ(shown.pixelColor(origin + QPoint(times + 1 + cell, 1)).rgb() & 0xFFFFFF,
              CheckerLightAt(times + 1 + cell, 1, cell) ? kDesignedPreview.CheckerLight : kDesignedPreview.CheckerDark);
    // Pixel for pixel.
    QTest::mouseClick(preview->Fit, Qt::LeftButton);
    EXPECT_FALSE(preview->Fit->isChecked());
    shown = grab();
    const QPoint middle((picture->width() - 4) / 2, (picture->height() - 2) / 2);
    EXPECT_EQ(shown.pixelColor(middle), QColor(Qt::blue));
    EXPECT_NE(shown.pixelColor(middle + QPoint(0, 2)), QColor(Qt::blue));
    EXPECT_NE(shown.pixelColor(middle + QPoint(1, 0)), QColor(Qt::blue));
}

// A patch round trip through the window, on the real patch functions: made
// from the analysed archive to a modified one, applied to a copy (which is
// analysed again and shows the new entry), applied again (said so, nothing
// written), put back by 还原; and a copy whose patched entry differs named,
// left as it was when the rest is not wanted.
TEST_F(TreeMenu, APatchMadeAppliedAndRestoredThroughTheWindow)
{
    WriteArchive(dir / "a.qov", 1, {Entry("a\\1.txt", "1"), Entry("top.txt", "t")});
    WriteArchive(dir / "mod.qov", 1, {Entry("a\\1.txt", "ONE"), Entry("top.txt", "t"), Entry("new.txt", "n")});
    WriteArchive(dir / "other.qov", 1, {Entry("a\\1.txt", "uno"), Entry("top.txt", "t")});
    const std::string original = test::ReadFile(dir / "a.qov");
    Analyse(dir / "a.qov");
    dialogs.shown.clear();
    dialogs.confirmAnswers = {true};  // an archive was modified
    dialogs.fileAnswers = {dir / "mod.qov"};
    dialogs.saveAnswers = {dir / "fix.qovpatch"};
    form->Form().Run(TCommand::MakePatch);
    ASSERT_EQ(dialogs.Messages().size(), 1u) << (dialogs.shown.empty() ? "" : dialogs.shown.back().text);
    EXPECT_EQ(dialogs.Messages()[0].rfind("补丁已保存", 0), 0u) << dialogs.Messages()[0];
    ASSERT_TRUE(test::Exists(dir / "fix.qovpatch"));
    // The same from the folder the archive was exported into and edited in.
    QTest::mouseClick(form->Button4, Qt::LeftButton);
    test::WriteFile(dir / "out/a/1.txt", "ONE");
    test::WriteFile(dir / "out/new.txt", "n");
    dialogs.shown.clear();
    dialogs.confirmAnswers = {false};  // a working folder
    dialogs.directoryAnswers = {dir / "out"};
    dialogs.saveAnswers = {dir / "folder.qovpatch"};
    form->Form().Run(TCommand::MakePatch);
    ASSERT_EQ(dialogs.Messages().size(), 1u) << (dialogs.shown.empty() ? "" : dialogs.shown.back().text);
    const auto kinds = [](const TPatchSummary& summary) {
        std::vector<std::pair<int, std::string>> changes;
        for (const auto& change : summary.Changes)
            changes.emplace_back(int(change.Kind), change.Name);
        return changes;
    };
    EXPECT_EQ(kinds(ReadPatchSummary({dir / "folder.qovpatch"}, {})), kinds(ReadPatchSummary({dir / "fix.qovpatch"}, {})));

    test::MakeDir(dir / "game");
    test::WriteFile(dir / "game/a.qov", original);
    Analyse(dir / "game/a.qov");
    EXPECT_FALSE(Node({"a.qov", "new.txt"}).isValid());
    const auto apply = [&] {
        dialogs.shown.clear();
        dialogs.fileAnswers = {dir / "fix.qovpatch"};
        form->Form().Run(TCommand::ApplyPatch);
    };
    dialogs.confirmAnswers = {true};
    apply();
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].rfind("补丁已应用", 0), 0u) << dialogs.Messages()[0];
    EXPECT_EQ(test::ReadFile(dir / "game/a.qov.bak"), original);
    EXPECT_TRUE(Node({"a.qov", "new.txt"}).isValid());
    EXPECT_TRUE(form->Form().CommandOn(TCommand::Restore));

    const std::string patched = test::ReadFile(dir / "game/a.qov");
    dialogs.confirmAnswers = {true};
    apply();
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].rfind("这个补丁已经应用过了", 0), 0u) << dialogs.Messages()[0];
    EXPECT_EQ(test::ReadFile(dir / "game/a.qov"), patched);
    EXPECT_FALSE(test::Exists(dir / "game/a.qov.bak2"));

    dialogs.shown.clear();
    dialogs.confirmAnswers = {true};
    form->Form().Run(TCommand::Restore);
    EXPECT_EQ(test::ReadFile(dir / "game/a.qov"), original);
    EXPECT_FALSE(Node({"a.qov", "new.txt"}).isValid());
    EXPECT_FALSE(form->Form().CommandOn(TCommand::Restore));

    Analyse(dir / "other.qov");
    dialogs.confirmAnswers = {true, false};  // apply, then not without the entry that differs
    apply();
    const std::vector<std::string> asked = dialogs.Texts(test::FakeDialogs::Kind::Ask);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(ShownName("a/1.txt") + "：内容与制作补丁时的不同"), std::string::npos) << asked[0];
    EXPECT_TRUE(dialogs.Messages().empty());
    EXPECT_FALSE(test::Exists(dir / "other.qov.bak"));
}

// 在内容中查找 in the find box: Enter searches the entries' data, the files
// found marked in the tree and stepped through; the preview opens at the
// place found, the line chosen in the text, the row in the hex dump; Escape
// gives the keys back to the tree, the box standing clear of the window.
TEST_F(TreeMenu, TheFindBoxFindsInTheContentAndThePreviewOpensThere)
{
    std::string bytes(64, '\x01');
    bytes.replace(35, 4, "word");
    std::string text;
    for (int line = 1; line < 60; ++line)
        text.append("line ").append(std::to_string(line)).append(line == 45 ? ": the word is here\n" : "\n");
    WriteArchive(dir / "c.qov", 1, {Entry("a.txt", text), Entry("b.txt", "nothing"), Entry("c.bin", bytes)});
    Analyse(dir / "c.qov");
    dialogs.shown.clear();
    form->TreeView1->setFocus();
    QTest::keyClick(form->TreeView1, Qt::Key_F, Qt::ControlModifier);
    TQtFindBox* box = form->FindBox;
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_FALSE(box->frameGeometry().intersects(form->frameGeometry()));
    EXPECT_EQ(box->InContent->text().toStdString(), kFindInContent);
    EXPECT_FALSE(box->InContent->isChecked());
    box->InContent->setChecked(true);
    box->Text->setText("word");
    QTest::keyClick(box->Text, Qt::Key_Return);
    EXPECT_EQ(box->Status->text(), QStringLiteral("第 1 个，共 2 个"));
    EXPECT_EQ(test::TreeLines(form->TreeModel()),
              QStringList({"c.qov", QStringLiteral("  [含] a.txt"), "  b.txt", QStringLiteral("  [含] c.bin")}));
    EXPECT_TRUE(dialogs.shown.empty());
    const auto chosen = [this] { return form->TreeView1->currentIndex().data().toString(); };
    EXPECT_EQ(chosen(), QStringLiteral("[含] a.txt"));

    // Escape: the keys back in the tree, on the file found; Enter previews it there.
    QTest::keyClick(box->Text, Qt::Key_Escape);
    EXPECT_FALSE(box->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), form->TreeView1);
    QTest::keyClick(form->TreeView1, Qt::Key_Return);
    TQtPreview* preview = form->Preview;
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Content->currentWidget()->objectName(), "PreviewText");
    // QOV_SHOTS names a folder for pictures of the window, the box and the
    // preview, to be looked at.
    if (const char* shots = std::getenv("QOV_SHOTS")) {
        const QString folder = QString::fromUtf8(shots);
        form->grab().save(folder + "/content-find-window.png");
        box->grab().save(folder + "/content-find-box.png");
        preview->grab().save(folder + "/content-find-preview.png");
    }
    const QTextCursor cursor = preview->Text->textCursor();
    EXPECT_EQ(cursor.blockNumber(), 44);
    EXPECT_EQ(cursor.selectedText(), "word");
    EXPECT_GT(preview->Text->verticalScrollBar()->value(), 0);  // scrolled to it
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), form->TreeView1);
    // F3 goes on to the next found; the preview follows, at its row.
    QTest::keyClick(form->TreeView1, Qt::Key_F3);
    EXPECT_EQ(chosen(), QStringLiteral("[含] c.bin"));
    EXPECT_EQ(box->Status->text(), QStringLiteral("第 2 个，共 2 个"));
    EXPECT_EQ(preview->Content->currentWidget()->objectName(), "PreviewHex");
    EXPECT_EQ(preview->Hex->currentIndex().row(), 2);

    // With the preview open, Escape from the box gives the keys to the
    // main window's tree, not to the preview.
    QTest::keyClick(form->TreeView1, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(box->isVisible());
    QCoreApplication::processEvents();
    QTest::keyClick(box->Text, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), form.get());
    EXPECT_EQ(QApplication::focusWidget(), form->TreeView1);
}

// 打开导出目录 is on only while the export box names a folder that is there,
// as the menu opens.
TEST_F(TreeMenu, OpenExportDirIsOnForAFolderThatIsThere)
{
    WriteArchive(dir / "o.qov", 1, {Entry("a.txt", "a")});
    Analyse(dir / "o.qov");
    dialogs.shown.clear();
    const std::pair<std::string, bool> cases[] = {{dir / "out", true}, {"", false}, {dir / "nowhere", false}};
    for (const auto& [folder, on] : cases) {
        SCOPED_TRACE(folder);
        form->Edit2->setText(QString::fromStdString(folder));
        OpenMenuOn(Node({"o.qov", "a.txt"}));
        EXPECT_EQ(form->OpenExportDirAction->isEnabled(), on);
        form->TreeMenu->close();
    }
}

}  // namespace
}  // namespace qov
