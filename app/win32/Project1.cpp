// Start-up on Windows: the common controls, the title, the main window, the
// message loop.

#include "platform/win32/Dialogs.h"
#include "ui/Texts.h"
#include "ui/win32/Win32Form1.h"

#include <commctrl.h>
#include <objbase.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    // The shell's folder browser wants COM on this thread.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    qov::TWin32Dialogs dialogs(nullptr, qov::kTitle);
    int code = 0;
    {
        qov::TWin32Form1 form(instance, dialogs);
        qov::Form1 = &form.Form();
        dialogs.SetOwner(form.Window());
        ::ShowWindow(form.Window(), show);
        ::UpdateWindow(form.Window());
        code = form.Run();
        qov::Form1 = nullptr;
    }
    ::CoUninitialize();
    return code;
}
