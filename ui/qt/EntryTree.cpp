#include "ui/qt/EntryTree.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace qov {

TEntryTreeModel::TEntryTreeModel(QObject* parent)
    : QAbstractItemModel(parent), nodes_(std::make_shared<const TTreeNodes>(SealedNodes()))
{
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

TEntryTreeView::TEntryTreeView(QWidget* parent) : QAbstractItemView(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setTextElideMode(Qt::ElideRight);
}

void TEntryTreeView::setModel(QAbstractItemModel* model)
{
    model_ = static_cast<TEntryTreeModel*>(model);
    QAbstractItemView::setModel(model);
    LayOut();
}

void TEntryTreeView::setIndentation(int indentation)
{
    indentation_ = indentation;
    viewport()->update();
}

const TTreeNodes& TEntryTreeView::Nodes() const
{
    return model_->Nodes();
}

TNodeId TEntryTreeView::NodeOf(const QModelIndex& index) const
{
    return model_ && index.model() == model_ ? model_->NodeOf(index) : TTreeNodes::kTop;
}

QModelIndex TEntryTreeView::IndexOfRow(int row) const
{
    return row >= 0 && size_t(row) < rows_.size() ? model_->IndexOf(rows_[size_t(row)]) : QModelIndex();
}

bool TEntryTreeView::HasChildren(TNodeId node) const
{
    return Nodes().ChildCount(node) > 0;
}

bool TEntryTreeView::Expanded(TNodeId node) const
{
    return HasChildren(node) && !collapsed_.count(node);
}

bool TEntryTreeView::HasNextSibling(TNodeId node) const
{
    return Nodes().Row(node) + 1 < Nodes().ChildCount(Nodes().Parent(node));
}

int TEntryTreeView::Depth(TNodeId node) const
{
    int depth = 0;
    for (TNodeId n = Nodes().Parent(node); n > TTreeNodes::kTop; n = Nodes().Parent(n))
        ++depth;
    return depth;
}

void TEntryTreeView::LayOut()
{
    rows_ = {};
    rowOf_ = {};
    rowHeight_ = 0;
    if (model_) {
        const TTreeNodes& nodes = Nodes();
        // Exactly as long as needed: no second copy while growing.
        rows_.reserve(nodes.Count());
        // (A new block: assign would keep the old one's size.)
        rowOf_ = std::vector<int32_t>(nodes.Count() + 1, -1);
        // The nodes in display order: each followed by its children when
        // it is expanded.
        struct Place {
            TNodeId node;
            int32_t next;  // the child to show next
        };
        std::vector<Place> stack{{TTreeNodes::kTop, 0}};
        while (!stack.empty()) {
            Place& at = stack.back();
            if (at.next == nodes.ChildCount(at.node)) {
                stack.pop_back();
                continue;
            }
            const TNodeId child = nodes.Child(at.node, at.next++);
            rowOf_[size_t(child)] = int32_t(rows_.size());
            rows_.push_back(child);
            if (nodes.ChildCount(child) > 0 && (collapsed_.empty() || !collapsed_.count(child)))
                stack.push_back({child, 0});
        }
        rows_.shrink_to_fit();
    }
    updateGeometries();
    viewport()->update();
}

int TEntryTreeView::RowHeight() const
{
    if (rowHeight_ == 0) {
        // One height for all: the first row's.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex first = IndexOfRow(0);
        rowHeight_ = first.isValid() ? itemDelegate()->sizeHint(option, first).height() : 0;
        rowHeight_ = std::max({rowHeight_, fontMetrics().height(), 1});
    }
    return rowHeight_;
}

int TEntryTreeView::FirstRow() const
{
    return verticalScrollBar()->value();
}

int TEntryTreeView::RowAt(int y) const
{
    if (y < 0)
        return -1;
    const int64_t row = int64_t(FirstRow()) + y / RowHeight();
    return row < int64_t(rows_.size()) ? int(row) : -1;
}

int TEntryTreeView::RowOf(TNodeId node) const
{
    return node > TTreeNodes::kTop && size_t(node) < rowOf_.size() ? rowOf_[size_t(node)] : -1;
}

QRect TEntryTreeView::BranchRect(int row) const
{
    const int depth = Depth(rows_[size_t(row)]);
    return QRect(depth * indentation_, (row - FirstRow()) * RowHeight(), indentation_, RowHeight());
}

bool TEntryTreeView::isExpanded(const QModelIndex& index) const
{
    const TNodeId node = NodeOf(index);
    return node > TTreeNodes::kTop && Expanded(node);
}

void TEntryTreeView::setExpanded(const QModelIndex& index, bool expanded)
{
    const TNodeId node = NodeOf(index);
    if (node > TTreeNodes::kTop)
        SetExpanded(node, expanded);
}

void TEntryTreeView::SetExpanded(TNodeId node, bool expanded)
{
    if (!HasChildren(node) || Expanded(node) == expanded)
        return;
    if (expanded)
        collapsed_.erase(node);
    else
        collapsed_.insert(node);
    const QModelIndex current = currentIndex();
    LayOut();
    // What was chosen inside a folder now collapsed: the folder instead.
    if (current.isValid() && RowOf(NodeOf(current)) < 0)
        setCurrentIndex(model_->IndexOf(node));
}

void TEntryTreeView::expandAll()
{
    if (collapsed_.empty())
        return;
    collapsed_.clear();
    LayOut();
}

void TEntryTreeView::reset()
{
    QAbstractItemView::reset();
    collapsed_.clear();
    LayOut();
}

QRect TEntryTreeView::visualRect(const QModelIndex& index) const
{
    const int row = RowOf(NodeOf(index));
    if (row < 0)
        return {};
    const int left = (Depth(rows_[size_t(row)]) + 1) * indentation_;
    return QRect(left, (row - FirstRow()) * RowHeight(), std::max(viewport()->width() - left, 0), RowHeight());
}

void TEntryTreeView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    const TNodeId node = NodeOf(index);
    if (node <= TTreeNodes::kTop)
        return;
    // A node inside collapsed folders is shown first.
    bool opened = false;
    for (TNodeId n = Nodes().Parent(node); n > TTreeNodes::kTop; n = Nodes().Parent(n))
        opened = collapsed_.erase(n) > 0 || opened;
    if (opened)
        LayOut();
    const int row = RowOf(node);
    if (row < 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    const int page = std::max(bar->pageStep(), 1);
    int first = bar->value();
    switch (hint) {
    case EnsureVisible:
        if (row < first)
            first = row;
        else if (row >= first + page)
            first = row - page + 1;
        break;
    case PositionAtTop: first = row; break;
    case PositionAtBottom: first = row - page + 1; break;
    case PositionAtCenter: first = row - page / 2; break;
    }
    bar->setValue(first);
}

QModelIndex TEntryTreeView::indexAt(const QPoint& point) const
{
    return IndexOfRow(RowAt(point.y()));
}

QModelIndex TEntryTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    if (rows_.empty())
        return {};
    const QModelIndex current = currentIndex();
    const int row = RowOf(NodeOf(current));
    if (row < 0)
        return IndexOfRow(0);
    const TNodeId node = rows_[size_t(row)];
    const int page = std::max(verticalScrollBar()->pageStep(), 1);
    const int last = int(rows_.size()) - 1;
    switch (action) {
    case MoveUp:
    case MovePrevious: return IndexOfRow(std::max(row - 1, 0));
    case MoveDown:
    case MoveNext: return IndexOfRow(std::min(row + 1, last));
    case MovePageUp: return IndexOfRow(std::max(row - page, 0));
    case MovePageDown: return IndexOfRow(std::min(row + page, last));
    case MoveHome: return IndexOfRow(0);
    case MoveEnd: return IndexOfRow(last);
    case MoveLeft:
        // An open folder closes; anything else goes to its folder.
        if (Expanded(node)) {
            SetExpanded(node, false);
            return current;
        }
        return Nodes().Parent(node) > TTreeNodes::kTop ? model_->IndexOf(Nodes().Parent(node)) : current;
    case MoveRight:
        // A closed folder opens; an open one goes to its first child.
        if (!HasChildren(node))
            return current;
        if (!Expanded(node)) {
            SetExpanded(node, true);
            return current;
        }
        return IndexOfRow(row + 1);
    }
    return current;
}

