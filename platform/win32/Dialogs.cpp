#include "platform/win32/Dialogs.h"
#include "platform/win32/Win32.h"

#include <commdlg.h>
#include <shlobj.h>
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

namespace qov {
namespace {

// While a dialog is up the program's other windows take no input, as on
// other systems: the system disables the dialog's owner alone, so the
// windows it owns (the find box, the preview) are disabled here for the
// dialog's time, and those enabled before are enabled again after.
class TOwnedWindowsOff {
public:
    explicit TOwnedWindowsOff(HWND owner) : owner_(owner)
    {
        if (owner_)
            ::EnumThreadWindows(::GetCurrentThreadId(), &TOwnedWindowsOff::Visit, reinterpret_cast<LPARAM>(this));
    }
    ~TOwnedWindowsOff()
    {
        for (HWND window : disabled_)
            if (::IsWindow(window))
                ::EnableWindow(window, TRUE);
    }
    TOwnedWindowsOff(const TOwnedWindowsOff&) = delete;
    TOwnedWindowsOff& operator=(const TOwnedWindowsOff&) = delete;

private:
    static BOOL CALLBACK Visit(HWND window, LPARAM data)
    {
        auto& self = *reinterpret_cast<TOwnedWindowsOff*>(data);
        if (self.Owns(window) && ::IsWindowEnabled(window)) {
            ::EnableWindow(window, FALSE);
            self.disabled_.push_back(window);
        }
        return TRUE;
    }
    bool Owns(HWND window) const
    {
        for (HWND owner = ::GetWindow(window, GW_OWNER); owner; owner = ::GetWindow(owner, GW_OWNER))
            if (owner == owner_)
                return true;
        return false;
    }

    HWND owner_;
    std::vector<HWND> disabled_;
};

// A message box of the system, the owner's other windows off meanwhile.
int Box(HWND owner, const std::string& text, const std::string& caption, UINT flags)
{
    const TOwnedWindowsOff off(owner);
    return ::MessageBoxW(owner, win32::Wide(text).c_str(), win32::Wide(caption).c_str(), flags);
}

}  // namespace

void TWin32Dialogs::ShowMessage(const std::string& text)
{
    Box(owner_, text, title_, MB_OK);
}

void TWin32Dialogs::ShowMessageDetails(const std::string& text, const std::string& details,
                                       const std::string& copyQuestion)
{
    // The system's box has no part that scrolls: the list goes on the
    // clipboard when the user says so.
    if (Box(owner_, text + "\n\n" + copyQuestion, title_, MB_YESNO) != IDYES)
        return;
    std::wstring lines;
    for (const wchar_t c : win32::Wide(details)) {
        if (c == L'\n')
            lines += L'\r';
        lines += c;
    }
    if (!::OpenClipboard(owner_))
        return;
    ::EmptyClipboard();
    const size_t bytes = (lines.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* to = ::GlobalLock(memory)) {
            std::memcpy(to, lines.c_str(), bytes);
            ::GlobalUnlock(memory);
            if (!::SetClipboardData(CF_UNICODETEXT, memory))
                ::GlobalFree(memory);
        } else {
            ::GlobalFree(memory);
        }
    }
    ::CloseClipboard();
}

void TWin32Dialogs::ShowError(const std::string& text)
{
    Box(owner_, text, title_, MB_OK | MB_ICONERROR);
}

void TWin32Dialogs::ShowWarning(const std::string& text)
{
    Box(owner_, text, title_, MB_OK | MB_ICONWARNING);
}

