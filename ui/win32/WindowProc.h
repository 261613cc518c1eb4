#pragma once
// The window classes of our windows, each window belonging to one object of
// class T, passed as the creation parameter. The object's `window_` is set
// on the first message; messages go to T::Handle once T::Ready() says the
// object can take them, to DefWindowProcW before.

#include <windows.h>

namespace qov {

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
    return self->Handle(message, wParam, lParam);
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
