#include "ui/Unit1.h"

#include "archive/CarriedPatch.h"
#include "archive/EntryPath.h"
#include "archive/Compare.h"
#include "archive/Edit.h"
#include "archive/ContentSearch.h"
#include "archive/Export.h"
#include "archive/OutputSize.h"
#include "archive/PackPlan.h"
#include "archive/Patch.h"
#include "archive/Replace.h"
#include "platform/Dialogs.h"
#include "platform/FileStream.h"
#include "platform/Directories.h"
#include "platform/PlatformError.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/SourceTree.h"
#include "platform/System.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"
#include "content/ExportConvert.h"
#include "content/EntryConvert.h"
#include "content/PatchFolder.h"
#include "content/WorkingFolder.h"
#include "ui/EntryPreview.h"
#include "ui/Naming.h"
#include "ui/SeveralArchives.h"
#include "ui/Texts.h"

#include <algorithm>
#include <set>

namespace qov {

TForm1* Form1 = nullptr;

namespace {

constexpr char kLanguageSetting[] = "Language";

}  // namespace

void UseRememberedLanguage()
{
    SetLanguage(LanguageOfCode(ReadSetting(kLanguageSetting).value_or(std::string())));
}

TTreeNodes IntroductoryNodes()
{
    TTreeNodes nodes;
    for (const std::string& line : IntroductoryText())
        nodes.AddChild(TTreeNodes::kTop, Utf8ToUtf16(line));
    nodes.Seal();
    return nodes;
}

// ---- Long work -------------------------------------------------------------

// The commands are off while long work runs, and on again however it ends;
// the control that had the keyboard's focus gets it back (turning the
// focused button off would have moved it along). Only the work that began
// the busy state ends it.
class TForm1::TBusy {
public:
    explicit TBusy(TForm1& form) : form_(form), focused_(form.view_.Focused())
    {
        form_.busy_ = true;
        form_.view_.CommandsChanged();
    }
    ~TBusy() { End(); }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

    void End()
    {
        if (!form_.busy_)
            return;
        form_.busy_ = false;
        form_.view_.CommandsChanged();
        if (focused_ != TControl::None)
            form_.view_.Focus(focused_);
        // A file saved meanwhile is asked of once the window is free.
        if (form_.savedWhileBusy_) {
            form_.savedWhileBusy_ = false;
            form_.view_.Post([&form = form_] { form.AskOfSavedFiles(); });
        }
    }

private:
    TForm1& form_;
    TControl focused_;
};

// What a long task ends with: nothing, or a closing message, shown before
// the commands are on again (as the export's, as designed) or after them
// (as the analysis's); or an error box (what the designed work raised), or
// a warning box (what went wrong in the work the program added).
struct TForm1::TEnding {
    enum class TBox { None, Message, Error, Warning } Box = TBox::None;
    std::string Text;
    bool CommandsFirst = false;
    std::string Details;  // a message's long list, in a box of its own that scrolls

    static TEnding Message(std::string text) { return {TBox::Message, std::move(text), false, {}}; }
    static TEnding MessageAfter(std::string text) { return {TBox::Message, std::move(text), true, {}}; }
    static TEnding Error(std::string text) { return {TBox::Error, std::move(text), true, {}}; }
    static TEnding Warning(std::string text) { return {TBox::Warning, std::move(text), true, {}}; }
};

// What a long task's body has of the window.
class TForm1::TTask {
public:
    explicit TTask(TForm1& form) : form_(form) {}

    // The work to hand the library: the bar set to run from 0 to `entries`
    // (a bar cannot end below one, and one that ends at zero would spin).
    TWork Work(int64_t entries)
    {
        const int maximum = int(std::clamp<int64_t>(entries, 1, INT32_MAX));
        barMoved_ = true;
        form_.view_.SetProgress(0, maximum);
        TWork work = Breathing();
        work.Progress = [&view = form_.view_, maximum](int64_t done, int64_t) {
            view.SetProgress(int(std::clamp<int64_t>(done, 0, maximum)), maximum);
        };
        return work;
    }
    // The same, the bar left as it is.
    TWork Breathing() const
    {
        TWork work;
        work.Yield = [&form = form_] { form.YieldToWindow(); };
        work.StopRequested = [&form = form_] { return form.stopRequested_; };
        return work;
    }

    // How the task's error is told, in its words (the error's own by default),
    // and in which box: the error box of the designed work, or a warning.
    std::function<std::string(const std::string& error)> Failed = [](const std::string& error) { return error; };
    bool FailureWarns = false;
    // What the bar shows once the work is over. An export leaves it where
    // it ended, as designed: how far the files were written. Any other work
    // that moved it leaves it as an analysis does (ReadyBar).
    bool KeepsBar = false;
    bool BarMoved() const { return barMoved_; }

private:
    TForm1& form_;
    bool barMoved_ = false;
};

void TForm1::ReadyBar()
{
    view_.SetProgress(0, std::max(state_.EntryCount, 1));
}

void TForm1::RunLongTask(const std::function<TEnding(TTask&)>& task)
{
    if (busy_)
        return;
    TBusy busy(*this);
    TTask body(*this);
    TEnding ending;
    try {
        ending = task(body);
    } catch (const WorkStopped&) {
        return;  // a confirmed close: the window goes, nothing is said
    } catch (...) {
        std::string text = body.Failed(DescribeError(std::current_exception()));
        ending = body.FailureWarns ? TEnding::Warning(std::move(text)) : TEnding::Error(std::move(text));
    }
    if (body.BarMoved() && !body.KeepsBar)
        ReadyBar();
    if (closeConfirmed_ || ending.Box == TEnding::TBox::None)
        return;
    if (ending.CommandsFirst)
        busy.End();
    if (ending.Box == TEnding::TBox::Message && !ending.Details.empty())
        dialogs_.ShowMessageDetails(ending.Text, ending.Details, kTextCopyDetails);
    else if (ending.Box == TEnding::TBox::Message)
        dialogs_.ShowMessage(ending.Text);
    else if (ending.Box == TEnding::TBox::Warning)
        dialogs_.ShowWarning(ending.Text);
    else
        dialogs_.ShowError(ending.Text);
}

template <class Handler>
void TForm1::Guarded(Handler&& handler)
{
    try {
        handler();
    } catch (...) {
        dialogs_.ShowError(DescribeError(std::current_exception()));
    }
    // A close confirmed during long work happens once the work has stopped.
    if (closeConfirmed_ && !busy_)
        view_.Close();
}

void TForm1::YieldToWindow()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - lastYield_ < yieldInterval_)
        return;
    view_.ProcessEvents();
    lastYield_ = std::chrono::steady_clock::now();
}

const std::string& TForm1::EncodingName() const
{
    return codec_->Name();
}

