// qov-window-texts.exe TITLE: what the shown windows whose title starts with
// TITLE say, one control a line (its id, class and text, in UTF-8), for the
// Wine tests that read another program's window. Exit code 1 when no such
// window is shown.

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
    std::wstring title;
    bool found = false;
};

std::string Utf8(const std::wstring& text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring TextOf(HWND window)
{
    std::wstring text(::GetWindowTextLengthW(window) + 1, L'\0');
    text.resize(::GetWindowTextW(window, text.data(), int(text.size())));
    return text;
}

BOOL CALLBACK PrintControl(HWND control, LPARAM)
{
    wchar_t className[256] = {};
    ::GetClassNameW(control, className, 256);
    std::printf("%d\t%s\t%s\n", ::GetDlgCtrlID(control), Utf8(className).c_str(), Utf8(TextOf(control)).c_str());
    return TRUE;
}

BOOL CALLBACK PrintWindow(HWND window, LPARAM data)
{
    Search& search = *reinterpret_cast<Search*>(data);
    if (::IsWindowVisible(window) && TextOf(window).starts_with(search.title)) {
        search.found = true;
        ::EnumChildWindows(window, PrintControl, 0);
    }
    return TRUE;
}

}  // namespace

int main()
{
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!args || count != 2)
        return 2;
    Search search{args[1]};
    ::LocalFree(args);
    ::EnumWindows(PrintWindow, reinterpret_cast<LPARAM>(&search));
    return search.found ? 0 : 1;
}
