#include "ui/win32/Win32FindBox.h"

#include "platform/win32/Win32.h"
#include "ui/Design.h"
#include "ui/Texts.h"
#include "ui/TreeFind.h"
#include "ui/win32/Dpi.h"

#include <utility>

namespace qov {
namespace {

constexpr wchar_t kFindClass[] = L"QovUnpackerFind";
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr int kPreviousId = 101;
constexpr int kInContentId = 102;

}  // namespace

TWin32FindBox::TWin32FindBox(HINSTANCE instance, HWND owner, Step step, std::function<void()> closed)
    : step_(std::move(step)), closed_(std::move(closed))
{
    RegisterObjectClass<TWin32FindBox>(instance, kFindClass, TClassIcon::System);
    window_ = ::CreateWindowExW(WS_EX_DLGMODALFRAME, kFindClass, win32::Wide(kFindTitle).c_str(), kStyle, CW_USEDEFAULT,
                                CW_USEDEFAULT, kDesignedFindBox.Width, kDesignedFindBox.Height, owner, nullptr, instance,
                                this);
    const auto make = [&](const wchar_t* kind, const std::string& text, DWORD style, DWORD exStyle, int id) {
        return ::CreateWindowExW(exStyle, kind, win32::Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10,
                                 window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    };
    label_ = make(L"STATIC", kFindLabel, SS_NOPREFIX, 0, 0);
    text_ = make(L"EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 0);
    inContent_ = make(L"BUTTON", kFindInContent, WS_TABSTOP | BS_AUTOCHECKBOX, 0, kInContentId);
    previous_ = make(L"BUTTON", kFindPrevious, WS_TABSTOP | BS_PUSHBUTTON, 0, kPreviousId);
    next_ = make(L"BUTTON", kFindNext, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, IDOK);
    status_ = make(L"STATIC", "", SS_NOPREFIX, 0, 0);
    LayOut(DpiOf(window_));
    // Where the tree stays in view.
    RECT ownerRect{};
    ::GetWindowRect(owner, &ownerRect);
    RECT box{};
    ::GetWindowRect(window_, &box);
    const RECT work = WorkAreaOf(owner);
    const TPlace place = FindBoxPlace({ownerRect.left, ownerRect.top, ownerRect.right - ownerRect.left,
                                       ownerRect.bottom - ownerRect.top},
                                      box.right - box.left, box.bottom - box.top,
                                      {work.left, work.top, work.right, work.bottom});
    ::SetWindowPos(window_, nullptr, place.X, place.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TWin32FindBox::~TWin32FindBox()
{
    if (window_)
        ::DestroyWindow(window_);
    ::DeleteObject(font_);
}

void TWin32FindBox::LayOut(UINT dpi)
{
    const int d = int(dpi);
    const TDesignedFindBox& design = kDesignedFindBox;
    HFONT font = ::CreateFontW(-Scaled(design.FontHeight, d), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                               L"宋体");
    const SIZE frame = FrameSize(Scaled(design.Width, d), Scaled(design.Height, d), kStyle, WS_EX_DLGMODALFRAME, dpi);
    ::SetWindowPos(window_, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const auto place = [&](HWND control, const TDesignedFindBox::TRect& r) {
        ::MoveWindow(control, Scaled(r.Left, d), Scaled(r.Top, d), Scaled(r.Width, d), Scaled(r.Height, d), TRUE);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    };
    place(label_, design.Label);
    place(text_, design.Text);
    place(inContent_, design.InContent);
    place(status_, design.Status);
    place(previous_, design.Previous);
    place(next_, design.Next);
    ::DeleteObject(std::exchange(font_, font));
}

void TWin32FindBox::Open()
{
    ::ShowWindow(window_, SW_SHOW);
    ::SetForegroundWindow(window_);
    ::SetFocus(text_);
    ::SendMessageW(text_, EM_SETSEL, 0, -1);
}

void TWin32FindBox::Find(bool forward)
{
    std::wstring text(size_t(::GetWindowTextLengthW(text_)) + 1, L'\0');
    text.resize(size_t(::GetWindowTextW(text_, text.data(), int(text.size()))));
    const bool inContent = ::SendMessageW(inContent_, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // A search in the content may take a while; meanwhile the box says so.
    if (inContent && !text.empty()) {
        ::SetWindowTextW(status_, win32::Wide(kTextFindSearching).c_str());
        ::UpdateWindow(status_);
    }
    ::SetWindowTextW(status_, win32::Wide(step_(win32::Narrow(text), forward, inContent)).c_str());
}

void TWin32FindBox::Hide()
{
    // Said first: the owner, active again, gives the focus to the control
    // chosen now.
    if (closed_ && ::IsWindowVisible(window_))
        closed_();
    ::ShowWindow(window_, SW_HIDE);
}

LRESULT TWin32FindBox::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            Find(true);
            return 0;
        }
        if (LOWORD(wParam) == kPreviousId) {
            Find(false);
            return 0;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            Hide();
            return 0;
        }
        if (HIWORD(wParam) == EN_CHANGE || LOWORD(wParam) == kInContentId)
            ::SetWindowTextW(status_, L"");
        break;
    case WM_DPICHANGED:
        LayOut(HIWORD(wParam));
        return 0;
    case WM_CLOSE:
        Hide();
        return 0;
    default: break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace qov
