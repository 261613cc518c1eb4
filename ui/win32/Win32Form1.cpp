#include "ui/win32/Win32Form1.h"

#include "platform/TextCodec.h"
#include "platform/Unicode.h"
#include "platform/win32/Win32.h"
#include "ui/Design.h"
#include "ui/Texts.h"
#include "ui/win32/Dpi.h"
#include "ui/win32/Win32FindBox.h"
#include "ui/win32/Win32Outside.h"
#include "ui/win32/Win32Preview.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <string_view>
#include <utility>

namespace qov {
namespace {

constexpr wchar_t kWindowClass[] = L"QovUnpackerForm1";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// Command numbers of the tree's menu: each item's TCommand after kCommandFirst,
// the code pages after kEncodingFirst, the languages after kLanguageFirst.
constexpr int kCommandFirst = 200;
constexpr int kEncodingFirst = 300;
constexpr int kLanguageFirst = 400;

// Posted to the window to analyse the archive named at start-up.
constexpr UINT kOpenAtStart = WM_APP + 1;
// Posted with a task to run on the window's thread (a std::function in
// lParam, owned by the message).
constexpr UINT kRunTask = WM_APP + 2;

std::wstring W(const std::string& text)
{
    return win32::Wide(text);
}

}  // namespace

TWin32Form1::TWin32Form1(HINSTANCE instance, TDialogs& dialogs) : instance_(instance)
{
    RegisterObjectClass<TWin32Form1>(instance, kWindowClass, TClassIcon::Ours);

    // A fixed single border with the system menu and the minimize box,
    // standing where the design puts it, laid out for the screen's scale.
    const UINT dpi = DpiOf(nullptr);
    window_ = ::CreateWindowExW(WS_EX_ACCEPTFILES, kWindowClass, W(kTitle).c_str(), kStyle,
                                Scaled(kDesignedWindow.Left, int(dpi)), Scaled(kDesignedWindow.Top, int(dpi)),
                                Scaled(kDesignedWindow.ClientWidth, int(dpi)), Scaled(kDesignedWindow.ClientHeight, int(dpi)),
                                nullptr, nullptr, instance, this);
    MakeControls();
    LayOut(DpiOf(window_), nullptr);
    fileWatch_ = std::make_unique<TWin32FileWatch>([this](std::function<void()> task) { Post(std::move(task)); });
    form_ = std::make_unique<TForm1>(*this, dialogs);
    CommandsChanged();
}

TWin32Form1::~TWin32Form1()
{
    form_.reset();
    fileWatch_.reset();
    findBox_.reset();
    preview_.reset();
    if (window_)
        ::DestroyWindow(window_);
    ::DeleteObject(windowFont_);
    ::DeleteObject(captionFont_);
}

void TWin32Form1::MakeControls()
{
    // Made in the designed order, which is the tab order: Tab follows the
    // order controls are made.
    for (const TDesignedControl& d : kDesignedControls) {
        DWORD exStyle = 0;
        const wchar_t* kind = L"STATIC";
        DWORD style = 0;
        switch (d.Kind) {
        case TDesignKind::Label: break;
        case TDesignKind::Edit:
            exStyle = WS_EX_CLIENTEDGE, kind = L"EDIT", style = WS_TABSTOP | ES_AUTOHSCROLL;
            break;
        case TDesignKind::Button: kind = L"BUTTON", style = WS_TABSTOP | BS_PUSHBUTTON; break;
        case TDesignKind::Tree:
            exStyle = WS_EX_CLIENTEDGE, kind = WC_TREEVIEWW;
            style = WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_INFOTIP
                    | TVS_EDITLABELS;
            break;
        case TDesignKind::Progress: kind = PROGRESS_CLASSW; break;
        }
        HWND control = ::CreateWindowExW(exStyle, kind, d.Caption ? W(*d.Caption).c_str() : L"", WS_CHILD | WS_VISIBLE | style,
                                         0, 0, 0, 0, window_, nullptr, instance_, nullptr);
        designed_.push_back(control);
        if (d.Control != TControl::None)
            controls_[size_t(d.Control)] = control;
        else if (std::string_view(d.Name) == "Label1")
            Label1 = control;
        else
            Label2 = control;
    }
    Edit1 = HandleOf(TControl::Edit1);
    Button1 = HandleOf(TControl::Button1);
    TreeView1 = HandleOf(TControl::TreeView1);
    Edit2 = HandleOf(TControl::Edit2);
    Button2 = HandleOf(TControl::Button2);
    Button3 = HandleOf(TControl::Button3);
    Button4 = HandleOf(TControl::Button4);
    ProgressBar1 = HandleOf(TControl::ProgressBar1);
    ::SetFocus(Edit1);
}

void TWin32Form1::LayOut(UINT dpi, const RECT* suggested)
{
    const int d = int(dpi);
    // The window's font, and 宋体 for the labels and the two commands, in
    // the character set every Windows has it for; their designed heights
    // scaled.
    HFONT windowFont = ::CreateFontW(-Scaled(kDesignedWindow.WindowFontHeight, d), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                     FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    HFONT captionFont = ::CreateFontW(-Scaled(kDesignedWindow.CaptionFontHeight, d), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                      FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                      DEFAULT_PITCH | FF_DONTCARE, L"宋体");
    if (suggested) {
        ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        const SIZE frame = FrameSize(Scaled(kDesignedWindow.ClientWidth, d), Scaled(kDesignedWindow.ClientHeight, d),
                                     kStyle, WS_EX_ACCEPTFILES, dpi);
        ::SetWindowPos(window_, nullptr, Scaled(kDesignedWindow.Left, d), Scaled(kDesignedWindow.Top, d), frame.cx,
                       frame.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (size_t i = 0; i < std::size(kDesignedControls); ++i) {
        const TDesignedControl& c = kDesignedControls[i];
        ::MoveWindow(designed_[i], Scaled(c.Left, d), Scaled(c.Top, d), Scaled(WidthIn(c, Language()), d),
                     Scaled(c.Height, d), TRUE);
        ::SendMessageW(designed_[i], WM_SETFONT,
                       reinterpret_cast<WPARAM>(c.Font == TDesignFont::Caption ? captionFont : windowFont), TRUE);
    }
    TreeView_SetIndent(TreeView1, Scaled(kDesignedWindow.TreeIndent, d));
    ::DeleteObject(std::exchange(windowFont_, windowFont));
    ::DeleteObject(std::exchange(captionFont_, captionFont));
}

HWND TWin32Form1::HandleOf(TControl control) const
{
    return controls_[size_t(control)];
}

std::string TWin32Form1::Text(TControl edit) const
{
    HWND control = HandleOf(edit);
    std::wstring text(size_t(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(size_t(::GetWindowTextW(control, text.data(), int(text.size()))));
    return win32::Narrow(text);
}

void TWin32Form1::SetText(TControl edit, const std::string& text)
{
    ::SetWindowTextW(HandleOf(edit), W(text).c_str());
}

void TWin32Form1::SetProgress(int position, int maximum)
{
    ::SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, maximum);
    ::SendMessageW(ProgressBar1, PBM_SETPOS, WPARAM(position), 0);
}

void TWin32Form1::ShowTree(std::shared_ptr<const TTreeNodes> nodes)
{
    nodes_ = std::move(nodes);
    ::SendMessageW(TreeView1, WM_SETREDRAW, FALSE, 0);
    TreeView_DeleteAllItems(TreeView1);
    // Each item asks for its text when shown (from nodes_), and comes
    // expanded; nodes come parents first, so each parent's item exists.
    std::vector<HTREEITEM>& items = items_;
    items.assign(nodes_->Count() + 1, TVI_ROOT);
    for (TNodeId node = 1; node <= TNodeId(nodes_->Count()); ++node) {
        TVINSERTSTRUCTW insert{};
        insert.hParent = items[size_t(nodes_->Parent(node))];
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_CHILDREN;
        insert.item.pszText = LPSTR_TEXTCALLBACKW;
        insert.item.lParam = node;
        insert.item.cChildren = nodes_->ChildCount(node) > 0 ? 1 : 0;
        insert.item.state = nodes_->ChildCount(node) > 0 ? TVIS_EXPANDED : 0;
        insert.item.stateMask = TVIS_EXPANDED;
        items[size_t(node)] = TreeView_InsertItem(TreeView1, &insert);
    }
    ::SendMessageW(TreeView1, WM_SETREDRAW, TRUE, 0);
    ::SendMessageW(TreeView1, WM_VSCROLL, SB_TOP, 0);
    ::InvalidateRect(TreeView1, nullptr, TRUE);
}

std::optional<TNodeId> TWin32Form1::CurrentNode() const
{
    const HTREEITEM chosen = TreeView_GetSelection(TreeView1);
    if (!chosen)
        return std::nullopt;
    TVITEMW item{};
    item.mask = TVIF_PARAM;
    item.hItem = chosen;
    if (!TreeView_GetItem(TreeView1, &item))
        return std::nullopt;
    return TNodeId(item.lParam);
}

void TWin32Form1::SelectNode(TNodeId node)
{
    if (node <= 0 || size_t(node) >= items_.size())
        return;
    TreeView_SelectItem(TreeView1, items_[size_t(node)]);
    TreeView_EnsureVisible(TreeView1, items_[size_t(node)]);
}

void TWin32Form1::EditNodeText(TNodeId node)
{
    if (node <= 0 || size_t(node) >= items_.size())
        return;
    ::SetFocus(TreeView1);
    TreeView_EnsureVisible(TreeView1, items_[size_t(node)]);
    editing_ = true;
    if (!TreeView_EditLabel(TreeView1, items_[size_t(node)]))
        editing_ = false;
}

void TWin32Form1::LanguageChanged()
{
    for (size_t i = 0; i < std::size(kDesignedControls); ++i)
        if (kDesignedControls[i].Caption)
            ::SetWindowTextW(designed_[i], W(*kDesignedControls[i].Caption).c_str());
    // Where the English needs more room than the Chinese, the design says how much.
    RECT frame{};
    ::GetWindowRect(window_, &frame);
    LayOut(DpiOf(window_), &frame);
    // The find box is made again in the new language, where it stood.
    if (findBox_) {
        const bool shown = ::IsWindowVisible(findBox_->Window());
        findBox_.reset();
        if (shown)
            OpenFindBox();
    }
    if (preview_)
        preview_->SetTexts();
}

void TWin32Form1::SetCaption(const std::string& text)
{
    ::SetWindowTextW(window_, W(text).c_str());
}

void TWin32Form1::OpenFindBox()
{
    if (!findBox_)
        findBox_ = std::make_unique<TWin32FindBox>(
            instance_, window_,
            [this](const std::string& text, bool forward, bool inContent) {
                return form_->FindStep(text, forward, inContent);
            },
            [this] { form_->FindClosed(); });
    findBox_->Open();
}

void TWin32Form1::FindNext(bool forward)
{
    if (findBox_)
        findBox_->Find(forward);
    else
        OpenFindBox();
}

bool TWin32Form1::OpenFolder(const std::string& path)
{
    // Above 32: the shell opened it.
    return reinterpret_cast<INT_PTR>(::ShellExecuteW(window_, L"open", W(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL))
           > 32;
}

void TWin32Form1::CommandsChanged()
{
    if (!form_)
        return;
    ::EnableWindow(Button3, form_->CommandOn(TCommand::Analyse));
    ::EnableWindow(Button4, form_->CommandOn(TCommand::Export));
}

TControl TWin32Form1::Focused() const
{
    const HWND focused = ::GetFocus();
    for (TControl c : kFocusableControls)
        if (focused && focused == HandleOf(c))
            return c;
    return TControl::None;
}

void TWin32Form1::Focus(TControl control)
{
    // Kept for when the window is active again, too: a message box closed
    // just now may give the activation back after this.
    if (HWND h = HandleOf(control)) {
        lastFocus_ = h;
        if (::GetActiveWindow() == window_)
            ::SetFocus(h);
    }
}

bool TWin32Form1::Dispatch(MSG& message)
{
    if (message.message == WM_QUIT)
        return false;
    const auto inside = [&](HWND window) { return window && (message.hwnd == window || ::IsChild(window, message.hwnd)); };
    const HWND previewWindow = preview_ ? preview_->Window() : nullptr;
    const HWND findWindow = findBox_ ? findBox_->Window() : nullptr;
    // Ctrl+F opens the find box, F3 and Shift+F3 step through its matches,
    // from the window or the box.
    if (message.message == WM_KEYDOWN && (inside(window_) || inside(findWindow))) {
        const bool control = ::GetKeyState(VK_CONTROL) < 0;
        if (message.wParam == 'F' && control) {
            form_->Run(TCommand::Find);
            return true;
        }
        if (message.wParam == VK_F3) {
            if (::GetKeyState(VK_SHIFT) < 0)
                FindNext(false);
            else
                form_->Run(TCommand::FindNext);
            return true;
        }
    }
    // In the tree's label editor, Enter takes the text and Escape leaves
    // it: the dialog keys would take them for the window's buttons.
    const HWND labelEditor = TreeView1 ? TreeView_GetEditControl(TreeView1) : nullptr;
    if (labelEditor && message.hwnd == labelEditor && message.message == WM_KEYDOWN
        && (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE)) {
        TreeView_EndEditLabelNow(TreeView1, message.wParam == VK_ESCAPE);
        return true;
    }
    if (labelEditor && message.hwnd == labelEditor && message.message == WM_CHAR
        && (message.wParam == L'\r' || message.wParam == 27))
        return true;
    // Delete removes the chosen node, F2 renames it in place: in the tree alone.
    if (message.message == WM_KEYDOWN && message.hwnd == TreeView1 && ::GetKeyState(VK_CONTROL) >= 0
        && ::GetKeyState(VK_SHIFT) >= 0 && (message.wParam == VK_DELETE || message.wParam == VK_F2)) {
        form_->Run(message.wParam == VK_DELETE ? TCommand::Remove : TCommand::Rename);
        return true;
    }
    // Shift+F10 and the menu key open the tree's menu where its item is
    // chosen, whichever way the tree control would pass them on.
    const bool menuKey = (message.message == WM_KEYDOWN && message.wParam == VK_APPS)
                         || (message.message == WM_SYSKEYDOWN && message.wParam == VK_F10 && ::GetKeyState(VK_SHIFT) < 0);
    if (menuKey && message.hwnd == TreeView1) {
        ShowTreeMenu(-1);
        return true;
    }
    // Tab and Enter move and press in whichever window they are meant for.
    const HWND dialog = inside(previewWindow) ? previewWindow : inside(findWindow) ? findWindow : window_;
    if (!::IsDialogMessageW(dialog, &message)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // The control with the focus, kept for when the window is active again.
    const HWND focused = ::GetFocus();
    if (window_ && focused && ::IsChild(window_, focused))
        lastFocus_ = focused;
    return true;
}

void TWin32Form1::ProcessEvents()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!Dispatch(message)) {
            // The loop that waits for the end ends too.
            ::PostQuitMessage(int(message.wParam));
            return;
        }
    }
}

void TWin32Form1::ShowPreview(TPreview preview, bool inFront)
{
    if (!preview_) {
        preview_ = std::make_unique<TWin32Preview>(instance_, window_);
        preview_->Closed = [this] {
            if (form_)
                form_->PreviewClosed();
        };
    }
    preview_->Show(std::move(preview), inFront);
}

void TWin32Form1::PreviewDecoded(TPreview preview)
{
    if (preview_ && ::IsWindowVisible(preview_->Window()))
        preview_->Show(std::move(preview), false);
}

void TWin32Form1::Post(std::function<void()> task)
{
    auto* posted = new std::function<void()>(std::move(task));
    if (!::PostMessageW(window_, kRunTask, 0, reinterpret_cast<LPARAM>(posted)))
        delete posted;
}

bool TWin32Form1::OpenWithSystem(const std::string& path)
{
    const std::wstring file = win32::Wide(path);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Failures are ours to tell; the program's window comes to the front.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.hwnd = window_;
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ::ShellExecuteExW(&info) != FALSE;
}

TFileWatch& TWin32Form1::FileWatch()
{
    return *fileWatch_;
}

void TWin32Form1::DragOut(HTREEITEM item)
{
    // The item dragged is the one chosen, as Explorer does it.
    if (item)
        TreeView_SelectItem(TreeView1, item);
    const std::vector<std::string> paths = form_->DragOut();
    // Written while the button was held: one let go meanwhile dropped nothing.
    if (paths.empty() || ::GetKeyState(VK_LBUTTON) >= 0)
        return;
    DragFilesOut(paths);
}

void TWin32Form1::OpenAtStart(std::vector<std::string> paths)
{
    startArchives_ = std::move(paths);
    ::PostMessageW(window_, kOpenAtStart, 0, 0);
}

void TWin32Form1::Close()
{
    ::PostMessageW(window_, WM_CLOSE, 0, 0);
}

int TWin32Form1::Run()
{
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        Dispatch(message);
    return int(message.wParam);
}

void TWin32Form1::ShowTreeMenu(LPARAM at)
{
    POINT where{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    if (at == -1) {
        // From the keyboard: at the chosen item, or the tree's corner.
        RECT rect{};
        const HTREEITEM chosen = TreeView_GetSelection(TreeView1);
        if (!chosen || !TreeView_GetItemRect(TreeView1, chosen, &rect, TRUE))
            ::GetClientRect(TreeView1, &rect);
        where = {rect.left, rect.bottom};
        ::ClientToScreen(TreeView1, &where);
    } else {
        // A right click chooses the item under it first.
        TVHITTESTINFO hit{};
        hit.pt = where;
        ::ScreenToClient(TreeView1, &hit.pt);
        if (const HTREEITEM item = TreeView_HitTest(TreeView1, &hit))
            TreeView_SelectItem(TreeView1, item);
    }
    HMENU menu = ::CreatePopupMenu();
    HMENU encodings = ::CreatePopupMenu();
    HMENU languages = ::CreatePopupMenu();
    for (size_t i = 0; i < std::size(kLanguages); ++i) {
        const UINT checked = kLanguages[i].Language == Language() ? MF_CHECKED : MF_UNCHECKED;
        ::AppendMenuW(languages, MF_STRING | checked, UINT_PTR(kLanguageFirst + int(i)), W(*kLanguages[i].Caption).c_str());
    }
    const auto state = [this](TCommand command) { return UINT(form_->CommandOn(command) ? MF_ENABLED : MF_GRAYED); };
    const auto& names = TextCodec::KnownNames();
    for (size_t i = 0; i < names.size(); ++i) {
        const UINT checked = names[i] == form_->EncodingName() ? MF_CHECKED : MF_UNCHECKED;
        ::AppendMenuW(encodings, MF_STRING | checked, UINT_PTR(kEncodingFirst + int(i)), W(names[i]).c_str());
    }
    for (const TDesignedMenuItem& item : kTreeMenu) {
        std::string text = *item.Caption;
        if (item.Shortcut)
            text.append("\t").append(item.Shortcut);
        const std::wstring caption = W(text);
        if (item.Command == TCommand::Encoding || item.Command == TCommand::Language) {
            HMENU submenu = item.Command == TCommand::Encoding ? encodings : languages;
            ::AppendMenuW(menu, MF_POPUP | state(item.Command), reinterpret_cast<UINT_PTR>(submenu), caption.c_str());
            continue;
        }
        ::AppendMenuW(menu, MF_STRING | state(item.Command), UINT_PTR(kCommandFirst + int(item.Command)), caption.c_str());
    }
    const int chosen = ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, where.x, where.y, 0, window_, nullptr);
    ::DestroyMenu(menu);
    if (chosen >= kLanguageFirst && chosen < kLanguageFirst + int(std::size(kLanguages)))
        form_->Run(TCommand::Language, LanguageCode(kLanguages[size_t(chosen - kLanguageFirst)].Language));
    else if (chosen >= kEncodingFirst && chosen < kEncodingFirst + int(names.size()))
        form_->Run(TCommand::Encoding, names[size_t(chosen - kEncodingFirst)]);
    else if (chosen >= kCommandFirst && chosen < kEncodingFirst)
        form_->Run(TCommand(chosen - kCommandFirst));
}

LRESULT TWin32Form1::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            const auto from = reinterpret_cast<HWND>(lParam);
            if (from && from == Button1)
                form_->Button1Click();
            else if (from && from == Button2)
                form_->Button2Click();
            else if (from && from == Button3)
                form_->Run(TCommand::Analyse);
            else if (from && from == Button4)
                form_->Run(TCommand::Export);
            else if (!from && LOWORD(wParam) == IDOK && ::GetFocus() == TreeView1) {
                // Enter, which the dialog keys turn into OK: on the tree, a
                // file's node is previewed; Shift+Enter opens it with
                // another program.
                if (::GetKeyState(VK_SHIFT) < 0)
                    form_->Run(TCommand::OpenWith);
                else
                    form_->TreeNodeActivated();
            }
            return 0;
        }
        break;
    case WM_DPICHANGED:
        // Moved to a monitor of another scale: laid out again for it.
        LayOut(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->hwndFrom != TreeView1)
            break;
        const auto copy = [](const std::u16string& text, wchar_t* to, int room) {
            const size_t n = std::min(text.size(), size_t(room - 1));
            std::copy_n(text.data(), n, to);
            to[n] = L'\0';
        };
        if (header->code == TVN_GETDISPINFOW) {
            auto* info = reinterpret_cast<NMTVDISPINFOW*>(lParam);
            if ((info->item.mask & TVIF_TEXT) && info->item.cchTextMax > 0)
                copy(ShownText(*nodes_, TNodeId(info->item.lParam)), info->item.pszText, info->item.cchTextMax);
            return 0;
        }
        if (header->code == TVN_GETINFOTIPW) {
            auto* tip = reinterpret_cast<NMTVGETINFOTIPW*>(lParam);
            if (tip->cchTextMax > 0)
                copy(Utf8ToUtf16(NodeTooltip(*nodes_, TNodeId(tip->lParam))), tip->pszText, tip->cchTextMax);
            return 0;
        }
        if (header->code == NM_DBLCLK) {
            form_->TreeNodeActivated();
            return 0;
        }
        if (header->code == TVN_BEGINDRAGW) {
            DragOut(reinterpret_cast<NMTREEVIEWW*>(lParam)->itemNew.hItem);
            return 0;
        }
        // A label edit only when 重命名 asked for it, its node's own text in
        // the editor (not the marks shown before it); the text given goes to
        // the behaviour once the editor is gone, and the item keeps what it
        // shows until the tree is built again.
        if (header->code == TVN_BEGINLABELEDITW) {
            auto* info = reinterpret_cast<NMTVDISPINFOW*>(lParam);
            if (!editing_)
                return TRUE;
            if (const HWND editor = TreeView_GetEditControl(TreeView1)) {
                const std::u16string text = nodes_->TextOf(TNodeId(info->item.lParam));
                ::SetWindowTextW(editor, reinterpret_cast<const wchar_t*>(text.c_str()));
                ::SendMessageW(editor, EM_SETSEL, 0, -1);
            }
            return FALSE;
        }
        if (header->code == TVN_ENDLABELEDITW) {
            // Once for each edit 重命名 began: the tree may say it again as
            // its editor goes (Wine's does when a box takes the focus).
            auto* info = reinterpret_cast<NMTVDISPINFOW*>(lParam);
            const bool asked = editing_;
            editing_ = false;
            if (asked && info->item.pszText) {
                const auto node = TNodeId(info->item.lParam);
                const std::string text = win32::Narrow(info->item.pszText);
                Post([this, node, text] { form_->NodeTextEdited(node, text); });
            }
            return FALSE;
        }
        // The preview, while open, shows what the tree chooses.
        if (header->code == TVN_SELCHANGEDW) {
            form_->TreeSelectionChanged();
            return 0;
        }
        break;
    }
    case kRunTask: {
        const std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
        (*task)();
        return 0;
    }
    case kOpenAtStart:
        form_->OpenAtStart(startArchives_);
        return 0;
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) == TreeView1) {
            ShowTreeMenu(lParam);
            return 0;
        }
        break;
    case WM_DROPFILES: {
        const auto drop = reinterpret_cast<HDROP>(wParam);
        POINT at{};
        ::DragQueryPoint(drop, &at);
        const std::vector<std::string> paths = DroppedFiles(drop);
        ::DragFinish(drop);
        RECT edit2{};
        ::GetWindowRect(Edit2, &edit2);
        ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&edit2), 2);
        RECT tree{};
        ::GetWindowRect(TreeView1, &tree);
        ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&tree), 2);
        if (paths.empty())
            return 0;
        if (::PtInRect(&tree, at)) {
            // On a node of the tree: added below it (the top, in the tree's empty part).
            TVHITTESTINFO hit{};
            hit.pt = at;
            ::MapWindowPoints(window_, TreeView1, &hit.pt, 1);
            TNodeId node = TTreeNodes::kTop;
            if (const HTREEITEM item = TreeView_HitTest(TreeView1, &hit)) {
                TVITEMW data{};
                data.mask = TVIF_PARAM;
                data.hItem = item;
                if (TreeView_GetItem(TreeView1, &data))
                    node = TNodeId(data.lParam);
            }
            form_->FilesDroppedOnNode(paths, node);
        } else {
            form_->FilesDropped(paths, ::PtInRect(&edit2, at) != FALSE);
        }
        return 0;
    }
    case WM_ACTIVATE:
        // As a dialog does: the control that had the focus gets it back when
        // the window is active again (after a message box, say).
        if (LOWORD(wParam) != WA_INACTIVE)
            ::SetFocus(lastFocus_ && ::IsWindowEnabled(lastFocus_) ? lastFocus_ : Edit1);
        return 0;
    case WM_CLOSE:
        if (form_->FormCloseQuery())
            ::DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        window_ = nullptr;
        ::PostQuitMessage(0);
        return 0;
    default: break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace qov
