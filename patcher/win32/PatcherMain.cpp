// The players' patcher on Windows: the patch it carries (appended to this
// program, see archive/CarriedPatch.h) applied to the archive beside it or
// one the player picks, in a small window of native controls laid out from
// 96-dpi pixels for the screen it is on; or, with /S, without a window, its
// exit status saying what came of it.

#include "archive/CarriedPatch.h"
#include "archive/Patch.h"
#include "patcher/Patcher.h"
#include "platform/Directories.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/win32/Dialogs.h"
#include "platform/win32/Win32.h"
#include "ui/Design.h"
#include "ui/Texts.h"
#include "ui/win32/Dpi.h"
#include "ui/win32/WindowProc.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace qov {
namespace {

constexpr wchar_t kWindowClass[] = L"QovPatcherWindow";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

std::wstring W(const std::string& text)
{
    return win32::Wide(text);
}

// The window as designed, in 96-dpi pixels of its client area, in tab order.
enum TPatcherControlId { kSummary, kArchiveLabel, kArchive, kBrowse, kProgress, kStatus, kApply, kRestore, kQuit, kCount };
// One child window as CreateWindowExW takes it. A null Caption makes the control with empty text.
struct TPatcherControl {
    const wchar_t* Class;
    DWORD Style;
    DWORD ExStyle;
    int Left, Top, Width, Height;
    const TText* Caption;
};
// The rows stand in the order of TPatcherControlId: the constructor and LayOut use one index for
// both this table and controls_, so a row moved without its enumerator gives a control another's
// role. The widest rows end at 12 + 436 = 448, which leaves a margin of 12 in the client width of
// 460.
const TPatcherControl kControls[kCount] = {
    {L"EDIT", ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 12, 12, 436, 112, nullptr},
    {L"STATIC", 0, 0, 12, 139, 72, 16, &kLabel1},
    {L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 86, 135, 318, 23, nullptr},
    {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, 410, 135, 38, 23, &kButtonBrowse},
    {PROGRESS_CLASSW, 0, 0, 12, 168, 436, 18, nullptr},
    {L"STATIC", SS_LEFTNOWORDWRAP, 0, 12, 194, 436, 16, nullptr},
    {L"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 196, 218, 84, 26, &kPatcherApply},
    {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, 286, 218, 76, 26, &kMenuRestore},
    {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, 368, 218, 80, 26, &kPatcherQuit},
};
constexpr int kClientWidth = 460;
constexpr int kClientHeight = 256;
constexpr int kFontHeight = 12;

// The window, its controls and the work they start, all on one thread. ApplyPatch runs inside a
// button's handler and calls back through TWork, whose Yield dispatches waiting messages; so
// Handle can be entered again in the middle of Apply, and busy_ is what keeps a second job or a
// close from cutting in.
class TPatcherWindow {
public:
    TPatcherWindow(HINSTANCE instance, std::string program, std::optional<TPatchSource> patch, std::string archive)
        : instance_(instance), program_(std::move(program)), patch_(std::move(patch)), dialogs_(nullptr, kPatcherTitle)
    {
        RegisterObjectClass<TPatcherWindow>(instance, kWindowClass, TClassIcon::Ours);
        const int dpi = int(DpiOf(nullptr));
        // The size is a first one, for the DPI known before there is a window; LayOut sets it
        // again from the DPI of the window made.
        window_ = ::CreateWindowExW(0, kWindowClass, W(kPatcherTitle).c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                    Scaled(kClientWidth, dpi), Scaled(kClientHeight, dpi), nullptr, nullptr, instance,
                                    this);
        dialogs_.SetOwner(window_);
        for (int i = 0; i < kCount; ++i) {
            const TPatcherControl& c = kControls[i];
            // The controls are made without a size, which LayOut gives them. Their ids start at
            // 1000, clear of IDOK (1) and IDCANCEL (2), which the dialog keys send.
            controls_[i] = ::CreateWindowExW(c.ExStyle, c.Class, c.Caption ? W(*c.Caption).c_str() : L"",
                                             WS_CHILD | WS_VISIBLE | c.Style, 0, 0, 0, 0, window_,
                                             reinterpret_cast<HMENU>(INT_PTR(1000 + i)), instance, nullptr);
        }
        // Start comes after the layout and after all controls exist, since it fills their texts
        // and switches them on or off.
        LayOut(DpiOf(window_), nullptr);
        Start(archive);
    }
    // When the window was closed in the usual way, WM_DESTROY has already set window_ to null and
    // only the font is left. The font goes last, as the controls draw with it.
    ~TPatcherWindow()
    {
        if (window_)
            ::DestroyWindow(window_);
        ::DeleteObject(font_);
    }
    TPatcherWindow(const TPatcherWindow&) = delete;
    TPatcherWindow& operator=(const TPatcherWindow&) = delete;

    HWND Window() const { return window_; }
    bool Ready() const { return controls_[kCount - 1] != nullptr; }

    // The loop ends on WM_QUIT (0) and on an error (-1) alike. The result is exit_ as the last
    // Apply left it.
    int Run()
    {
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0)
            Dispatch(message);
        return exit_;
    }

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_COMMAND: {
            const auto from = reinterpret_cast<HWND>(lParam);
            // Fires for typing and also when SetText changes the path, so Restore follows the
            // archive named at the moment.
            if (from == controls_[kArchive] && HIWORD(wParam) == EN_CHANGE) {
                CommandsChanged();
                return 0;
            }
            if (HIWORD(wParam) != BN_CLICKED)
                break;
            // Enter and Escape arrive from IsDialogMessageW as IDOK and IDCANCEL with no control
            // handle, and with a high word of 0, which equals BN_CLICKED. Quit only posts
            // WM_CLOSE, so that button, Escape and the title bar share the one rule for closing
            // during work.
            if (from == controls_[kApply] || (!from && LOWORD(wParam) == IDOK))
                Guarded([&] { Apply(); });
            else if (from == controls_[kRestore])
                Guarded([&] { Restore(); });
            else if (from == controls_[kBrowse])
                Guarded([&] { Browse(); });
            else if (from == controls_[kQuit] || (!from && LOWORD(wParam) == IDCANCEL))
                ::PostMessageW(window_, WM_CLOSE, 0, 0);
            return 0;
        }
        case WM_DPICHANGED:
            // The high word is the new DPI, and lParam points to the rectangle Windows proposes
            // for the window at it.
            LayOut(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_ACTIVATE:
            // As a dialog does: the control that had the focus gets it back
            // when the window is active again (after a message box, say).
            if (LOWORD(wParam) == WA_INACTIVE) {
                // Only a focus inside this window is remembered; anything else leaves the earlier
                // choice standing.
                if (const HWND focused = ::GetFocus(); focused && ::IsChild(window_, focused))
                    lastFocus_ = focused;
            } else {
                Refocus();
            }
            return 0;
        case WM_CLOSE:
            // During work a close stops it; the window goes once it has.
            if (busy_)
                stopping_ = true;
            else
                ::DestroyWindow(window_);
            return 0;
        case WM_DESTROY:
            // From here on the destructor does not destroy the window again, and Dispatch no
            // longer treats messages as a dialog's.
            window_ = nullptr;
            ::PostQuitMessage(exit_);
            return 0;
        default: break;
        }
        return ::DefWindowProcW(window_, message, wParam, lParam);
    }

