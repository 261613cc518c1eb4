#pragma once
// The folder tree of an archive's entries, free of any window toolkit: both
// windows show it. Nodes are numbered in the order they are made; a node's
// children are in the order they were first met. Texts are UTF-16, kept in
// one block for all of them: a unit a byte for a text whose units are all
// below 0x100, two bytes a unit for the others; a file's name that is the
// very ASCII bytes that end its entry's name (most of them) is not kept
// again but read from the analysis's block of names, which the tree shares.

#include "archive/Entries.h"
#include "platform/Work.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

class TextCodec;
struct TArchiveState;
struct TComparison;

using TNodeId = int32_t;

// What a comparison with an older archive found at a node (MarkChanges), or
// that a search in the entries' content found its text there (MarkFound).
enum class TNodeMark : uint8_t { None, Added, Changed, Found };

class TTreeNodes {
public:
    static constexpr TNodeId kTop = 0;  // the invisible parent of the top-level nodes

    TTreeNodes();

    // Appends a child with `text` as the last child of `parent`.
    TNodeId AddChild(TNodeId parent, std::u16string_view text);
    // The same with the text given as UTF-8.
    TNodeId AddChild(TNodeId parent, std::string_view text);
    // The same with the text `length` bytes, all ASCII, at `offset` in the
    // block of names of the entries shared (ShareEntries).
    TNodeId AddSharedChild(TNodeId parent, uint32_t offset, uint8_t length);
    static constexpr uint32_t kSharedLimit = 0x40000000u;  // offsets below it
    // The entries the tree stands for, kept as long as the tree: texts read
    // from their names (AddSharedChild), sizes from their records (an entry
    // whose data lie outside a file of `archiveSize` bytes has none). A
    // tree without them keeps the sizes AddEntry is given.
    void ShareEntries(const TEntryList& entries, int64_t archiveSize);

    TNodeId Parent(TNodeId node) const { return nodes_[size_t(node)].parent; }
    // The node's place among its parent's children; only once the tree is sealed.
    int32_t Row(TNodeId node) const;
    // A node's text. The view may point into `scratch`, which it overwrites:
    // for loops over many nodes, with no allocation.
    std::u16string_view Text(TNodeId node, std::u16string& scratch) const;
    std::u16string TextOf(TNodeId node) const
    {
        std::u16string scratch;
        return std::u16string(Text(node, scratch));
    }
    // Only once the tree is sealed.
    int32_t ChildCount(TNodeId node) const { return childStart_[size_t(node) + 1] - childStart_[size_t(node)]; }
    // The child at `row`; only once the tree is sealed.
    TNodeId Child(TNodeId node, int32_t row) const { return childList_[size_t(childStart_[size_t(node)] + row)]; }
    // Every node but the invisible top.
    size_t Count() const { return nodes_.size() - 1; }

    // Records entry `entry` (the next in archive order) of `size` bytes at
    // `leaf`, the node where it lands (the last entry to land on a file is
    // the one an export leaves there).
    void AddEntry(TNodeId leaf, int32_t entry, int64_t size);
    // Entries at or below a node, and the bytes of their data; for a node
    // with no children, the size of its (last) entry. Counted when asked
    // (a pass over the entries), as a tooltip needs them.
    bool HasCounts() const { return !leafOfEntry_.empty(); }
    uint32_t EntriesBelow(TNodeId node) const;
    uint64_t BytesBelow(TNodeId node) const;
    // The entries a node stands for, at it or below it, in archive order.
    std::vector<int32_t> EntriesAtOrBelow(TNodeId node) const;
    // The entries several nodes stand for together, in archive order: each
    // once, however many of the nodes it lies at or below (a folder and a
    // file inside it, the archive's own node and anything). Nodes outside
    // the tree stand for nothing.
    std::vector<int32_t> EntriesAtOrBelow(const std::vector<TNodeId>& nodes) const;
    // Of several nodes, those that lie inside none of the others, each once,
    // in the order given: what stands for them all.
    std::vector<TNodeId> Outermost(const std::vector<TNodeId>& nodes) const;
    // The entries recorded, and the node each one was recorded at.
    size_t EntryCount() const { return leafOfEntry_.size(); }
    TNodeId LeafOf(int32_t entry) const { return leafOfEntry_[size_t(entry)]; }
    // The last entry recorded at the node (the one an export leaves at a
    // file); nothing for a folder's alone.
    std::optional<int32_t> LastEntryAt(TNodeId node) const;

