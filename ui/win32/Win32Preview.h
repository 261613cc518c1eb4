#pragma once
// The preview window on Win32: one entry's name, size, position and key,
// then its content as an image (the pixels the preview decoded), as text (in
// a code page of the user's choice) or as a hex dump, which can be read as
// text too, and back. One window, reused for each preview, beside the main
// window or where it was left; closing it (or Escape) hides it. Laid out for
// the scale of the screen it is on.

#include "ui/Design.h"
#include "ui/Preview.h"

#include "ui/win32/WindowProc.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace qov {

class TWin32Preview {
public:
    TWin32Preview(HINSTANCE instance, HWND owner);
    ~TWin32Preview();
    TWin32Preview(const TWin32Preview&) = delete;
    TWin32Preview& operator=(const TWin32Preview&) = delete;

    HWND Window() const { return window_; }
    // Shows `preview` instead of what was shown; with `inFront`, the window
    // in front. The keyboard's focus stays where it is.
    void Show(TPreview preview, bool inFront);
    // Told when the window is closed (hidden, to be shown again).
    std::function<void()> Closed;
    // Its title and the fit box's text in the current language (the rest
    // comes with the next Show).
    void SetTexts();

private:
    template <class T>
    friend LRESULT CALLBACK ObjectWindowProc(HWND, UINT, WPARAM, LPARAM);
    bool Ready() const { return summary_ != nullptr; }
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void MakeFonts(UINT dpi);
    void Layout();
    void Hide();
    void ShowText();
    void ShowBytes();
    // The place a search in the content found, chosen and in view.
    void ShowMatch();
    // Where the window first opens: beside its owner, inside the work area.
    void PlaceBesideOwner();
    void PaintImage(HDC dc);
    RECT ContentRect() const;
    // A picture shown pixel for pixel and larger than the room scrolls:
    // the room left once the scroll bars it needs take their place.
    RECT PictureRoom() const;
    bool Fitted() const;
    // The scroll bars placed, shown or hidden, for the picture and room.
    void PlacePictureBars();
    // Moves the picture by `by` pixels along a bar (SB_HORZ or SB_VERT).
    void ScrollPicture(int bar, int by);
    void ScrollPictureTo(int bar, int position);
    int Px(int designed) const;
    int TextWidth(HFONT font, const std::wstring& text) const;
    // A line of the hex dump, whole, in the fixed font at the window's scale.
    int HexColumnWidth() const;
    // The summary's lines, as tall as they are at `width`; its widest line.
    int SummaryTextHeight(int width) const;
    int SummaryLineWidth() const;
    // Where each control stands in the client area as it is now.
    TPreviewLayout CurrentLayout() const;
    // The least outer size, at the window's scale.
    SIZE LeastFrame() const;
    // Where the window stands and how large, for the next time it opens.
    void RememberPlace();

    HWND window_ = nullptr;
    HWND summary_ = nullptr;
    HWND encoding_ = nullptr;
    HWND asText_ = nullptr;
    HWND fit_ = nullptr;
    HWND text_ = nullptr;
    HWND hex_ = nullptr;
    HWND message_ = nullptr;  // the content's place: why there is none, or that the picture decodes
    HWND hBar_ = nullptr;  // the picture's scroll bars
    HWND vBar_ = nullptr;
    int scrollX_ = 0;      // where the room's corner is on the picture
    int scrollY_ = 0;
    HFONT font_ = nullptr;
    HFONT fixedFont_ = nullptr;
    UINT dpi_ = 96;
    bool showingText_ = false;
    std::string textEncoding_;  // the code page the text shown is read in
    bool transparent_ = false;  // the image has pixels that are not opaque
    TPreview preview_;
    std::string summaryText_;
    TImage image_;              // the image as GDI blends it: BGRA, premultiplied
    std::string hexLine_;       // the text of the hex line last asked for
};

}  // namespace qov
