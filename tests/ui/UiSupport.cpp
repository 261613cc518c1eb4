#include "tests/ui/UiSupport.h"

#include "ui/qt/EntryTree.h"

#include <QAbstractItemModel>

namespace qov::test {

namespace {

void Walk(const QAbstractItemModel& model, const QModelIndex& parent, int depth, QStringList& out)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        out << QString(depth * 2, ' ') + index.data().toString();
        Walk(model, index, depth + 1, out);
    }
}

bool Expanded(const TEntryTreeView& view, const QModelIndex& parent)
{
    const QAbstractItemModel& model = *view.model();
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (model.hasChildren(index) && (!view.isExpanded(index) || !Expanded(view, index)))
            return false;
    }
    return true;
}

}  // namespace

QStringList TreeLines(const QAbstractItemModel& model)
{
    QStringList out;
    Walk(model, {}, 0, out);
    return out;
}

bool AllExpanded(const TEntryTreeView& view)
{
    return Expanded(view, {});
}

QStringList Q(const std::vector<std::string>& texts)
{
    QStringList out;
    for (const std::string& t : texts)
        out << QString::fromStdString(t);
    return out;
}

}  // namespace qov::test
