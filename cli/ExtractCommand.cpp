#include "archive/EntryPath.h"
#include "archive/Export.h"
#include "archive/OutputSize.h"
#include "cli/Commands.h"
#include "cli/Words.h"
#include "platform/Directories.h"
#include "platform/Interrupt.h"
#include "platform/PlatformError.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"
#include "content/ExportConvert.h"

#include <algorithm>
#include <ostream>

namespace qov {

std::vector<int32_t> SelectEntries(const TArchiveState& state, const TextCodec& codec,
                                   const std::vector<std::string>& paths, std::vector<std::string>& unmatched)
{
    // Each path as typed or as `list` shows it (the first reading that
    // reaches any entry), matched with where each entry lands; entries that
    // land nowhere are matched by their components all the same, and
    // reported when they are not written.
    // Names are decoded as they are looked at, so a selection keeps
    // nothing per entry but the indices it takes.
    std::string name;
    const auto forEachEntry = [&](auto&& visit) {
        for (size_t i = 0; i < state.EntryList.size(); ++i) {
            name = codec.ToUtf8(state.EntryList.NameText(i));
            if (!visit(int32_t(i), ParseEntryPath(name)))
                return;
        }
    };
    std::vector<std::string> readings;  // the reading of each path that is used
    std::vector<std::vector<std::string_view>> wanted;
    for (const std::string& path : paths) {
        const std::vector<std::string> all = PathReadings(path);
        readings.push_back(all.back());
        for (const std::string& reading : all) {
            bool reaches = false;
            const std::vector<std::string_view> parts = PathComponents(reading);
            forEachEntry([&](int32_t, const TEntryPath& entry) {
                reaches = Reach(parts, entry.Components) != PathReach::None;
                return !reaches;
            });
            if (reaches) {
                readings.back() = reading;
                break;
            }
        }
    }
    for (const std::string& reading : readings)
        wanted.push_back(PathComponents(reading));
    std::vector<bool> matched(paths.size(), false);
    std::vector<int32_t> selected;
    forEachEntry([&](int32_t i, const TEntryPath& entry) {
        bool take = false;
        for (size_t p = 0; p < wanted.size(); ++p) {
            if (Reach(wanted[p], entry.Components) != PathReach::None)
                take = matched[p] = true;
        }
        if (take)
            selected.push_back(i);
        return true;
    });
    for (size_t p = 0; p < paths.size(); ++p)
        if (!matched[p])
            unmatched.push_back(paths[p]);
    return selected;
}

std::optional<std::vector<int32_t>> SelectEntriesOrSay(const TArchiveState& state, const TextCodec& codec,
                                                       const std::vector<std::string>& paths,
                                                       const std::string& archive, Io& io)
{
    std::vector<std::string> unmatched;
    std::vector<int32_t> selection = SelectEntries(state, codec, paths, unmatched);
    for (const std::string& path : unmatched)
        io.err << "qov: " << PrintablePath(path) << ": no such entry or folder in " << PrintablePath(archive) << "\n";
    if (!unmatched.empty())
        return std::nullopt;
    return selection;
}

namespace {

void PrintSkipped(const ExportReport& report, Io& io)
{
    for (const SkippedEntry& skipped : report.Skipped) {
        io.err << "qov: not written: entry " << skipped.Index << " \"" << Printable(skipped.Name)
               << "\": " << Words(skipped.Reason);
        if (const std::string detail = Words(skipped.Detail); !detail.empty())
            io.err << " (" << PrintablePath(detail) << ")";
        io.err << "\n";
    }
    // Past the listed ones, a count for each reason.
    for (size_t r = 0; r < report.UnlistedByReason.size(); ++r) {
        if (const int32_t count = report.UnlistedByReason[r])
            io.err << "qov: not written: " << count << " more " << (count == 1 ? "entry" : "entries")
                   << ", not named one by one: " << Words(SkipReason(r)) << "\n";
    }
}

// Entries written as they were where they were to be converted.
void PrintNotConverted(const ExportReport& report, Io& io)
{
    for (const ExportReport::Unconverted& entry : report.NotConverted)
        io.err << "qov: written as it is: entry " << entry.Index << " \"" << Printable(entry.Name)
               << "\": " << PrintablePath(Words(entry.Problem)) << "\n";
    if (const int32_t more = report.NotConvertedCount - int32_t(report.NotConverted.size()); more > 0)
        io.err << "qov: written as it is: " << more << " more " << (more == 1 ? "entry" : "entries")
               << ", not named one by one\n";
}

}  // namespace

ExitCode ExtractCommand(const ExtractOptions& options, Io& io)
{
    auto opened = OpenArchive(options.archive, options.encoding, io);
    if (!opened)
        return ExitCode::Failed;
    // Only what changed since an older archive: compared before anything is
    // made. (An archive whose entry count is below zero has nothing to
    // compare: it is reported below as a plain extract reports it.)
    std::optional<std::vector<int32_t>> changed;
    if (!options.changedSince.empty() && opened->state.EntryCount >= 0) {
        changed = ChangedSince(options.changedSince, *opened, options.archive, options.quiet, io);
        if (!changed)
            return ExitCode::Failed;
    }
    // Made when missing, with the folders above it, as unzip -d does; only
    // once the archive is known to be one, and what is to be written to be
    // believed.
    const auto makeOutDir = [&] {
        try {
            MakeDirectories(options.outDir);
            return true;
        } catch (const PlatformError& e) {
            io.err << "qov: " << PrintablePath(Words(e)) << "\n";
            return false;
        }
    };
    const TextCodec& codec = *opened->codec;
    const TArchiveState& state = opened->state;
    if (state.EntryCount < 0) {
        if (!makeOutDir())
            return ExitCode::Failed;
        ReportNegativeCount(options.archive, state.EntryCount, io);
        return ExitCode::Incomplete;
    }

    std::vector<int32_t> selection;
    if (!options.paths.empty()) {
        auto selected = SelectEntriesOrSay(state, codec, options.paths, options.archive, io);
        if (!selected)
            return ExitCode::Failed;
        selection = std::move(*selected);
    }
    if (changed && options.paths.empty())
        selection = std::move(*changed);
    else if (changed)
        selection.erase(std::remove_if(selection.begin(), selection.end(),
                                       [&](int32_t i) { return !std::binary_search(changed->begin(), changed->end(), i); }),
                        selection.end());
    ExportOptions exportOptions;
    exportOptions.Only = options.paths.empty() && !changed ? nullptr : &selection;
    if (!options.noSizeCheck) {
        if (const std::optional<TProblem> problem = OutputSizeProblem(state, exportOptions.Only, options.outDir)) {
            io.err << "qov: " << PrintablePath(Words(*problem))
                   << "; nothing written (--no-size-check writes it all the same)\n";
            return ExitCode::Failed;
        }
    }
    if (!makeOutDir())
        return ExitCode::Failed;
    exportOptions.KeepExisting = options.keep;
    exportOptions.Jobs = options.jobs;
    const TExportConverter converter(codec.Name());
    if (options.convert)
        exportOptions.Convert = &converter;

    int64_t totalBytes = 0;
    const auto addSize = [&](const TArchiveEntry& e) {
        if (CheckEntryData(e, state.ArchiveSize) == EntryDamage::None)
            totalBytes += e.Size;
    };
    if (exportOptions.Only) {
        for (int32_t i : selection)
            addSize(state.EntryList[size_t(i)]);
    } else {
        for (const TArchiveEntry& e : state.EntryList)
            addSize(e);
    }
    const int64_t totalEntries = exportOptions.Only ? int64_t(selection.size()) : int64_t(state.EntryList.size());

    if (io.handleInterrupts)
        CatchInterrupts();
    ExportReport report;
    ProgressLine progress(io, !options.quiet, totalEntries, totalBytes);
    // Whatever ended the export, what it left out so far is named.
    const auto failed = [&](const ProblemError& e) {
        progress.Update(report.Handled, report.BytesWritten);
        progress.Finish();
        PrintSkipped(report, io);
        PrintNotConverted(report, io);
        io.err << "qov: " << PrintablePath(Words(e)) << "\n";
        io.err << "qov: stopped after " << report.Handled << " of " << totalEntries << " entries: "
               << report.Written << " written, " << report.SkippedCount << " not written\n";
        return ExitCode::Failed;
    };
    const bool done = RunCommandWork(
        [&] { ExportEntries(state, options.outDir, codec, CommandWork(progress), report, exportOptions); },
        [&](const TWorkEnded& ended) {
            if (!ended.Interrupted()) {
                failed(*ended.Problem);
                return;
            }
            progress.Update(report.Handled, report.BytesWritten);
            progress.Finish();
            PrintSkipped(report, io);
            PrintNotConverted(report, io);
            io.err << "qov: interrupted after " << report.Handled << " of " << totalEntries << " entries\n";
        });
    if (!done)
        return ExitCode::Failed;
    progress.Update(report.Handled, report.BytesWritten);
    progress.Finish();
    PrintSkipped(report, io);
    PrintNotConverted(report, io);
    // Where the progress was drawn, its last word is what came of it.
    if (progress.Shown())
        io.err << "qov: " << ExtractSummaryWords(report.Written, report.SkippedCount, progress.Seconds()) << "\n";
    if (report.SkippedCount > 0) {
        if (!progress.Shown())
            io.err << "qov: " << report.Written << " of " << report.Handled << " entries written, "
                   << report.SkippedCount << " not written\n";
        return ExitCode::Incomplete;
    }
    if (report.NotConvertedCount > 0) {
        io.err << "qov: " << report.Converted << (report.Converted == 1 ? " entry" : " entries") << " converted, "
               << report.NotConvertedCount << " written as " << (report.NotConvertedCount == 1 ? "it is" : "they are")
               << "\n";
        return ExitCode::Incomplete;
    }
    return ExitCode::Ok;
}

}  // namespace qov