int TEntryTreeView::horizontalOffset() const
{
    return 0;
}

int TEntryTreeView::verticalOffset() const
{
    return FirstRow() * RowHeight();
}

bool TEntryTreeView::isIndexHidden(const QModelIndex& index) const
{
    return RowOf(NodeOf(index)) < 0;
}

void TEntryTreeView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel())
        return;
    const QRect r = rect.normalized();
    int top = RowAt(std::max(r.top(), 0));
    int bottom = RowAt(std::max(r.bottom(), 0));
    if (bottom < 0)
        bottom = int(rows_.size()) - 1;
    QItemSelection selection;
    if (top >= 0 && bottom >= top)
        for (int row = top; row <= bottom; ++row) {
            const QModelIndex index = IndexOfRow(row);
            selection.select(index, index);
        }
    selectionModel()->select(selection, command);
}

QRegion TEntryTreeView::visualRegionForSelection(const QItemSelection& selection) const
{
    // A range is siblings: the rows from its first to its last, with what
    // lies between.
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        const int top = RowOf(NodeOf(range.topLeft()));
        const int bottom = RowOf(NodeOf(range.bottomRight()));
        if (top < 0 || bottom < top)
            continue;
        const int y = (top - FirstRow()) * RowHeight();
        region += QRect(0, y, viewport()->width(), (bottom - top + 1) * RowHeight()) & viewport()->rect();
    }
    return region;
}

