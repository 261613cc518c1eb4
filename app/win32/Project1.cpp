// Start-up on Windows: the common controls, the title, the main window, the
// message loop.

#include "platform/win32/Dialogs.h"
#include "platform/win32/Win32.h"
#include "ui/Texts.h"
#include "ui/win32/Win32Form1.h"
#include "ui/win32/WindowProc.h"

#include <commctrl.h>
#include <shellapi.h>
#include <objbase.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    // The shell's folder browser wants COM on this thread.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    qov::UseRememberedLanguage();
    qov::TWin32Dialogs dialogs(nullptr, qov::kTitle);
    // An error that reaches a window procedure is shown, and the program goes on.
    qov::SetWindowErrorHandler([&](std::exception_ptr error) { dialogs.ShowError(qov::DescribeError(error)); });
    int code = 0;
    {
        qov::TWin32Form1 form(instance, dialogs);
        qov::Form1 = &form.Form();
        dialogs.SetOwner(form.Window());
        ::ShowWindow(form.Window(), show);
        ::UpdateWindow(form.Window());
        // "qov-unpacker.exe FILE.qov", as Explorer starts it for a file.
        int count = 0;
        if (wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
            std::vector<std::string> paths;
            for (int i = 1; i < count; ++i)
                paths.push_back(qov::win32::Narrow(words[i]));
            if (!paths.empty())
                form.OpenAtStart(std::move(paths));
            ::LocalFree(words);
        }
        code = form.Run();
        qov::Form1 = nullptr;
    }
    ::CoUninitialize();
    return code;
}
