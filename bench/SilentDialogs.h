/*
 * Implements the dialog interface with no user interface, so a window built on it, as in the tree
 * benchmark, runs unattended: each call returns at once with a fixed answer and keeps no state.
 */
#pragma once
// For the benchmarks that drive the window: dialogs that show nothing and
// answer "no" (an error box's text goes to stderr).

#include "platform/Dialogs.h"

#include <cstdio>

namespace qov::bench {

class SilentDialogs final : public TDialogs {
public:
    void SetTitle(const std::string&) override {}
    void ShowMessage(const std::string&) override {}
    void ShowMessageDetails(const std::string&, const std::string&, const std::string&) override {}
    // Kept off stdout, where the tree benchmark prints its line of results.
    void ShowError(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void ShowWarning(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    // The one question answered with true, so a caller that acts on it goes ahead; Ask returns
    // false.
    bool Confirm(const std::string&, const std::string&) override { return true; }
    bool Ask(const std::string&, const std::string&) override { return false; }
    // An empty optional means no path at all, which a caller can tell from an empty string.
    std::optional<std::string> OpenFile(const std::string&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::vector<std::string> OpenFiles(const std::string&, const std::string&) override { return {}; }
    std::optional<std::string> SaveFile(const std::string&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::string> SelectDirectory(const std::string&, const std::string&) override { return std::nullopt; }
};

}  // namespace qov::bench
