#include "ui/Unit1.h"

#include "archive/Analysis.h"
#include "archive/EntryData.h"
#include "archive/Export.h"
#include "archive/PackPlan.h"
#include "archive/Replace.h"
#include "platform/Dialogs.h"
#include "platform/Directories.h"
#include "platform/OutputTree.h"
#include "platform/Paths.h"
#include "platform/SourceTree.h"
#include "platform/PlatformError.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"
#include "ui/Texts.h"

#include <set>

namespace qov {

TForm1* Form1 = nullptr;

TTreeNodes IntroductoryNodes()
{
    TTreeNodes nodes;
    for (const std::string& line : IntroductoryText())
        nodes.AddChild(TTreeNodes::kTop, Utf8ToUtf16(line));
    nodes.Seal();
    return nodes;
}

// Analyse, Export and the tree's commands are off while long work runs, and
// on again however it ends; the control that had the keyboard's focus gets
// it back (turning the focused button off would have moved it along).
// Only the work that began the busy state ends it: a scope made while the
// window is busy already owns nothing (and no handler starts work then).
class TForm1::BusyScope {
public:
    explicit BusyScope(TForm1& form) : form_(form), focused_(form.view_.Focused()), owner_(!form.busy_)
    {
        if (!owner_)
            return;
        form_.busy_ = true;
        form_.view_.SetCommandsEnabled(false);
    }
    ~BusyScope() { End(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    // Ends the busy state early, before a closing message.
    void End()
    {
        if (!owner_)
            return;
        owner_ = false;
        form_.busy_ = false;
        form_.view_.SetCommandsEnabled(true);
        if (focused_ != TControl::None)
            form_.view_.Focus(focused_);
    }

private:
    TForm1& form_;
    TControl focused_;
    bool owner_;
};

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
    ClearEntries(state_.EntryList);
}

const std::string& TForm1::EncodingName() const
{
    return codec_->Name();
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

bool TForm1::FormCloseQuery()
{
    if (closeConfirmed_)
        return !busy_;  // asked once already; while the work winds down, nothing to ask
    bool canClose = true;
    try {
        canClose = dialogs_.Confirm(ReallyQuitText(busy_), kCaptionNotice);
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

void TForm1::FilesDropped(const std::vector<std::string>& paths, bool onEdit2)
{
    Guarded([&] {
        if (paths.empty() || busy_)
            return;
        if (paths.size() > 1)
            return ExportArchives(paths);
        // A folder dropped on the export box is the export folder; anything
        // else dropped is the archive.
        const std::string& path = paths.front();
        if (onEdit2 && DirectoryExists(path))
            view_.SetText(TControl::Edit2, path);
        else
            view_.SetText(TControl::Edit1, path);
    });
}

void TForm1::OpenAtStart(const std::string& path)
{
    view_.SetText(TControl::Edit1, path);
    Button3Click();
}

void TForm1::Button1Click()
{
    Guarded([&] {
        // One archive to analyse, or several to export at once: the button
        // stays on while work runs (as designed), and then only fills Edit1.
        const std::vector<std::string> files = dialogs_.OpenFiles(kOpenFilter);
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
        if (busy_)
            return;
        const std::string path = view_.Text(TControl::Edit1);
        if (path.empty()) {
            dialogs_.ShowMessage(kTextWhichFile);
            return;
        }
        BusyScope busy(*this);
        if (!AnalyseShown(path, busy))
            return;
        // The closing message is shown with the commands enabled again.
        busy.End();
        dialogs_.ShowMessage(AnalysedText(lastAnalysis_, state_.EntryCount));
    });
}

bool TForm1::AnalyseShown(const std::string& path, BusyScope& busy)
{
    lastAnalysis_ = AnalyseArchive(path, state_);
    if (!lastAnalysis_.Succeeded()) {
        busy.End();
        dialogs_.ShowMessage(NotQovText(lastAnalysis_));
        return false;
    }
    // A bar cannot end below zero, and one that ends at zero would spin.
    view_.SetProgress(0, std::max(state_.EntryCount, 1));
    return RebuildTree();
}

bool TForm1::AnalysedStillNamed() const
{
    return !state_.LoadedArchive.empty() && view_.Text(TControl::Edit1) == state_.LoadedArchive;
}

TWriteOptions TForm1::WriteHooks(int64_t entries)
{
    TWriteOptions write;
    const int maximum = int(std::clamp<int64_t>(entries, 1, INT32_MAX));
    view_.SetProgress(0, maximum);
    write.Progress = [this, maximum](int64_t done, int64_t) {
        view_.SetProgress(int(std::min<int64_t>(done, maximum)), maximum);
        YieldToWindow();
    };
    write.StopRequested = [this] { return stopRequested_; };
    return write;
}

void TForm1::Button4Click()
{
    Guarded([&] { RunExport(false); });
}

void TForm1::ExportSelectedClick()
{
    Guarded([&] { RunExport(true); });
}

void TForm1::RunExport(bool selectedOnly)
{
    if (busy_)
        return;
    BusyScope busy(*this);
    const std::string source = view_.Text(TControl::Edit1);
    const std::string target = view_.Text(TControl::Edit2);
    // The closing message comes before the commands are on again (the
    // focus returns once it is closed); none when the window is closing.
    const auto say = [&](const std::string& text) {
        if (!closeConfirmed_)
            dialogs_.ShowMessage(text);
        busy.End();
    };
    if (source.empty() || target.empty())
        return say(kTextBoxesEmpty);
    if (!DirectoryExists(target))
        return say(kTextNoExportDir);
    if (state_.LoadedArchive.empty() || source != state_.LoadedArchive)
        return say(kTextAnalyseFirst);
    std::vector<int32_t> selection;
    if (selectedOnly) {
        // Only the nodes of an analysed archive's tree stand for entries.
        const auto node = view_.CurrentNode();
        if (!node || !treeBuilt_)
            return say(kTextSelectFirst);
        // Every entry that lands at the node or below it.
        selection = tree_->EntriesAtOrBelow(*node);
    }
    const bool all = !selectedOnly || selection.size() == state_.EntryList.size();
    view_.SetProgress(0, std::max(all ? state_.EntryCount : int32_t(selection.size()), 1));
    const int32_t total = all ? int32_t(state_.EntryList.size()) : int32_t(selection.size());
    ExportHooks hooks;
    hooks.Progress = [&](int32_t handled) { view_.SetProgress(handled, std::max(all ? state_.EntryCount : total, 1)); };
    hooks.Yield = [this] { YieldToWindow(); };
    hooks.StopRequested = [this] { return stopRequested_; };
    ExportReport report;
    ExportOptions options;
    options.Only = all ? nullptr : &selection;
    try {
        ExportEntries(state_, target, *codec_, hooks, report, options);
    } catch (const ArchiveChangedError&) {
        // Changed before anything was done, or while the export ran: then
        // what was written so far is told as well.
        if (report.Handled == 0 && report.SkippedCount == 0)
            return say(ArchiveChangedText());
        return say(ExportFailedText(ArchiveChangedText(), report));
    } catch (const PlatformError&) {
        if (!closeConfirmed_)
            dialogs_.ShowError(ExportFailedText(DescribeError(std::current_exception()), report));
        return;
    }
    if (report.Stopped)
        return;
    say(ExportedText(report));
}

void TForm1::PreviewClick()
{
    Preview(true);
}

void TForm1::TreeNodeActivated()
{
    Preview(false);
}

void TForm1::Preview(bool askForAFile)
{
    Guarded([&] {
        if (busy_)
            return;
        const auto node = view_.CurrentNode();
        const std::optional<int32_t> chosen = node && treeBuilt_ ? tree_->LastEntryAt(*node) : std::nullopt;
        if (!chosen) {
            if (askForAFile)
                dialogs_.ShowMessage(kTextChooseFile);
            return;
        }
        // The tree shows the archive analysed; Edit1 names another now.
        if (!AnalysedStillNamed()) {
            dialogs_.ShowMessage(kTextAnalyseFirst);
            return;
        }
        // The node's entry is the last to land there: what an export leaves.
        const int32_t index = *chosen;
        const TArchiveEntry& entry = state_.EntryList[size_t(index)];
        TPreview preview;
        preview.Name = codec_->ToUtf8(state_.EntryList.NameText(entry));
        preview.Size = entry.Size;
        preview.Offset = entry.Offset;
        preview.Key = entry.Key;
        const auto read = [&](int64_t most) {
            // Room for all of it at once: a picture's bytes are not copied
            // again as they grow.
            std::string().swap(preview.Data);
            preview.Data.reserve(size_t(std::clamp<int64_t>(entry.Size, 0, most)));
            return ReadEntryData(state_, index, most, [&](const unsigned char* data, size_t count) {
                preview.Data.append(reinterpret_cast<const char*>(data), count);
            });
        };
        // Whatever another preview was decoding is not wanted any more.
        if (decoder_)
            decoder_->Drop();
        try {
            EntryReadResult result = read(kPreviewBytes);
            if (result.Damage != EntryDamage::None) {
                preview.Kind = TPreviewKind::Problem;
                preview.Problem = kPreviewDamaged;
            } else {
                preview.CodePage = codec_->Name();
                preview.Kind = KindOf(preview.Name, preview.Data, preview.CodePage, result.Truncated, preview.Format);
                // An image is shown whole or not at all.
                if (preview.Kind == TPreviewKind::Image && result.Truncated)
                    result = read(kPreviewImageBytes);
                preview.Truncated = result.Truncated || result.EndsEarly;
            }
        } catch (const ArchiveChangedError&) {
            preview.Kind = TPreviewKind::Problem;
            preview.Problem = kPreviewChanged;
            preview.Data.clear();
        }
        if (preview.Kind != TPreviewKind::Image)
            return view_.ShowPreview(std::move(preview));
        // The picture decodes off the window's thread; meanwhile the
        // preview says so.
        std::string data = std::move(preview.Data);
        TPreview waiting = preview;
        preview.Data = std::move(data);
        waiting.Decoding = true;
        view_.ShowPreview(std::move(waiting));
        if (!decoder_)
            decoder_ = std::make_unique<TPreviewDecoder>([this](std::function<void()> task) { view_.Post(std::move(task)); });
        decoder_->Start(std::move(preview), [this](TPreview decoded) { view_.PreviewDecoded(std::move(decoded)); });
    });
}

void TForm1::PreviewClosed()
{
    if (decoder_)
        decoder_->Drop();
}

void TForm1::EncodingClick(const std::string& name)
{
    Guarded([&] {
        if (busy_)
            return;
        BusyScope busy(*this);
        codec_ = std::make_unique<TextCodec>(name);
        if (!state_.LoadedArchive.empty())
            RebuildTree();
    });
}

bool TForm1::RebuildTree()
{
    std::optional<TTreeNodes> nodes =
        BuildEntryNodes(state_, *codec_, {[this] { YieldToWindow(); }, [this] { return stopRequested_; }});
    if (!nodes)
        return false;
    treeBuilt_ = true;
    tree_ = std::make_shared<const TTreeNodes>(std::move(*nodes));
    finder_.reset();
    view_.ShowTree(tree_);
    return true;
}

std::string TForm1::FindStep(const std::string& text, bool forward)
{
    if (text.empty())
        return {};
    if (!treeBuilt_)
        return kTextFindNothing;
    if (!finder_)
        finder_ = std::make_unique<TTreeFinder>(tree_);
    const TTreeFinder::TStep step = finder_->Next(text, view_.CurrentNode(), forward);
    if (!step.Node)
        return kTextFindNothing;
    view_.SelectNode(*step.Node);
    return FindPositionText(step.Position, step.Count);
}

void TForm1::ReplaceClick()
{
    Guarded([&] {
        if (busy_)
            return;
        const auto node = view_.CurrentNode();
        const std::optional<int32_t> chosen = node && treeBuilt_ ? tree_->LastEntryAt(*node) : std::nullopt;
        if (!chosen)
            return dialogs_.ShowMessage(kTextChooseFileToReplace);
        if (!AnalysedStillNamed())
            return dialogs_.ShowMessage(kTextAnalyseFirst);
        const auto file = dialogs_.OpenFile(kAnyFileFilter);
        if (!file)
            return;
        // Over the archive itself unless saved as another.
        const auto target = dialogs_.SaveFile(kOpenFilter, state_.LoadedArchive);
        if (!target)
            return;
        // The entry an export leaves at the chosen file.
        const int32_t index = *chosen;
        BusyScope busy(*this);
        const auto fail = [&](const std::string& text) {
            if (!closeConfirmed_)
                dialogs_.ShowError(ReplaceFailedText(text));
        };
        try {
            ReplaceEntries(state_, {{index, *file}}, *target, WriteHooks(int64_t(state_.EntryList.size())));
        } catch (const WriteStopped&) {
            return;
        } catch (const ArchiveChangedError&) {
            return fail(ArchiveChangedText());
        } catch (const PlatformError&) {
            return fail(DescribeError(std::current_exception()));
        } catch (const ReplaceRefused& e) {
            return fail(e.what());
        } catch (const ArchiveLayoutError& e) {
            return fail(e.what());
        }
        view_.SetText(TControl::Edit1, *target);
        if (!AnalyseShown(*target, busy))
            return;
        if (!closeConfirmed_)
            dialogs_.ShowMessage(ReplacedText(*target));
    });
}

namespace {

// An archive's file name without its extension (a leading dot starts no
// extension).
std::string StemOf(const std::string& archive)
{
    const std::string_view name = FileNameOf(archive);
    const size_t dot = name.rfind('.');
    return std::string(name.substr(0, dot == 0 ? name.size() : dot));
}

// "<name>-new.qov" beside an archive.
std::string NewArchiveBeside(const std::string& archive)
{
    const std::string folder = archive.substr(0, archive.size() - FileNameOf(archive).size());
    return folder + StemOf(archive) + "-new.qov";
}

// One of several archives that is none, or is damaged: the reason, in one
// line.
class NotAnArchive : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether an error met exporting one of several archives ends them all: the
// export folder cannot take more (full, read-only, refused, failing), which
// every archive after it would meet too; not so an archive that cannot be
// read, or its own folder's name taken by a file or a link.
bool EndsTheBatch(const PlatformError& error, const std::string& archive)
{
    if (error.Path() == archive)
        return false;
    switch (error.Kind()) {
    case ErrorKind::NoSpace:
    case ErrorKind::ReadOnly:
    case ErrorKind::AccessDenied:
    case ErrorKind::IoError:
    case ErrorKind::Other: return true;
    default: return false;
    }
}

// The folder below the export folder that one of several archives is
// exported into: its name without the extension, made unique among them.
std::string FolderNameFor(const std::string& archive, std::set<std::string>& used)
{
    std::string stem = StemOf(archive);
    if (stem.empty() || stem == "." || stem == ".." || RefusedName(stem))
        stem = "archive";
    std::string folder = stem;
    for (int n = 2; !used.insert(NameKey(folder)).second; ++n)
        folder = stem + "-" + std::to_string(n);
    return folder;
}

}  // namespace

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
        const auto target = dialogs_.SaveFile(kOpenFilter, NewArchiveBeside(state_.LoadedArchive));
        if (!target)
            return;
        BusyScope busy(*this);
        const auto fail = [&](const std::string& text) {
            if (!closeConfirmed_)
                dialogs_.ShowError(PackFailedText(text));
        };
        std::unique_ptr<TPackPlan> plan;
        try {
            const std::unique_ptr<SourceFolder> root = SourceFolder::Open(*folder);
            TPackPlanOptions options;
            options.Like = &state_;
            options.Archive = ExistingFile(*target);
            options.Yield = [this] { YieldToWindow(); };
            options.StopRequested = [this] { return stopRequested_; };
            plan = std::make_unique<TPackPlan>(*root, *codec_, options);
            if (plan->Refused() > 0)
                return fail(PackRefusedText(*plan));
            WriteArchive(*target, plan->NameKey(), plan->Source(), WriteHooks(int64_t(plan->Source().Count())));
        } catch (const WriteStopped&) {
            return;
        } catch (const PlatformError&) {
            return fail(DescribeError(std::current_exception()));
        } catch (const ArchiveLayoutError& e) {
            return fail(e.what());
        }
        busy.End();
        if (closeConfirmed_)
            return;
        if (dialogs_.Confirm(PackedText(*plan, *target), kCaptionNotice)) {
            view_.SetText(TControl::Edit1, *target);
            BusyScope analysing(*this);
            if (!AnalyseShown(*target, analysing))
                return;
            analysing.End();
            dialogs_.ShowMessage(AnalysedText(lastAnalysis_, state_.EntryCount));
        }
    });
}

void TForm1::ExportArchives(const std::vector<std::string>& archives)
{
    if (busy_)
        return;
    BusyScope busy(*this);
    const auto say = [&](const std::string& text) {
        if (!closeConfirmed_)
            dialogs_.ShowMessage(text);
        busy.End();
    };
    const std::string target = view_.Text(TControl::Edit2);
    if (target.empty())
        return say(kTextBoxesEmpty);
    if (!DirectoryExists(target))
        return say(kTextNoExportDir);
    const OutputFolderRef root = OutputFolder::OpenRoot(target);
    TBatchExport batch;
    std::set<std::string> used;
    for (size_t i = 0; i < archives.size() && !stopRequested_; ++i) {
        if (batch.Stopped) {
            batch.NotReached.push_back(archives[i]);
            continue;
        }
        view_.SetCaption(BatchTitle(i + 1, archives.size(), archives[i]));
        TArchiveExport& result = batch.Archives.emplace_back();
        result.Archive = archives[i];
        const std::string folder = FolderNameFor(archives[i], used);
        result.Folder = PathBelow(target, folder);
        ExportReport report;
        try {
            TArchiveState state;
            const AnalysisResult analysis = AnalyseArchive(archives[i], state);
            if (!analysis.Succeeded())
                throw NotAnArchive(NotQovReason(analysis));
            // Made when missing; a link or a file at its name is refused.
            root->OpenChild(folder);
            result.FolderMade = true;
            const int maximum = std::max(state.EntryCount, 1);
            view_.SetProgress(0, maximum);
            ExportHooks hooks;
            hooks.Progress = [&](int32_t handled) { view_.SetProgress(handled, maximum); };
            hooks.Yield = [this] { YieldToWindow(); };
            hooks.StopRequested = [this] { return stopRequested_; };
            ExportEntries(state, result.Folder, *codec_, hooks, report);
        } catch (const NotAnArchive& e) {
            result.Failure = e.what();
        } catch (const ArchiveChangedError&) {
            result.Failure = "资源文件在分析之后已经改变。";
        } catch (const PlatformError& e) {
            result.Failure = DescribeError(std::current_exception());
            // The export folder cannot take more: the archives after this
            // one would meet the same.
            batch.Stopped = EndsTheBatch(e, archives[i]);
        } catch (...) {
            result.Failure = DescribeError(std::current_exception());
        }
        result.Written = report.Written;
        result.Skipped = report.SkippedCount;
        for (size_t s = 0; s < report.Skipped.size() && s < size_t(kReportedEntries); ++s)
            result.SkipLines.push_back(SkipLine(report.Skipped[s]));
    }
    view_.SetCaption(kTitle);
    if (stopRequested_)
        return;
    // Failures come first, in a box that says so.
    if (!batch.Failed())
        return say(ExportedArchivesText(batch));
    if (!closeConfirmed_)
        dialogs_.ShowError(ExportedArchivesText(batch));
    busy.End();
}

}  // namespace qov
