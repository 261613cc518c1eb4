// The entry tree as this system builds it, on Linux and under Windows: each
// entry at the place archive/EntryPath lands it, names compared as this
// system compares them.

#include "archive/Analysis.h"
#include "archive/EntryPath.h"
#include "archive/Writer.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TreeLines.h"
#include "ui/TreeNodes.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace qov {
namespace {

using Lines = std::vector<std::string>;
using test::TreeLines;
using test::Entry;

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

class TreeNodes : public ::testing::Test {
protected:
    const TTreeNodes& Build(const std::vector<TPackEntry>& entries)
    {
        WriteArchive(dir / "t.qov", 1, entries);
        state = {};
        EXPECT_TRUE(AnalyseArchive(dir / "t.qov", state).Succeeded());
        nodes = BuildEntryNodes(state, codec);
        // Each node is the child at its row of its parent.
        for (TNodeId node = 1; node <= TNodeId(nodes->Count()); ++node)
            EXPECT_EQ(nodes->Child(nodes->Parent(node), nodes->Row(node)), node);
        return *nodes;
    }

    test::TempDir dir;
    const TextCodec codec{"GBK"};
    TArchiveState state;
    std::optional<TTreeNodes> nodes;
};

TEST_F(TreeNodes, NamesAreOneNodeWhereThisSystemTakesThemForOne)
{
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        Lines onLinux;
        Lines onWindows;
    };
    const Case cases[] = {
        {"letter case: one file on Windows, the first name met shown",
         {"Mix\\Up.TXT", "mix/up.txt", "MIX\\Other.txt"},
         {"t.qov", "  Mix", "    Up.TXT", "  mix", "    up.txt", "  MIX", "    Other.txt"},
         {"t.qov", "  Mix", "    Up.TXT", "    Other.txt"}},
        {"names Windows does not store stand by themselves there",
         {"data\\aux.txt", "data\\ok.txt", "end.", "a:b\\c"},
         {"t.qov", "  data", "    aux.txt", "    ok.txt", "  end.", "  a:b", "    c"},
         {"t.qov", "  data\\aux.txt", "  data", "    ok.txt", "  end.", "  a:b\\c"}},
        {"names that land nowhere, with this system's separators",
         {"a/b.txt", "a\\.\\b.txt", "..\\up", "dir/", "x\\..\\y"},
         {"t.qov", "  a", "    b.txt", "  ../up", "  dir/", "  x/../y"},
         {"t.qov", "  a", "    b.txt", "  ..\\up", "  dir\\", "  x\\..\\y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TPackEntry> entries;
        for (const std::string& name : c.entries)
            entries.push_back(Entry(name, "x"));
        EXPECT_EQ(TreeLines(Build(entries)), kWindows ? c.onWindows : c.onLinux);
    }
}

// Every entry that lands is recorded at the node of its landing place, and
// that node stands for the entry an export leaves there: the one
// LastEntryLandingAt finds, with its size in the tooltip.
TEST_F(TreeNodes, EachFileStandsForTheEntryAnExportLeavesThere)
{
    const TTreeNodes& tree =
        Build({Entry("Mix\\Up.TXT", "one"), Entry("a\\b", "two!"), Entry("mix/./up.txt", "three"), Entry("a//b", "four!!"),
               Entry("..\\a\\b", "five"), Entry("A\\B", "sixsix!"), Entry("a\\b\\", "")});
    for (size_t i = 0; i < state.EntryList.size(); ++i) {
        const std::string name = codec.ToUtf8(state.EntryList.NameText(i));
        SCOPED_TRACE(name);
        const TEntryPath path = ParseEntryPath(name);
        if (!path.Lands())
            continue;
        const TNodeId leaf = tree.LeafOf(int32_t(i));
        std::vector<std::u16string> texts = PathOf(tree, leaf);
        texts.erase(texts.begin());  // the archive's own node
        std::vector<std::string> parts;
        for (const std::u16string& text : texts)
            parts.push_back(Utf16ToUtf8(text));
        const std::vector<std::string_view> at(parts.begin(), parts.end());
        EXPECT_EQ(Reach(at, path.Components), PathReach::Exact);
        const auto left = LastEntryLandingAt(state, codec, at);
        ASSERT_TRUE(left);
        EXPECT_EQ(tree.LastEntryAt(leaf), left);
        EXPECT_EQ(tree.BytesBelow(leaf), uint64_t(state.EntryList[size_t(*left)].Size));
    }
    const TNodeId root = tree.Child(TTreeNodes::kTop, 0);
    const TNodeId mixUp = tree.Child(tree.Child(root, 0), 0);
    EXPECT_EQ(NodeTooltip(tree, mixUp), kWindows ? "Mix\\Up.TXT\n大小：5 字节" : "Mix/Up.TXT\n大小：3 字节");
}

// A file's name read from the analysis's names, and its size from its
// records, stay the tree's while the tree is shown, whatever becomes of the
// analysis: cleared, or another archive's in its place. Only the very
// ASCII bytes ending a stored name are read from there; the rest keep
// their decoded texts.
TEST_F(TreeNodes, TextsOutliveTheAnalysisTheyCameFrom)
{
    Build({Entry("a\\file.txt", "1"), Entry(test::Gbk("资源\\乗誠.txt"), "2"), Entry("x/y z.txt", "3"),
           Entry("..\\up.txt", "4"), Entry(test::Gbk("图\\图a.txt"), "5"), Entry("a\\file.txt", "6")});
    const Lines before = TreeLines(*nodes);
    EXPECT_EQ(before, (Lines{"t.qov", "  a", "    file.txt", "  资源", "    乗誠.txt", "  x", "    y z.txt",
                             kWindows ? "  ..\\up.txt" : "  ../up.txt", "  图", "    图a.txt"}));
    const TTreeNodes copy = *nodes;
    const std::string tip = NodeTooltip(*nodes, nodes->Child(TTreeNodes::kTop, 0));
    EXPECT_NE(tip.find("共 6 个条目，合计 6 字节"), std::string::npos) << tip;
    ClearEntries(state.EntryList);
    WriteArchive(dir / "other.qov", 1, {Entry("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\\q", "z")});
    ASSERT_TRUE(AnalyseArchive(dir / "other.qov", state).Succeeded());
    EXPECT_EQ(TreeLines(*nodes), before);
    EXPECT_EQ(TreeLines(copy), before);
    EXPECT_EQ(NodeTooltip(*nodes, nodes->Child(TTreeNodes::kTop, 0)), tip);
}

// More folders than the table that finds nodes was made for: it grows, and
// takes more bits for node numbers past 65,535; names met again after that
// still find their nodes.
TEST_F(TreeNodes, ManyFoldersGrowTheTableAndNamesMetAgainStillMeet)
{
    std::vector<TPackEntry> entries;
    for (int i = 0; i < 40000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "d%d\\f", i);
        entries.push_back(Entry(name, ""));
    }
    entries.push_back(Entry("d7\\f", ""));
    entries.push_back(Entry("d39999/f", ""));
    entries.push_back(Entry("d123\\g", ""));
    const TTreeNodes& tree = Build(entries);
    EXPECT_EQ(tree.Count(), 1u + 2 * 40000 + 1);
    EXPECT_EQ(tree.LeafOf(40000), tree.LeafOf(7));
    EXPECT_EQ(tree.LeafOf(40001), tree.LeafOf(39999));
    EXPECT_EQ(tree.Parent(tree.LeafOf(40002)), tree.Parent(tree.LeafOf(123)));
}

// Texts come back as they were given, whichever way they are kept: a byte a
// unit up to U+00FF, two bytes a unit beyond; read one after another through
// one scratch string, as the find box reads them.
TEST(TreeNodeTexts, ComeBackAsGiven)
{
    const std::u16string texts[] = {
        u"plain.txt", u"", u"caf\u00E9 \u00FF", u"\u0100 just past a byte", u"\u8D44\u6E90\\\u56FE.dds",
        u"tab\there\x01", u"mixed \u00E9\u8D44 \U0001F600",
    };
    TTreeNodes nodes;
    std::vector<TNodeId> made;
    for (const std::u16string& text : texts) {
        made.push_back(nodes.AddChild(TTreeNodes::kTop, std::u16string_view(text)));
        made.push_back(nodes.AddChild(made.back(), std::string_view(Utf16ToUtf8(text))));
    }
    nodes.Seal();
    std::u16string scratch;
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes.Text(made[i], scratch), texts[i / 2]);
        EXPECT_EQ(nodes.TextOf(made[i]), texts[i / 2]);
    }
}

}  // namespace
}  // namespace qov
