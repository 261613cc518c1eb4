#include "platform/qt/Dialogs.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QStandardPaths>

namespace qov {
namespace {

// A message box sizes itself to its text alone; keep it wide enough for the
// window manager to show the whole caption.
int ShowBox(QMessageBox::Icon icon, const QString& caption, const QString& text, QMessageBox::StandardButtons buttons,
            QWidget* owner)
{
    QMessageBox box(icon, caption, text, buttons, owner);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int width = box.fontMetrics().horizontalAdvance(caption) + 120;
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return box.exec();
}

}  // namespace

void TQtDialogs::ShowMessage(QWidget* owner, const QString& text)
{
    ShowBox(QMessageBox::NoIcon, title_, text, QMessageBox::Ok, owner);
}

void TQtDialogs::ShowError(QWidget* owner, const QString& text)
{
    ShowBox(QMessageBox::Critical, title_, text, QMessageBox::Ok, owner);
}

bool TQtDialogs::Confirm(QWidget* owner, const QString& text, const QString& caption)
{
    return ShowBox(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel, owner)
        == QMessageBox::Ok;
}

std::optional<QString> TQtDialogs::OpenFile(QWidget* owner, const QString& filter)
{
    const QString file = QFileDialog::getOpenFileName(owner, QString(), QString(), ToQtNameFilters(filter).join(";;"),
                                                      nullptr, QFileDialog::HideNameFilterDetails);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

std::optional<QString> TQtDialogs::SelectDirectory(QWidget* owner, const QString& prompt)
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString dir = QFileDialog::getExistingDirectory(owner, prompt, desktop, QFileDialog::ShowDirsOnly);
    if (dir.isEmpty())
        return std::nullopt;
    return dir;
}

QStringList ToQtNameFilters(const QString& filter)
{
    const QStringList parts = filter.split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
        for (QString& p : patterns)
            if (p == "*.*")
                p = "*";
        out << parts[i] + " (" + patterns.join(' ') + ")";
    }
    return out;
}

bool TOpenDialog::Execute(QWidget* owner)
{
    const auto chosen = dialogs_.OpenFile(owner, Filter);
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}

}  // namespace qov