void TForm1::Run(TCommand command, const std::string& choice)
{
    if (!CommandOn(command))
        return;
    switch (command) {
    case TCommand::Analyse: return Button3Click();
    case TCommand::Export: return Button4Click();
    case TCommand::Preview: return PreviewClick();
    case TCommand::Find: return view_.OpenFindBox();
    case TCommand::FindNext: return view_.FindNext(true);
    case TCommand::Compare: return CompareClick();
    case TCommand::Replace: return ReplaceClick();
    case TCommand::ExportSelected: return ExportSelectedClick();
    case TCommand::ExportConverted: return ExportConvertedClick();
    case TCommand::PackLike: return PackLikeClick();
    case TCommand::Encoding: return EncodingClick(choice);
    case TCommand::OpenWith: return OpenWithClick();
    case TCommand::AddFiles: return AddFilesClick();
    case TCommand::Remove: return RemoveClick();
    case TCommand::Rename: return RenameClick();
    case TCommand::MakePatch: return MakePatchClick();
    case TCommand::ApplyPatch: return ApplyPatchClick();
    case TCommand::Restore: return RestoreClick();
    case TCommand::Language: return LanguageClick(choice);
    case TCommand::OpenExportDir: return OpenExportDirClick();
    }
}

bool TForm1::CommandOn(TCommand command) const
{
    if (command == TCommand::OpenExportDir) {
        const std::string folder = view_.Text(TControl::Edit2);
        if (folder.empty() || !DirectoryExists(folder))
            return false;
    }
    TCommandState now;
    now.Working = busy_;
    now.ArchiveShown = treeBuilt_ && !state_.LoadedArchive.empty();
    now.BackupThere = !backup_.empty();
    now.SeveralChosen = now.ArchiveShown && view_.SeveralChosen();
    return qov::CommandOn(command, now);
}

// ---- The designed handlers ------------------------------------------------

TForm1::TForm1(TForm1View& view, TDialogs& dialogs) : view_(view), dialogs_(dialogs)
{
    FormCreate();
}

TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::FormCreate()
{
    ClearEntries(state_.EntryList);
    state_.LoadedArchive.clear();
    codec_ = std::make_unique<TextCodec>("GBK");
    tree_ = std::make_shared<const TTreeNodes>(IntroductoryNodes());
    view_.ShowTree(tree_);
    view_.SetProgress(0, 100);
}

void TForm1::FormDestroy()
{
    // No save is heard of once the window goes, and our files go with it.
    view_.FileWatch().StopAll();
    opened_.clear();
    outside_.Remove();
    ClearEntries(state_.EntryList);
}

bool TForm1::FormCloseQuery()
{
    if (closeConfirmed_)
        return !busy_;  // asked once already; while the work winds down, nothing to ask
    bool canClose = true;
    try {
        canClose = dialogs_.Confirm(kTextReallyQuit, kCaptionNotice);
    } catch (...) {
        dialogs_.ShowError(DescribeError(std::current_exception()));
        return false;
    }
    if (!canClose)
        return false;
    closeConfirmed_ = true;
    if (busy_) {
        // The work stops at its next yield; the window closes after it.
        stopRequested_ = true;
        return false;
    }
    return true;
}

void TForm1::Button1Click()
{
    Guarded([&] {
        // One archive to analyse, or several to export at once: the button
        // stays on while work runs (as designed), and then only fills Edit1.
        const std::vector<std::string> files = dialogs_.OpenFiles(kOpenFilter, kTextChooseArchive);
        if (files.size() == 1)
            view_.SetText(TControl::Edit1, files.front());
        else if (files.size() > 1 && busy_)
            dialogs_.ShowMessage(kTextSeveralWhenIdle);
        else if (files.size() > 1)
            ExportArchives(files);
    });
}

void TForm1::Button2Click()
{
    Guarded([&] {
        if (const auto dir = dialogs_.SelectDirectory(kTextChooseExportDir))
            view_.SetText(TControl::Edit2, *dir);
    });
}

void TForm1::Button3Click()
{
    Guarded([&] {
        const std::string path = view_.Text(TControl::Edit1);
        if (path.empty())
            return dialogs_.ShowMessage(kTextWhichFile);
        Analyse(path);
    });
}

void TForm1::Button4Click()
{
    Guarded([&] { RunLongTask([&](TTask& task) { return Export(false, task); }); });
}

// ---- The work behind them -------------------------------------------------

void TForm1::Analyse(const std::string& path)
{
    RunLongTask([&](TTask& task) { return AnalyseShown(path, task); });
}

TForm1::TEnding TForm1::AnalyseShown(const std::string& path, TTask& task)
{
    lastAnalysis_ = AnalyseArchive(path, state_);
    LookForBackup();
    if (!lastAnalysis_.Succeeded())
        return TEnding::MessageAfter(NotQovText(lastAnalysis_));
    // The tree shown was the archive before, whose entries are gone: it
    // goes before the new one is built, and what it kept of them with it.
    ShowNodes(SealedNodes(), false);
    ReadyBar();
    RebuildTree(task);
    return TEnding::MessageAfter(AnalysedText(lastAnalysis_, state_.EntryCount));
}

void TForm1::RebuildTree(TTask& task)
{
    ShowNodes(BuildEntryNodes(state_, *codec_, task.Breathing()), true);
    view_.CommandsChanged();
}

void TForm1::ShowNodes(TTreeNodes nodes, bool built)
{
    tree_ = std::make_shared<const TTreeNodes>(std::move(nodes));
    treeBuilt_ = built;
    finder_.reset();
    found_ = false;
    contentText_.reset();
    contentMatches_.clear();
    view_.ShowTree(tree_);
}

bool TForm1::AnalysedStillNamed() const
{
    return !state_.LoadedArchive.empty() && view_.Text(TControl::Edit1) == state_.LoadedArchive;
}

TForm1::TEnding TForm1::Export(bool selectedOnly, TTask& task, bool converted)
{
    const std::string source = view_.Text(TControl::Edit1);
    const std::string target = view_.Text(TControl::Edit2);
    // The checks in order; each says so before the commands are on again.
    if (source.empty() || target.empty())
        return TEnding::Message(kTextBoxesEmpty);
    if (!DirectoryExists(target))
        return TEnding::Message(kTextNoExportDir);
    if (state_.LoadedArchive.empty() || source != state_.LoadedArchive)
        return TEnding::Message(kTextAnalyseFirst);
    std::vector<int32_t> selection;
    if (selectedOnly) {
        // Only the nodes of an analysed archive's tree stand for entries.
        const std::vector<TNodeId> nodes = view_.ChosenNodes();
        if (nodes.empty() || !treeBuilt_)
            return TEnding::Message(kTextSelectFirst);
        // Every entry that lands at a chosen node or below one, once.
        selection = tree_->EntriesAtOrBelow(nodes);
    }
    const bool all = !selectedOnly || selection.size() == state_.EntryList.size();
    ExportOptions options;
    options.Only = all ? nullptr : &selection;
    const TExportConverter converter(codec_->Name());
    if (converted)
        options.Convert = &converter;
    // What cannot be believed, or cannot fit, is written only when the user says so.
    if (const auto problem = OutputSizeProblem(state_, options.Only, target))
        if (!dialogs_.Ask(ExportAnywayText(*problem), kCaptionNotice))
            return TEnding();
    // An error that ends the export is told with what was left out before
    // it: the report outlives this function, which the error leaves.
    const auto kept = std::make_shared<ExportReport>();
    ExportReport& report = *kept;
    task.Failed = [kept](const std::string& error) { return ExportFailedText(error, *kept); };
    task.KeepsBar = true;
    try {
        ExportEntries(state_, target, *codec_, task.Work(all ? state_.EntryCount : int64_t(selection.size())), report,
                      options);
    } catch (const ArchiveChangedError&) {
        // Changed before anything was done, or while the export ran: then
        // what was written so far is told as well.
        if (report.Handled == 0 && report.SkippedCount == 0)
            return TEnding::Message(ArchiveChangedText());
        return TEnding::Message(ExportFailedText(ArchiveChangedText(), report));
    }
    return TEnding::Message(ExportedText(report, converted));
}

