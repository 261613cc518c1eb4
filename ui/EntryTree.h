#pragma once
// The folder tree of an archive's entry names, shown in the window's tree
// view. The nodes are built aside, with an index of the nodes made so far
// (so building is linear in the number of names), then handed to the view in
// one batch.

#include <QAbstractItemModel>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

class QTreeView;

namespace qov {

class TextCodec;
struct TArchiveState;

using TNodeId = int32_t;

class TTreeNodes {
public:
    static constexpr TNodeId kTop = 0;  // the invisible parent of the top-level nodes

    TTreeNodes();

    // Appends a child with `text` as the last child of `parent`.
    TNodeId AddChild(TNodeId parent, const QString& text);
    // The child of `parent` whose text is exactly `text`, made when missing.
    TNodeId FindOrAddChild(TNodeId parent, QStringView text);

    TNodeId Parent(TNodeId node) const { return nodes_[size_t(node)].parent; }
    int32_t Row(TNodeId node) const { return nodes_[size_t(node)].row; }
    const QString& Text(TNodeId node) const { return nodes_[size_t(node)].text; }
    const std::vector<TNodeId>& Children(TNodeId node) const { return nodes_[size_t(node)].children; }
    // Every node but the invisible top.
    size_t Count() const { return nodes_.size() - 1; }

private:
    struct Node {
        TNodeId parent;
        int32_t row;
        QString text;
        std::vector<TNodeId> children;
    };
    // The text points into the node's own QString, whose characters stay
    // where they are when the node moves.
    struct Key {
        TNodeId parent;
        QStringView text;
        bool operator==(const Key& other) const { return parent == other.parent && text == other.text; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const noexcept;
    };

    std::vector<Node> nodes_;
    std::unordered_map<Key, TNodeId, KeyHash> index_;
};

// The tree view's model: one column of node texts, read only.
class TEntryTreeModel : public QAbstractItemModel {
public:
    explicit TEntryTreeModel(QObject* parent = nullptr);

    // Shows `nodes` instead of what was shown, in one reset.
    void Replace(TTreeNodes nodes);
    const TTreeNodes& Nodes() const { return nodes_; }
    QModelIndex IndexOf(TNodeId node) const;
    TNodeId NodeOf(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TTreeNodes nodes_;
};

struct TBuildHooks {
    std::function<void()> Yield;            // once per separator consumed
    std::function<bool()> StopRequested;    // asked at each yield
};

// Adds the nodes of one entry name below `root`. Splits the decoded name at
// backslashes; an empty component adds no node, except the last, which is
// always made. False when a stop was requested.
bool AddEntryPath(TTreeNodes& nodes, TNodeId root, std::u16string_view name, const TBuildHooks& hooks);

// Shorthand for nodes.FindOrAddChild.
TNodeId FindOrAddChild(TTreeNodes& nodes, TNodeId parent, QStringView text);

// Rebuilds the view's tree from the state: one top-level node named after the
// archive file, the entries' folders and files below it, every node expanded,
// the view scrolled to its top. Nothing changes on screen until the whole tree
// is built. False, with the view unchanged, when a stop was requested.
bool BuildEntryTree(const TArchiveState& state, const TextCodec& codec, TEntryTreeModel& model, QTreeView& view,
                    const TBuildHooks& hooks = {});

// The entries whose nodes lie at or below `node` of a tree built from
// `state` with `codec`, in archive order; every entry for the archive's own
// node. Nothing when `node` is the invisible top (no node chosen).
std::optional<std::vector<int32_t>> EntriesBelow(const TTreeNodes& nodes, TNodeId node, const TArchiveState& state,
                                                 const TextCodec& codec);

// The text after the last '/' of a path; the whole path when it has none.
QString FileNamePart(const QString& path);

}  // namespace qov
