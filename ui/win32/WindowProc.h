#pragma once
// The window procedure of a window class whose windows each belong to one
// object of class T, passed as the creation parameter. The object's
// `window_` is set on the first message; messages go to T::Handle once
// T::Ready() says the object can take them, to DefWindowProcW before.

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

}  // namespace qov
