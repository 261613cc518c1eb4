#pragma once
// The program's one window, whichever toolkit draws it: its state, its
// event handlers with their checks in order, its messages, the busy state
// during long work and the close confirmation. The window itself (Qt here,
// Win32 on Windows) is a view on this: widgets, layout and the wiring of
// their events to the handlers below.

#include "archive/Analysis.h"
#include "archive/Entries.h"
#include "platform/Work.h"
#include "ui/Design.h"
#include "ui/OutsideFiles.h"
#include "ui/Preview.h"
#include "ui/PreviewDecoder.h"
#include "ui/TreeFind.h"
#include "ui/TreeNodes.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qov {

class TDialogs;
class TextCodec;
struct ExportReport;

// What the behaviour needs from a window.
class TForm1View {
public:
    virtual ~TForm1View() = default;
    // The texts of Edit1 and Edit2, as UTF-8.
    virtual std::string Text(TControl edit) const = 0;
    virtual void SetText(TControl edit, const std::string& text) = 0;
    // ProgressBar1: the position and where it ends.
    virtual void SetProgress(int position, int maximum) = 0;
    // TreeView1: shows `nodes` (sealed) instead of what it showed, every
    // node expanded, the first line in view.
    virtual void ShowTree(std::shared_ptr<const TTreeNodes> nodes) = 0;
    // The node chosen in TreeView1; nothing when no node is chosen.
    virtual std::optional<TNodeId> CurrentNode() const = 0;
    // Chooses `node` in TreeView1 and scrolls it into view.
    virtual void SelectNode(TNodeId node) = 0;
    // The window's title.
    virtual void SetCaption(const std::string& text) = 0;
    // Which commands are on changed (TForm1::CommandOn says which now).
    virtual void CommandsChanged() = 0;
    virtual TControl Focused() const = 0;
    virtual void Focus(TControl control) = 0;
    // Lets the window process its pending events once.
    virtual void ProcessEvents() = 0;
    // Shows the preview window (one, reused) with `preview` in it; with
    // `inFront`, raised in front of the other windows, else where it
    // stands. Either way the keyboard's focus is left where it is (in the
    // tree): the preview takes it only when the user clicks it.
    virtual void ShowPreview(TPreview preview, bool inFront) = 0;
    // The picture of the preview shown has been decoded: `preview` takes
    // its place, the preview window left where it is.
    virtual void PreviewDecoded(TPreview preview) = 0;
    // Runs `task` on the window's thread once it is free; may be called
    // from any thread. A task that comes after the window is gone is dropped.
    virtual void Post(std::function<void()> task) = 0;
    // Closes the window, asking its close handler as any close would.
    virtual void Close() = 0;
    // The find box: opened in front (Find), or a step forward through its
    // matches, the box opened first when it is not yet (FindNext).
    virtual void OpenFindBox() = 0;
    virtual void FindNext(bool forward) = 0;
    // Opens the file at `path` with the program the system has for files
    // of its type; false when none could be started.
    virtual bool OpenWithSystem(const std::string& path) = 0;
    // What tells the window that a file it gave another program was saved.
    virtual TFileWatch& FileWatch() = 0;
    // The nodes chosen in TreeView1: where the tree lets the user choose
    // several, those drawn chosen, the current one first when it is among
    // them (a current node the user took out of the choice is not chosen),
    // or the current one alone when none is drawn chosen; else the current
    // one alone.
    virtual std::vector<TNodeId> ChosenNodes() const
    {
        const std::optional<TNodeId> current = CurrentNode();
        return current ? std::vector<TNodeId>{*current} : std::vector<TNodeId>{};
    }
    // More than one node chosen (ChosenNodes), as a tree counts it without
    // listing them.
    virtual bool SeveralChosen() const { return ChosenNodes().size() > 1; }
    // Lets the user edit `node`'s text in place in TreeView1; the text
    // given goes to TForm1::NodeTextEdited, none when the edit is cancelled.
    virtual void EditNodeText(TNodeId node) = 0;
    // The language was changed (Language() says which now): every text the
    // window shows of its own is given again, the menus' too.
    virtual void LanguageChanged() = 0;
    // Shows the folder `path` in the system's file manager; false when the
    // system could not.
    virtual bool OpenFolder(const std::string& path) = 0;
};

// The language the window speaks as remembered, made the current one; called
// once at start-up, before the window is made.
void UseRememberedLanguage();