    // The mark of a node; none before one is set.
    TNodeMark Mark(TNodeId node) const { return node < TNodeId(marks_.size()) ? marks_[size_t(node)] : TNodeMark::None; }
    void SetMark(TNodeId node, TNodeMark mark);
    bool HasMarks() const { return marked_ > 0; }

    // Room for this many more nodes, bytes of text and entries.
    void Reserve(size_t nodes, size_t textBytes, size_t entries = 0);

    // Done adding: the children of each node are laid out for Child.
    void Seal();
    bool Sealed() const { return !childStart_.empty(); }

private:
    static constexpr uint32_t kWide = 0x80000000u;    // in Node::text: two bytes a unit
    static constexpr uint32_t kShared = 0x40000000u;  // in Node::text: in names_, not texts_
    static constexpr uint32_t kOffset = 0x3FFFFFFFu;

    struct Node {
        TNodeId parent;
        uint32_t text;  // where the text starts in texts_ or names_, kWide and kShared
    };

    // `length`: the text's units.
    TNodeId Add(TNodeId parent, uint32_t text, size_t length);
    // Whether entry `entry`'s node is `node` or below it.
    bool Below(int32_t entry, TNodeId node) const;
    uint64_t SizeOf(size_t entry) const;

    std::vector<Node> nodes_;
    std::vector<uint16_t> lengths_;  // by node: its text's units
    std::string texts_;
    std::shared_ptr<const std::string> names_;
    std::vector<TNodeId> leafOfEntry_;  // by entry index
    std::vector<uint32_t> sizeOfEntry_;  // by entry index, when no records are shared
    std::shared_ptr<const std::vector<TArchiveEntry>> records_;
    int64_t archiveSize_ = 0;
    std::vector<TNodeMark> marks_;      // by node; empty when none was set
    size_t marked_ = 0;                 // nodes with a mark
    // Once sealed: where each node's children start in childList_, and
    // where the last node's end.
    std::vector<int32_t> childStart_;
    std::vector<TNodeId> childList_;
};

// A tree of no nodes, sealed: ready to be shown.
TTreeNodes SealedNodes();

// The whole tree of an analysed archive, sealed: one top-level node named
// after the archive file, and below it each entry where an export puts it
// (archive/EntryPath): its components as folders and file. Twins such as
// `a\b.txt` and `a/./b.txt` are one file node, which stands for the later
// one, the entry an export leaves there; names are one node when this
// system takes them for one file (on Windows, letter case aside), the text
// of the first met kept. An entry that lands nowhere (a ".." component, no
// file name, a name this system does not store) is still an entry of the
// archive, and the export names it among the skipped ones: so that it can
// be seen and previewed, it is a node of its own right below the archive's
// node, named by its whole name with this system's separators, never part
// of a folder where entries land (one node for each such name). Yields to
// `work` often while building; WorkStopped when it asks to stop.
TTreeNodes BuildEntryNodes(const TArchiveState& state, const TextCodec& codec, const TWork& work = {});

// Marks the file nodes of the entries `comparison` found added or changed in
// the archive `nodes` was built from: Added when every entry landing at the
// node is new, Changed when any is new or changed. The marks set before are
// cleared.
void MarkChanges(TTreeNodes& nodes, const TComparison& comparison);
// Marks Found the file nodes of `entries` (those a search in the content
// found its text in). The marks set before are cleared.
void MarkFound(TTreeNodes& nodes, const std::vector<int32_t>& entries);

// The texts of `node` and the nodes above it, the top-level node's first.
std::vector<std::u16string> PathOf(const TTreeNodes& nodes, TNodeId node);

// How a node's text is shown: an archive's names are untrusted, so control
// characters in them appear escaped.
std::u16string DisplayText(std::u16string_view text);
// What the tree shows for `node`: its mark, then its text as DisplayText shows it.
std::u16string ShownText(const TTreeNodes& nodes, TNodeId node);

// What a node's tooltip says (UTF-8): its path, with this system's
// separators; for a file its size, for a folder how many entries lie below
// it and their total size. Nothing for nodes that stand for no entries (the
// introductory text).
std::string NodeTooltip(const TTreeNodes& nodes, TNodeId node);

}  // namespace qov
