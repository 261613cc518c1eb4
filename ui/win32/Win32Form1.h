#pragma once
// The window on Win32: the controls of TForm1 at their designed places, in
// the designed tab order, and the wiring of their messages to its handlers.
// What the window does is TForm1's.

#include "ui/Unit1.h"

#include "ui/win32/WindowProc.h"

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <vector>

namespace qov {

class TDialogs;
class TWin32Preview;
class TWin32FindBox;
class TWin32FileWatch;

class TWin32Form1 final : public TForm1View {
public:
    // Makes the window and its controls, then the behaviour (FormCreate).
    TWin32Form1(HINSTANCE instance, TDialogs& dialogs);
    ~TWin32Form1() override;
    TWin32Form1(const TWin32Form1&) = delete;
    TWin32Form1& operator=(const TWin32Form1&) = delete;

    HWND Window() const { return window_; }
    TForm1& Form() { return *form_; }
    // The message loop, until the window is gone; Tab moves between the
    // controls.
    int Run();
    // The archive named when the program was started: analysed once the
    // message loop runs (the window is shown by then).
    void OpenAtStart(std::vector<std::string> paths);

    HWND Label1 = nullptr;
    HWND Edit1 = nullptr;
    HWND Button1 = nullptr;
    HWND Label2 = nullptr;
    HWND Edit2 = nullptr;
    HWND Button2 = nullptr;
    HWND ProgressBar1 = nullptr;
    HWND TreeView1 = nullptr;
    HWND Button3 = nullptr;
    HWND Button4 = nullptr;

    // TForm1View
    std::string Text(TControl edit) const override;
    void SetText(TControl edit, const std::string& text) override;
    void SetProgress(int position, int maximum) override;
    void ShowTree(std::shared_ptr<const TTreeNodes> nodes) override;
    std::optional<TNodeId> CurrentNode() const override;
    void SelectNode(TNodeId node) override;
    void SetCaption(const std::string& text) override;
    void CommandsChanged() override;
    TControl Focused() const override;
    void Focus(TControl control) override;
    void ProcessEvents() override;
    void ShowPreview(TPreview preview, bool inFront) override;
    void PreviewDecoded(TPreview preview) override;
    void Post(std::function<void()> task) override;
    void Close() override;
    void OpenFindBox() override;
    // F3 (forward) or Shift+F3: a step of the find box, which opens first.
    void FindNext(bool forward) override;
    bool OpenWithSystem(const std::string& path) override;
    TFileWatch& FileWatch() override;
    // The tree's label editing, begun here and nowhere else (a slow second
    // click on a chosen item does not begin it).
    void EditNodeText(TNodeId node) override;
    void LanguageChanged() override;
    bool OpenFolder(const std::string& path) override;

private:
    template <class T>
    friend LRESULT CALLBACK ObjectWindowProc(HWND, UINT, WPARAM, LPARAM);
    bool Ready() const { return form_ != nullptr; }
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void MakeControls();
    // Places the controls and sizes the fonts for a screen of `dpi`; the
    // window at its designed place, or at `suggested` when the system asks.
    void LayOut(UINT dpi, const RECT* suggested);
    void ShowTreeMenu(LPARAM at);
    HWND HandleOf(TControl control) const;
    bool Dispatch(MSG& message);
    // The tree's `item` dragged with the left button: its entries written, then dragged.
    void DragOut(HTREEITEM item);

    HWND controls_[std::size(kFocusableControls) + 1] = {};  // by TControl
    std::vector<HWND> designed_;  // as the design lists them
    HINSTANCE instance_;
    HWND window_ = nullptr;
    HFONT windowFont_ = nullptr;
    HFONT captionFont_ = nullptr;
    std::shared_ptr<const TTreeNodes> nodes_;  // what the tree shows; its items hold their node's number
    std::vector<HTREEITEM> items_;             // by node
    HWND lastFocus_ = nullptr;  // while the window is not active
    bool editing_ = false;      // EditNodeText began the label edit under way
    std::vector<std::string> startArchives_;  // OpenAtStart's, until the loop runs
    std::unique_ptr<TWin32Preview> preview_;
    std::unique_ptr<TWin32FindBox> findBox_;
    std::unique_ptr<TWin32FileWatch> fileWatch_;
    std::unique_ptr<TForm1> form_;
};

}  // namespace qov
