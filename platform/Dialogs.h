#pragma once
// Message boxes and file dialogs behind one interface, free of any window
// toolkit: each window gives its real ones, and tests give answers from a
// queue and read what was shown. Texts are UTF-8.

#include <optional>
#include <string>
#include <vector>

namespace qov {

class TDialogs {
public:
    virtual ~TDialogs() = default;

    // The application's title, which captions the boxes below, from now on
    // (its language was changed).
    virtual void SetTitle(const std::string& title) = 0;
    // A modal box with the text and an OK button; the caption is the
    // application's title.
    virtual void ShowMessage(const std::string& text) = 0;
    // The same with `details` (a long list, one item a line) below the text
    // in a box of its own that scrolls, to be read whole and copied. Where
    // the system's box has no such part, `copyQuestion` is asked below the
    // text instead, and Yes puts the details on the clipboard.
    virtual void ShowMessageDetails(const std::string& text, const std::string& details,
                                    const std::string& copyQuestion) = 0;
    // A modal error box with the text, captioned with the application's title.
    virtual void ShowError(const std::string& text) = 0;
    // The same with the warning icon: what went wrong in work the user asked
    // for, said by the program itself.
    virtual void ShowWarning(const std::string& text) = 0;
    // OK and Cancel with the question icon; true for OK.
    virtual bool Confirm(const std::string& text, const std::string& caption) = 0;
    // A question answered Yes or No, with the question icon; true for Yes.
    virtual bool Ask(const std::string& text, const std::string& caption) = 0;
    // Open-file dialog with a filter of "shown|pattern|shown|pattern..."
    // pairs, the first pair chosen; `title` captions it (the system's own
    // when empty) and it starts in the folder `start` (the system's choice
    // when empty or not a folder). The chosen file's full path, or nothing
    // when cancelled.
    virtual std::optional<std::string> OpenFile(const std::string& filter, const std::string& title = {},
                                                const std::string& start = {}) = 0;
    // The same, where several files may be chosen at once; none when cancelled.
    virtual std::vector<std::string> OpenFiles(const std::string& filter, const std::string& title) = 0;
    // Save-file dialog with the same filter and a title of the same kind,
    // `suggested` (a full path) filled in; asks before an existing file is
    // replaced. Nothing when cancelled.
    virtual std::optional<std::string> SaveFile(const std::string& filter, const std::string& title,
                                                const std::string& suggested) = 0;
    // Folder picker showing `prompt`, folders only, starting at `start` (the
    // desktop when empty).
    virtual std::optional<std::string> SelectDirectory(const std::string& prompt, const std::string& start = {}) = 0;
};

}  // namespace qov
