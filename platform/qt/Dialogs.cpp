#include "platform/qt/Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QStandardPaths>

namespace qov {
namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A message box sizes itself to its text alone; keep it wide enough for the
// window manager to show the whole caption.
int ShowBox(QMessageBox::Icon icon, const QString& caption, const QString& text, QMessageBox::StandardButtons buttons,
            QWidget* owner)
{
    QMessageBox box(icon, caption, text, buttons, owner);
    // Texts name archives and entries: markup in a name is shown as it is.
    box.setTextFormat(Qt::PlainText);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int width = box.fontMetrics().horizontalAdvance(caption) + 120;
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return box.exec();
}

}  // namespace

QString StartFolder()
{
    // Qt names the desktop folder even where there is none (often so on
    // Linux); a picker started there would have "Desktop" typed in.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return desktop;
    return QDir::homePath();
}

void TQtDialogs::ShowMessage(const std::string& text)
{
    ShowBox(QMessageBox::NoIcon, Q(title_), Q(text), QMessageBox::Ok, owner_);
}

void TQtDialogs::ShowMessageDetails(const std::string& text, const std::string& details, const std::string&)
{
    QMessageBox box(QMessageBox::NoIcon, Q(title_), Q(text), QMessageBox::Ok, owner_);
    box.setTextFormat(Qt::PlainText);
    // Qt's own part for it: a button that shows the list, which scrolls
    // and can be selected and copied.
    box.setDetailedText(Q(details));
    box.exec();
}

void TQtDialogs::ShowError(const std::string& text)
{
    ShowBox(QMessageBox::Critical, Q(title_), Q(text), QMessageBox::Ok, owner_);
}

void TQtDialogs::ShowWarning(const std::string& text)
{
    ShowBox(QMessageBox::Warning, Q(title_), Q(text), QMessageBox::Ok, owner_);
}

bool TQtDialogs::Confirm(const std::string& text, const std::string& caption)
{
    return ShowBox(QMessageBox::Question, Q(caption), Q(text), QMessageBox::Ok | QMessageBox::Cancel, owner_)
        == QMessageBox::Ok;
}

bool TQtDialogs::Ask(const std::string& text, const std::string& caption)
{
    // The buttons read 是 and 否 through Qt's translation, as OK and Cancel do.
    return ShowBox(QMessageBox::Question, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No, owner_)
        == QMessageBox::Yes;
}

std::optional<std::string> TQtDialogs::OpenFile(const std::string& filter, const std::string& title,
                                                const std::string& start)
{
    const QString from = !start.empty() && QFileInfo(Q(start)).isDir() ? Q(start) : QString();
    const QString file = QFileDialog::getOpenFileName(owner_, Q(title), from, ToQtNameFilters(Q(filter)).join(";;"),
                                                      nullptr, QFileDialog::HideNameFilterDetails);
    if (file.isEmpty())
        return std::nullopt;
    return file.toStdString();
}

std::vector<std::string> TQtDialogs::OpenFiles(const std::string& filter, const std::string& title)
{
    const QStringList files = QFileDialog::getOpenFileNames(owner_, Q(title), QString(), ToQtNameFilters(Q(filter)).join(";;"),
                                                            nullptr, QFileDialog::HideNameFilterDetails);
    std::vector<std::string> out;
    for (const QString& file : files)
        out.push_back(file.toStdString());
    return out;
}

std::optional<std::string> TQtDialogs::SaveFile(const std::string& filter, const std::string& title,
                                                const std::string& suggested)
{
    const QString file = QFileDialog::getSaveFileName(owner_, Q(title), Q(suggested), ToQtNameFilters(Q(filter)).join(";;"),
                                                      nullptr, QFileDialog::HideNameFilterDetails);
    if (file.isEmpty())
        return std::nullopt;
    return file.toStdString();
}

std::optional<std::string> TQtDialogs::SelectDirectory(const std::string& prompt, const std::string& start)
{
    const QString from = !start.empty() && QFileInfo(Q(start)).isDir() ? Q(start) : StartFolder();
    const QString dir = QFileDialog::getExistingDirectory(owner_, Q(prompt), from, QFileDialog::ShowDirsOnly);
    if (dir.isEmpty())
        return std::nullopt;
    return dir.toStdString();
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

}  // namespace qov