class TForm1 {
public:
    // FormCreate: the empty EntryList, no archive analysed, GBK names.
    TForm1(TForm1View& view, TDialogs& dialogs);
    // FormDestroy: every record released.
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The designed handlers. Each shows what it raises in an error box and
    // goes on; none lets an error out.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    // FormCloseQuery: true when the window may close now. A close asked for
    // during long work stops it, and the window closes once it has.
    bool FormCloseQuery();

    // The handlers of what was added to the design.
    // The tree's commands: export what lies at or below the chosen nodes,
    // every entry once, in one run with one report; and read the names
    // with another code page.
    void ExportSelectedClick();
    // 导出为常用格式…: the chosen nodes' entries, as 导出选中项 exports them,
    // textures as PNG and legacy-code-page texts as UTF-8.
    void ExportConvertedClick();
    void EncodingClick(const std::string& name);
    // The language's submenu: the window speaks `code`'s language
    // (LanguageCode) from now on, and at the next start.
    void LanguageClick(const std::string& code);
    // A look inside the entry of the current file node, from the tree's menu.
    void PreviewClick();
    // A node double-clicked or Enter pressed on: a file's is previewed, a
    // folder's (which the tree opens or closes) is left alone.
    void TreeNodeActivated();
    // The preview window was closed: a picture still decoding is dropped.
    void PreviewClosed();
    // Another node was chosen in the tree. While the preview is open, it
    // shows the chosen file's entry, the focus left in the tree; a folder,
    // or no node, leaves it showing the last one.
    void TreeSelectionChanged();
    // The archives named when the program was started, once the window is
    // shown: one is analysed (a patch, .qovpatch, is opened instead); several are exported one after another, as
    // when dropped, into the export folder (asked for first when the box is
    // empty; none chosen, nothing done).
    void OpenAtStart(const std::vector<std::string>& paths);
    // Files or folders dropped on the window, on Edit2 or elsewhere. One
    // fills a box; several archives are exported one after another.
    void FilesDropped(const std::vector<std::string>& paths, bool onEdit2);
    // The tree's "replace": the chosen file's entry given the data of a file
    // from disk, the archive written again (over itself, or saved as
    // another) and analysed again.
    void ReplaceClick();
    // The tree's "pack like the original": a folder packed into a new
    // archive with the analysed one as the model, then analysed if wished.
    void PackLikeClick();
    // The tree's "compare": the archive shown (the newer) compared with an
    // older one picked from disk; the entries added and changed are marked
    // in the tree (till it is built again), and a box says how many were
    // added, changed and removed, and names the removed.
    void CompareClick();
    // The tree's 添加文件…: files picked from disk added below the chosen
    // folder (a file's node: its folder; none: the top), the archive
    // written again over itself and analysed again. A name that is an
    // entry's already gives that entry the file's data, once the user says so.
    void AddFilesClick();
    // The tree's 删除: the entries at and below the chosen nodes removed,
    // after a question, the archive written again and analysed again.
    void RemoveClick();
    // The tree's 重命名 (F2): the chosen node's text edited in place...
    void RenameClick();
    // ...and the text given: its entries (a folder's, all below it) renamed,
    // the archive written again and analysed again, the node chosen.
    void NodeTextEdited(TNodeId node, const std::string& text);
    // Files or folders dropped on a node of the tree: below a folder's
    // node (a file's: its folder), as 添加文件… adds them. Archives (.qov)
    // alone, or dropped before an archive is shown, are opened as
    // FilesDropped opens them.
    void FilesDroppedOnNode(const std::vector<std::string>& paths, TNodeId node);
    // The tree's "make a patch": from the analysed archive to a modified
    // archive or a working folder (the user says which), saved where the
    // user says.
    void MakePatchClick();
    // The tree's "apply a patch": a patch picked from disk applied to the
    // analysed archive in place, its original kept beside it, and the
    // archive analysed again; the conflicts, if any, named (and, if the
    // user wishes, the rest applied without them).
    void ApplyPatchClick();
    // The tree's "restore": the backup a patch left put back in place of
    // the analysed archive, after a question, and the archive analysed again.
    void RestoreClick();
    // A patch opened (named at start-up, dropped on the window): what it
    // holds is said, and it is applied to the analysed archive or to one the
    // user picks, as the user says.
    void PatchOpened(const std::string& patch);
    // A step of the find box: the next (or previous) file whose path holds
    // `text` is chosen and shown; with an empty text, the next marked node
    // of the last comparison or content search. What the box says: where it
    // is among the matches, that nothing matches, or nothing for an empty
    // text and no marks.
    // `inContent` (在内容中查找): the files whose entry's data hold `text`
    // instead, in the names' code page, UTF-8 or UTF-16LE, as `qov grep -i`
    // finds it (ASCII letters in either case). The first step with a text searches every file of the
    // tree as long work (never while other work runs), marks those found
    // in the tree (in place of any marks before, till the tree is built
    // again), and the steps go through them; the preview of one opens at
    // the first place found.
    std::string FindStep(const std::string& text, bool forward, bool inContent = false);
    // The find box was closed: when its last step found a match, the
    // keyboard's focus goes to it in the tree (so Enter previews it), not
    // back to where it was before. A search in the content still running
    // stops.
    void FindClosed();
    // The tree's 打开导出目录: the folder Edit2 names, in the file manager.
    void OpenExportDirClick();