// ---- What was added to the design -----------------------------------------

void TForm1::ExportSelectedClick()
{
    Guarded([&] { RunLongTask([&](TTask& task) { return Export(true, task); }); });
}

void TForm1::ExportConvertedClick()
{
    Guarded([&] { RunLongTask([&](TTask& task) { return Export(true, task, true); }); });
}

void TForm1::EncodingClick(const std::string& name)
{
    Guarded([&] {
        RunLongTask([&](TTask& task) {
            codec_ = std::make_unique<TextCodec>(name);
            if (!state_.LoadedArchive.empty())
                RebuildTree(task);
            return TEnding();
        });
    });
}

void TForm1::LanguageClick(const std::string& code)
{
    Guarded([&] {
        const TLanguage chosen = LanguageOfCode(code);
        if (busy_ || chosen == Language())
            return;
        SetLanguage(chosen);
        WriteSetting(kLanguageSetting, LanguageCode(chosen));
        dialogs_.SetTitle(kTitle);
        view_.SetCaption(kTitle);
        // Until the first analysis the tree holds the introductory text.
        if (!treeBuilt_)
            ShowNodes(IntroductoryNodes(), false);
        view_.LanguageChanged();
        // The preview shown says again what it shows, in the new language.
        if (previewOpen_)
            Preview(false, true);
    });
}

void TForm1::OpenAtStart(const std::vector<std::string>& paths)
{
    if (paths.size() == 1) {
        if (IsPatchName(paths.front()))
            return PatchOpened(paths.front());
        view_.SetText(TControl::Edit1, paths.front());
        return Button3Click();
    }
    Guarded([&] {
        if (paths.empty() || busy_)
            return;
        if (view_.Text(TControl::Edit2).empty()) {
            const auto dir = dialogs_.SelectDirectory(kTextChooseExportDir);
            if (!dir)
                return;
            view_.SetText(TControl::Edit2, *dir);
        }
        ExportArchives(paths);
    });
}

bool TForm1::OurDrag(const std::vector<std::string>& paths) const
{
    return !outside_.Path().empty()
           && std::all_of(paths.begin(), paths.end(),
                          [&](const std::string& path) { return PathIsBelow(path, outside_.Path()); });
}

void TForm1::FilesDropped(const std::vector<std::string>& paths, bool onEdit2)
{
    Guarded([&] {
        if (paths.empty() || busy_)
            return;
        // What a drag out of the tree carries, let go on the window, is no
        // archive nor folder of the user's.
        if (OurDrag(paths))
            return;
        if (paths.size() > 1)
            return ExportArchives(paths);
        // A folder dropped on the export box is the export folder; anything
        // else dropped is the archive.
        const std::string& path = paths.front();
        if (IsPatchName(path) && ExistingFile(path))
            return PatchOpened(path);
        if (onEdit2 && DirectoryExists(path))
            view_.SetText(TControl::Edit2, path);
        else
            view_.SetText(TControl::Edit1, path);
    });
}

void TForm1::ExportArchives(const std::vector<std::string>& archives)
{
    RunLongTask([&](TTask& task) {
        task.FailureWarns = true;
        task.KeepsBar = true;
        const std::string target = view_.Text(TControl::Edit2);
        if (target.empty())
            return TEnding::Message(kTextBoxesEmpty);
        if (!DirectoryExists(target))
            return TEnding::Message(kTextNoExportDir);
        // The title tells which archive is at hand, till the end however it comes.
        struct TTitleBack {
            TForm1View& View;
            ~TTitleBack() { View.SetCaption(kTitle); }
        } titleBack{view_};
        const TBatchExport batch = ExportSeveral(
            archives, target, *codec_,
            [&](size_t i) { view_.SetCaption(BatchTitle(i + 1, archives.size(), archives[i])); },
            [&](int64_t entries) { return task.Work(entries); },
            [&](size_t i, const TProblem& problem) {
                return dialogs_.Ask(ExportAnywayText(problem, archives[i]), kCaptionNotice);
            });
        // Failures come first, in a box that says so.
        const std::string text = ExportedArchivesText(batch);
        return batch.Failed() ? TEnding::Warning(text) : TEnding::Message(text);
    });
}

std::optional<TNodeId> TForm1::OneNode() const
{
    const std::vector<TNodeId> nodes = view_.ChosenNodes();
    return nodes.size() == 1 ? std::optional<TNodeId>(nodes.front()) : std::nullopt;
}

std::optional<int32_t> TForm1::ChosenEntry() const
{
    const auto node = OneNode();
    return node && treeBuilt_ ? tree_->LastEntryAt(*node) : std::nullopt;
}

void TForm1::PreviewClick()
{
    Preview(true);
}

void TForm1::TreeNodeActivated()
{
    Preview(false);
}

void TForm1::Preview(bool askForAFile, bool follow)
{
    Guarded([&] {
        if (busy_)
            return;
        // The current node's, whatever else is chosen (kCommandRules).
        const auto node = view_.CurrentNode();
        const std::optional<int32_t> chosen = node && treeBuilt_ ? tree_->LastEntryAt(*node) : std::nullopt;
        if (!chosen) {
            if (askForAFile)
                dialogs_.ShowMessage(kTextChooseFile);
            return;
        }
        // The tree shows the archive analysed; Edit1 names another now.
        if (!AnalysedStillNamed()) {
            if (!follow)
                dialogs_.ShowMessage(kTextAnalyseFirst);
            return;
        }
        // Whatever another preview was decoding is not wanted any more.
        if (decoder_)
            decoder_->Drop();
        previewOpen_ = true;
        // What an export leaves where the chosen entry lands.
        TPreview preview = AssemblePreview(state_, *codec_, *chosen);
        // Found by a search in the content: shown at the place found.
        if (const auto match = contentMatches_.find(*chosen); match != contentMatches_.end())
            preview.Match = match->second;
        if (preview.Kind != TPreviewKind::Image)
            return view_.ShowPreview(std::move(preview), !follow);
        // The picture decodes off the window's thread; meanwhile the
        // preview says so.
        std::string data = std::move(preview.Data);
        TPreview waiting = preview;
        preview.Data = std::move(data);
        waiting.Decoding = true;
        view_.ShowPreview(std::move(waiting), !follow);
        if (!decoder_)
            decoder_ = std::make_unique<TPreviewDecoder>([this](std::function<void()> task) { view_.Post(std::move(task)); });
        decoder_->Start(std::move(preview), [this](TPreview decoded) { view_.PreviewDecoded(std::move(decoded)); });
    });
}

void TForm1::PreviewClosed()
{
    previewOpen_ = false;
    if (decoder_)
        decoder_->Drop();
}

void TForm1::TreeSelectionChanged()
{
    if (previewOpen_)
        Preview(false, true);
}

