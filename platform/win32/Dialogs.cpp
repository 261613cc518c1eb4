#include "platform/win32/Dialogs.h"
#include "platform/win32/Win32.h"

#include <commdlg.h>
#include <shlobj.h>
#include <vector>

namespace qov {

void TWin32Dialogs::ShowMessage(const std::string& text)
{
    ::MessageBoxW(owner_, win32::Wide(text).c_str(), win32::Wide(title_).c_str(), MB_OK);
}

void TWin32Dialogs::ShowError(const std::string& text)
{
    ::MessageBoxW(owner_, win32::Wide(text).c_str(), win32::Wide(title_).c_str(), MB_OK | MB_ICONERROR);
}

bool TWin32Dialogs::Confirm(const std::string& text, const std::string& caption)
{
    return ::MessageBoxW(owner_, win32::Wide(text).c_str(), win32::Wide(caption).c_str(), MB_OKCANCEL | MB_ICONQUESTION)
        == IDOK;
}

std::optional<std::string> TWin32Dialogs::OpenFile(const std::string& filter)
{
    // "shown|pattern|shown|pattern" as the dialog takes it: each part ended
    // by a zero, the whole by another.
    std::wstring filters = win32::Wide(filter);
    for (wchar_t& c : filters)
        if (c == L'|')
            c = L'\0';
    filters.append(2, L'\0');
    std::vector<wchar_t> file(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner_;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = DWORD(file.size());
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!::GetOpenFileNameW(&dialog))
        return std::nullopt;
    return win32::Narrow(file.data());
}

std::optional<std::string> TWin32Dialogs::SelectDirectory(const std::string& prompt)
{
    const std::wstring title = win32::Wide(prompt);
    BROWSEINFOW browse{};
    browse.hwndOwner = owner_;
    browse.pidlRoot = nullptr;  // the desktop
    browse.lpszTitle = title.c_str();
    // The resizable browser with a box to type a path in and a button for
    // a new folder.
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&browse);
    if (!chosen)
        return std::nullopt;
    std::vector<wchar_t> path(32768, L'\0');
    const bool ok = ::SHGetPathFromIDListEx(chosen, path.data(), DWORD(path.size()), GPFIDL_DEFAULT);
    ::CoTaskMemFree(chosen);
    if (!ok)
        return std::nullopt;
    return win32::Narrow(path.data());
}

}  // namespace qov
