#include "ui/win32/Win32Preview.h"

#include "platform/Unicode.h"
#include "platform/win32/Win32.h"
#include "ui/Texts.h"

#include <algorithm>
using std::max;
using std::min;
#include <objidl.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <shlwapi.h>

namespace qov {
namespace {

constexpr wchar_t kPreviewClass[] = L"QovUnpackerPreview";
constexpr int kSummaryHeight = 64;
constexpr int kEncodingWidth = 120;
constexpr int kMargin = 8;

namespace gp = Gdiplus::DllExports;

// GDI+, started once for the program's life.
bool StartGdiplus()
{
    static const bool started = [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    return started;
}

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

}  // namespace

TWin32Preview::TWin32Preview(HINSTANCE instance, HWND owner, HFONT font)
{
    static const bool registered = [instance] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = ObjectWindowProc<TWin32Preview>;
        windowClass.hInstance = instance;
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kPreviewClass;
        return ::RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
    window_ = ::CreateWindowExW(0, kPreviewClass, win32::Wide(kPreviewTitle).c_str(),
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, owner,
                                nullptr, instance, this);
    fixedFont_ = ::CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Consolas");
    const auto make = [&](DWORD exStyle, const wchar_t* kind, DWORD style, HFONT controlFont) {
        HWND control = ::CreateWindowExW(exStyle, kind, L"", WS_CHILD | style, 0, 0, 10, 10, window_, nullptr,
                                         instance, nullptr);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(controlFont), FALSE);
        return control;
    };
    summary_ = make(0, L"STATIC", WS_VISIBLE | SS_NOPREFIX | SS_EDITCONTROL, font);
    encoding_ = make(0, WC_COMBOBOXW, WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, font);
    for (const std::string& name : PreviewEncodings())
        ::SendMessageW(encoding_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(win32::Wide(name).c_str()));
    text_ = make(WS_EX_CLIENTEDGE, L"EDIT",
                 WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                 font);
    ::SendMessageW(text_, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    // The hex dump: a list that asks for each line as it is shown.
    hex_ = make(WS_EX_CLIENTEDGE, WC_LISTVIEWW,
                WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS, fixedFont_);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = 4000;
    ListView_InsertColumn(hex_, 0, &column);
    ListView_SetExtendedListViewStyle(hex_, LVS_EX_FULLROWSELECT);
    Layout();
}

TWin32Preview::~TWin32Preview()
{
    ReleaseImage();
    if (window_) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
    ::DeleteObject(fixedFont_);
}

void TWin32Preview::Show(const TPreview& preview)
{
    preview_ = preview;
    ReleaseImage();
    ListView_SetItemCountEx(hex_, 0, 0);
    ::SetWindowTextW(text_, L"");
    summaryText_ = PreviewSummary(preview_);
    const auto addLine = [this](const std::string& line) {
        summaryText_ += '\n';
        summaryText_ += line;
    };
    for (HWND h : {encoding_, text_, hex_})
        ::ShowWindow(h, SW_HIDE);
    switch (preview_.Kind) {
    case TPreviewKind::Problem:
        addLine(preview_.Problem);
        break;
    case TPreviewKind::Image:
        if (LoadImage()) {
            addLine(ImageSizeText(preview_.Format, imageWidth_, imageHeight_));
        } else {
            addLine(kPreviewUnreadableImage);
            ShowBytes();
        }
        break;
    case TPreviewKind::Text: {
        const auto& names = PreviewEncodings();
        const auto at = std::find(names.begin(), names.end(), preview_.Format);
        ::SendMessageW(encoding_, CB_SETCURSEL, WPARAM(at == names.end() ? 0 : at - names.begin()), 0);
        ::ShowWindow(encoding_, SW_SHOW);
        ShowText();
        break;
    }
    case TPreviewKind::Bytes:
        ShowBytes();
        break;
    }
    ::SetWindowTextW(summary_, EditText(summaryText_).c_str());
    Layout();
    ::InvalidateRect(window_, nullptr, TRUE);
    ::ShowWindow(window_, SW_SHOWNORMAL);
    ::SetForegroundWindow(window_);
    // The keys scroll what is shown from the start.
    ::SetFocus(::IsWindowVisible(text_) ? text_ : ::IsWindowVisible(hex_) ? hex_ : window_);
}

void TWin32Preview::ShowText()
{
    const int chosen = int(::SendMessageW(encoding_, CB_GETCURSEL, 0, 0));
    const auto& names = PreviewEncodings();
    const std::string& encoding = chosen >= 0 && size_t(chosen) < names.size() ? names[size_t(chosen)] : names[0];
    ::SetWindowTextW(text_, EditText(PreviewText(preview_.Data, encoding)).c_str());
    ::ShowWindow(text_, SW_SHOW);
}

void TWin32Preview::ShowBytes()
{
    ListView_SetItemCountEx(hex_, int(HexLineCount(preview_.Data)), 0);
    ::ShowWindow(hex_, SW_SHOW);
}

bool TWin32Preview::LoadImage()
{
    if (!StartGdiplus() || preview_.Data.size() > UINT_MAX)
        return false;
    IStream* stream = ::SHCreateMemStream(reinterpret_cast<const BYTE*>(preview_.Data.data()), UINT(preview_.Data.size()));
    if (!stream)
        return false;
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (gp::GdipCreateBitmapFromStream(stream, &bitmap) != Gdiplus::Ok || !bitmap) {
        stream->Release();
        return false;
    }
    UINT width = 0;
    UINT height = 0;
    gp::GdipGetImageWidth(bitmap, &width);
    gp::GdipGetImageHeight(bitmap, &height);
    image_ = bitmap;
    imageStream_ = stream;
    imageWidth_ = int(width);
    imageHeight_ = int(height);
    return true;
}

void TWin32Preview::ReleaseImage()
{
    if (image_)
        gp::GdipDisposeImage(static_cast<Gdiplus::GpImage*>(image_));
    if (imageStream_)
        static_cast<IStream*>(imageStream_)->Release();
    image_ = nullptr;
    imageStream_ = nullptr;
    imageWidth_ = imageHeight_ = 0;
}

void TWin32Preview::Hide()
{
    // Kept for the next preview; the main window goes on where it was.
    ::ShowWindow(window_, SW_HIDE);
    if (HWND owner = ::GetWindow(window_, GW_OWNER))
        ::SetForegroundWindow(owner);
}

RECT TWin32Preview::ContentRect() const
{
    RECT client{};
    ::GetClientRect(window_, &client);
    return {kMargin, kMargin + kSummaryHeight, std::max<LONG>(client.right - kMargin, kMargin),
            std::max<LONG>(client.bottom - kMargin, kMargin + kSummaryHeight)};
}

void TWin32Preview::Layout()
{
    RECT client{};
    ::GetClientRect(window_, &client);
    const RECT content = ContentRect();
    const int summaryWidth = std::max<int>(int(client.right) - 3 * kMargin - kEncodingWidth, 10);
    ::MoveWindow(summary_, kMargin, kMargin, summaryWidth, kSummaryHeight - kMargin, TRUE);
    ::MoveWindow(encoding_, client.right - kMargin - kEncodingWidth, kMargin, kEncodingWidth, 300, TRUE);
    for (HWND h : {text_, hex_})
        ::MoveWindow(h, content.left, content.top, content.right - content.left, content.bottom - content.top, TRUE);
}

void TWin32Preview::PaintImage(HDC dc)
{
    if (!image_ || imageWidth_ <= 0 || imageHeight_ <= 0)
        return;
    const RECT room = ContentRect();
    const int roomWidth = room.right - room.left;
    const int roomHeight = room.bottom - room.top;
    // Scaled down to fit, never up, and centred.
    const double scale = std::min({1.0, double(roomWidth) / imageWidth_, double(roomHeight) / imageHeight_});
    const int width = std::max(1, int(imageWidth_ * scale));
    const int height = std::max(1, int(imageHeight_ * scale));
    Gdiplus::GpGraphics* graphics = nullptr;
    if (gp::GdipCreateFromHDC(dc, &graphics) != Gdiplus::Ok)
        return;
    gp::GdipSetInterpolationMode(graphics, Gdiplus::InterpolationModeHighQualityBicubic);
    gp::GdipDrawImageRectI(graphics, static_cast<Gdiplus::GpImage*>(image_), room.left + (roomWidth - width) / 2,
                           room.top + (roomHeight - height) / 2, width, height);
    gp::GdipDeleteGraphics(graphics);
}

LRESULT TWin32Preview::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        Layout();
        ::InvalidateRect(window_, nullptr, TRUE);
        return 0;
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
        if (reinterpret_cast<HWND>(lParam) == encoding_ && HIWORD(wParam) == CBN_SELCHANGE
            && preview_.Kind == TPreviewKind::Text) {
            ShowText();
            return 0;
        }
        break;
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
    default: break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace qov
