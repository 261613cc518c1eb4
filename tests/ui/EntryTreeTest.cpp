#include "archive/Entries.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiSupport.h"
#include "ui/qt/EntryTree.h"

#include <QScrollBar>
#include <cstdio>
#include <QTest>
#include <gtest/gtest.h>

namespace qov {
namespace {

TArchiveState StateWith(const std::string& archive, const std::vector<std::string>& names)
{
    TArchiveState state;
    state.LoadedArchive = archive;
    AllocEntries(state.EntryList, int32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        state.EntryList.Record(i).NameLength = uint8_t(names[i].size());
        state.EntryList.SetName(i, names[i]);
    }
    state.EntryCount = int32_t(names.size());
    return state;
}

struct TreeCase {
    const char* name;
    std::string archive;
    std::vector<std::string> entries;
    QStringList expected;
};

void PrintTo(const TreeCase& c, std::ostream* os)
{
    *os << c.name;
}

class EntryTreeCases : public ::testing::TestWithParam<TreeCase> {};

TEST_P(EntryTreeCases, BuildsTheNodesOfTheNames)
{
    const TreeCase& c = GetParam();
    const TextCodec codec("GBK");
    TEntryTreeModel model;
    TEntryTreeView view;
    view.setModel(&model);
    BuildEntryTree(StateWith(c.archive, c.entries), codec, model, view);
    EXPECT_EQ(test::TreeLines(model), c.expected);
    EXPECT_TRUE(test::AllExpanded(view));
}

// Where each entry lands, as archive/EntryPath says: '\' and '/' separate,
// empty and "." components add no node, letter case as stored (two nodes
// here). A name that lands nowhere stands by its whole name right below
// the archive, this system's separators in it.
INSTANTIATE_TEST_SUITE_P(Names, EntryTreeCases, ::testing::Values(
    TreeCase{"SharedFoldersMerge", "/data/game.qov", {"a\\b.txt", "a\\c.txt", "d.txt"},
             {"game.qov", "  a", "    b.txt", "    c.txt", "  d.txt"}},
    TreeCase{"DuplicateNameIsOneLeaf", "/g.qov", {"x", "x"}, {"g.qov", "  x"}},
    TreeCase{"CaseCounts", "/g.qov", {"A\\x.txt", "a\\x.txt"}, {"g.qov", "  A", "    x.txt", "  a", "    x.txt"}},
    TreeCase{"ForwardSlashSeparatesToo", "/g.qov", {"a/b", "a\\c/d", "a\\c\\e"},
             {"g.qov", "  a", "    b", "    c", "      d", "      e"}},
    TreeCase{"EmptyAndDotComponentsAddNoNode", "/g.qov", {"\\lead.txt", "a\\\\b.txt", "./a/./b.txt", "a\\.\\c.txt"},
             {"g.qov", "  lead.txt", "  a", "    b.txt", "    c.txt"}},
    TreeCase{"NoFileNameStandsByItsWholeName", "/g.qov", {"dir\\", "dir\\f", "dir/.", ""},
             {"g.qov", "  dir/", "  dir", "    f", "  dir/.", "  "}},
    TreeCase{"ParentComponentStandsByItsWholeName", "/g.qov", {"..\\up.txt", "a\\..\\b.txt", "a\\b.txt", "..\\up.txt"},
             {"g.qov", "  ../up.txt", "  a/../b.txt", "  a", "    b.txt"}},
    TreeCase{"FirstAppearanceOrder", "/g.qov", {"z\\1", "a\\1", "z\\2"}, {"g.qov", "  z", "    1", "    2", "  a", "    1"}},
    TreeCase{"FilesAndFoldersInTheOrderMet", "/g.qov", {"a\\x", "a\\y\\z", "a\\w", "..\\up", "v"},
             {"g.qov", "  a", "    x", "    y", "      z", "    w", "  ../up", "  v"}},
    TreeCase{"NoEntries", "/x/y/empty.qov", {}, {"empty.qov"}},
    TreeCase{"PathWithoutFolder", "plain.qov", {"f"}, {"plain.qov", "  f"}},
    TreeCase{"GbkTrailByteIsNoSeparator", "/g.qov", {test::Gbk("资源\\乗誠.txt")},
             {"g.qov", QStringLiteral("  资源"), QStringLiteral("    乗誠.txt")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EntryTree, RebuildShowsTheTopAndAStopLeavesTheViewAlone)
{
    std::vector<std::string> names;
    for (int i = 0; i < 500; ++i)
        names.push_back("folder\\file" + std::to_string(i));
    const TextCodec codec("GBK");
    TEntryTreeModel model;
    TEntryTreeView view;
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    BuildEntryTree(StateWith("/a.qov", names), codec, model, view);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    ASSERT_GT(view.verticalScrollBar()->value(), 0);

    // A stop during the build: nothing changes.
    int yields = 0;
    TWork stopAtThird;
    stopAtThird.Yield = [&] { ++yields; };
    stopAtThird.StopRequested = [&] { return yields >= 3; };
    EXPECT_THROW(BuildEntryTree(StateWith("/b.qov", names), codec, model, view, stopAtThird), WorkStopped);
    EXPECT_EQ(model.index(0, 0).data().toString(), "a.qov");

    BuildEntryTree(StateWith("/b.qov", names), codec, model, view);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    EXPECT_EQ(model.Nodes().Count(), 502u);

    // The keys that move the choice keep it in sight.
    view.setFocus();
    view.setCurrentIndex(model.index(0, 0));
    for (Qt::Key key : {Qt::Key_End, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_PageDown}) {
        QTest::keyClick(&view, key);
        EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(view.currentIndex()))) << key;
    }
    EXPECT_GT(view.verticalScrollBar()->value(), 0);
}

// The view is walked as a tree view is: Left closes a folder, then goes up;
// Right opens it, then goes in; a click on a folder's mark opens or closes
// it without choosing it; what was chosen inside a folder closed leaves the
// choice on the folder; showing a node inside a closed folder opens it.
TEST(EntryTree, TheViewOpensAndClosesFoldersAsATreeViewDoes)
{
    const TextCodec codec("GBK");
    TEntryTreeModel model;
    TEntryTreeView view;
    view.setModel(&model);
    view.setIndentation(19);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    BuildEntryTree(StateWith("/t.qov", {"a\\b.txt", "a\\c\\d.txt", "e.txt"}), codec, model, view);
    const auto node = [&](const QStringList& path) {
        QModelIndex index;
        for (const QString& text : path)
            for (int row = 0; row < model.rowCount(index); ++row)
                if (model.index(row, 0, index).data().toString() == text) {
                    index = model.index(row, 0, index);
                    break;
                }
        return index;
    };
    const QModelIndex a = node({"t.qov", "a"}), b = node({"t.qov", "a", "b.txt"}), d = node({"t.qov", "a", "c", "d.txt"});
    const QModelIndex e = node({"t.qov", "e.txt"});
    // Rows in display order, one height apart.
    EXPECT_EQ(view.visualRect(b).top() - view.visualRect(a).top(), view.visualRect(a).height());
    EXPECT_EQ(view.visualRect(b).left() - view.visualRect(a).left(), 19);
    EXPECT_EQ(view.indexAt(view.visualRect(e).center()), e);

    view.setFocus();
    view.setCurrentIndex(b);
    QTest::keyClick(&view, Qt::Key_Left);  // to a
    EXPECT_EQ(view.currentIndex(), a);
    QTest::keyClick(&view, Qt::Key_Left);  // a closed
    EXPECT_FALSE(view.isExpanded(a));
    EXPECT_TRUE(view.isIndexHidden(b));
    EXPECT_EQ(view.visualRect(b), QRect());
    EXPECT_EQ(view.visualRect(e).top() - view.visualRect(a).top(), view.visualRect(a).height());
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.currentIndex(), e);
    QTest::keyClick(&view, Qt::Key_Up);
    QTest::keyClick(&view, Qt::Key_Right);  // a opened
    EXPECT_TRUE(view.isExpanded(a));
    QTest::keyClick(&view, Qt::Key_Right);  // into a
    EXPECT_EQ(view.currentIndex(), b);
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(view.currentIndex(), e);

    // The mark left of a folder's text.
    view.setCurrentIndex(d);
    const QPoint mark(view.visualRect(a).left() - 19 / 2, view.visualRect(a).center().y());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, mark);
    EXPECT_FALSE(view.isExpanded(a));
    EXPECT_EQ(view.currentIndex(), a);
    view.grab();  // drawn closed
    view.scrollTo(d);
    EXPECT_TRUE(view.isExpanded(a));
    EXPECT_FALSE(view.isIndexHidden(d));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(e).center());
    EXPECT_EQ(view.currentIndex(), e);
    EXPECT_TRUE(view.selectionModel()->isSelected(e));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(a).center());
    EXPECT_FALSE(view.isExpanded(a));
    view.grab();
}