bool TWin32Dialogs::Ask(const std::string& text, const std::string& caption)
{
    return Box(owner_, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool TWin32Dialogs::Confirm(const std::string& text, const std::string& caption)
{
    return Box(owner_, text, caption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

namespace {

// "shown|pattern|shown|pattern" as the dialogs take it: each part ended by a
// zero, the whole by another.
std::wstring Filters(const std::string& filter)
{
    std::wstring filters = win32::Wide(filter);
    for (wchar_t& c : filters)
        if (c == L'|')
            c = L'\0';
    filters.append(2, L'\0');
    return filters;
}

// The files an open dialog chose: one full path, or (several chosen) the
// folder then each name, every part ended by a zero and the list by another.
std::vector<std::string> Chosen(const std::vector<wchar_t>& buffer)
{
    std::vector<std::wstring> parts;
    for (const wchar_t* p = buffer.data(); *p; p += wcslen(p) + 1)
        parts.emplace_back(p);
    std::vector<std::string> files;
    if (parts.size() == 1)
        files.push_back(win32::Narrow(parts[0]));
    for (size_t i = 1; i < parts.size(); ++i) {
        std::wstring path = parts[0];
        if (!path.empty() && path.back() != L'\\')
            path += L'\\';
        files.push_back(win32::Narrow(path + parts[i]));
    }
    return files;
}

// The parts the open and save dialogs share: owner, filters, the buffer the
// chosen path comes back in.
OPENFILENAMEW FileDialog(HWND owner, const std::wstring& filters, std::vector<wchar_t>& file)
{
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = DWORD(file.size());
    return dialog;
}

std::vector<std::string> RunOpenDialog(HWND owner, const std::string& filter, bool several,
                                       const std::string& title = {}, const std::string& start = {})
{
    const std::wstring filters = Filters(filter);
    const std::wstring caption = win32::Wide(title);
    const std::wstring folder = win32::Wide(start);
    std::vector<wchar_t> file(several ? 1 << 20 : 32768, L'\0');
    OPENFILENAMEW dialog = FileDialog(owner, filters, file);
    if (!caption.empty())
        dialog.lpstrTitle = caption.c_str();
    if (!folder.empty())
        dialog.lpstrInitialDir = folder.c_str();
    // The dialog's usual settings: a name typed that names no file comes
    // back as it is, and whoever opens it says so.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | (several ? OFN_ALLOWMULTISELECT : 0);
    const TOwnedWindowsOff off(owner);
    if (!::GetOpenFileNameW(&dialog))
        return {};
    return Chosen(file);
}

// Starts the folder browser at the folder given as its data.
int CALLBACK StartAt(HWND window, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED && data)
        ::SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

}  // namespace

std::optional<std::string> TWin32Dialogs::OpenFile(const std::string& filter, const std::string& title,
                                                   const std::string& start)
{
    std::vector<std::string> files = RunOpenDialog(owner_, filter, false, title, start);
    if (files.empty())
        return std::nullopt;
    return files.front();
}

std::vector<std::string> TWin32Dialogs::OpenFiles(const std::string& filter, const std::string& title)
{
    return RunOpenDialog(owner_, filter, true, title);
}

std::optional<std::string> TWin32Dialogs::SaveFile(const std::string& filter, const std::string& title,
                                                   const std::string& suggested)
{
    const TOwnedWindowsOff off(owner_);
    const std::wstring filters = Filters(filter);
    const std::wstring caption = win32::Wide(title);
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring given = win32::Wide(suggested);
    std::copy_n(given.begin(), std::min(given.size(), file.size() - 1), file.begin());
    OPENFILENAMEW dialog = FileDialog(owner_, filters, file);
    if (!caption.empty())
        dialog.lpstrTitle = caption.c_str();
    dialog.lpstrDefExt = L"qov";
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOREADONLYRETURN;
    if (!::GetSaveFileNameW(&dialog))
        return std::nullopt;
    return win32::Narrow(file.data());
}

std::optional<std::string> TWin32Dialogs::SelectDirectory(const std::string& prompt, const std::string& start)
{
    const TOwnedWindowsOff off(owner_);
    const std::wstring title = win32::Wide(prompt);
    const std::wstring from = win32::Wide(start);
    BROWSEINFOW browse{};
    browse.hwndOwner = owner_;
    browse.pidlRoot = nullptr;  // the desktop
    browse.lpszTitle = title.c_str();
    // The resizable browser with a box to type a path in and a button for
    // a new folder.
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    if (!from.empty()) {
        browse.lpfn = StartAt;
        browse.lParam = reinterpret_cast<LPARAM>(from.c_str());
    }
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
