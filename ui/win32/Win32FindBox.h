#pragma once
// The find box of the Win32 window: a small window of its own owned by the
// main one (the designed controls stay as they are), with the text to find,
// the two directions, 在内容中查找 and what the last step found. Enter finds the next
// match, Escape hides the box (and says so); F3 and Shift+F3 are the main
// window's.

#include "ui/win32/WindowProc.h"

#include <windows.h>

#include <functional>
#include <string>

namespace qov {

class TWin32FindBox {
public:
    // `step` finds the next (forward) or previous match of a text and says
    // what it found.
    // `inContent`: 在内容中查找 is ticked.
    using Step = std::function<std::string(const std::string& text, bool forward, bool inContent)>;
    // `closed` is called as the box is hidden (Escape, or its close button),
    // before its owner is active again.
    TWin32FindBox(HINSTANCE instance, HWND owner, Step step, std::function<void()> closed);
    ~TWin32FindBox();
    TWin32FindBox(const TWin32FindBox&) = delete;
    TWin32FindBox& operator=(const TWin32FindBox&) = delete;

    HWND Window() const { return window_; }
    // Shown and active, the text chosen to be typed over.
    void Open();
    void Find(bool forward);

private:
    template <class T>
    friend LRESULT CALLBACK ObjectWindowProc(HWND, UINT, WPARAM, LPARAM);
    bool Ready() const { return status_ != nullptr; }
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void LayOut(UINT dpi);
    void Hide();

    HWND window_ = nullptr;
    HWND label_ = nullptr;
    HWND text_ = nullptr;
    HWND inContent_ = nullptr;
    HWND previous_ = nullptr;
    HWND next_ = nullptr;
    HWND status_ = nullptr;
    HFONT font_ = nullptr;
    Step step_;
    std::function<void()> closed_;
};

}  // namespace qov