// Shift chooses every row from where the choice began to where it ends,
// rows scrolled out of sight too: by the keys (Shift+End, Shift+Home), and
// by a click once the first is out of sight. Rows between that are siblings
// one after another are one range of the selection.
TEST(EntryTree, ShiftChoosesEveryRowBetweenInSightOrNot)
{
    const TextCodec codec("GBK");
    TEntryTreeModel model;
    TEntryTreeView view;
    view.setModel(&model);
    view.resize(300, 120);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i)
        names.push_back("a\\" + std::to_string(i));
    names.push_back("b\\x");
    for (int i = 0; i < 30; ++i)
        names.push_back(std::string("c").append(std::to_string(i)));  // GCC 12 warns of "c" + ...
    BuildEntryTree(StateWith("/s.qov", names), codec, model, view);
    const int rows = 1 + 1 + 30 + 1 + 1 + 30;  // s.qov, a and its files, b and x, the files beside
    const QModelIndex top = model.index(0, 0);
    const QModelIndex lastRow = model.index(model.rowCount(top) - 1, 0, top);
    ASSERT_GT(rows, view.verticalScrollBar()->pageStep() * 3);

    view.setFocus();
    view.setCurrentIndex(top);
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view.currentIndex(), lastRow);
    EXPECT_EQ(int(view.ChosenNodes().size()), rows);
    EXPECT_TRUE(view.SeveralChosen());
    // s.qov; a; a's files; b; x; the files beside (siblings of a and b).
    EXPECT_EQ(view.selectionModel()->selection().size(), 6);
    QTest::keyClick(&view, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(int(view.ChosenNodes().size()), 1);
    EXPECT_FALSE(view.SeveralChosen());

    // A click on the first row, the tree scrolled to its end, a Shift+click on the last.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(top).center());
    view.scrollTo(lastRow);
    ASSERT_TRUE(view.visualRect(top).bottom() < 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, view.visualRect(lastRow).center());
    EXPECT_EQ(int(view.ChosenNodes().size()), rows);
    EXPECT_EQ(view.ChosenNodes().front(), model.NodeOf(lastRow));
}

