// No exception crosses the system's callback into a window procedure of
// ours: what a window's handler lets out reaches the error handler (the
// window shows it), and the window goes on.

#include "ui/win32/WindowProc.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace qov {
namespace {

constexpr UINT kThrow = WM_APP + 1;
constexpr UINT kAnswer = WM_APP + 2;

struct TThrowingWindow {
    HWND window_ = nullptr;
    bool Ready() const { return true; }
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == kThrow)
            throw std::runtime_error("from the handler");
        if (message == kAnswer)
            return 42;
        return ::DefWindowProcW(window_, message, wParam, lParam);
    }
};

TEST(WindowProc, AnErrorOfAHandlerGoesToTheErrorHandlerAndTheWindowGoesOn)
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    RegisterObjectClass<TThrowingWindow>(instance, L"QovTestThrowingWindow", TClassIcon::System);
    TThrowingWindow object;
    const HWND window = ::CreateWindowExW(0, L"QovTestThrowingWindow", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                          instance, &object);
    ASSERT_NE(window, nullptr);
    std::string caught;
    SetWindowErrorHandler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            caught = e.what();
        }
    });
    EXPECT_EQ(::SendMessageW(window, kThrow, 0, 0), 0);
    EXPECT_EQ(caught, "from the handler");
    EXPECT_EQ(::SendMessageW(window, kAnswer, 0, 0), 42);
    // A handler that fails itself lets nothing out either.
    SetWindowErrorHandler([](std::exception_ptr) { throw std::runtime_error("from the error handler"); });
    EXPECT_EQ(::SendMessageW(window, kThrow, 0, 0), 0);
    SetWindowErrorHandler(nullptr);
    ::DestroyWindow(window);
}

}  // namespace
}  // namespace qov