void TEntryTreeView::updateGeometries()
{
    QScrollBar* bar = verticalScrollBar();
    const int page = std::max(viewport()->height() / RowHeight(), 1);
    bar->setSingleStep(1);
    bar->setPageStep(page);
    bar->setRange(0, std::max(int(rows_.size()) - page, 0));
    QAbstractItemView::updateGeometries();
}

void TEntryTreeView::scrollContentsBy(int, int dy)
{
    viewport()->scroll(0, dy * RowHeight());
}

void TEntryTreeView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const int height = RowHeight();
    const QModelIndex current = currentIndex();
    for (int row = FirstRow(), y = 0; size_t(row) < rows_.size() && y < viewport()->height(); ++row, y += height) {
        const TNodeId node = rows_[size_t(row)];
        const QModelIndex index = model_->IndexOf(node);
        const int depth = Depth(node);
        // The branches: the node's own mark, then a line on for each
        // folder above it with more below.
        QStyleOption branch;
        branch.initFrom(this);
        branch.rect = QRect(depth * indentation_, y, indentation_, height);
        branch.state = QStyle::State_Item | (isEnabled() ? QStyle::State_Enabled : QStyle::State_None);
        if (HasNextSibling(node))
            branch.state |= QStyle::State_Sibling;
        if (HasChildren(node))
            branch.state |= QStyle::State_Children | (Expanded(node) ? QStyle::State_Open : QStyle::State_None);
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, &painter, this);
        int level = depth;
        for (TNodeId above = Nodes().Parent(node); above > TTreeNodes::kTop; above = Nodes().Parent(above)) {
            --level;
            if (!HasNextSibling(above))
                continue;
            branch.rect = QRect(level * indentation_, y, indentation_, height);
            branch.state = QStyle::State_Sibling | (isEnabled() ? QStyle::State_Enabled : QStyle::State_None);
            style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, &painter, this);
        }
        QStyleOptionViewItem option = base;
        const int left = (depth + 1) * indentation_;
        option.rect = QRect(left, y, std::max(viewport()->width() - left, 0), height);
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == current && hasFocus())
            option.state |= QStyle::State_HasFocus;
        itemDelegate()->paint(&painter, option, index);
    }
}

void TEntryTreeView::mousePressEvent(QMouseEvent* event)
{
    // A click on a folder's mark opens or closes it, and chooses nothing.
    const int row = RowAt(event->position().toPoint().y());
    if (event->button() == Qt::LeftButton && row >= 0 && HasChildren(rows_[size_t(row)]) &&
        BranchRect(row).contains(event->position().toPoint())) {
        SetExpanded(rows_[size_t(row)], !Expanded(rows_[size_t(row)]));
        return;
    }
    QAbstractItemView::mousePressEvent(event);
}

void TEntryTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int row = RowAt(event->position().toPoint().y());
    if (row >= 0 && BranchRect(row).contains(event->position().toPoint()))
        return mousePressEvent(event);
    QAbstractItemView::mouseDoubleClickEvent(event);
    // A double click on a folder opens or closes it too.
    if (event->button() == Qt::LeftButton && row >= 0 && size_t(row) < rows_.size() && HasChildren(rows_[size_t(row)]))
        SetExpanded(rows_[size_t(row)], !Expanded(rows_[size_t(row)]));
}

void TEntryTreeView::keyPressEvent(QKeyEvent* event)
{
    const TNodeId node = NodeOf(currentIndex());
    if (node > TTreeNodes::kTop && (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus)) {
        SetExpanded(node, event->key() == Qt::Key_Plus);
        scrollTo(currentIndex());
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void TEntryTreeView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        rowHeight_ = 0;
        updateGeometries();
    }
    QAbstractItemView::changeEvent(event);
}

void ShowEntryTree(std::shared_ptr<const TTreeNodes> nodes, TEntryTreeModel& model, TEntryTreeView& view)
{
    model.Replace(std::move(nodes));
    view.expandAll();
    view.scrollToTop();
}

void BuildEntryTree(const TArchiveState& state, const TextCodec& codec, TEntryTreeModel& model, TEntryTreeView& view,
                    const TWork& work)
{
    ShowEntryTree(std::make_shared<const TTreeNodes>(BuildEntryNodes(state, codec, work)), model, view);
}

}  // namespace qov
