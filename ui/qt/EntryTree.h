#pragma once
// The entry tree in the Qt window: a model that shows a TTreeNodes, and the
// build that fills the window's tree view from an analysis.

#include "ui/TreeNodes.h"

#include <QAbstractItemModel>

#include <memory>

class QTreeView;

namespace qov {

// The tree view's model: one column of node texts, read only.
class TEntryTreeModel : public QAbstractItemModel {
public:
    explicit TEntryTreeModel(QObject* parent = nullptr);

    // Shows `nodes` (sealed) instead of what was shown, in one reset.
    void Replace(std::shared_ptr<const TTreeNodes> nodes);
    const TTreeNodes& Nodes() const { return *nodes_; }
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
    std::shared_ptr<const TTreeNodes> nodes_;
};

// Shows `nodes` in the view, every node expanded, scrolled to its top.
void ShowEntryTree(std::shared_ptr<const TTreeNodes> nodes, TEntryTreeModel& model, QTreeView& view);

// Rebuilds the view's tree from the state (BuildEntryNodes) and shows it.
// Nothing changes on screen until the whole tree is built; WorkStopped, with
// the view unchanged, when `work` asks to stop.
void BuildEntryTree(const TArchiveState& state, const TextCodec& codec, TEntryTreeModel& model, QTreeView& view,
                    const TWork& work = {});

}  // namespace qov
