// The Win32 preview laid out at each scale of the screen, measured in its
// own fonts: every line of the summary fits its control unwrapped, the
// buttons hold their captions, no two controls overlap, and the content keeps
// most of the window; at the least size the window allows, and when it
// opens where it was left narrower than that in an earlier run. Resized, it
// draws every control anew whole.

#include "ui/Preview.h"
#include "ui/win32/Dpi.h"
#include "ui/win32/Win32Preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov {
namespace {

struct TShownControl {
    HWND Handle;
    std::wstring Class;
    std::wstring Text;
    RECT Place;  // in the preview's client area
};

std::vector<TShownControl> ShownControls(HWND window)
{
    std::vector<TShownControl> controls;
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!(::GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE))
            continue;
        wchar_t name[64] = {};
        ::GetClassNameW(child, name, 64);
        std::wstring text(size_t(::GetWindowTextLengthW(child)) + 1, L'\0');
        text.resize(size_t(::GetWindowTextW(child, text.data(), int(text.size()))));
        RECT place{};
        ::GetWindowRect(child, &place);
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
        controls.push_back({child, name, text, place});
    }
    return controls;
}

// How wide `text` is in the control's own font.
int TextWidth(HWND control, const std::wstring& text)
{
    HDC dc = ::GetDC(control);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return int(size.cx);
}

std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find(L'\n', start), text.size());
        lines.push_back(text.substr(start, end > start && text[end - 1] == L'\r' ? end - start - 1 : end - start));
        start = end + 1;
    }
    return lines;
}

bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Everything shown holds its text, inside the client area, beside the rest.
void ExpectLaidOut(HWND window, const std::string& what)
{
    SCOPED_TRACE(what);
    RECT client{};
    ::GetClientRect(window, &client);
    const std::vector<TShownControl> controls = ShownControls(window);
    bool summary = false;
    for (size_t i = 0; i < controls.size(); ++i) {
        const TShownControl& c = controls[i];
        const int width = int(c.Place.right - c.Place.left);
        const int height = int(c.Place.bottom - c.Place.top);
        EXPECT_GE(c.Place.left, 0);
        EXPECT_GE(c.Place.top, 0);
        EXPECT_LE(c.Place.right, client.right);
        EXPECT_LE(c.Place.bottom, client.bottom);
        for (size_t j = i + 1; j < controls.size(); ++j) {
            // (A drop-down list's rectangle holds its list.)
            const bool list = c.Class == L"ComboBox" || controls[j].Class == L"ComboBox";
            EXPECT_FALSE(!list && Overlap(c.Place, controls[j].Place)) << "controls " << i << " and " << j << " overlap";
        }
        if (c.Class == L"Static" && c.Text.find(L"大小") != std::wstring::npos) {
            summary = true;
            // No line wraps, and all of them stand in its height.
            for (const std::wstring& line : Lines(c.Text))
                EXPECT_LE(TextWidth(c.Handle, line), width) << "a line of the summary wraps";
            RECT need{0, 0, width, 0};
            HDC dc = ::GetDC(c.Handle);
            HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(c.Handle, WM_GETFONT, 0, 0)));
            ::DrawTextW(dc, c.Text.c_str(), int(c.Text.size()), &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
            ::SelectObject(dc, old);
            ::ReleaseDC(c.Handle, dc);
            EXPECT_LE(need.bottom, height) << "the summary is cut";
            // The content has the room below it: most of the window.
            EXPECT_LE(c.Place.bottom, client.bottom / 2) << "the summary takes the content's room";
        } else if (c.Class == L"Button") {
            // A check box's caption stands right of its box.
            const bool check = (::GetWindowLongPtrW(c.Handle, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX;
            const int box = check ? ::GetSystemMetrics(SM_CXMENUCHECK) : 0;
            EXPECT_LE(TextWidth(c.Handle, c.Text) + box, width) << "a button's caption is cut";
        }
    }
    EXPECT_TRUE(summary) << "no summary shown";
}

TPreview Picture()
{
    TPreview preview;
    preview.Name = "textures/角色/hero_diffuse.png";
    preview.Size = 1234567;
    preview.Offset = 987654321;
    preview.Key = 0x5A;
    preview.Kind = TPreviewKind::Image;
    preview.Format = "PNG";
    preview.PictureWidth = preview.Image.Width = 64;
    preview.PictureHeight = preview.Image.Height = 48;
    preview.Image.Rgba.assign(size_t(64 * 48 * 4), 0xFF);
    return preview;
}

TPreview Text()
{
    TPreview preview;
    preview.Name = "scripts/对白/chapter_01.txt";
    preview.Size = 48213;
    preview.Offset = 4096;
    preview.Key = 0xC3;
    preview.Kind = TPreviewKind::Text;
    preview.Format = "GBK";
    preview.CodePage = "GBK";
    preview.Data = "第一章\nhello\n";
    return preview;
}

// The preview moved to a screen of `dpi`, as Windows tells it.
void MoveToScale(HWND window, UINT dpi)
{
    RECT frame{};
    ::GetWindowRect(window, &frame);
    ::SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&frame));
}

