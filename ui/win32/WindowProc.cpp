#include "ui/win32/WindowProc.h"

#include <utility>

namespace qov {
namespace {

std::function<void(std::exception_ptr)>& WindowErrorHandler()
{
    static std::function<void(std::exception_ptr)> handler;
    return handler;
}

}  // namespace

void SetWindowErrorHandler(std::function<void(std::exception_ptr)> handler)
{
    WindowErrorHandler() = std::move(handler);
}

void WindowProcedureFailed(std::exception_ptr error) noexcept
{
    try {
        if (WindowErrorHandler())
            WindowErrorHandler()(error);
    } catch (...) {
    }
}

void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, TClassIcon icon)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    if (icon == TClassIcon::Ours) {
        windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
        windowClass.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                              ::GetSystemMetrics(SM_CXSMICON),
                                                              ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    }
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = name;
    ::RegisterClassExW(&windowClass);
}

}  // namespace qov
