#include "platform/qt/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

namespace qov {

void TQtDialogs::ShowMessage(QWidget* owner, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, owner);
    box.exec();
}

void TQtDialogs::ShowError(QWidget* owner, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Ok, owner);
    box.exec();
}

bool TQtDialogs::Confirm(QWidget* owner, const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel, owner);
    return box.exec() == QMessageBox::Ok;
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