TEST(PreviewLayout, EveryScaleHoldsTheSummaryTheButtonsAndTheContent)
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    HWND owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                                   instance, nullptr);
    ASSERT_NE(owner, nullptr);
    for (const UINT dpi : {96u, 120u, 144u, 192u}) {
        const std::string scale = std::to_string(dpi) + " dpi";
        // Left narrower than it may be, in an earlier run.
        RememberPreviewPlace({40, 40, 300, 200});
        TWin32Preview preview(instance, owner);
        const HWND window = preview.Window();
        MoveToScale(window, dpi);
        for (const auto& [name, shown] : {std::pair{"a picture", Picture()}, std::pair{"a text", Text()}}) {
            preview.Show(shown, false);
            ExpectLaidOut(window, scale + ", " + name + ", opened where it was left");
            MINMAXINFO least{};
            ::SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&least));
            RECT frame{};
            ::GetWindowRect(window, &frame);
            EXPECT_GE(frame.right - frame.left, least.ptMinTrackSize.x) << scale;
            EXPECT_GE(frame.bottom - frame.top, least.ptMinTrackSize.y) << scale;
            // (Opened, not moved yet: inside the work area.)
            const RECT area = WorkAreaOf(window);
            EXPECT_TRUE(shown.Kind != TPreviewKind::Image
                        || (frame.left >= area.left && frame.top >= area.top && frame.right <= area.right
                            && frame.bottom <= area.bottom))
                << scale << ": off the work area";
            // The least size the window can be dragged to, then wider again;
            // each time every control is to be drawn anew whole, not only
            // where it grew (a summary would keep lines of the narrow layout).
            for (const int width : {int(least.ptMinTrackSize.x), int(least.ptMinTrackSize.x) * 2}) {
                ::RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
                RECT before{};
                ::GetWindowRect(window, &before);
                ::SetWindowPos(window, nullptr, 0, 0, width, least.ptMinTrackSize.y, SWP_NOZORDER | SWP_NOACTIVATE);
                const std::string what = scale + ", " + name + ", " + std::to_string(width) + " px wide";
                ExpectLaidOut(window, what);
                const bool resized = before.right - before.left != width;
                for (const TShownControl& c : resized ? ShownControls(window) : std::vector<TShownControl>{}) {
                    RECT inside{}, due{};
                    ::GetClientRect(c.Handle, &inside);
                    ::GetUpdateRect(c.Handle, &due, FALSE);
                    EXPECT_TRUE(::EqualRect(&inside, &due)) << what << ": control " << std::string(c.Class.begin(), c.Class.end()) << " not drawn anew whole: " << due.left << "," << due.top << "," << due.right << "," << due.bottom << " of " << inside.right << "x" << inside.bottom;
                }
            }
        }
    }
    ::DestroyWindow(owner);
}

}  // namespace
}  // namespace qov
