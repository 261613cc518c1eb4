#pragma once
// Dialogs for the tests: they answer from a queue and remember what they
// showed.

#include "platform/Dialogs.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace qov::test {

class FakeDialogs final : public TDialogs {
public:
    // Which box or dialog was shown: Confirm is OK/Cancel, Ask Yes/No.
    enum class Kind { Message, Error, Warning, Confirm, Ask, OpenFile, SaveFile, SelectDirectory };
    struct Shown {
        Kind kind;
        std::string text;  // the message, or the prompt or filter of a dialog, the save dialog's path
        std::string caption;  // a question's caption, a file dialog's title
        std::string start = {};  // where the open dialog started
        std::string details = {};  // a message's list shown whole
        std::string filter = {};  // the save dialog's filter
    };

    void SetTitle(const std::string& title) override { this->title = title; }
    void ShowMessage(const std::string& text) override;
    void ShowMessageDetails(const std::string& text, const std::string& details,
                            const std::string& copyQuestion) override;
    void ShowError(const std::string& text) override;
    void ShowWarning(const std::string& text) override;
    bool Confirm(const std::string& text, const std::string& caption) override;
    bool Ask(const std::string& text, const std::string& caption) override;
    std::optional<std::string> OpenFile(const std::string& filter, const std::string& title = {},
                                        const std::string& start = {}) override;
    std::vector<std::string> OpenFiles(const std::string& filter, const std::string& title) override;
    std::optional<std::string> SaveFile(const std::string& filter, const std::string& title,
                                        const std::string& suggested) override;
    std::optional<std::string> SelectDirectory(const std::string& prompt, const std::string& start = {}) override;

    // The texts shown of one kind, in order.
    std::vector<std::string> Texts(Kind kind) const;
    std::vector<std::string> Messages() const { return Texts(Kind::Message); }

    // The kinds shown, in order.
    std::vector<Kind> Kinds() const;

    std::vector<Shown> shown;
    // The title last given (SetTitle); empty until one is.
    std::string title;
    // Answers of Confirm and Ask, in the order asked.
    std::deque<bool> confirmAnswers;
    // Answers of the file dialogs; nothing cancels.
    std::deque<std::optional<std::string>> fileAnswers;
    std::deque<std::optional<std::string>> directoryAnswers;
    // Answers of the dialog that takes several files; when none is queued,
    // the next file answer (one file, or none).
    std::deque<std::vector<std::string>> manyFileAnswers;
    // Answers of the save dialog; nothing cancels. Its text is the path
    // suggested, the caption its title.
    std::deque<std::optional<std::string>> saveAnswers;
    // Where each folder picker started.
    std::vector<std::string> directoryStarts;
    // Called as each box is shown, before it is answered.
    std::function<void(const Shown&)> onShow;

private:
    bool Answer(Kind kind, const std::string& text, const std::string& caption);
};

}  // namespace qov::test
