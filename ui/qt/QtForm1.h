#pragma once
// The window on Qt: the widgets of TForm1 at their designed places, and the
// wiring of their events to its handlers. What the window does is TForm1's.

#include "ui/Unit1.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QUrl;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;

class QPushButton;

namespace qov {

class TDialogs;
class TEntryTreeModel;
class TEntryTreeView;
class TQtPreview;

class TQtForm1 : public QWidget, public TForm1View {
public:
    // Message boxes and dialogs go through `dialogs`.
    explicit TQtForm1(TDialogs& dialogs, QWidget* parent = nullptr);
    ~TQtForm1() override;

    QPushButton* Button1;
    TEntryTreeView* TreeView1;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPushButton* Button2;
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Button3;
    QPushButton* Button4;
    QProgressBar* ProgressBar1;

    // The tree's context menu, kTreeMenu: its commands, and the submenus of
    // the code page the names are decoded with and of the language.
    QMenu* TreeMenu;
    QAction* ExportSelectedAction;
    QAction* ExportConvertedAction;
    QAction* PreviewAction;
    QAction* FindAction;
    QAction* FindNextAction;
    QAction* ReplaceAction;
    QAction* PackLikeAction;
    QAction* CompareAction;
    QAction* OpenWithAction;
    QAction* AddFilesAction;
    QAction* RemoveAction;
    QAction* RenameAction;
    QAction* OpenExportDirAction;
    // The find box, once asked for (the menu or Ctrl+F).
    class TQtFindBox* FindBox = nullptr;
    QMenu* EncodingMenu;
    QMenu* LanguageMenu;
    // The preview window, once a preview has been asked for.
    TQtPreview* Preview = nullptr;

    // Opens a file with the system's program for it (tests put their own here).
    std::function<bool(const QUrl&)> OpenUrl;
    // What tells the window of saves of files it gave other programs.
    class TQtFileWatch& Watch() { return *fileWatch_; }

    TForm1& Form() { return *form_; }
    // The program's arguments: an archive named after the program's own name
    // is analysed once the event loop runs (the window is shown by then).
    void OpenArguments(const QStringList& arguments);
    TEntryTreeModel& TreeModel() { return *treeModel_; }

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
    std::vector<TNodeId> ChosenNodes() const override;
    bool SeveralChosen() const override;
    void EditNodeText(TNodeId node) override;
    void LanguageChanged() override;
    bool OpenFolder(const std::string& path) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void BuildTreeMenu();
    // The designed controls' and the tree menu's texts, in the current language.
    void SetTexts();
    QWidget* WidgetOf(TControl control) const;
    // The chosen nodes dragged out of the tree: their entries written, then dragged.
    void DragOut();

    QWidget* controls_[std::size(kFocusableControls) + 1] = {};  // by TControl
    std::map<TCommand, QAction*> menuItems_;                     // the tree's menu, by command
    TEntryTreeModel* treeModel_ = nullptr;
    std::unique_ptr<class TQtFileWatch> fileWatch_;
    std::unique_ptr<TForm1> form_;
};

}  // namespace qov