// Folders opened and closed in any order, and nodes shown inside closed
// ones: the rows are always the nodes outside closed folders, in the
// tree's order, one height apart.
TEST(EntryTree, RowsFollowTheFoldersOpenedAndClosed)
{
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "d%d\\e%d\\f%d.txt", i % 3, i % 4, i % 7);
        names.push_back(name);
    }
    const TextCodec codec("GBK");
    TEntryTreeModel model;
    TEntryTreeView view;
    view.setModel(&model);
    view.resize(300, 2000);  // every row in sight
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    BuildEntryTree(StateWith("/r.qov", names), codec, model, view);
    std::vector<QModelIndex> all;
    const auto walk = [&](auto&& self, const QModelIndex& parent) -> void {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            all.push_back(index);
            self(self, index);
        }
    };
    walk(walk, {});
    const auto shown = [&](const QModelIndex& index) {
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            if (!view.isExpanded(up))
                return false;
        return true;
    };
    uint32_t seed = 7;
    const auto random = [&](size_t below) {
        seed = seed * 1103515245u + 12345u;
        return size_t(seed >> 8) % below;
    };
    for (int step = 0; step < 300; ++step) {
        const QModelIndex index = all[random(all.size())];
        if (random(4) == 0)
            view.scrollTo(index);
        else
            view.setExpanded(index, !view.isExpanded(index));
        int y = view.visualRect(all[0]).top();
        for (const QModelIndex& i : all) {
            ASSERT_EQ(view.isIndexHidden(i), !shown(i)) << step;
            if (shown(i)) {
                ASSERT_EQ(view.visualRect(i).top(), y) << step;
                ASSERT_EQ(view.indexAt(QPoint(1, y)), i) << step;
                y += view.visualRect(i).height();
            }
        }
        ASSERT_FALSE(view.indexAt(QPoint(1, y)).isValid()) << step;
    }
}

}  // namespace
}  // namespace qov
