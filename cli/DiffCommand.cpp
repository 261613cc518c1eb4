#include "archive/Compare.h"
#include "archive/PackPlan.h"
#include "cli/Commands.h"
#include "cli/Words.h"
#include "content/WorkingFolder.h"
#include "platform/Directories.h"
#include "platform/Interrupt.h"
#include "platform/PlatformError.h"
#include "platform/SourceTree.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <exception>
#include <ostream>
#include <sstream>
#include <thread>

namespace qov {
namespace {

// A comparison that did not end: why, after the progress line.
void SayComparingEnded(const TWorkEnded& ended, ProgressLine& progress, Io& io)
{
    progress.Finish();
    if (ended.Interrupted())
        io.err << "qov: interrupted while comparing\n";
    else
        io.err << "qov: " << PrintablePath(Words(*ended.Problem)) << "\n";
}

// The two archives, compared with a progress line; nothing, with the reason
// on standard error, when they could not be.
std::optional<TComparison> Compare(const std::string& olderPath, const TArchiveState& older,
                                   const std::string& newerPath, const TArchiveState& newer, const TextCodec& codec,
                                   bool quiet, Io& io)
{
    if (ReportNegativeCount(olderPath, older.EntryCount, io) | ReportNegativeCount(newerPath, newer.EntryCount, io))
        return std::nullopt;
    // What the entries declare, or what a comparison reads at most when that is less.
    int64_t totalBytes = 0;
    for (const TArchiveEntry& e : newer.EntryList)
        if (CheckEntryData(e, newer.ArchiveSize) == EntryDamage::None)
            totalBytes += e.Size;
    totalBytes = std::min(totalBytes, ComparisonBound(older, newer));
    if (io.handleInterrupts)
        CatchInterrupts();
    ProgressLine progress(io, !quiet, int64_t(newer.EntryList.size()), totalBytes);
    std::optional<TComparison> comparison;
    const bool done = RunCommandWork([&] { comparison = CompareArchives(older, newer, codec, CommandWork(progress)); },
                                     [&](const TWorkEnded& ended) { SayComparingEnded(ended, progress, io); });
    if (!done)
        return std::nullopt;
    progress.Finish();
    return comparison;
}

// "PATH: entry 3 "NAME": REASON; not compared", for each side whose data is
// damaged; for a pair left over for its overlapping data, the newer side.
void ReportUncompared(const TComparison& comparison, const DiffOptions& options, const OpenedArchive& older,
                      const OpenedArchive& newer, Io& io)
{
    const TextCodec& codec = *newer.codec;
    const auto report = [&](const std::string& path, const TArchiveState& state, int32_t index, const char* why) {
        io.err << "qov: " << PrintablePath(path) << ": entry " << index << " \""
               << Printable(codec.ToUtf8(state.EntryList.NameText(size_t(index)))) << "\": " << why
               << "; not compared\n";
    };
    for (const TUncompared& pair : comparison.Uncompared) {
        if (pair.Overlapping)
            report(options.newer, newer.state, pair.NewIndex, OverlappingWords());
        if (pair.OldDamage != EntryDamage::None)
            report(options.older, older.state, pair.OldIndex, Words(pair.OldDamage));
        if (pair.NewDamage != EntryDamage::None)
            report(options.newer, newer.state, pair.NewIndex, Words(pair.NewDamage));
    }
}

const char* Letter(TChangeKind kind)
{
    switch (kind) {
    case TChangeKind::Added: return "A";
    case TChangeKind::Removed: return "D";
    case TChangeKind::Changed: return "M";
    }
    return "?";
}

const char* JsonKind(TChangeKind kind)
{
    switch (kind) {
    case TChangeKind::Added: return "added";
    case TChangeKind::Removed: return "removed";
    case TChangeKind::Changed: return "changed";
    }
    return "?";
}

std::string JsonIndex(int32_t index)
{
    return index < 0 ? "null" : std::to_string(index);
}

// OLD against a working folder made from it: what packing the folder like
// OLD would change, by the working folder's rule (content/WorkingFolder): M
// for an entry edited in either form and A for a file that is an entry of
// its own, in the order a pack puts them, then D for the entries whose
// files are all missing, in OLD's order. An entry whose forms both differ
// is named on standard error, as pack names it: exit status 2.
ExitCode DiffFolder(const DiffOptions& options, Io& io)
{
    std::optional<OpenedArchive> older = OpenArchive(options.older, options.encoding, io);
    if (!older)
        return ExitCode::Failed;
    if (ReportNegativeCount(options.older, older->state.EntryCount, io))
        return ExitCode::Failed;
    const TextCodec& codec = *older->codec;
    std::unique_ptr<SourceFolder> root;
    try {
        root = SourceFolder::Open(options.newer);
    } catch (const PlatformError&) {
        io.err << "qov: " << PrintablePath(options.newer) << ": not an existing directory\n";
        return ExitCode::Failed;
    }
    const TWorkingFolder rule(codec);
    if (io.handleInterrupts)
        CatchInterrupts();
    ProgressLine progress(io, !options.quiet, int64_t(older->state.EntryList.size()), 0);
    std::unique_ptr<TPackPlan> plan;
    const bool done = RunCommandWork(
        [&] { plan = ReadWorkingFolder(older->state, *root, codec, rule, CommandWork(progress)); },
        [&](const TWorkEnded& ended) { SayComparingEnded(ended, progress, io); });
    if (!done)
        return ExitCode::Failed;
    progress.Finish();
    if (!ReportPackProblems(*plan, "not compared", io))
        return ExitCode::Failed;

    TPackSource& source = plan->Source();
    struct Change {
        TChangeKind kind;
        int32_t oldIndex;
        int64_t newIndex;
    };
    std::vector<Change> changes;
    std::vector<std::pair<int64_t, Change>> inFolder;  // by their place in the pack
    int64_t added = 0, changed = 0, removed = 0;
    for (const TFolderEntry& entry : plan->FolderEntries()) {
        if (entry.Fate == TFolderEntry::TFate::Edited) {
            inFolder.push_back({entry.Output, {TChangeKind::Changed, entry.Index, entry.Output}});
            ++changed;
        }
    }
    for (size_t place : plan->NewEntries()) {
        inFolder.push_back({int64_t(place), {TChangeKind::Added, -1, int64_t(place)}});
        ++added;
    }
    std::sort(inFolder.begin(), inFolder.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [place, change] : inFolder)
        changes.push_back(change);
    for (const TFolderEntry& entry : plan->FolderEntries()) {
        if (entry.Fate == TFolderEntry::TFate::Missing) {
            changes.push_back({TChangeKind::Removed, entry.Index, -1});
            ++removed;
        }
    }

    LineWriter w(io.out);
    const auto writeName = [&](const Change& change, TextEscape escape) {
        const std::string_view name = change.newIndex >= 0 ? source.Name(size_t(change.newIndex))
                                                           : older->state.EntryList.NameText(size_t(change.oldIndex));
        w.Advance(codec.WriteUtf8(w.Space(TextCodec::MaxUtf8Size(name.size())), name, escape));
    };
    if (options.json) {
        w << "{\"old\":" << JsonString(options.older) << ",\"new\":" << JsonString(options.newer)
          << ",\"added\":" << added << ",\"changed\":" << changed << ",\"removed\":" << removed << ",\"changes\":[";
        for (size_t i = 0; i < changes.size(); ++i) {
            w << (i > 0 ? "," : "");
            w.EndLine();
            w << "{\"change\":\"" << JsonKind(changes[i].kind) << "\",\"name\":\"";
            writeName(changes[i], TextEscape::Json);
            w << "\",\"old_index\":" << JsonIndex(changes[i].oldIndex)
              << ",\"new_index\":" << JsonIndex(int32_t(changes[i].newIndex)) << "}";
        }
        w << "],\"not_compared\":[]}";
        w.EndLine();
    } else {
        for (const Change& change : changes) {
            w << Letter(change.kind) << "\t";
            writeName(change, TextEscape::Name);
            w.EndLine();
        }
    }
    w.Flush();
    return changes.empty() ? ExitCode::Ok : ExitCode::Incomplete;
}

}  // namespace

ExitCode DiffCommand(const DiffOptions& options, Io& io)
{
    // A working folder is what an archive became: it comes second.
    if (DirectoryExists(options.older)) {
        io.err << "qov diff: \"" << PrintablePath(options.older)
               << "\" is a folder: a working folder is compared with its archive after it, as in 'qov diff "
                  "ARCHIVE FOLDER'\n";
        return ExitCode::Failed;
    }
    if (DirectoryExists(options.newer))
        return DiffFolder(options, io);

    // The older archive is analysed on a thread of its own while the newer
    // is; what went wrong is told as if one had been opened after the
    // other: the older's trouble alone when it has some. An interrupt while
    // they are analysed stops the comparison as it starts.
    if (io.handleInterrupts)
        CatchInterrupts();
    std::optional<OpenedArchive> older;
    std::ostringstream olderErr;
    std::exception_ptr olderFailed;
    std::thread analysing([&] {
        try {
            Io olderIo{olderErr, olderErr};
            older = OpenArchive(options.older, options.encoding, olderIo);
        } catch (...) {
            olderFailed = std::current_exception();
        }
    });
    std::optional<OpenedArchive> newer;
    std::ostringstream newerErr;
    try {
        Io newerIo{newerErr, newerErr};
        newer = OpenArchive(options.newer, options.encoding, newerIo);
    } catch (...) {
        analysing.join();
        throw;
    }
    analysing.join();
    if (olderFailed)
        std::rethrow_exception(olderFailed);
    io.err << olderErr.str();
    if (!older)
        return ExitCode::Failed;
    io.err << newerErr.str();
    if (!newer)
        return ExitCode::Failed;
    const TextCodec& codec = *newer->codec;
    const std::optional<TComparison> comparison =
        Compare(options.older, older->state, options.newer, newer->state, codec, options.quiet, io);
    if (!comparison)
        return ExitCode::Failed;

    // A change is named by the newer archive's entry, a removed one by the
    // older's, written straight from its stored bytes as `list` writes it.
    LineWriter w(io.out);
    const auto writeName = [&](const TArchiveState& state, int32_t index, TextEscape escape) {
        const std::string_view name = state.EntryList.NameText(size_t(index));
        w.Advance(codec.WriteUtf8(w.Space(TextCodec::MaxUtf8Size(name.size())), name, escape));
    };
    const auto writeChanged = [&](const TEntryChange& change, TextEscape escape) {
        if (change.NewIndex >= 0)
            writeName(newer->state, change.NewIndex, escape);
        else
            writeName(older->state, change.OldIndex, escape);
    };
    if (options.json) {
        w << "{\"old\":" << JsonString(options.older) << ",\"new\":" << JsonString(options.newer)
          << ",\"added\":" << int64_t(comparison->Added) << ",\"changed\":" << int64_t(comparison->Changed)
          << ",\"removed\":" << int64_t(comparison->Removed) << ",\"changes\":[";
        for (size_t i = 0; i < comparison->Changes.size(); ++i) {
            const TEntryChange& change = comparison->Changes[i];
            w << (i > 0 ? "," : "");
            w.EndLine();
            w << "{\"change\":\"" << JsonKind(change.Kind) << "\",\"name\":\"";
            writeChanged(change, TextEscape::Json);
            w << "\",\"old_index\":" << JsonIndex(change.OldIndex) << ",\"new_index\":" << JsonIndex(change.NewIndex)
              << "}";
        }
        w << "],\"not_compared\":[";
        for (size_t i = 0; i < comparison->Uncompared.size(); ++i) {
            const TUncompared& pair = comparison->Uncompared[i];
            w << (i > 0 ? "," : "");
            w.EndLine();
            w << "{\"name\":\"";
            writeName(newer->state, pair.NewIndex, TextEscape::Json);
            w << "\",\"old_index\":" << int64_t(pair.OldIndex) << ",\"new_index\":" << int64_t(pair.NewIndex)
              << ",\"reason\":\"" << (pair.Overlapping ? "overlapping" : "damaged") << "\"}";
        }
        w << "]}";
        w.EndLine();
    } else {
        for (const TEntryChange& change : comparison->Changes) {
            w << Letter(change.Kind) << "\t";
            writeChanged(change, TextEscape::Name);
            w.EndLine();
        }
    }
    w.Flush();
    ReportUncompared(*comparison, options, *older, *newer, io);
    if (!comparison->Uncompared.empty())
        return ExitCode::Failed;
    return comparison->Same() ? ExitCode::Ok : ExitCode::Incomplete;
}

std::optional<std::vector<int32_t>> ChangedSince(const std::string& olderPath, const OpenedArchive& newer,
                                                 const std::string& newerPath, bool quiet, Io& io)
{
    std::optional<OpenedArchive> older = OpenArchive(olderPath, newer.codec->Name(), io);
    if (!older)
        return std::nullopt;
    const std::optional<TComparison> comparison =
        Compare(olderPath, older->state, newerPath, newer.state, *newer.codec, quiet, io);
    if (!comparison)
        return std::nullopt;
    if (!quiet) {
        const auto overlapping = std::count_if(comparison->Uncompared.begin(), comparison->Uncompared.end(),
                                               [](const TUncompared& pair) { return pair.Overlapping; });
        const auto damaged = int64_t(comparison->Uncompared.size()) - overlapping;
        io.err << "qov: since " << PrintablePath(olderPath) << ": " << comparison->Added << " added, "
               << comparison->Changed << " changed, " << comparison->Removed << " removed"
               << (damaged == 0 ? std::string() : ", " + std::to_string(damaged) + " damaged (written as changed)")
               << (overlapping == 0 ? std::string()
                                    : ", " + std::to_string(overlapping)
                                          + " not compared for their overlapping data (written as changed)")
               << "\n";
    }
    return EntriesToRefresh(*comparison, older->state, newer.state, *newer.codec);
}

}  // namespace qov
