#pragma once
// For the Qt window's tests: the tree as text.

#include <QStringList>

class QAbstractItemModel;

namespace qov {
class TEntryTreeView;
}

namespace qov::test {

// One line per node, indented two spaces per level, in display order.
QStringList TreeLines(const QAbstractItemModel& model);
// True when every node with children is expanded in `view`.
bool AllExpanded(const TEntryTreeView& view);
// Texts as Qt holds them.
QStringList Q(const std::vector<std::string>& texts);

}  // namespace qov::test
