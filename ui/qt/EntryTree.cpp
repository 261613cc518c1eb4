#include "ui/qt/EntryTree.h"

#include <QTreeView>

namespace qov {

TEntryTreeModel::TEntryTreeModel(QObject* parent) : QAbstractItemModel(parent)
{
    TTreeNodes empty;
    empty.Seal();
    nodes_ = std::make_shared<const TTreeNodes>(std::move(empty));
}

void TEntryTreeModel::Replace(std::shared_ptr<const TTreeNodes> nodes)
{
    beginResetModel();
    nodes_ = std::move(nodes);
    endResetModel();
}

QModelIndex TEntryTreeModel::IndexOf(TNodeId node) const
{
    if (node <= TTreeNodes::kTop)
        return {};
    return createIndex(nodes_->Row(node), 0, quintptr(node));
}

TNodeId TEntryTreeModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? TNodeId(index.internalId()) : TTreeNodes::kTop;
}

QModelIndex TEntryTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const TNodeId node = NodeOf(parent);
    if (column != 0 || row < 0 || row >= nodes_->ChildCount(node))
        return {};
    return createIndex(row, 0, quintptr(nodes_->Child(node, row)));
}

QModelIndex TEntryTreeModel::parent(const QModelIndex& child) const
{
    return child.isValid() ? IndexOf(nodes_->Parent(NodeOf(child))) : QModelIndex();
}

int TEntryTreeModel::rowCount(const QModelIndex& parent) const
{
    return parent.column() > 0 ? 0 : nodes_->ChildCount(NodeOf(parent));
}

int TEntryTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool TEntryTreeModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant TEntryTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole) {
        const std::u16string text = ShownText(*nodes_, NodeOf(index));
        return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
    }
    if (role == Qt::ToolTipRole) {
        const std::string tip = NodeTooltip(*nodes_, NodeOf(index));
        return tip.empty() ? QVariant() : QVariant(QString::fromStdString(tip));
    }
    return {};
}

Qt::ItemFlags TEntryTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Said of every leaf, so expanding the whole tree remembers only the
    // folders, not a million files, as expanded.
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return nodes_->ChildCount(NodeOf(index)) == 0 ? flags | Qt::ItemNeverHasChildren : flags;
}

void ShowEntryTree(std::shared_ptr<const TTreeNodes> nodes, TEntryTreeModel& model, QTreeView& view)
{
    model.Replace(std::move(nodes));
    view.expandAll();
    view.scrollToTop();
}

void BuildEntryTree(const TArchiveState& state, const TextCodec& codec, TEntryTreeModel& model, QTreeView& view,
                    const TWork& work)
{
    ShowEntryTree(std::make_shared<const TTreeNodes>(BuildEntryNodes(state, codec, work)), model, view);
}

}  // namespace qov
