#include "archive/Writer.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"
#include "tests/support/FakeDialogs.h"
#include "tests/ui/UiSupport.h"
#include "ui/Texts.h"
#include "ui/qt/EntryTree.h"
#include "ui/qt/PreviewWindow.h"
#include "ui/qt/QtForm1.h"

#include <QBuffer>
#include <QComboBox>
#include <QContextMenuEvent>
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
#include <QTest>
#include <QTreeView>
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
    EXPECT_EQ(texts, QStringList({QStringLiteral("预览"), QStringLiteral("查找…\tCtrl+F"),
                                  QStringLiteral("查找下一个\tF3"), QStringLiteral("替换…"),
                                  QStringLiteral("导出选中项"), QStringLiteral("按原样打包…"), QStringLiteral("文件名编码")}));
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
    ASSERT_TRUE(preview->AsText->isVisible());
    QTest::mouseClick(preview->AsText, Qt::LeftButton);
    EXPECT_EQ(preview->Content->currentWidget()->objectName(), "PreviewText");
    EXPECT_TRUE(preview->Text->toPlainText().contains("QOV"));
    EXPECT_FALSE(preview->AsText->isVisible());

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