void TForm1::ReplaceClick()
{
    Guarded([&] {
        if (busy_)
            return;
        const std::optional<int32_t> chosen = ChosenEntry();
        if (!chosen)
            return dialogs_.ShowMessage(kTextChooseFileToReplace);
        if (!AnalysedStillNamed())
            return dialogs_.ShowMessage(kTextAnalyseFirst);
        // The file picked from where the export put this entry, when it is there.
        const std::string name = codec_->ToUtf8(state_.EntryList.NameText(state_.EntryList[size_t(*chosen)]));
        const auto exported = ExportedPlace(view_.Text(TControl::Edit2), ParseEntryPath(name));
        const bool there = exported
                           && (ExistingFile(PathBelow(exported->Folder, exported->File))
                               || ExistingFile(PathBelow(exported->Folder, exported->File + ".png")));
        const std::string shown = ShownName(name);
        const std::string_view fileName = FileNameOf(shown);
        const auto file = dialogs_.OpenFile(ReplaceFilter(fileName), ReplaceTitle(fileName),
                                            there ? exported->Folder : std::string());
        if (!file)
            return;
        // Over the archive itself unless saved as another.
        const auto target = dialogs_.SaveFile(kOpenFilter, kTextSaveReplaced, state_.LoadedArchive);
        if (!target)
            return;
        // The node's entry: the last to land there, what an export leaves.
        const int32_t index = *chosen;
        ReplaceShown(index, *file, *target);
    });
}

void TForm1::ReplaceShown(int32_t index, const std::string& file, const std::string& target)
{
    RunLongTask([&](TTask& task) { return ReplaceAndAnalyse(index, file, target, task); });
    // An open preview shows what the entry holds now (the tree chose
    // it again while the work went on, when no preview is made).
    if (previewOpen_ && !closeConfirmed_ && !busy_)
        Preview(false, true);
}

TForm1::TEnding TForm1::ReplaceAndAnalyse(int32_t index, const std::string& file, const std::string& target,
                                          TTask& task)
{
    task.Failed = ReplaceFailedText;
    task.FailureWarns = true;
    // A file not in the entry's format is made into it.
    const TFileConverter converter(*codec_);
    // Only a regular file: a pipe would hold the work with no way to stop it.
    const std::vector<TConvertedFile> converted =
        ReplaceEntries(state_, {{index, file}}, target, task.Work(int64_t(state_.EntryList.size())), &converter,
                       TSizeless::Refuse);
    task.Failed = [](const std::string& error) { return error; };
    task.FailureWarns = false;
    // The archive written, it is analysed again, the entry still
    // chosen: a replacement keeps every entry where it was.
    view_.SetText(TControl::Edit1, target);
    const TEnding analysed = AnalyseShown(target, task);
    if (!lastAnalysis_.Succeeded())
        return analysed;
    if (size_t(index) < tree_->EntryCount())
        view_.SelectNode(tree_->LeafOf(index));
    return TEnding::Message(ReplacedText(target, converted));
}

void TForm1::PackLikeClick()
{
    Guarded([&] {
        if (busy_)
            return;
        if (!AnalysedStillNamed())
            return dialogs_.ShowMessage(kTextAnalyseFirst);
        const auto folder = dialogs_.SelectDirectory(kTextChoosePackDir, view_.Text(TControl::Edit2));
        if (!folder)
            return;
        // Offered a name no file has, never the archive read: the
        // user who picks an existing one keeps it until the new one is
        // whole (written under a temporary name, swapped in).
        const auto target = dialogs_.SaveFile(kOpenFilter, kTextSavePacked, NewArchiveBeside(state_.LoadedArchive, [&](const std::string& name) {
            return name == state_.LoadedArchive || ExistingFile(name).has_value() || DirectoryExists(name);
        }));
        if (!target)
            return;
        std::unique_ptr<TPackPlan> plan;
        bool packed = false;
        RunLongTask([&](TTask& task) {
            task.Failed = PackFailedText;
            task.FailureWarns = true;
            const std::unique_ptr<SourceFolder> root = SourceFolder::Open(*folder);
            TPackPlanOptions options;
            options.Like = &state_;
            options.Archive = ExistingFile(*target);
            const TWorkingFolder rule(*codec_);
            options.Rule = &rule;
            plan = std::make_unique<TPackPlan>(*root, *codec_, options, task.Breathing());
            if (plan->Refused() > 0)
                return TEnding::Warning(PackFailedText(PackRefusedText(*plan)));
            WriteArchive(*target, plan->NameKey(), plan->Source(), {}, task.Work(int64_t(plan->Source().Count())));
            packed = true;
            return TEnding();
        });
        if (!packed || closeConfirmed_)
            return;
        if (dialogs_.Ask(PackedText(*plan, *target), kCaptionNotice)) {
            view_.SetText(TControl::Edit1, *target);
            Analyse(*target);
        }
    });
}

void TForm1::CompareClick()
{
    Guarded([&] {
        if (busy_)
            return;
        if (!AnalysedStillNamed())
            return dialogs_.ShowMessage(kTextAnalyseFirst);
        // From the folder of the archive shown, where its older copies usually are.
        const std::string& newer = state_.LoadedArchive;
        const auto older = dialogs_.OpenFile(kOpenFilter, kTextChooseOlder,
                                             newer.substr(0, newer.size() - FileNameOf(newer).size()));
        if (!older)
            return;
        RunLongTask([&](TTask& task) {
            task.Failed = [path = *older](const std::string& error) { return NotComparedText(path, error); };
            TArchiveState olderState;
            const AnalysisResult analysed = AnalyseArchive(*older, olderState);
            if (!analysed.Succeeded())
                return TEnding::Warning(NotComparedText(*older, NotQovText(analysed)));
            const TComparison comparison = CompareArchives(olderState, state_, *codec_, task.Work(state_.EntryCount));
            // The tree as it was, with the marks.
            TTreeNodes marked = *tree_;
            MarkChanges(marked, comparison);
            ShowNodes(std::move(marked), treeBuilt_);
            // The first removed are named in the box, every one in its list.
            std::vector<std::string> removed;
            for (const TEntryChange& change : comparison.Changes)
                if (change.Kind == TChangeKind::Removed)
                    removed.push_back(codec_->ToUtf8(olderState.EntryList.NameText(size_t(change.OldIndex))));
            const std::string details = removed.size() > size_t(kReportedEntries) ? RemovedNamesText(removed) : "";
            removed.resize(std::min(removed.size(), size_t(kReportedEntries)));
            const auto overlapping = size_t(std::count_if(comparison.Uncompared.begin(), comparison.Uncompared.end(),
                                                          [](const TUncompared& pair) { return pair.Overlapping; }));
            TEnding ending = TEnding::MessageAfter(ComparedText(*older, comparison.Added, comparison.Changed,
                                                               comparison.Removed, removed,
                                                               comparison.Uncompared.size() - overlapping, overlapping));
            ending.Details = details;
            return ending;
        });
    });
}

// ---- Entries added, removed and renamed -----------------------------------

namespace {

// The decoded path of `name` in `folder` (empty: the top).
std::string Below(const std::string& folder, std::string_view name)
{
    return folder.empty() ? std::string(name) : folder + "/" + std::string(name);
}

}  // namespace

