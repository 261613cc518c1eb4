#include "archive/Entries.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiSupport.h"
#include "ui/qt/EntryTree.h"

#include <QScrollBar>
#include <QTreeView>
#include <gtest/gtest.h>

namespace qov {
namespace {

TArchiveState StateWith(const std::string& archive, const std::vector<std::string>& names)
{
    TArchiveState state;
    state.LoadedArchive = archive;
    AllocEntries(state.EntryList, int32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        state.EntryList[i].NameLength = uint8_t(names[i].size());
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
    QTreeView view;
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
    QTreeView view;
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
}

}  // namespace
}  // namespace qov
