#pragma once
// The real message boxes and dialogs of the Win32 window.

#include "platform/Dialogs.h"

#include <windows.h>

namespace qov {

class TWin32Dialogs final : public TDialogs {
public:
    // `title` captions the message and error boxes; `owner` owns them.
    TWin32Dialogs(HWND owner, std::string title) : owner_(owner), title_(std::move(title)) {}
    void SetOwner(HWND owner) { owner_ = owner; }
    void SetTitle(const std::string& title) override { title_ = title; }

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

private:
    HWND owner_;
    std::string title_;
};

}  // namespace qov