    HWND window_ = nullptr;

private:
    // One message handled, for Run and for the Yield of running work, so keys act the same in
    // both. False means WM_QUIT, which matters to Yield alone: GetMessageW already ends Run's loop
    // on it.
    bool Dispatch(MSG& message)
    {
        if (message.message == WM_QUIT)
            return false;
        // The summary, a text of many lines, would keep Tab for itself: it
        // moves on from there as from any control.
        if (window_ && message.hwnd == controls_[kSummary] && message.wParam == VK_TAB
            && (message.message == WM_KEYDOWN || message.message == WM_CHAR)) {
            // GetKeyState is negative while Shift is down, which makes the step go backwards.
            // WM_CHAR is swallowed without a step, or one key press could move twice.
            if (message.message == WM_KEYDOWN)
                ::SetFocus(::GetNextDlgTabItem(window_, controls_[kSummary], ::GetKeyState(VK_SHIFT) < 0));
            return true;
        }
        // A message that IsDialogMessageW took has been dispatched by it already, so sending it on
        // as well would handle it twice.
        if (!window_ || !::IsDialogMessageW(window_, &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        return true;
    }

    void LayOut(UINT dpi, const RECT* suggested)
    {
        const int d = int(dpi);
        // A negative height asks for the height of the characters and not of the line: -12 at 96
        // dpi. The new font is given to every control before the old one is deleted at the end, so
        // no control is left holding a deleted font.
        HFONT font = ::CreateFontW(-Scaled(kFontHeight, d), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                   L"宋体");
        // On a change of DPI the proposed rectangle is taken as it is; the window is placed by
        // design only the first time.
        if (suggested) {
            ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                           suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            // Where the main window stands as designed, inside the work area.
            const SIZE frame = FrameSize(Scaled(kClientWidth, d), Scaled(kClientHeight, d), kStyle, 0, dpi);
            const RECT area = WorkAreaOf(window_);
            // The frame size counts the caption and borders around the client area, so the whole
            // window, not just its contents, is fitted into the work area.
            const TPlace place = PlaceInside({Scaled(kDesignedWindow.Left, d), Scaled(kDesignedWindow.Top, d), int(frame.cx),
                                              int(frame.cy)},
                                             {int(area.left), int(area.top), int(area.right), int(area.bottom)});
            ::SetWindowPos(window_, nullptr, place.X, place.Y, place.Width, place.Height, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        for (int i = 0; i < kCount; ++i) {
            const TPatcherControl& c = kControls[i];
            ::MoveWindow(controls_[i], Scaled(c.Left, d), Scaled(c.Top, d), Scaled(c.Width, d), Scaled(c.Height, d),
                         TRUE);
            ::SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        }
        ::DeleteObject(std::exchange(font_, font));
    }

    template <class Handler>
    void Guarded(Handler&& handler)
    {
        // Nothing thrown by a handler may pass through the window procedure into Windows, so it
        // ends here as a message.
        try {
            handler();
        } catch (...) {
            dialogs_.ShowError(DescribeError(std::current_exception()));
        }
        // The close that WM_CLOSE put off while work ran. A handler entered from Yield also ends
        // here, but busy_ is still set then, so the window stays until the outer handler returns.
        if (stopping_ && !busy_)
            ::DestroyWindow(window_);
    }

    std::string Text(int control) const
    {
        // The extra character is room for the terminating zero, which GetWindowTextW writes but
        // does not count: "ab" needs a buffer of 3 and is cut back to 2.
        std::wstring text(size_t(::GetWindowTextLengthW(controls_[control])) + 1, L'\0');
        text.resize(size_t(::GetWindowTextW(controls_[control], text.data(), int(text.size()))));
        return win32::Narrow(text);
    }
    void SetText(int control, const std::string& text) { ::SetWindowTextW(controls_[control], W(text).c_str()); }
    // The summary box takes Windows' line ends.
    void SetSummary(const std::string& text)
    {
        // "a\nb" becomes "a\r\nb". The text must come with bare '\n', since an existing "\r\n"
        // would get a second '\r'.
        std::string lines;
        for (const char c : text)
            c == '\n' ? lines += "\r\n" : lines += c;
        SetText(kSummary, lines);
    }

    // What the patch holds, and the archive beside the patcher when it is there.
    void Start(const std::string& archive)
    {
        if (!patch_) {
            SetSummary(kPatcherNoPatch);
        } else {
            // If the summary cannot be read, summary_ stays empty, and that keeps Apply disabled
            // for good.
            try {
                summary_ = ReadPatchSummary(*patch_, {});
                SetSummary(PatchSummaryText(*summary_));
            } catch (...) {
                SetSummary(PatchNotAppliedText(DescribeError(std::current_exception())));
            }
        }
        std::string chosen = archive;
        // An archive from the command line is shown without checking that it exists; only the one
        // looked for beside the patcher is checked.
        if (chosen.empty() && summary_) {
            const auto beside = ArchiveBeside(program_, summary_->MadeAgainst);
            if (beside && ExistingFile(*beside))
                chosen = *beside;
            else
                SetText(kStatus, PatcherNotBesideText(summary_->MadeAgainst));
        }
        SetText(kArchive, chosen);
        CommandsChanged();
        // The focus is only noted here; Refocus sets it when the window becomes active.
        lastFocus_ = controls_[summary_ ? kApply : kQuit];
    }

    // The focus to the control that last had it, or the first button on.
    void Refocus()
    {
        // SetFocus on a disabled control would leave the keyboard without a target, so Apply takes
        // over if it is enabled, else Quit, which CommandsChanged always enables.
        if (!lastFocus_ || !::IsWindowEnabled(lastFocus_))
            lastFocus_ = controls_[::IsWindowEnabled(controls_[kApply]) ? kApply : kQuit];
        ::SetFocus(lastFocus_);
    }

    // Sets every button from busy_, summary_ and the archive's path. It must be called after each
    // change of these, and after a change on disk that may add or remove a backup.
    void CommandsChanged()
    {
        std::string backup;
        if (!busy_) {
            // The path may be half typed; a lookup that throws just counts as no backup and leaves
            // Restore off.
            try {
                const std::string archive = Text(kArchive);
                backup = archive.empty() ? std::string() : FindBackup(archive);
            } catch (...) {
            }
        }
        ::EnableWindow(controls_[kApply], !busy_ && summary_);
        ::EnableWindow(controls_[kBrowse], !busy_);
        ::EnableWindow(controls_[kArchive], !busy_);
        ::EnableWindow(controls_[kRestore], !busy_ && !backup.empty());
        ::EnableWindow(controls_[kQuit], TRUE);
    }

    std::optional<std::string> Browse()
    {
        const std::string current = Text(kArchive);
        // The dialog opens in the folder of the current path: "C:\g\a.qov" gives "C:\g\", and a
        // bare name gives an empty folder.
        const auto chosen = dialogs_.OpenFile(kOpenFilter,
                                              ChooseArchiveForPatchTitle(summary_ ? summary_->MadeAgainst : ""),
                                              current.substr(0, current.size() - std::string(FileNameOf(current)).size()));
        if (chosen)
            SetText(kArchive, *chosen);
        return chosen;
    }

    // The work: the bar, the window's messages between steps, a close as a stop.
    TWork Work(int64_t entries)
    {
        // The bar counts in int, so a larger number of entries is cut to INT32_MAX, and 0 becomes
        // 1 to keep the range from being empty.
        const int maximum = int(std::clamp<int64_t>(entries, 1, INT32_MAX));
        ::SendMessageW(controls_[kProgress], PBM_SETRANGE32, 0, maximum);
        ::SendMessageW(controls_[kProgress], PBM_SETPOS, 0, 0);
        TWork work;
        work.Progress = [this, maximum](int64_t done, int64_t) {
            ::SendMessageW(controls_[kProgress], PBM_SETPOS, WPARAM(std::clamp<int64_t>(done, 0, maximum)), 0);
        };
        // Empties the message queue and returns to the work. Without it the window would not
        // repaint, and a close would not be seen until the end.
        work.Yield = [this] {
            MSG message;
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                if (!Dispatch(message)) {
                    stopping_ = true;
                    return;
                }
        };
        // Read by the work as it goes; WM_CLOSE sets the flag through Yield, and Apply catches the
        // WorkStopped that follows.
        work.StopRequested = [this] { return stopping_; };
        return work;
    }

    // The buttons off while the work runs, and on again however it ends,
    // the focus back where it was (turning the focused button off lost it).
    class TBusy {
    public:
        // The focus is read before CommandsChanged disables the controls, because disabling the
        // focused one loses it.
        explicit TBusy(TPatcherWindow& window) : window_(window), focused_(::GetFocus())
        {
            window_.busy_ = true;
            window_.CommandsChanged();
        }
        ~TBusy()
        {
            window_.busy_ = false;
            window_.CommandsChanged();
            // With no focus at the start, or one outside this window, lastFocus_ is kept and
            // Refocus chooses from that.
            if (focused_ && ::IsChild(window_.window_, focused_))
                window_.lastFocus_ = focused_;
            window_.Refocus();
        }

    private:
        TPatcherWindow& window_;
        HWND focused_;
    };

    void Apply()
    {
        // Needed although the button is disabled in these cases: Enter arrives as IDOK whatever
        // the state of the button.
        if (busy_ || !patch_ || !summary_)
            return;
        std::string archive = Text(kArchive);
        if (archive.empty()) {
            const auto chosen = Browse();
            if (!chosen)
                return;
            archive = *chosen;
        }
        TPatchApplyResult result;
        {
            // The inner block ends the busy state before the closing message is shown, on every
            // way out of it, the early returns included.
            TBusy busy(*this);
            SetText(kStatus, kPatcherApplying);
            try {
                const int64_t entries = std::max<int64_t>(summary_->ResultEntries, 1);
                result = ApplyPatch(archive, *patch_, {}, Work(entries));
                // The first run goes without SkipConflicts. On conflicts the player is asked,
                // still in the busy state, and a yes starts the whole patch again with conflicting
                // entries skipped, with the bar back at 0.
                if (result.Outcome == TPatchApplyResult::TOutcome::Conflicts) {
                    if (!dialogs_.Ask(PatchAppliedText(archive, result) + "\n" + kTextSkipConflicts, kCaptionNotice)) {
                        SetText(kStatus, kPatcherNotApplied);
                        exit_ = kPatcherConflicts;
                        return;
                    }
                    TPatchApplyOptions options;
                    options.SkipConflicts = true;
                    result = ApplyPatch(archive, *patch_, options, Work(entries));
                }
            } catch (const WorkStopped&) {
                // A stop comes from closing the window, so there is nothing to report: Guarded
                // destroys the window once this returns.
                return;
            } catch (...) {
                SetText(kStatus, kPatcherNotApplied);
                exit_ = kPatcherRefused;
                dialogs_.ShowWarning(PatchNotAppliedText(DescribeError(std::current_exception())));
                return;
            }
        }
        exit_ = PatcherExitOf(result);
        // A run that skipped conflicts counts as done here too. PBM_GETRANGE with FALSE returns
        // the upper limit of the bar.
        if (result.Outcome != TPatchApplyResult::TOutcome::Conflicts)  // done: the bar at its end
            ::SendMessageW(controls_[kProgress], PBM_SETPOS, WPARAM(::SendMessageW(controls_[kProgress], PBM_GETRANGE, FALSE, 0)), 0);
        SetText(kStatus, exit_ == kPatcherApplied ? kPatcherDone : kPatcherNotApplied);
        const std::string text = PatchAppliedText(archive, result);
        exit_ == kPatcherApplied ? dialogs_.ShowMessage(text) : dialogs_.ShowWarning(text);
    }

    void Restore()
    {
        if (busy_)
            return;
        const std::string archive = Text(kArchive);
        // Looked up again, since the files may have changed after the button was last enabled.
        const std::string backup = archive.empty() ? std::string() : FindBackup(archive);
        if (backup.empty())
            return dialogs_.ShowMessage(kTextNoBackup);
        if (!dialogs_.Confirm(RestoreQuestionText(archive, backup), kCaptionNotice))
            return;
        try {
            RestoreBackup(archive, backup);
        } catch (...) {
            // The path's text has not changed, so no EN_CHANGE will come; the button is refreshed
            // here by hand, after a failure as after a success.
            CommandsChanged();
            return dialogs_.ShowWarning(RestoreFailedText(DescribeError(std::current_exception())));
        }
        CommandsChanged();
        SetText(kStatus, kPatcherRestored);
        dialogs_.ShowMessage(RestoredText(archive, backup));
    }

    HINSTANCE instance_;
    std::string program_;
    std::optional<TPatchSource> patch_;
    // Empty without a patch or with one whose summary cannot be read; Apply needs it.
    std::optional<TPatchSummary> summary_;
    TWin32Dialogs dialogs_;
    HWND controls_[kCount] = {};
    HWND lastFocus_ = nullptr;  // the control with the focus, kept while the window is inactive
    HFONT font_ = nullptr;
    bool busy_ = false;
    // Set by a close during work and never cleared: once set, the window goes as soon as the work
    // has ended.
    bool stopping_ = false;
    int exit_ = kPatcherApplied;
};

}  // namespace
}  // namespace qov

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    std::vector<std::string> arguments;
    int count = 0;
    if (wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        // Word 0 is the program itself. The words come from the wide command line, since WinMain's
        // own argument is in the ANSI code page and could lose characters of a path.
        for (int i = 1; i < count; ++i)
            arguments.push_back(qov::win32::Narrow(words[i]));
        ::LocalFree(words);
    }
    const std::string program = qov::ExecutablePath();
    std::optional<qov::TPatchSource> patch;
    // A failed search leaves the patch empty: a silent run then exits with kPatcherRefused, and
    // the window says that it carries none.
    try {
        patch = qov::FindCarriedPatch(program);
    } catch (...) {
    }
    const auto start = qov::ParsePatcherArguments(arguments);
    // Decided before any window or COM is set up. Arguments that make no sense are not silent:
    // they open the window as if none had been given.
    if (start && start->Silent)
        return qov::ApplySilently(program, patch, start->Archive);

    // The progress bar's class must be registered before the window creates its controls.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The handler holds a reference to this object, so it is declared outside the block and
    // outlives the window whose errors it shows.
    qov::TWin32Dialogs errors(nullptr, qov::kPatcherTitle);
    qov::SetWindowErrorHandler([&](std::exception_ptr error) { errors.ShowError(qov::DescribeError(error)); });
    int code = 0;
    {
        // The block destroys the window and its dialogs before CoUninitialize takes COM away from
        // them.
        qov::TPatcherWindow window(instance, program, patch, start ? start->Archive : std::string());
        ::ShowWindow(window.Window(), show);
        ::UpdateWindow(window.Window());
        code = window.Run();
    }
    ::CoUninitialize();
    return code;
}