std::string TForm1::NodePath(TNodeId node) const
{
    // Below the archive's own node, the top one.
    std::vector<std::u16string> texts = PathOf(*tree_, node);
    std::string path;
    for (size_t i = 1; i < texts.size(); ++i) {
        if (i > 1)
            path.push_back('/');
        path.append(Utf16ToUtf8(texts[i]));
    }
    return path;
}

std::string TForm1::FolderOf(TNodeId node) const
{
    const bool folder = tree_->Parent(node) == TTreeNodes::kTop || tree_->ChildCount(node) > 0;
    return NodePath(folder ? node : tree_->Parent(node));
}

TForm1::TEnding TForm1::AnalyseEdited(const std::string& archive, TTask& task, std::optional<int32_t> entry,
                                      size_t up, std::string said)
{
    task.Failed = [](const std::string& error) { return error; };
    task.FailureWarns = false;
    view_.SetText(TControl::Edit1, archive);
    const TEnding analysed = AnalyseShown(archive, task);
    if (!lastAnalysis_.Succeeded())
        return analysed;
    if (entry && size_t(*entry) < tree_->EntryCount()) {
        TNodeId node = tree_->LeafOf(*entry);
        for (size_t i = 0; i < up && tree_->Parent(node) != TTreeNodes::kTop; ++i)
            node = tree_->Parent(node);
        view_.SelectNode(node);
    }
    return TEnding::Message(std::move(said));
}

void TForm1::AddFilesClick()
{
    Guarded([&] {
        if (busy_)
            return;
        if (!AnalysedStillNamed() || !treeBuilt_)
            return dialogs_.ShowMessage(kTextAnalyseFirst);
        const auto node = OneNode();
        const std::string folder = node ? FolderOf(*node) : std::string();
        const std::vector<std::string> files = dialogs_.OpenFiles(kAddFilesFilter, kTextChooseFilesToAdd);
        if (!files.empty())
            AddPaths(files, folder);
    });
}

void TForm1::FilesDroppedOnNode(const std::vector<std::string>& paths, TNodeId node)
{
    Guarded([&] {
        if (paths.empty() || busy_)
            return;
        const auto archive = [](const std::string& path) {
            const std::string_view name = FileNameOf(path);
            return name.size() > 4 && SameName(name.substr(name.size() - 4), ".qov");
        };
        const bool archivesOnly = std::all_of(paths.begin(), paths.end(), archive);
        // A drag out of the tree let go on it again adds nothing either.
        if (archivesOnly || !treeBuilt_ || state_.LoadedArchive.empty() || OurDrag(paths))
            return FilesDropped(paths, false);
        if (!AnalysedStillNamed())
            return dialogs_.ShowMessage(kTextAnalyseFirst);
        AddPaths(paths, node > TTreeNodes::kTop && size_t(node) <= tree_->Count() ? FolderOf(node) : std::string());
    });
}

void TForm1::AddPaths(const std::vector<std::string>& paths, const std::string& folder)
{
    const std::string archive = state_.LoadedArchive;
    const int32_t before = int32_t(state_.EntryList.size());
    RunLongTask([&](TTask& task) {
        task.Failed = [](const std::string& error) { return EditFailedText(TEditKind::Add, error); };
        task.FailureWarns = true;
        // Files as they are, folders walked as a pack walks them, each
        // below `folder` by its name.
        std::vector<std::string> files;
        std::vector<std::unique_ptr<SourceFolder>> roots;
        std::vector<std::unique_ptr<TPackPlan>> plans;
        std::vector<TNewEntry> entries;
        for (const std::string& path : paths) {
            if (!DirectoryExists(path)) {
                files.push_back(path);
                continue;
            }
            roots.push_back(SourceFolder::Open(path));
            TPackPlanOptions options;
            options.Archive = ExistingFile(archive);
            plans.push_back(std::make_unique<TPackPlan>(*roots.back(), *codec_, options, task.Breathing()));
            if (plans.back()->Refused() > 0)
                return TEnding::Warning(EditFailedText(TEditKind::Add, AddRefusedText(*plans.back())));
        }
        const std::unique_ptr<TPackSource> measured = MeasuredFiles(files, TSizeless::Refuse);
        TJoinedSource data;
        data.Append(*measured);
        for (size_t i = 0; i < files.size(); ++i)
            entries.push_back({Below(folder, FileNameOf(files[i])), i});
        // Each folder's files below the folder's own name.
        size_t at = files.size();
        size_t p = 0;
        for (const std::string& path : paths) {
            if (!DirectoryExists(path))
                continue;
            TPackSource& source = plans[p++]->Source();
            data.Append(source);
            const std::string lead = Below(folder, FileNameOf(path));
            for (size_t i = 0; i < source.Count(); ++i)
                entries.push_back({NameBelow(*codec_, lead, source, i), at + i});
            at += source.Count();
        }
        // Names that are entries already: replaced once the user says so.
        std::vector<std::string> names;
        for (const TNewEntry& entry : entries)
            names.push_back(entry.Name);
        std::vector<std::string> taken;
        for (const size_t n : NamesTaken(state_, *codec_, names))
            taken.push_back(names[n]);
        if (!taken.empty() && !dialogs_.Ask(ReplaceQuestionText(taken), kCaptionNotice))
            return TEnding();
        const size_t added = AddEntries(state_, *codec_, entries, data, archive,
                                        task.Work(int64_t(state_.EntryList.size() + entries.size())),
                                        TTakenName::Replace);
        const bool anyNew = taken.size() < entries.size();
        std::vector<const TPackPlan*> walked;
        for (const auto& plan : plans)
            walked.push_back(plan.get());
        return AnalyseEdited(archive, task, anyNew ? std::optional<int32_t>(before) : std::nullopt, 0,
                             EditedText(TEditKind::Add, added, archive, walked));
    });
}

void TForm1::RemoveClick()
{
    Guarded([&] {
        if (busy_)
            return;
        const std::vector<TNodeId> nodes = view_.ChosenNodes();
        if (nodes.empty() || !treeBuilt_)
            return dialogs_.ShowMessage(kTextChooseToRemove);
        if (!AnalysedStillNamed())
            return dialogs_.ShowMessage(kTextAnalyseFirst);
        // Named as the question names them: a node inside another chosen
        // one goes with it, unnamed.
        const std::vector<int32_t> entries = tree_->EntriesAtOrBelow(nodes);
        std::vector<std::string> names;
        for (const TNodeId node : tree_->Outermost(nodes))
            names.push_back(tree_->Parent(node) == TTreeNodes::kTop ? Utf16ToUtf8(tree_->TextOf(node)) : NodePath(node));
        if (entries.empty())
            return dialogs_.ShowMessage(kTextChooseToRemove);
        if (!dialogs_.Ask(RemoveQuestionText(names, entries.size()), kCaptionNotice))
            return;
        const std::string archive = state_.LoadedArchive;
        RunLongTask([&](TTask& task) {
            task.Failed = [](const std::string& error) { return EditFailedText(TEditKind::Remove, error); };
            task.FailureWarns = true;
            const size_t removed = RemoveEntries(state_, entries, archive, task.Work(int64_t(state_.EntryList.size())));
            return AnalyseEdited(archive, task, std::nullopt, 0, EditedText(TEditKind::Remove, removed, archive));
        });
    });
}

