#include "ui/qt/EntryTree.h"

#include <QApplication>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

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
    // Edited in place: the node's own text, without the marks shown before it.
    if (role == Qt::EditRole) {
        const std::u16string text = nodes_->TextOf(NodeOf(index));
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
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    return nodes_->ChildCount(NodeOf(index)) == 0 ? flags | Qt::ItemNeverHasChildren : flags;
}

bool TEntryTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !Edited)
        return false;
    Edited(NodeOf(index), value.toString().toStdString());
    return false;
}

namespace {

// A node's text edited in place in a box of its own, framed so that it
// stands out from the rows around it, as wide as the row.
class TNameEditDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setFrame(true);
        return editor;
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // Room for the frame above and below the text.
        const int height = std::max(option.rect.height(), editor->sizeHint().height());
        editor->setGeometry(option.rect.left(), option.rect.center().y() - height / 2,
                            std::max(option.rect.width(), 120), height);
    }
};

}  // namespace

TEntryTreeView::TEntryTreeView(QWidget* parent) : QAbstractItemView(parent)
{
    setItemDelegate(new TNameEditDelegate(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Several nodes at once, for the commands that take several (kCommandRules).
    setSelectionMode(ExtendedSelection);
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
    const TNodeId node = NodeAt(row);
    return node > TTreeNodes::kTop ? model_->IndexOf(node) : QModelIndex();
}

bool TEntryTreeView::HasChildren(TNodeId node) const
{
    return Nodes().ChildCount(node) > 0;
}

bool TEntryTreeView::Expanded(TNodeId node) const
{
    return HasChildren(node) && (collapsed_.empty() || !collapsed_.count(node));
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
    folders_ = {};
    folderRow_ = {};
    folderRows_ = {};
    folderChildStart_ = {};
    folderChildren_ = {};
    rowCount_ = 0;
    rowHeight_ = 0;
    if (model_ && Nodes().ChildCount(TTreeNodes::kTop) > 0) {
        const TTreeNodes& nodes = Nodes();
        // The folders, the invisible top first (nodes are numbered after
        // their parents), and the folders among each one's children.
        for (TNodeId node = TTreeNodes::kTop; node <= TNodeId(nodes.Count()); ++node)
            if (nodes.ChildCount(node) > 0)
                folders_.push_back(node);
        folderChildStart_.reserve(folders_.size() + 1);
        for (const TNodeId folder : folders_) {
            folderChildStart_.push_back(int32_t(folderChildren_.size()));
            for (int32_t row = 0; row < nodes.ChildCount(folder); ++row)
                if (const TNodeId child = nodes.Child(folder, row); nodes.ChildCount(child) > 0)
                    folderChildren_.push_back(FolderOrdinal(child));
        }
        folderChildStart_.push_back(int32_t(folderChildren_.size()));
        // The rows each folder takes, itself and what is shown below it:
        // children after their parents, so counted from the last.
        folderRows_.assign(folders_.size(), 1);
        for (size_t f = folders_.size(); f-- > 0;) {
            if (!Expanded(folders_[f]))
                continue;
            int32_t rows = 1 + nodes.ChildCount(folders_[f]);
            for (int32_t c = folderChildStart_[f]; c < folderChildStart_[f + 1]; ++c)
                rows += folderRows_[size_t(folderChildren_[size_t(c)])] - 1;
            folderRows_[f] = rows;
        }
        // Each folder's row, parents first; the top's is -1.
        folderRow_.assign(folders_.size(), kHidden);
        folderRow_[0] = -1;
        for (size_t f = 0; f < folders_.size(); ++f) {
            if (folderRow_[f] == kHidden || !Expanded(folders_[f]))
                continue;
            int32_t extra = 0;  // rows taken below the folders before
            for (int32_t c = folderChildStart_[f]; c < folderChildStart_[f + 1]; ++c) {
                const auto child = size_t(folderChildren_[size_t(c)]);
                folderRow_[child] = folderRow_[f] + 1 + nodes.Row(folders_[child]) + extra;
                extra += folderRows_[child] - 1;
            }
        }
        rowCount_ = folderRows_[0] - 1;
    }
    updateGeometries();
    viewport()->update();
}

int32_t TEntryTreeView::FolderOrdinal(TNodeId node) const
{
    const auto at = std::lower_bound(folders_.begin(), folders_.end(), node);
    return at != folders_.end() && *at == node ? int32_t(at - folders_.begin()) : -1;
}

TNodeId TEntryTreeView::NodeAt(int row) const
{
    if (row < 0 || row >= rowCount_)
        return TTreeNodes::kTop;
    const TTreeNodes& nodes = Nodes();
    size_t f = 0;  // the folder whose shown rows hold `row`
    for (;;) {
        // Its last folder child at or above the row, if any (their rows
        // grow with their places).
        const auto first = folderChildren_.begin() + folderChildStart_[f];
        const auto last = folderChildren_.begin() + folderChildStart_[f + 1];
        const auto after = std::upper_bound(first, last, row, [&](int r, int32_t child) { return r < folderRow_[size_t(child)]; });
        int32_t place = row - folderRow_[f] - 1;  // among the folder's children
        if (after != first) {
            const auto child = size_t(*(after - 1));
            if (row == folderRow_[child])
                return folders_[child];
            if (row < folderRow_[child] + folderRows_[child]) {
                f = child;
                continue;
            }
            place = nodes.Row(folders_[child]) + 1 + (row - folderRow_[child] - folderRows_[child]);
        }
        return nodes.Child(folders_[f], place);
    }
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
    return row < rowCount_ ? int(row) : -1;
}

int TEntryTreeView::RowOf(TNodeId node) const
{
    if (!model_ || node <= TTreeNodes::kTop || node > TNodeId(Nodes().Count()))
        return -1;
    if (const int32_t f = FolderOrdinal(node); f >= 0)
        return folderRow_[size_t(f)] >= 0 ? folderRow_[size_t(f)] : -1;
    // A file: after its folder, its siblings before it, and what is shown
    // below the folders among them.
    const TTreeNodes& nodes = Nodes();
    const TNodeId parent = nodes.Parent(node);
    const auto f = size_t(FolderOrdinal(parent));
    if (folderRow_[f] == kHidden || !Expanded(parent))
        return -1;
    const int32_t place = nodes.Row(node);
    const auto first = folderChildren_.begin() + folderChildStart_[f];
    const auto last = folderChildren_.begin() + folderChildStart_[f + 1];
    const auto after = std::lower_bound(first, last, place, [&](int32_t child, int32_t p) { return nodes.Row(folders_[size_t(child)]) < p; });
    if (after == first)
        return folderRow_[f] + 1 + place;
    const auto before = size_t(*(after - 1));
    return folderRow_[before] + folderRows_[before] + (place - nodes.Row(folders_[before]) - 1);
}

QRect TEntryTreeView::BranchRect(int row) const
{
    const int depth = Depth(NodeAt(row));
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
    const TNodeId node = NodeOf(index);
    const int row = RowOf(node);
    if (row < 0)
        return {};
    const int left = (Depth(node) + 1) * indentation_;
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
    if (rowCount_ == 0)
        return {};
    const QModelIndex current = currentIndex();
    const int row = RowOf(NodeOf(current));
    if (row < 0)
        return IndexOfRow(0);
    const TNodeId node = NodeAt(row);
    const int page = std::max(verticalScrollBar()->pageStep(), 1);
    const int last = rowCount_ - 1;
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

std::vector<TNodeId> TEntryTreeView::ChosenNodes() const
{
    // The rows drawn chosen, the current one first when it is among them; a
    // current row the user took out (Ctrl+click, or moved to with Ctrl and
    // the arrows) is not chosen. With none drawn chosen, the current one.
    const TNodeId current = NodeOf(currentIndex());
    const QModelIndexList selected = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    std::vector<TNodeId> nodes;
    if (current > TTreeNodes::kTop && (selected.isEmpty() || selectionModel()->isSelected(currentIndex())))
        nodes.push_back(current);
    for (const QModelIndex& index : selected) {
        const TNodeId node = NodeOf(index);
        if (node > TTreeNodes::kTop && node != current)
            nodes.push_back(node);
    }
    return nodes;
}

bool TEntryTreeView::SeveralChosen() const
{
    // Counted in the selection's ranges, never listed: a range is siblings.
    if (!selectionModel())
        return false;
    int rows = 0;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        if ((rows += range.height()) > 1)
            return true;
    return false;
}

void TEntryTreeView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel())
        return;
    // The rect is in the viewport's coordinates, and may reach past it:
    // from a row scrolled out of sight (Shift with a click or a key) to one
    // in sight. Every row it spans is taken, not only those shown.
    const QRect r = rect.normalized();
    const int height = RowHeight();
    const auto rowAt = [&](int y) {
        return int64_t(FirstRow()) + (y >= 0 ? y / height : -((int64_t(-y) + height - 1) / height));
    };
    const int64_t top = std::max<int64_t>(rowAt(r.top()), 0);
    const int64_t bottom = std::min<int64_t>(rowAt(r.bottom()), int64_t(rowCount_) - 1);
    // Rows that are siblings one after another make one range, so a
    // selection of a million rows holds a range for each folder in it.
    // (A row after another with the same parent is its next sibling.)
    const TTreeNodes& nodes = Nodes();
    QItemSelection selection;
    TNodeId first = TTreeNodes::kTop;
    TNodeId last = TTreeNodes::kTop;
    const auto range = [&] { selection.append(QItemSelectionRange(model_->IndexOf(first), model_->IndexOf(last))); };
    for (int64_t row = top; row <= bottom; ++row) {
        const TNodeId node = NodeAt(int(row));
        if (last != TTreeNodes::kTop && nodes.Parent(node) == nodes.Parent(last)) {
            last = node;
            continue;
        }
        if (first != TTreeNodes::kTop)
            range();
        first = last = node;
    }
    if (first != TTreeNodes::kTop)
        range();
    // One column: a range is whole rows already, and widening each to its
    // rows (Rows) costs the selection model a pass over all the others.
    selectionModel()->select(selection, command & ~QItemSelectionModel::Rows);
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
    bar->setRange(0, std::max(rowCount_ - page, 0));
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
    for (int row = FirstRow(), y = 0; row < rowCount_ && y < viewport()->height(); ++row, y += height) {
        const TNodeId node = NodeAt(row);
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
    const TNodeId node = NodeAt(row);
    if (event->button() == Qt::LeftButton && row >= 0 && HasChildren(node) &&
        BranchRect(row).contains(event->position().toPoint())) {
        SetExpanded(node, !Expanded(node));
        return;
    }
    pressedAt_.reset();
    if (event->button() == Qt::LeftButton && row >= 0)
        pressedAt_ = event->position().toPoint();
    QAbstractItemView::mousePressEvent(event);
}

void TEntryTreeView::mouseMoveEvent(QMouseEvent* event)
{
    if (pressedAt_ && !(event->buttons() & Qt::LeftButton))
        pressedAt_.reset();
    if (pressedAt_ && DragStarted
        && (event->position().toPoint() - *pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
        pressedAt_.reset();
        DragStarted();
        return;
    }
    QAbstractItemView::mouseMoveEvent(event);
}

void TEntryTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int row = RowAt(event->position().toPoint().y());
    if (row >= 0 && BranchRect(row).contains(event->position().toPoint()))
        return mousePressEvent(event);
    QAbstractItemView::mouseDoubleClickEvent(event);
    // A double click on a folder opens or closes it too.
    // (The rows may have changed under the click.)
    const TNodeId node = NodeAt(row);
    if (event->button() == Qt::LeftButton && row >= 0 && HasChildren(node))
        SetExpanded(node, !Expanded(node));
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
