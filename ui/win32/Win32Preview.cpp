#include "ui/win32/Win32Preview.h"

#include "platform/Unicode.h"
#include "platform/win32/Win32.h"
#include "ui/Design.h"
#include "ui/Texts.h"
#include "ui/win32/Dpi.h"

#include <algorithm>
#include <commctrl.h>
#include <utility>

namespace qov {
namespace {

constexpr wchar_t kPreviewClass[] = L"QovUnpackerPreview";
constexpr const TDesignedPreview& kDesign = kDesignedPreview;

// Text for an EDIT control: UTF-16 with CR LF line ends.
std::wstring EditText(const std::string& utf8)
{
    const std::wstring wide = win32::Wide(utf8);
    std::wstring out;
    out.reserve(wide.size() + wide.size() / 16);
    for (size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r'))
            out.push_back(L'\r');
        out.push_back(wide[i]);
    }
    return out;
}

// A control made visible, whether its window is shown yet or not.
bool Shown(HWND control)
{
    return (::GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

}  // namespace

void TWin32Preview::SetTexts()
{
    ::SetWindowTextW(window_, win32::Wide(kPreviewTitle).c_str());
    ::SetWindowTextW(fit_, win32::Wide(kPreviewFit).c_str());
}

TWin32Preview::TWin32Preview(HINSTANCE instance, HWND owner)
{
    RegisterObjectClass<TWin32Preview>(instance, kPreviewClass, TClassIcon::Ours);
    window_ = ::CreateWindowExW(0, kPreviewClass, win32::Wide(kPreviewTitle).c_str(),
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, kDesign.Width, kDesign.Height,
                                owner, nullptr, instance, this);
    dpi_ = DpiOf(window_);
    MakeFonts(dpi_);
    const auto make = [&](DWORD exStyle, const wchar_t* kind, const std::wstring& text, DWORD style, HFONT controlFont) {
        HWND control = ::CreateWindowExW(exStyle, kind, text.c_str(), WS_CHILD | style, 0, 0, 10, 10, window_, nullptr,
                                         instance, nullptr);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(controlFont), FALSE);
        return control;
    };
    summary_ = make(0, L"STATIC", L"", WS_VISIBLE | SS_NOPREFIX | SS_EDITCONTROL, font_);
    asText_ = make(0, L"BUTTON", win32::Wide(kPreviewAsText), WS_TABSTOP | BS_PUSHBUTTON, font_);
    fit_ = make(0, L"BUTTON", win32::Wide(kPreviewFit), WS_TABSTOP | BS_AUTOCHECKBOX, font_);
    ::SendMessageW(fit_, BM_SETCHECK, RememberedPreviewFit() ? BST_CHECKED : BST_UNCHECKED, 0);
    encoding_ = make(0, WC_COMBOBOXW, L"", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, font_);
    for (const std::string& name : PreviewEncodings())
        ::SendMessageW(encoding_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(win32::Wide(name).c_str()));
    text_ = make(WS_EX_CLIENTEDGE, L"EDIT", L"",
                 WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL
                     | ES_NOHIDESEL,
                 font_);
    ::SendMessageW(text_, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    // The hex dump: a list that asks for each line as it is shown.
    hex_ = make(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS, fixedFont_);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = HexColumnWidth();
    ListView_InsertColumn(hex_, 0, &column);
    ListView_SetExtendedListViewStyle(hex_, LVS_EX_FULLROWSELECT);
    // What stands in the content's place when there is none.
    message_ = make(0, L"STATIC", L"", SS_CENTER | SS_NOPREFIX | SS_EDITCONTROL, font_);
    hBar_ = make(0, L"SCROLLBAR", L"", SBS_HORZ, font_);
    vBar_ = make(0, L"SCROLLBAR", L"", SBS_VERT, font_);
    Layout();
}

TWin32Preview::~TWin32Preview()
{
    if (window_) {
        RememberPlace();
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
    ::DeleteObject(font_);
    ::DeleteObject(fixedFont_);
}

int TWin32Preview::Px(int designed) const
{
    return MulDiv(designed, int(dpi_), 96);
}

void TWin32Preview::MakeFonts(UINT dpi)
{
    HFONT font = ::CreateFontW(-MulDiv(11, int(dpi), 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                               L"MS Sans Serif");
    HFONT fixed = ::CreateFontW(-MulDiv(13, int(dpi), 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN,
                                L"Consolas");
    for (HWND h : {summary_, asText_, fit_, encoding_, text_, message_})
        if (h)
            ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (hex_)
        ::SendMessageW(hex_, WM_SETFONT, reinterpret_cast<WPARAM>(fixed), TRUE);
    ::DeleteObject(std::exchange(font_, font));
    ::DeleteObject(std::exchange(fixedFont_, fixed));
    if (hex_)
        ListView_SetColumnWidth(hex_, 0, HexColumnWidth());
}

int TWin32Preview::TextWidth(HFONT font, const std::wstring& text) const
{
    HDC dc = ::GetDC(window_);
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(window_, dc);
    return int(size.cx);
}

int TWin32Preview::HexColumnWidth() const
{
    // A whole line of the dump in the window's fixed font, at its scale,
    // with the list's own margins on both sides.
    const std::string line = HexLine(std::string(kHexLineBytes, 'W'), 0);
    return TextWidth(fixedFont_, std::wstring(line.begin(), line.end())) + Px(12);
}

int TWin32Preview::SummaryTextHeight(int width) const
{
    RECT room{0, 0, std::max(width, 1), 0};
    const std::wstring text = EditText(summaryText_.empty() ? std::string("M") : summaryText_);
    HDC dc = ::GetDC(window_);
    HGDIOBJ old = ::SelectObject(dc, font_);
    ::DrawTextW(dc, text.c_str(), int(text.size()), &room, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    ::SelectObject(dc, old);
    ::ReleaseDC(window_, dc);
    return int(room.bottom - room.top);
}

int TWin32Preview::SummaryLineWidth() const
{
    int widest = 0;
    const std::wstring text = win32::Wide(summaryText_);
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find(L'\n', start), text.size());
        widest = std::max(widest, TextWidth(font_, text.substr(start, end - start)));
        start = end + 1;
    }
    return widest;
}

TPreviewLayout TWin32Preview::CurrentLayout() const
{
    RECT client{};
    ::GetClientRect(window_, &client);
    return PreviewLayout(int(dpi_), int(client.right), int(client.bottom), Shown(fit_), Shown(encoding_),
                         SummaryLineWidth(), [this](int width) { return SummaryTextHeight(width); });
}

SIZE TWin32Preview::LeastFrame() const
{
    return FrameSize(PreviewLeastClientWidth(int(dpi_)), PreviewLeastClientHeight(int(dpi_)),
                     DWORD(::GetWindowLongPtrW(window_, GWL_STYLE)), DWORD(::GetWindowLongPtrW(window_, GWL_EXSTYLE)),
                     dpi_);
}

void TWin32Preview::RememberPlace()
{
    RECT frame{};
    if (::IsWindowVisible(window_) && !::IsIconic(window_) && ::GetWindowRect(window_, &frame))
        RememberPreviewPlace({int(frame.left), int(frame.top), int(frame.right - frame.left), int(frame.bottom - frame.top)});
}

namespace {

BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM areas)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (::GetMonitorInfoW(monitor, &info))
        reinterpret_cast<std::vector<TArea>*>(areas)->push_back(
            {int(info.rcWork.left), int(info.rcWork.top), int(info.rcWork.right), int(info.rcWork.bottom)});
    return TRUE;
}

}  // namespace

void TWin32Preview::PlaceBesideOwner()
{
    if (::IsWindowVisible(window_))
        return;
    HWND owner = ::GetWindow(window_, GW_OWNER);
    RECT ownerRect{};
    if (!owner || !::GetWindowRect(owner, &ownerRect))
        return;
    const RECT area = WorkAreaOf(owner);
    std::vector<TArea> screens;
    ::EnumDisplayMonitors(nullptr, nullptr, AddWorkArea, reinterpret_cast<LPARAM>(&screens));
    // Wide enough for a line of the dump, and for the controls above it.
    const int clientWidth = PreviewClientWidth(int(dpi_), HexColumnWidth(),
                                               ::GetSystemMetrics(SM_CXVSCROLL) + 2 * ::GetSystemMetrics(SM_CXEDGE));
    const SIZE frame = FrameSize(clientWidth, Px(kDesign.Height), DWORD(::GetWindowLongPtrW(window_, GWL_STYLE)),
                                 DWORD(::GetWindowLongPtrW(window_, GWL_EXSTYLE)), dpi_);
    const SIZE least = LeastFrame();
    const TPlace place = PreviewPlace({int(ownerRect.left), int(ownerRect.top), int(ownerRect.right - ownerRect.left),
                                       int(ownerRect.bottom - ownerRect.top)},
                                      int(frame.cx), int(frame.cy), {0, 0, int(least.cx), int(least.cy)},
                                      {int(area.left), int(area.top), int(area.right), int(area.bottom)},
                                      RememberedPreviewPlace(), screens);
    ::SetWindowPos(window_, nullptr, place.X, place.Y, place.Width, place.Height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin32Preview::Show(TPreview preview, bool inFront)
{
    image_ = {};
    preview_ = std::move(preview);
    ListView_SetItemCountEx(hex_, 0, 0);
    ::SetWindowTextW(text_, L"");
    // The window keeps one copy of the pixels: BGRA, premultiplied, as GDI blends them.
    TPreviewContent content = PreviewContent(preview_, TPixelOrder::Bgra);
    summaryText_ = std::move(content.Summary);
    for (HWND h : {encoding_, asText_, fit_, text_, hex_, hBar_, vBar_, message_})
        ::ShowWindow(h, SW_HIDE);
    scrollX_ = scrollY_ = 0;
    const auto& names = PreviewEncodings();
    const auto at = std::find(names.begin(), names.end(), content.CodePage);
    ::SendMessageW(encoding_, CB_SETCURSEL, WPARAM(at == names.end() ? 0 : at - names.begin()), 0);
    if (content.ReadAs) {
        ::ShowWindow(encoding_, SW_SHOW);
        ::ShowWindow(asText_, SW_SHOW);
    }
    switch (content.Shows) {
    case TPreviewContent::TShows::Message:
        ::SetWindowTextW(message_, EditText(content.Message).c_str());
        ::ShowWindow(message_, SW_SHOW);
        break;
    case TPreviewContent::TShows::Picture:
        image_ = std::move(content.Picture);
        transparent_ = content.Transparent;
        ::ShowWindow(fit_, SW_SHOW);
        break;
    case TPreviewContent::TShows::Text: ShowText(); break;
    case TPreviewContent::TShows::Bytes: ShowBytes(); break;
    }
    ::SetWindowTextW(summary_, EditText(summaryText_).c_str());
    PlaceBesideOwner();
    Layout();
    // Laid out: the place found scrolled into the room it has now.
    if (content.Shows == TPreviewContent::TShows::Text || content.Shows == TPreviewContent::TShows::Bytes)
        ShowMatch();
    ::InvalidateRect(window_, nullptr, TRUE);
    // Shown where it stands, or in front; the keys stay where they are (in
    // the tree) unless they were here: the preview takes them when clicked.
    if (!::IsWindowVisible(window_))
        ::ShowWindow(window_, SW_SHOWNOACTIVATE);
    if (inFront)
        ::SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (::GetForegroundWindow() == window_)
        ::SetFocus(::IsWindowVisible(hex_) ? hex_ : window_);
}

void TWin32Preview::ShowText()
{
    const int chosen = int(::SendMessageW(encoding_, CB_GETCURSEL, 0, 0));
    const auto& names = PreviewEncodings();
    const std::string& encoding = chosen >= 0 && size_t(chosen) < names.size() ? names[size_t(chosen)] : names[0];
    ::SetWindowTextW(text_, EditText(PreviewText(preview_.Data, encoding)).c_str());
    ::ShowWindow(hex_, SW_HIDE);
    ::ShowWindow(text_, SW_SHOW);
    showingText_ = true;
    ::SetWindowTextW(asText_, win32::Wide(TextBytesToggleCaption(true)).c_str());
    textEncoding_ = encoding;
    ShowMatch();
}

void TWin32Preview::ShowMatch()
{
    // Found by a search in the content: the place found chosen, in view.
    if (showingText_) {
        if (const auto place = MatchInText(preview_, textEncoding_)) {
            const LRESULT start = ::SendMessageW(text_, EM_LINEINDEX, WPARAM(place->Line), 0);
            if (start >= 0) {
                const auto from = WPARAM(start + LRESULT(place->Column));
                ::SendMessageW(text_, EM_SETSEL, from, LPARAM(from + place->Length));
                ::SendMessageW(text_, EM_SCROLLCARET, 0, 0);
            }
        }
    } else if (const auto line = MatchInBytes(preview_)) {
        ListView_SetItemState(hex_, int(*line), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_EnsureVisible(hex_, int(*line), FALSE);
    }
}

void TWin32Preview::ShowBytes()
{
    ListView_SetItemCountEx(hex_, int(HexLineCount(preview_.Data)), 0);
    ::ShowWindow(text_, SW_HIDE);
    ::ShowWindow(hex_, SW_SHOW);
    showingText_ = false;
    ::SetWindowTextW(asText_, win32::Wide(TextBytesToggleCaption(false)).c_str());
    ShowMatch();
}

void TWin32Preview::Hide()
{
    RememberPlace();
    // Kept for the next preview; the main window goes on where it was.
    ::ShowWindow(window_, SW_HIDE);
    // Nothing of the entry is kept while hidden.
    ListView_SetItemCountEx(hex_, 0, 0);
    image_ = {};
    preview_ = {};
    if (Closed)
        Closed();
    if (HWND owner = ::GetWindow(window_, GW_OWNER))
        ::SetForegroundWindow(owner);
}

RECT TWin32Preview::ContentRect() const
{
    const TArea content = CurrentLayout().Content;
    return {content.Left, content.Top, content.Right, content.Bottom};
}

void TWin32Preview::Layout()
{
    const TPreviewLayout layout = CurrentLayout();
    const auto place = [](HWND control, const TArea& at, int height) {
        ::MoveWindow(control, at.Left, at.Top, std::max(at.Right - at.Left, 1), std::max(height, 1), TRUE);
    };
    place(summary_, layout.Summary, layout.Summary.Bottom - layout.Summary.Top);
    place(fit_, layout.Fit, layout.Fit.Bottom - layout.Fit.Top);
    place(asText_, layout.AsText, layout.AsText.Bottom - layout.AsText.Top);
    // (A drop-down list's height is its list's too.)
    place(encoding_, layout.Encoding, Px(300));
    const TArea& content = layout.Content;
    for (HWND h : {text_, hex_})
        place(h, content, content.Bottom - content.Top);
    // A third of the way down the content's room.
    const int messageTop = content.Top + (content.Bottom - content.Top) / 3;
    place(message_, {content.Left, messageTop, content.Right, content.Bottom}, content.Bottom - messageTop);
    PlacePictureBars();
    // Every control drawn anew at its new size: a static control grown
    // would keep its old lines where it stood and draw only the new part.
    ::RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

bool TWin32Preview::Fitted() const
{
    return ::SendMessageW(fit_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

RECT TWin32Preview::PictureRoom() const
{
    RECT room = ContentRect();
    if (Shown(vBar_))
        room.right = std::max(room.left, room.right - ::GetSystemMetrics(SM_CXVSCROLL));
    if (Shown(hBar_))
        room.bottom = std::max(room.top, room.bottom - ::GetSystemMetrics(SM_CYHSCROLL));
    return room;
}

void TWin32Preview::PlacePictureBars()
{
    if (!hBar_)
        return;
    const RECT content = ContentRect();
    const bool pixels = !image_.Rgba.empty() && !Fitted();
    // A bar when the picture is larger than the room; one bar's place may
    // make the other needed.
    const int barWidth = ::GetSystemMetrics(SM_CXVSCROLL);
    const int barHeight = ::GetSystemMetrics(SM_CYHSCROLL);
    int width = int(content.right - content.left);
    int height = int(content.bottom - content.top);
    bool horizontal = false;
    bool vertical = false;
    for (int pass = 0; pixels && pass < 2; ++pass) {
        horizontal = image_.Width > width - (vertical ? barWidth : 0);
        vertical = image_.Height > height - (horizontal ? barHeight : 0);
    }
    if (vertical)
        width -= barWidth;
    if (horizontal)
        height -= barHeight;
    width = std::max(width, 1);
    height = std::max(height, 1);
    scrollX_ = horizontal ? std::clamp(scrollX_, 0, image_.Width - width) : 0;
    scrollY_ = vertical ? std::clamp(scrollY_, 0, image_.Height - height) : 0;
    const auto set = [](HWND bar, bool shown, int size, int page, int position, RECT place) {
        if (shown) {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            info.nMax = size - 1;
            info.nPage = UINT(page);
            info.nPos = position;
            ::SetScrollInfo(bar, SB_CTL, &info, TRUE);
            ::MoveWindow(bar, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
        }
        ::ShowWindow(bar, shown ? SW_SHOW : SW_HIDE);
    };
    set(hBar_, horizontal, image_.Width, width, scrollX_,
        {content.left, content.top + height, content.left + width, content.top + height + barHeight});
    set(vBar_, vertical, image_.Height, height, scrollY_,
        {content.left + width, content.top, content.left + width + barWidth, content.top + height});
}

void TWin32Preview::ScrollPictureTo(int bar, int position)
{
    HWND control = bar == SB_HORZ ? hBar_ : vBar_;
    if (!Shown(control))
        return;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    info.nPos = position;
    ::SetScrollInfo(control, SB_CTL, &info, TRUE);
    // The bar keeps the position within its range.
    info.fMask = SIF_POS;
    ::GetScrollInfo(control, SB_CTL, &info);
    (bar == SB_HORZ ? scrollX_ : scrollY_) = info.nPos;
    const RECT room = PictureRoom();
    ::InvalidateRect(window_, &room, TRUE);
}

void TWin32Preview::ScrollPicture(int bar, int by)
{
    ScrollPictureTo(bar, (bar == SB_HORZ ? scrollX_ : scrollY_) + by);
}

void TWin32Preview::PaintImage(HDC dc)
{
    const TImage& image = image_;
    if (image.Rgba.empty() || image.Width <= 0 || image.Height <= 0)
        return;
    const RECT room = PictureRoom();
    const int roomWidth = room.right - room.left;
    const int roomHeight = room.bottom - room.top;
    const TImageScale scale = ShownImage(image.Width, image.Height, roomWidth, roomHeight, Fitted());
    // In the middle of the room; pixel for pixel, what is larger than the
    // room from where its scroll bar stands.
    const int left = scale.Width > roomWidth ? room.left - scrollX_ : room.left + (roomWidth - scale.Width) / 2;
    const int top = scale.Height > roomHeight ? room.top - scrollY_ : room.top + (roomHeight - scale.Height) / 2;
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, room.left, room.top, room.right, room.bottom);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.Width;
    info.bmiHeader.biHeight = -image.Height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (!transparent_) {
        ::SetStretchBltMode(dc, scale.Sharp ? COLORONCOLOR : HALFTONE);
        ::SetBrushOrgEx(dc, 0, 0, nullptr);
        ::StretchDIBits(dc, left, top, scale.Width, scale.Height, 0, 0, image.Width, image.Height, image.Rgba.data(),
                        &info, DIB_RGB_COLORS, SRCCOPY);
        ::RestoreDC(dc, saved);
        return;
    }
    // The checkerboard, then the picture blended over it.
    const int cell = std::max(1, Px(kDesign.CheckerCell));
    const auto colour = [](unsigned rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); };
    HBRUSH light = ::CreateSolidBrush(colour(kDesign.CheckerLight));
    HBRUSH dark = ::CreateSolidBrush(colour(kDesign.CheckerDark));
    RECT board{std::max<LONG>(left, room.left), std::max<LONG>(top, room.top),
               std::min<LONG>(left + scale.Width, room.right), std::min<LONG>(top + scale.Height, room.bottom)};
    for (LONG y = board.top; y < board.bottom; y += cell)
        for (LONG x = board.left; x < board.right; x += cell) {
            const RECT square{x, y, std::min<LONG>(x + cell, board.right), std::min<LONG>(y + cell, board.bottom)};
            ::FillRect(dc, &square, CheckerLightAt(int(x - left), int(y - top), cell) ? light : dark);
        }
    ::DeleteObject(light);
    ::DeleteObject(dark);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        std::copy(image.Rgba.begin(), image.Rgba.end(), static_cast<uint8_t*>(bits));
        HDC source = ::CreateCompatibleDC(dc);
        HGDIOBJ old = ::SelectObject(source, bitmap);
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ::GdiAlphaBlend(dc, left, top, scale.Width, scale.Height, source, 0, 0, image.Width, image.Height, blend);
        ::SelectObject(source, old);
        ::DeleteDC(source);
    }
    if (bitmap)
        ::DeleteObject(bitmap);
    ::RestoreDC(dc, saved);
}

LRESULT TWin32Preview::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        Layout();
        return 0;
    case WM_GETMINMAXINFO: {
        // Never narrower than its buttons and summary need at this scale.
        const SIZE least = LeastFrame();
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = {least.cx, least.cy};
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(window_, &paint);
        PaintImage(dc);
        ::EndPaint(window_, &paint);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {  // Escape
            Hide();
            return 0;
        }
        // Text in the code page chosen, whether it was taken for text or bytes.
        if (reinterpret_cast<HWND>(lParam) == encoding_ && HIWORD(wParam) == CBN_SELCHANGE && showingText_) {
            ShowText();
            return 0;
        }
        // Text and bytes, back and forth.
        if (reinterpret_cast<HWND>(lParam) == asText_ && HIWORD(wParam) == BN_CLICKED) {
            if (showingText_)
                ShowBytes();
            else
                ShowText();
            return 0;
        }
        if (reinterpret_cast<HWND>(lParam) == fit_ && HIWORD(wParam) == BN_CLICKED) {
            RememberPreviewFit(Fitted());
            PlacePictureBars();
            ::InvalidateRect(window_, nullptr, TRUE);
            return 0;
        }
        break;
    case WM_HSCROLL:
    case WM_VSCROLL: {
        const int bar = message == WM_HSCROLL ? SB_HORZ : SB_VERT;
        HWND control = reinterpret_cast<HWND>(lParam);
        if (control != hBar_ && control != vBar_)
            break;
        const RECT room = PictureRoom();
        const int page = bar == SB_HORZ ? room.right - room.left : room.bottom - room.top;
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS | SIF_RANGE;
        ::GetScrollInfo(control, SB_CTL, &info);
        switch (LOWORD(wParam)) {
        case SB_LINEUP: ScrollPicture(bar, -Px(20)); break;
        case SB_LINEDOWN: ScrollPicture(bar, Px(20)); break;
        case SB_PAGEUP: ScrollPicture(bar, -page); break;
        case SB_PAGEDOWN: ScrollPicture(bar, page); break;
        case SB_TOP: ScrollPictureTo(bar, 0); break;
        case SB_BOTTOM: ScrollPictureTo(bar, info.nMax); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: ScrollPictureTo(bar, info.nTrackPos); break;
        default: break;
        }
        return 0;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
        // The wheel scrolls the picture down, with Shift (or a sideways
        // wheel) across; three lines a notch.
        const int notches = GET_WHEEL_DELTA_WPARAM(wParam);
        const bool across = message == WM_MOUSEHWHEEL || (GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT);
        if (!Shown(across ? hBar_ : vBar_))
            break;
        const int by = MulDiv(notches, 3 * Px(20), WHEEL_DELTA);
        ScrollPicture(across ? SB_HORZ : SB_VERT, message == WM_MOUSEHWHEEL ? by : -by);
        return 0;
    }
    case WM_GETDLGCODE:
        // The arrow keys are the picture's when it scrolls.
        if (Shown(hBar_) || Shown(vBar_))
            return DLGC_WANTARROWS;
        break;
    case WM_KEYDOWN: {
        const RECT room = PictureRoom();
        switch (wParam) {
        case VK_LEFT: ScrollPicture(SB_HORZ, -Px(20)); return 0;
        case VK_RIGHT: ScrollPicture(SB_HORZ, Px(20)); return 0;
        case VK_UP: ScrollPicture(SB_VERT, -Px(20)); return 0;
        case VK_DOWN: ScrollPicture(SB_VERT, Px(20)); return 0;
        case VK_PRIOR: ScrollPicture(SB_VERT, -(room.bottom - room.top)); return 0;
        case VK_NEXT: ScrollPicture(SB_VERT, room.bottom - room.top); return 0;
        case VK_HOME: ScrollPictureTo(SB_HORZ, 0), ScrollPictureTo(SB_VERT, 0); return 0;
        default: break;
        }
        break;
    }
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->hwndFrom == hex_ && header->code == LVN_GETDISPINFOW) {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
            if ((info->item.mask & LVIF_TEXT) && info->item.cchTextMax > 0) {
                hexLine_ = HexLine(preview_.Data, size_t(info->item.iItem));
                const size_t n = std::min(hexLine_.size(), size_t(info->item.cchTextMax - 1));
                std::copy_n(hexLine_.begin(), n, info->item.pszText);  // ASCII only
                info->item.pszText[n] = L'\0';
            }
            return 0;
        }
        break;
    }
    case WM_CLOSE:
        Hide();
        return 0;
    case WM_DPICHANGED: {
        // Moved to a monitor of another scale.
        dpi_ = HIWORD(wParam);
        MakeFonts(dpi_);
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        Layout();
        return 0;
    }
    default: break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace qov