void TForm1::RenameClick()
{
    Guarded([&] {
        if (busy_)
            return;
        const auto node = OneNode();
        // The archive's own node is no entry nor folder of it.
        if (!node || !treeBuilt_ || tree_->Parent(*node) == TTreeNodes::kTop)
            return dialogs_.ShowMessage(kTextChooseToRename);
        if (!AnalysedStillNamed())
            return dialogs_.ShowMessage(kTextAnalyseFirst);
        view_.EditNodeText(*node);
    });
}

void TForm1::NodeTextEdited(TNodeId node, const std::string& text)
{
    Guarded([&] {
        if (busy_ || !treeBuilt_ || node <= TTreeNodes::kTop || size_t(node) > tree_->Count()
            || tree_->Parent(node) == TTreeNodes::kTop)
            return;
        if (!AnalysedStillNamed())
            return dialogs_.ShowMessage(kTextAnalyseFirst);
        if (Utf8ToUtf16(text) == tree_->TextOf(node))
            return;
        const std::string from = NodePath(node);
        const std::string parent = NodePath(tree_->Parent(node));
        const std::string to = Below(parent, text);
        const std::vector<int32_t> entries = tree_->EntriesAtOrBelow(node);
        const std::optional<int32_t> first = entries.empty() ? std::nullopt : std::optional<int32_t>(entries.front());
        // The node chosen again: a folder's, so many levels above its first
        // entry as it is now.
        size_t up = 0;
        if (first)
            for (TNodeId at = tree_->LeafOf(*first); at != node && at != TTreeNodes::kTop; at = tree_->Parent(at))
                ++up;
        const std::string archive = state_.LoadedArchive;
        RunLongTask([&](TTask& task) {
            task.Failed = [](const std::string& error) { return EditFailedText(TEditKind::Rename, error); };
            task.FailureWarns = true;
            const size_t renamed =
                RenameEntries(state_, *codec_, from, to, archive, task.Work(int64_t(state_.EntryList.size())));
            return AnalyseEdited(archive, task, first, up, EditedText(TEditKind::Rename, renamed, archive));
        });
    });
}

// ---- Patches ---------------------------------------------------------------

namespace {

// Whether two paths name one existing file, however they were written.
bool SameExistingFile(const std::string& a, const std::string& b)
{
    try {
        return FileStream(a, FileMode::OpenRead).Stat().Identity == FileStream(b, FileMode::OpenRead).Stat().Identity;
    } catch (...) {
        return false;
    }
}

}  // namespace

void TForm1::LookForBackup()
{
    try {
        backup_ = state_.LoadedArchive.empty() ? std::string() : FindBackup(state_.LoadedArchive);
    } catch (...) {
        backup_.clear();  // what cannot be looked at is no backup to restore
    }
}

void TForm1::MakePatchClick()
{
    Guarded([&] {
        if (busy_)
            return;
        if (!AnalysedStillNamed())
            return dialogs_.ShowMessage(kTextAnalyseFirst);
        // From the analysed archive to a modified one, or to the folder it
        // was exported into and edited in.
        const bool fromFolder = !dialogs_.Ask(kTextModifiedIsArchive, kCaptionNotice);
        const std::optional<std::string> modified =
            fromFolder ? dialogs_.SelectDirectory(kTextChooseWorkingFolder, view_.Text(TControl::Edit2))
                       : dialogs_.OpenFile(kOpenFilter, kTextChooseModifiedArchive);
        if (!modified)
            return;
        const auto target = dialogs_.SaveFile(kPatchSaveFilter, kTextSavePatch, PatchBeside(*modified, state_.LoadedArchive));
        if (!target)
            return;
        // The save dialog asks before a file is replaced, but an archive the
        // patch is made from is never one of them.
        if (SameExistingFile(*target, state_.LoadedArchive) || SameExistingFile(*target, *modified))
            return dialogs_.ShowWarning(PatchNotMadeText(kTextPatchOverArchive));
        // Saved as a program, it is the players' patcher carrying the patch,
        // made from the stub installed beside this program.
        std::optional<std::string> stub;
        if (IsProgramName(*target) && !(stub = FindPatcherStub(ExecutablePath())))
            return dialogs_.ShowWarning(PatchNotMadeText(kTextNoPatcherStub));
        RunLongTask([&](TTask& task) {
            task.Failed = PatchNotMadeText;
            task.FailureWarns = true;
            const TWork work = task.Work(state_.EntryCount);
            // The patch at `path`. A working folder is read by the working
            // folder's rule, and what it refuses is said as a pack's.
            std::string refused;
            const auto make = [&](const std::string& path) -> std::optional<TPatchSummary> {
                if (!fromFolder) {
                    TPatchCreateOptions options;
                    options.Encoding = codec_->Name();
                    return CreatePatch(state_.LoadedArchive, *modified, path, options, work);
                }
                const auto review = [&](const TPackPlan& plan) {
                    if (plan.Refused() == 0)
                        return true;
                    refused = PackRefusedText(plan);
                    return false;
                };
                return CreatePatchFromFolder(state_, *modified, path, *codec_, review, work);
            };
            const std::optional<TPatchSummary> summary = stub ? CreatePatchProgram(*stub, *target, make, work)
                                                              : make(*target);
            if (!summary)
                return TEnding::Warning(PatchNotMadeText(refused));
            return TEnding::Message(PatchMadeText(*target, *summary));
        });
    });
}

void TForm1::ApplyPatchClick()
{
    Guarded([&] {
        if (busy_)
            return;
        if (!AnalysedStillNamed())
            return dialogs_.ShowMessage(kTextAnalyseFirst);
        const auto patch = dialogs_.OpenFile(kPatchFilter, kTextChoosePatch);
        if (!patch)
            return;
        ApplyPatchTo(state_.LoadedArchive, *patch);
    });
}

void TForm1::PatchOpened(const std::string& patch)
{
    Guarded([&] {
        if (busy_)
            return;
        ApplyPatchTo({}, patch);
    });
}

