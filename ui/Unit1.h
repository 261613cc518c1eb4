#pragma once
// The program's one window: the archive and export paths, Analyse and
// Export, the progress bar and the entry tree.

#include "archive/Entries.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/YieldTimer.h"

#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeView;

namespace qov {

class TEntryTreeModel;
class TextCodec;

class TForm1 : public QWidget {
public:
    // Message boxes and dialogs go through `dialogs`.
    explicit TForm1(TDialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    QPushButton* Button1;
    QTreeView* TreeView1;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPushButton* Button2;
    QLabel* Label1;
    QLabel* Label2;
    TOpenDialog OpenDialog1;
    QPushButton* Button3;
    QPushButton* Button4;
    QProgressBar* ProgressBar1;

    void FormCloseQuery(bool& canClose);
    void Button1Click();
    void FormCreate();
    void FormDestroy();
    void Button3Click();
    void Button4Click();
    void Button2Click();

    // The tree's context menu: export the selected node's entries, and the
    // code page the names are decoded with.
    QMenu* TreeMenu;
    QAction* ExportSelectedAction;
    QMenu* EncodingMenu;
    void ExportSelectedClick();
    void EncodingClick(const QString& name);

    // What the last successful analysis left; empty LoadedArchive before one.
    const TArchiveState& State() const { return state_; }
    TEntryTreeModel& TreeModel() { return *treeModel_; }
    // How often long work lets the window process its events.
    void SetYieldInterval(int ms) { yield_ = TYieldTimer(ms); }
    // True while an analysis, tree build or export runs.
    bool Busy() const { return busy_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class BusyScope;
    void BuildLayout();
    void BuildTreeMenu();
    void Connect(QPushButton* button, void (TForm1::*handler)());
    void Guarded(const std::function<void()>& handler);
    void Yield();
    // The export behind Button4 and the menu: the checks, then every entry,
    // or those below the tree's current node.
    void RunExport(bool selectedOnly);
    bool RebuildTree();

    TDialogs& dialogs_;
    TArchiveState state_;
    std::unique_ptr<TextCodec> codec_;
    TEntryTreeModel* treeModel_ = nullptr;
    TYieldTimer yield_;
    bool busy_ = false;
    bool stopRequested_ = false;  // the user closed the window during long work
    bool closeConfirmed_ = false;
};

// The single instance, made at start-up.
extern TForm1* Form1;

// The ten lines the tree shows until the first analysis.
QStringList IntroductoryText();

}  // namespace qov