    // A command of the window, from its button, its menu item or its key:
    // its handler runs when the command is on (CommandOn), nothing happens
    // when it is off. `choice`: Encoding's code page, as its submenu names
    // it, or Language's LanguageCode.
    void Run(TCommand command, const std::string& choice = {});
    // 用其他程序打开 (Shift+Enter in the tree): the chosen file's entry,
    // converted as 导出为常用格式… converts it, written into a new folder of
    // ours and opened with the system's program for its type. Each save of
    // that file asks whether to write it back; yes writes it into the
    // archive as 替换… does (converted into the entry's own format) and
    // analyses it again.
    void OpenWithClick();
    // A drag of the chosen nodes out of the tree begins: their entries are
    // written, as 导出选中项 writes them, into a new folder of ours, as long
    // work. The paths the drag carries: each node's file or folder there
    // (what lies at the top for the archive's node), a node inside another
    // chosen one carried with it. Empty when there is nothing to drag; what
    // was not written is said, and nothing dragged.
    std::vector<std::string> DragOut();
    // Our temporary folder: empty before the first drag or open, removed
    // with everything in it when the window goes.
    const std::string& OutsideFolder() const { return outside_.Path(); }

    // Whether a command is on now (the table kCommandRules).
    bool CommandOn(TCommand command) const;
    // What the last successful analysis left; empty LoadedArchive before one.
    const TArchiveState& State() const { return state_; }
    const std::string& EncodingName() const;
    // True while long work runs: an analysis, a tree build, an export...
    bool Busy() const { return busy_; }
    // How often long work lets the window process its events.
    void SetYieldInterval(std::chrono::milliseconds interval) { yieldInterval_ = interval; }

private:
    class TBusy;
    class TTask;
    struct TEnding;
    // Runs `task` as the window's long work: the commands off while it runs,
    // the focus kept; the task gets the work to hand the library (progress
    // on the bar, the window's events between steps, a confirmed close as a
    // stop). What it ends with is said, a stop says nothing, an error is
    // shown in the error box once the commands are on again; a close
    // confirmed meanwhile then happens. Nothing starts while other work runs.
    void RunLongTask(const std::function<TEnding(TTask&)>& task);
    // Shows what a handler raised; carries out a close confirmed during work.
    template <class Handler>
    void Guarded(Handler&& handler);
    void YieldToWindow();
    // The bar as an analysis leaves it: none done of the entries shown, ready
    // for their export.
    void ReadyBar();