void TForm1::ApplyPatchTo(const std::string& given, const std::string& patch)
{
    RunLongTask([&](TTask& task) {
        task.Failed = PatchNotAppliedText;
        task.FailureWarns = true;
        // The patch is checked whole before anything is asked.
        const TPatchSource source = PatchSourceOf(patch);
        const TPatchSummary summary = ReadPatchSummary(source, task.Breathing());
        const std::string said = PatchSummaryText(summary);
        // Which archive: the one given; else the analysed one, or another
        // the user picks, starting beside the patch.
        std::string archive = given;
        bool asked = false;
        if (archive.empty() && AnalysedStillNamed()
            && dialogs_.Ask(ApplyToAnalysedText(said, state_.LoadedArchive), kCaptionNotice)) {
            archive = state_.LoadedArchive;
            asked = true;
        }
        if (archive.empty()) {
            const std::string folder = patch.substr(0, patch.size() - FileNameOf(patch).size());
            const auto chosen = dialogs_.OpenFile(kOpenFilter, ChooseArchiveForPatchTitle(summary.MadeAgainst), folder);
            if (!chosen)
                return TEnding();
            archive = *chosen;
        }
        if (!asked && !dialogs_.Confirm(ApplyPatchQuestionText(said, archive), kCaptionNotice))
            return TEnding();
        const int64_t entries = std::max<int64_t>(summary.ResultEntries, 1);
        TPatchApplyResult result = ApplyPatch(archive, source, {}, task.Work(entries));
        if (result.Outcome == TPatchApplyResult::TOutcome::Conflicts) {
            // Nothing written: the user may have the rest applied all the same.
            if (!dialogs_.Ask(PatchAppliedText(archive, result) + "\n" + kTextSkipConflicts, kCaptionNotice))
                return TEnding();
            TPatchApplyOptions options;
            options.SkipConflicts = true;
            result = ApplyPatch(archive, source, options, task.Work(entries));
        }
        const std::string text = PatchAppliedText(archive, result);
        if (result.Written.empty())  // already applied, conflicts, or nothing left to apply
            return TEnding::MessageAfter(text);
        // Written: the window shows what the archive holds now.
        task.Failed = [](const std::string& error) { return error; };
        task.FailureWarns = false;
        view_.SetText(TControl::Edit1, result.Written);
        const TEnding analysed = AnalyseShown(result.Written, task);
        if (!lastAnalysis_.Succeeded())
            return analysed;
        return TEnding::MessageAfter(text);
    });
}

void TForm1::RestoreClick()
{
    Guarded([&] {
        if (busy_)
            return;
        if (!AnalysedStillNamed())
            return dialogs_.ShowMessage(kTextAnalyseFirst);
        LookForBackup();
        view_.CommandsChanged();
        if (backup_.empty())
            return dialogs_.ShowMessage(kTextNoBackup);
        const std::string archive = state_.LoadedArchive;
        const std::string backup = backup_;
        if (!dialogs_.Confirm(RestoreQuestionText(archive, backup), kCaptionNotice))
            return;
        RunLongTask([&](TTask& task) {
            task.Failed = RestoreFailedText;
            task.FailureWarns = true;
            RestoreBackup(archive, backup);
            task.Failed = [](const std::string& error) { return error; };
            task.FailureWarns = false;
            const TEnding analysed = AnalyseShown(archive, task);
            if (!lastAnalysis_.Succeeded())
                return analysed;
            return TEnding::MessageAfter(RestoredText(archive, backup));
        });
    });
}

std::string TForm1::FindStep(const std::string& text, bool forward, bool inContent)
{
    // On while long work runs too (kCommandRules), as the other handlers
    // are guarded: what it raises is shown, and it neither starts nor ends
    // the busy state of the work it runs beside.
    std::string said;
    Guarded([&] {
        if (CommandOn(TCommand::FindNext))
            said = Find(text, forward, inContent);
    });
    return said;
}

std::string TForm1::Find(const std::string& text, bool forward, bool inContent)
{
    found_ = false;
    std::optional<TNodeId> from = view_.CurrentNode();
    if (inContent && !text.empty()) {
        if (!treeBuilt_)
            return kTextFindNothing;
        // Searched once per text; the steps after go through what it marked.
        if (contentText_ != text) {
            if (busy_)
                return searching_ ? kTextFindSearching : kTextFindWhenIdle;
            if (!SearchContent(text))
                return {};
            from.reset();  // from the first found
        }
        if (!tree_->HasMarks())
            return kTextFindNothing;
        if (!finder_)
            finder_ = std::make_unique<TTreeFinder>(tree_);
        const TTreeFinder::TStep step = finder_->NextMarked(from, forward);
        view_.SelectNode(*step.Node);
        found_ = true;
        return FindPositionText(step.Position, step.Count);
    }
    // With nothing to find, the marks of a comparison are stepped through.
    const bool marks = text.empty() && treeBuilt_ && tree_->HasMarks();
    if (text.empty() && !marks)
        return {};
    if (!treeBuilt_)
        return kTextFindNothing;
    if (!finder_)
        finder_ = std::make_unique<TTreeFinder>(tree_);
    const TTreeFinder::TStep step = marks ? finder_->NextMarked(from, forward) : finder_->Next(text, from, forward);
    if (!step.Node)
        return kTextFindNothing;
    view_.SelectNode(*step.Node);
    found_ = true;
    return FindPositionText(step.Position, step.Count);
}

bool TForm1::SearchContent(const std::string& text)
{
    bool searched = false;
    RunLongTask([&](TTask& task) {
        if (!AnalysedStillNamed())
            return TEnding::Message(kTextAnalyseFirst);
        const std::vector<TNeedle> needles = MakeNeedles(
            text, *codec_, {TNeedleEncoding::CodePage, TNeedleEncoding::Utf8, TNeedleEncoding::Utf16Le});
        // The entries the tree's files stand for: what the preview shows and
        // an export leaves there (none for a text no encoding holds).
        std::vector<int32_t> entries;
        for (size_t e = 0; e < tree_->EntryCount() && !needles.empty(); ++e)
            if (tree_->LastEntryAt(tree_->LeafOf(int32_t(e))) == int32_t(e))
                entries.push_back(int32_t(e));
        std::vector<int32_t> found;
        std::map<int32_t, TPreviewMatch> matches;
        std::vector<std::string> unsearched;
        searching_ = true;
        searchStop_ = false;
        struct TDone {
            bool& Searching;
            ~TDone() { Searching = false; }
        } done{searching_};
        TWork work = task.Work(int64_t(entries.size()));
        work.StopRequested = [this] { return stopRequested_ || searchStop_; };
        // A few places an entry: the first of them is the earliest.
        constexpr size_t kPlaces = 16;
        const size_t workers = size_t(std::clamp(UsableProcessors(), 1, 8));
        try {
            // ASCII letters in either case, as the box finds names regardless of case.
            SearchEntries(state_, entries, needles, true, kPlaces, workers, work, [&](TSearchedEntry&& searched) {
                const TEntrySearch& s = searched.Search;
                if (s.Read.Damage != EntryDamage::None || s.Read.EndsEarly)
                    unsearched.push_back(codec_->ToUtf8(state_.EntryList.NameText(size_t(searched.Index))));
                if (s.Matches.empty())
                    return;
                found.push_back(searched.Index);
                const TContentMatch& first = s.Matches.front();
                matches[searched.Index] = {first.Offset, int64_t(needles[size_t(first.Needle)].Bytes.size())};
            });
        } catch (const ArchiveChangedError&) {
            return TEnding::Message(ArchiveChangedText());
        } catch (const WorkStopped&) {
            if (stopRequested_)
                throw;
            return TEnding();  // the find box closed: nothing marked, nothing said
        }
        TTreeNodes marked = *tree_;
        MarkFound(marked, found);
        ShowNodes(std::move(marked), treeBuilt_);
        contentText_ = text;
        contentMatches_ = std::move(matches);
        searched = true;
        if (!unsearched.empty())
            return TEnding::Warning(NotSearchedText(unsearched));
        return TEnding();
    });
    return searched;
}

void TForm1::FindClosed()
{
    if (searching_)
        searchStop_ = true;
    if (found_)
        view_.Focus(TControl::TreeView1);
}

// ---- Entries outside the window -------------------------------------------

