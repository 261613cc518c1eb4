#pragma once
// Message boxes and file dialogs behind one interface, so the window can be
// given real ones and tests can queue answers and read what was shown.

#include <QString>
#include <optional>

class QWidget;

namespace qov {

class TDialogs {
public:
    virtual ~TDialogs() = default;

    // A modal box with the text and an OK button; the caption is the
    // application's title.
    virtual void ShowMessage(QWidget* owner, const QString& text) = 0;
    // A modal error box with the text, captioned with the application's title.
    virtual void ShowError(QWidget* owner, const QString& text) = 0;
    // OK and Cancel with the question icon; true for OK.
    virtual bool Confirm(QWidget* owner, const QString& text, const QString& caption) = 0;
    // Open-file dialog with a filter of "shown|pattern|shown|pattern..."
    // pairs; the chosen file's full path, or nothing when cancelled.
    virtual std::optional<QString> OpenFile(QWidget* owner, const QString& filter) = 0;
    // Folder picker showing `prompt`, starting at the desktop, folders only.
    virtual std::optional<QString> SelectDirectory(QWidget* owner, const QString& prompt) = 0;
};

// The real boxes and dialogs. `title` captions the message and error boxes.
class TQtDialogs final : public TDialogs {
public:
    explicit TQtDialogs(QString title) : title_(std::move(title)) {}
    void ShowMessage(QWidget* owner, const QString& text) override;
    void ShowError(QWidget* owner, const QString& text) override;
    bool Confirm(QWidget* owner, const QString& text, const QString& caption) override;
    std::optional<QString> OpenFile(QWidget* owner, const QString& filter) override;
    std::optional<QString> SelectDirectory(QWidget* owner, const QString& prompt) override;

private:
    QString title_;
};

// "*.qov|*.qov|*.*|*.*" as Qt name filters: the shown text with its patterns
// in brackets; "*.*" means every file.
QStringList ToQtNameFilters(const QString& filter);

// The open-file dialog component: a filter, and the file last chosen.
class TOpenDialog {
public:
    explicit TOpenDialog(TDialogs& dialogs) : dialogs_(dialogs) {}
    QString Filter;
    QString FileName;
    // Shows the dialog; true when the user chose a file (now in FileName).
    bool Execute(QWidget* owner);

private:
    TDialogs& dialogs_;
};

}  // namespace qov