    void Analyse(const std::string& path);
    // Analyses `path` and shows its tree: what it then says.
    TEnding AnalyseShown(const std::string& path, TTask& task);
    void RebuildTree(TTask& task);
    // Shows `nodes` in place of the tree shown; `built`: of the archive
    // analysed. What was found in the tree before is forgotten.
    void ShowNodes(TTreeNodes nodes, bool built);
    // `converted`: textures as PNG, legacy-code-page texts as UTF-8 (TExportConverter).
    TEnding Export(bool selectedOnly, TTask& task, bool converted = false);
    void ExportArchives(const std::vector<std::string>& archives);
    // The analysed archive is still the one Edit1 names.
    bool AnalysedStillNamed() const;
    // The node the commands of one node act on (kCommandRules' OneNode):
    // the one chosen; nothing when none or several are.
    std::optional<TNodeId> OneNode() const;
    // The entry of that node, when it is a file's.
    std::optional<int32_t> ChosenEntry() const;
    // `follow`: for the tree's selection, saying nothing of what cannot be
    // shown and leaving the focus where it is.
    void Preview(bool askForAFile, bool follow = false);
    // Replaces entry `index` with `file` (converted into its format) in
    // `target` and analyses it again, the entry chosen: 替换…'s work, and
    // the write-back's.
    TEnding ReplaceAndAnalyse(int32_t index, const std::string& file, const std::string& target, TTask& task);
    // The same as long work, then the preview, open, showing the entry as replaced.
    void ReplaceShown(int32_t index, const std::string& file, const std::string& target);
    // Writes `selection` into the new folder `folder` as 导出选中项 does
    // (`converted`: as 导出为常用格式… does); false when it is not to go on,
    // what was not written said.
    bool ExportOutside(const std::vector<int32_t>& selection, const std::string& folder, bool converted,
                       TTask& task, ExportReport& report);
    // The file of opened_[opened] may have been saved.
    void OpenedFileChanged(size_t opened);
    // Asks of each opened file saved since it was last seen, one at a time.
    void AskOfSavedFiles();
    void FormCreate();
    void FormDestroy();
    // Whether `paths` are all what a drag out of the tree carries (files of
    // our own temporary folder).
    bool OurDrag(const std::vector<std::string>& paths) const;
    // The decoded path of the entries at or below `node` ('/' between its
    // components); empty for the archive's own node.
    std::string NodePath(TNodeId node) const;
    // The folder a node's drop or 添加文件… adds below: the node's own path
    // for a folder, its folder's for a file.
    std::string FolderOf(TNodeId node) const;
    // Adds files and folders below `folder` (a decoded path), one write.
    void AddPaths(const std::vector<std::string>& paths, const std::string& folder);
    // After an archive write: `archive` analysed again and shown, the node
    // of entry `entry` (`up` levels above it) chosen; what it ends with.
    TEnding AnalyseEdited(const std::string& archive, TTask& task, std::optional<int32_t> entry, size_t up,
                          std::string said);
    // Applies `patch` to `archive` in place and analyses what it wrote.
    void ApplyPatchTo(const std::string& archive, const std::string& patch);
    // Looks again whether the analysed archive has a backup beside it.
    void LookForBackup();
    // FindStep's step itself.
    std::string Find(const std::string& text, bool forward, bool inContent);
    // Searches the tree's files for `text` in their data and marks them;
    // false when it did not end (stopped, failed, refused).
    bool SearchContent(const std::string& text);

    TForm1View& view_;
    TDialogs& dialogs_;
    TArchiveState state_;
    std::unique_ptr<TextCodec> codec_;
    std::shared_ptr<const TTreeNodes> tree_;  // what TreeView1 shows
    std::unique_ptr<TTreeFinder> finder_;     // for tree_, made at the first find
    bool found_ = false;                      // the find box's last step chose a node of tree_
    // The text a search in the content last marked tree_'s nodes for, and
    // by entry the first place it found in each.
    std::optional<std::string> contentText_;
    std::map<int32_t, TPreviewMatch> contentMatches_;
    bool searching_ = false;    // a search in the content runs
    bool searchStop_ = false;   // ...and the find box closed asks it to stop
    std::unique_ptr<TPreviewDecoder> decoder_;  // the preview's pictures, made at the first
    bool previewOpen_ = false;  // the preview window is shown
    bool treeBuilt_ = false;  // the tree shows an archive (not the introductory text)
    std::string backup_;      // the analysed archive's backup (FindBackup) as last looked for
    std::chrono::milliseconds yieldInterval_{30};
    std::chrono::steady_clock::time_point lastYield_;
    AnalysisResult lastAnalysis_;  // what AnalyseShown last found
    bool busy_ = false;
    bool stopRequested_ = false;  // the user closed the window during long work
    bool closeConfirmed_ = false;
    TOutsideFolder outside_;             // the drags' and the opened entries' files
    std::vector<TOpenedEntry> opened_;   // the entries given other programs
    bool askingOfSaved_ = false;         // a write-back question is open
    bool savedWhileBusy_ = false;        // a save came while long work ran
};

// The single instance, made at start-up.
extern TForm1* Form1;

// The intro lines as the tree shows them before the first analysis.
TTreeNodes IntroductoryNodes();

}  // namespace qov