bool TForm1::ExportOutside(const std::vector<int32_t>& selection, const std::string& folder, bool converted,
                           TTask& task, ExportReport& report)
{
    ExportOptions options;
    options.Only = selection.size() == state_.EntryList.size() ? nullptr : &selection;
    const TExportConverter converter(codec_->Name());
    if (converted)
        options.Convert = &converter;
    // What cannot be believed, or cannot fit, is written only when the user says so.
    if (const auto problem = OutputSizeProblem(state_, options.Only, folder))
        if (!dialogs_.Ask(ExportAnywayText(*problem), kCaptionNotice))
            return false;
    task.KeepsBar = true;
    ExportEntries(state_, folder, *codec_, task.Work(int64_t(selection.size())), report, options);
    return true;
}

std::vector<std::string> TForm1::DragOut()
{
    std::vector<std::string> paths;
    Guarded([&] {
        const std::vector<TNodeId> nodes = view_.ChosenNodes();
        if (busy_ || nodes.empty() || !treeBuilt_)
            return;
        if (!AnalysedStillNamed())
            return dialogs_.ShowMessage(kTextAnalyseFirst);
        RunLongTask([&](TTask& task) {
            const auto kept = std::make_shared<ExportReport>();
            task.Failed = [kept](const std::string& error) { return ExportFailedText(error, *kept); };
            const std::vector<int32_t> selection = tree_->EntriesAtOrBelow(nodes);
            if (selection.empty())
                return TEnding();
            const std::string folder = outside_.NewFolder();
            if (!ExportOutside(selection, folder, false, task, *kept))
                return TEnding();
            // Anything left out is said, and nothing is dragged: a drag
            // would lose it unnamed.
            if (kept->SkippedCount > 0)
                return TEnding::Message(ExportedText(*kept));
            // Each outermost node's file or folder, found by the first of
            // its entries (one that lands, with components to go by).
            const std::vector<TNodeId> outermost = tree_->Outermost(nodes);
            std::vector<bool> isOutermost(tree_->Count() + 1, false);
            for (const TNodeId node : outermost)
                isOutermost[size_t(node)] = true;
            std::map<TNodeId, int32_t> first;  // by outermost node
            for (const int32_t entry : selection) {
                TNodeId n = tree_->LeafOf(entry);
                while (n > TTreeNodes::kTop && !isOutermost[size_t(n)])
                    n = tree_->Parent(n);
                first.emplace(n, entry);
            }
            std::set<std::string> carried;
            for (const TNodeId node : outermost) {
                const auto sample = first.find(node);
                if (sample == first.end())
                    continue;  // nothing below it
                size_t depth = 0;
                for (TNodeId n = tree_->Parent(node); n > TTreeNodes::kTop; n = tree_->Parent(n))
                    ++depth;
                const std::string name = codec_->ToUtf8(state_.EntryList.NameText(size_t(sample->second)));
                for (std::string& path : DraggedPaths(folder, ParseEntryPath(name).Components, depth))
                    if (carried.insert(path).second)
                        paths.push_back(std::move(path));
            }
            return TEnding();
        });
    });
    return paths;
}

void TForm1::OpenWithClick()
{
    Guarded([&] {
        if (busy_)
            return;
        const std::optional<int32_t> chosen = ChosenEntry();
        if (!chosen)
            return dialogs_.ShowMessage(kTextChooseFileToOpen);
        if (!AnalysedStillNamed())
            return dialogs_.ShowMessage(kTextAnalyseFirst);
        const int32_t index = *chosen;
        const std::string name = codec_->ToUtf8(state_.EntryList.NameText(state_.EntryList[size_t(index)]));
        std::string file;
        RunLongTask([&](TTask& task) {
            const auto kept = std::make_shared<ExportReport>();
            task.Failed = [kept](const std::string& error) { return ExportFailedText(error, *kept); };
            const std::string folder = outside_.NewFolder();
            if (!ExportOutside({index}, folder, true, task, *kept))
                return TEnding();
            // The one file written, in its folder, whatever its conversion named it.
            const auto place = ExportedPlace(folder, ParseEntryPath(name));
            if (kept->Written != 1 || !place)
                return TEnding::Message(ExportedText(*kept, true));
            for (const SourceItem& item : SourceFolder::Open(place->Folder)->List())
                if (item.Kind == SourceKind::File)
                    file = PathBelow(place->Folder, item.Name);
            if (file.empty())
                return TEnding::Message(ExportedText(*kept, true));
            // What could not be converted is written as it is, and said.
            if (kept->NotConvertedCount > 0)
                return TEnding::Message(ExportedText(*kept, true));
            return TEnding();
        });
        if (file.empty() || closeConfirmed_)
            return;
        // An archive's entry is untrusted: a file the system would run is
        // not handed to it.
        if (RunsAsProgram(FileNameOf(file)))
            return dialogs_.ShowWarning(RunsAsProgramText(ShownName(name)));
        opened_.push_back(OpenedEntry(state_, index, ShownName(name), file));
        view_.FileWatch().Watch(file, [this, opened = opened_.size() - 1] { OpenedFileChanged(opened); });
        if (!view_.OpenWithSystem(file))
            dialogs_.ShowWarning(NotOpenedText(ShownName(name), file));
    });
}

void TForm1::OpenedFileChanged(size_t opened)
{
    if (opened >= opened_.size())
        return;
    // Long work, or another question, first: asked of once the window is free.
    if (busy_) {
        savedWhileBusy_ = true;
        return;
    }
    AskOfSavedFiles();
}

void TForm1::AskOfSavedFiles()
{
    if (askingOfSaved_ || busy_ || closeConfirmed_)
        return;
    askingOfSaved_ = true;
    struct TAsked {
        bool& Asking;
        ~TAsked() { Asking = false; }
    } asked{askingOfSaved_};
    Guarded([&] {
        // Each saved file once, and again should it be saved once more
        // while the question was open.
        for (size_t i = 0; i < opened_.size(); ++i) {
            const std::optional<FileVersion> now = VersionOf(opened_[i].File);
            // A file not there is in the middle of a save: its end is heard of.
            if (!now || now == opened_[i].Seen)
                continue;
            opened_[i].Seen = now;
            const TOpenedEntry entry = opened_[i];
            if (entry.Archive != state_.LoadedArchive || !AnalysedStillNamed()) {
                dialogs_.ShowWarning(WriteBackElsewhereText(entry.Name, entry.Archive));
                continue;
            }
            // The archive may have been edited since: its entry, wherever it is now.
            const std::optional<int32_t> index = EntryOfOpened(state_, entry);
            if (!index) {
                dialogs_.ShowWarning(WriteBackGoneText(entry.Name, entry.Archive));
                continue;
            }
            if (!dialogs_.Ask(WriteBackText(entry.Name), kCaptionNotice))
                continue;
            ReplaceShown(*index, entry.File, entry.Archive);
            if (closeConfirmed_)
                return;
            --i;  // saved again meanwhile: asked again
        }
    });
}

void TForm1::OpenExportDirClick()
{
    Guarded([&] {
        const std::string folder = view_.Text(TControl::Edit2);
        if (!view_.OpenFolder(folder))
            dialogs_.ShowWarning(CannotOpenFolderText(folder));
    });
}

}  // namespace qov
