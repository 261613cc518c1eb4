#pragma once
// The preview window on Win32: one entry's name, size, position and key,
// then its content as an image (what GDI+ reads), as text (in a code page of
// the user's choice) or as a hex dump. One window, reused for each preview;
// closing it hides it.

#include "ui/Preview.h"

#include "ui/win32/WindowProc.h"

#include <windows.h>

#include <string>

namespace qov {

class TWin32Preview {
public:
    TWin32Preview(HINSTANCE instance, HWND owner, HFONT font);
    ~TWin32Preview();
    TWin32Preview(const TWin32Preview&) = delete;
    TWin32Preview& operator=(const TWin32Preview&) = delete;

    HWND Window() const { return window_; }
    // Shows `preview` instead of what was shown, and the window in front.
    void Show(const TPreview& preview);

private:
    template <class T>
    friend LRESULT CALLBACK ObjectWindowProc(HWND, UINT, WPARAM, LPARAM);
    bool Ready() const { return summary_ != nullptr; }
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Layout();
    void Hide();
    void ShowText();
    void ShowBytes();
    bool LoadImage();
    void ReleaseImage();
    void PaintImage(HDC dc);
    RECT ContentRect() const;

    HWND window_ = nullptr;
    HWND summary_ = nullptr;
    HWND encoding_ = nullptr;
    HWND text_ = nullptr;
    HWND hex_ = nullptr;
    HFONT fixedFont_ = nullptr;
    TPreview preview_;
    std::string summaryText_;
    void* image_ = nullptr;  // a GDI+ bitmap
    void* imageStream_ = nullptr;  // the IStream the bitmap reads from, kept while it lives
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    std::string hexLine_;  // the text of the hex line last asked for
};

}  // namespace qov
