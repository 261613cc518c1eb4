#include "tests/ui/UiSupport.h"

#include <QAbstractItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

namespace qov::test {

void FakeDialogs::ShowMessage(QWidget*, const QString& text)
{
    shown.push_back({Kind::Message, text, {}});
}

void FakeDialogs::ShowError(QWidget*, const QString& text)
{
    shown.push_back({Kind::Error, text, {}});
}

bool FakeDialogs::Confirm(QWidget*, const QString& text, const QString& caption)
{
    shown.push_back({Kind::Confirm, text, caption});
    if (confirmAnswers.empty()) {
        ADD_FAILURE() << "unexpected confirmation: " << text.toStdString();
        return false;
    }
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

namespace {

std::optional<QString> Next(std::deque<QString>& answers)
{
    const QString answer = answers.empty() ? QString() : answers.front();
    if (!answers.empty())
        answers.pop_front();
    if (answer.isNull())
        return std::nullopt;
    return answer;
}

}  // namespace

std::optional<QString> FakeDialogs::OpenFile(QWidget*, const QString& filter)
{
    shown.push_back({Kind::OpenFile, filter, {}});
    return Next(fileAnswers);
}

std::optional<QString> FakeDialogs::SelectDirectory(QWidget*, const QString& prompt)
{
    shown.push_back({Kind::SelectDirectory, prompt, {}});
    return Next(directoryAnswers);
}

QStringList FakeDialogs::Texts(Kind kind) const
{
    QStringList out;
    for (const auto& s : shown)
        if (s.kind == kind)
            out << s.text;
    return out;
}

namespace {

void Walk(const QAbstractItemModel& model, const QModelIndex& parent, int depth, QStringList& out)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        out << QString(depth * 2, ' ') + index.data().toString();
        Walk(model, index, depth + 1, out);
    }
}

bool Expanded(const QTreeView& view, const QModelIndex& parent)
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

bool AllExpanded(const QTreeView& view)
{
    return Expanded(view, {});
}

}  // namespace qov::test
