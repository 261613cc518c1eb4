#pragma once
// Message boxes and file dialogs behind one interface, free of any window
// toolkit: each window gives its real ones, and tests give answers from a
// queue and read what was shown. Texts are UTF-8.

#include <optional>
#include <string>

namespace qov {

class TDialogs {
public:
    virtual ~TDialogs() = default;

    // A modal box with the text and an OK button; the caption is the
    // application's title.
    virtual void ShowMessage(const std::string& text) = 0;
    // A modal error box with the text, captioned with the application's title.
    virtual void ShowError(const std::string& text) = 0;
    // OK and Cancel with the question icon; true for OK.
    virtual bool Confirm(const std::string& text, const std::string& caption) = 0;
    // Open-file dialog with a filter of "shown|pattern|shown|pattern..."
    // pairs; the chosen file's full path, or nothing when cancelled.
    virtual std::optional<std::string> OpenFile(const std::string& filter) = 0;
    // Folder picker showing `prompt`, starting at the desktop, folders only.
    virtual std::optional<std::string> SelectDirectory(const std::string& prompt) = 0;
};

}  // namespace qov
