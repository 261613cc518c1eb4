#pragma once
// The entry tree in the Qt window: a model that shows a TTreeNodes, the
// view that draws it, and the build that fills the view from an analysis.

#include "ui/TreeNodes.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <memory>
#include <unordered_set>
#include <vector>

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
    // A node's text edited in place goes to Edited, which says what becomes
    // of it; the model itself keeps the texts it shows.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    std::function<void(TNodeId node, const std::string& text)> Edited;

private:
    std::shared_ptr<const TTreeNodes> nodes_;
};

// The tree view of a TEntryTreeModel. A toolkit tree view keeps a record of
// some 40 bytes for each row it shows; with a million entries expanded that
// is more than the whole analysis. This one keeps a few numbers for each
// folder (a node with children): its row and how many rows it takes with
// what is shown below it; a file's row, and the node at a row, are worked
// out from them. It draws only the rows in sight. Folders are expanded
// unless collapsed; rows are of one height and scroll a row at a time; a
// text too long for the width is elided.
class TEntryTreeView : public QAbstractItemView {
public:
    explicit TEntryTreeView(QWidget* parent = nullptr);

    // Takes a TEntryTreeModel, and no other model.
    void setModel(QAbstractItemModel* model) override;
    int indentation() const { return indentation_; }
    void setIndentation(int indentation);
    bool isExpanded(const QModelIndex& index) const;
    void setExpanded(const QModelIndex& index, bool expanded);
    void expandAll();

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    // Inside a collapsed folder.
    bool isIndexHidden(const QModelIndex& index) const override;
    void reset() override;
    // The nodes chosen, as TForm1View::ChosenNodes says, and whether they
    // are more than one.
    std::vector<TNodeId> ChosenNodes() const;
    bool SeveralChosen() const;

    // A node dragged with the left button: called once the mouse has moved
    // far enough from where it was pressed on a node's row (that node
    // current by then).
    std::function<void()> DragStarted;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const TTreeNodes& Nodes() const;
    TNodeId NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOfRow(int row) const;
    // The rows again, from the nodes and the folders collapsed.
    void LayOut();
    int RowHeight() const;
    int FirstRow() const;
    int RowAt(int y) const;    // -1 for no row
    int RowOf(TNodeId node) const;  // -1 for a node not shown
    TNodeId NodeAt(int row) const;   // kTop for no row
    // A folder's place in folders_; -1 for a node without children.
    int32_t FolderOrdinal(TNodeId node) const;
    int Depth(TNodeId node) const;  // 0 for a top-level node
    bool HasChildren(TNodeId node) const;
    bool Expanded(TNodeId node) const;
    bool HasNextSibling(TNodeId node) const;
    // The box of the expand mark before a row's text.
    QRect BranchRect(int row) const;
    void SetExpanded(TNodeId node, bool expanded);

    TEntryTreeModel* model_ = nullptr;
    int indentation_ = 20;
    mutable int rowHeight_ = 0;  // 0: to be measured
    static constexpr int32_t kHidden = INT32_MIN;  // a folder's row inside a collapsed one
    std::vector<TNodeId> folders_;            // the nodes with children, the invisible top first, in order
    std::vector<int32_t> folderRow_;          // by folder: its row; -1 for the top
    std::vector<int32_t> folderRows_;         // by folder: the rows it and what is shown below it take
    std::vector<int32_t> folderChildStart_;   // by folder: where its folder children start in folderChildren_
    std::vector<int32_t> folderChildren_;     // folders' places, each folder's in the order of their rows
    int32_t rowCount_ = 0;
    std::unordered_set<TNodeId> collapsed_;
    std::optional<QPoint> pressedAt_;  // where the left button went down on a row, while it is down
};

// Shows `nodes` in the view, every node expanded, scrolled to its top.
void ShowEntryTree(std::shared_ptr<const TTreeNodes> nodes, TEntryTreeModel& model, TEntryTreeView& view);

// Rebuilds the view's tree from the state (BuildEntryNodes) and shows it.
// Nothing changes on screen until the whole tree is built; WorkStopped, with
// the view unchanged, when `work` asks to stop.
void BuildEntryTree(const TArchiveState& state, const TextCodec& codec, TEntryTreeModel& model, TEntryTreeView& view,
                    const TWork& work = {});

}  // namespace qov
