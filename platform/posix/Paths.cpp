#include "platform/Paths.h"

namespace qov {

const char kNativeSeparator = '/';

std::string NameKey(std::string_view name)
{
    return std::string(name);
}

void AppendNameKey(std::string& out, std::string_view name)
{
    out.append(name);
}

std::string_view FileNameOf(std::string_view path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<TNameRefusal> RefusedName(std::string_view)
{
    return std::nullopt;
}

bool SameName(std::string_view a, std::string_view b)
{
    return a == b;
}

std::span<const std::string_view> ProgramExtensions()
{
    // What desktops launch rather than open: their entries and the
    // packages and archives of programs they hand to a runtime.
    static constexpr std::string_view kRun[] = {".desktop", ".appimage", ".jar", ".run", ".exe", ".msi", ".bat", ".cmd"};
    return kRun;
}

bool PathIsBelow(std::string_view path, std::string_view folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    if (folder == "/")
        return path.size() > 1 && path[0] == '/';
    return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

}  // namespace qov
