#pragma once
// The window classes of our windows, each window belonging to one object of
// class T, passed as the creation parameter. The object's `window_` is set
// on the first message; messages go to T::Handle once T::Ready() says the
// object can take them, to DefWindowProcW before. No exception crosses the
// system's callback: what T::Handle lets out goes to the error handler.

#include <windows.h>

#include <exception>
#include <functional>

namespace qov {

// What is done with an error that reaches a window procedure, the last net
// for what the window's own handlers did not catch: set once at start-up,
// before the first window. Without one, the error is dropped.
void SetWindowErrorHandler(std::function<void(std::exception_ptr)> handler);
// Hands `error` to that handler; what the handler raises is dropped.
void WindowProcedureFailed(std::exception_ptr error) noexcept;

template <class T>
LRESULT CALLBACK ObjectWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<T*>(create->lpCreateParams)->window_ = window;
    }
    auto* self = reinterpret_cast<T*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || !self->Ready())
        return ::DefWindowProcW(window, message, wParam, lParam);
    try {
        return self->Handle(message, wParam, lParam);
    } catch (...) {
        WindowProcedureFailed(std::current_exception());
        return 0;
    }
}

// Whether a class's windows show our icon (in the title bar and the
// taskbar) or the system's.
enum class TClassIcon { System, Ours };

// Registers the window class `name`: the arrow cursor, the dialog's
// background, messages to `procedure`.
void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, TClassIcon icon);

// The window class `name` for the windows of objects of class T, registered
// at the first call.
template <class T>
void RegisterObjectClass(HINSTANCE instance, const wchar_t* name, TClassIcon icon)
{
    static const bool registered = (RegisterWindowClass(instance, name, ObjectWindowProc<T>, icon), true);
    (void)registered;
}

}  // namespace qov
