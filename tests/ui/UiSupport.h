#pragma once
// For the window's tests: dialogs that answer from a queue and remember what
// they showed, and the tree as text.

#include "platform/qt/Dialogs.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QAbstractItemModel;
class QTreeView;

namespace qov::test {

class FakeDialogs final : public TDialogs {
public:
    enum class Kind { Message, Error, Confirm, OpenFile, SelectDirectory };
    struct Shown {
        Kind kind;
        QString text;     // the message, or the prompt or filter of a dialog
        QString caption;
    };

    void ShowMessage(QWidget* owner, const QString& text) override;
    void ShowError(QWidget* owner, const QString& text) override;
    bool Confirm(QWidget* owner, const QString& text, const QString& caption) override;
    std::optional<QString> OpenFile(QWidget* owner, const QString& filter) override;
    std::optional<QString> SelectDirectory(QWidget* owner, const QString& prompt) override;

    // The texts shown of one kind, in order.
    QStringList Texts(Kind kind) const;
    QStringList Messages() const { return Texts(Kind::Message); }

    std::vector<Shown> shown;
    std::deque<bool> confirmAnswers;
    // Answers of the file dialogs; a null QString cancels.
    std::deque<QString> fileAnswers;
    std::deque<QString> directoryAnswers;
};

// One line per node, indented two spaces per level, in display order.
QStringList TreeLines(const QAbstractItemModel& model);
// True when every node with children is expanded in `view`.
bool AllExpanded(const QTreeView& view);

}  // namespace qov::test
