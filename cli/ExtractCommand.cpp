#include "archive/Export.h"
#include "cli/Commands.h"
#include "platform/Directories.h"
#include "platform/Interrupt.h"
#include "platform/PlatformError.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"

#include <ostream>

namespace qov {

std::vector<int32_t> SelectEntries(const TArchiveState& state, const TextCodec& codec,
                                   const std::vector<std::string>& paths, std::vector<std::string>& unmatched)
{
    // Paths are compared as text with the decoded names, so a name shown
    // with escaped bytes can be given back exactly as shown.
    std::vector<std::u16string> wanted16;
    wanted16.reserve(paths.size());
    for (const std::string& path : paths)
        wanted16.push_back(Utf8ToUtf16(path));
    std::vector<std::vector<std::u16string_view>> wanted;
    for (const auto& w : wanted16)
        wanted.push_back(NameComponents(w));
    std::vector<bool> matched(paths.size(), false);
    std::vector<int32_t> selected;
    for (size_t i = 0; i < state.EntryList.size(); ++i) {
        const std::u16string name = codec.ToUtf16(state.EntryList.NameText(i));
        const auto parts = NameComponents(name);
        bool take = false;
        for (size_t p = 0; p < wanted.size(); ++p) {
            const auto& want = wanted[p];
            if (want.size() <= parts.size() && std::equal(want.begin(), want.end(), parts.begin())) {
                matched[p] = true;
                take = true;
            }
        }
        if (take)
            selected.push_back(static_cast<int32_t>(i));
    }
    for (size_t p = 0; p < paths.size(); ++p)
        if (!matched[p])
            unmatched.push_back(paths[p]);
    return selected;
}

namespace {

void PrintSkipped(const ExportReport& report, Io& io)
{
    for (const SkippedEntry& skipped : report.Skipped) {
        io.err << "qov: not written: entry " << skipped.Index << " \"" << Printable(skipped.Name)
               << "\": " << DescribeSkipReason(skipped.Reason);
        if (!skipped.Detail.empty())
            io.err << " (" << PrintablePath(skipped.Detail) << ")";
        io.err << "\n";
    }
    // Past the listed ones, a count for each reason.
    for (size_t r = 0; r < report.UnlistedByReason.size(); ++r) {
        if (const int32_t count = report.UnlistedByReason[r])
            io.err << "qov: not written: " << count << " more " << (count == 1 ? "entry" : "entries")
                   << ", not named one by one: " << DescribeSkipReason(SkipReason(r)) << "\n";
    }
}

}  // namespace

int ExtractCommand(const ExtractOptions& options, Io& io)
{
    if (!DirectoryExists(options.outDir)) {
        io.err << "qov: " << PrintablePath(options.outDir) << ": not an existing directory\n";
        return 2;
    }
    auto opened = OpenArchive(options.archive, options.encoding, io);
    if (!opened)
        return 2;
    const TextCodec& codec = *opened->codec;
    const TArchiveState& state = opened->state;
    if (ReportNegativeCount(options.archive, state.EntryCount, io))
        return 1;

    std::vector<int32_t> selection;
    if (!options.paths.empty()) {
        std::vector<std::string> unmatched;
        selection = SelectEntries(state, codec, options.paths, unmatched);
        for (const std::string& path : unmatched)
            io.err << "qov: " << PrintablePath(path) << ": no such entry or folder in " << PrintablePath(options.archive)
                   << "\n";
        if (!unmatched.empty())
            return 2;
    }
    ExportOptions exportOptions;
    exportOptions.Only = options.paths.empty() ? nullptr : &selection;
    exportOptions.KeepExisting = options.keep;
    exportOptions.Jobs = options.jobs;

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
    ExportHooks hooks;
    hooks.Yield = [&] { progress.Update(report.Handled, report.BytesWritten); };
    hooks.StopRequested = [] { return InterruptSignal() != 0; };
    // Whatever ended the export, what it left out so far is named.
    const auto failed = [&](const std::exception& e) {
        progress.Update(report.Handled, report.BytesWritten);
        progress.Finish();
        PrintSkipped(report, io);
        io.err << "qov: " << PrintablePath(e.what()) << "\n";
        io.err << "qov: stopped after " << report.Handled << " of " << totalEntries << " entries: "
               << report.Written << " written, " << report.SkippedCount << " not written\n";
        return 2;
    };
    try {
        ExportEntries(state, options.outDir, codec, hooks, report, exportOptions);
    } catch (const ArchiveChangedError& e) {
        return failed(e);
    } catch (const PlatformError& e) {
        return failed(e);
    }
    progress.Update(report.Handled, report.BytesWritten);
    progress.Finish();
    PrintSkipped(report, io);
    if (report.Stopped) {
        io.err << "qov: interrupted after " << report.Handled << " of " << totalEntries << " entries\n";
        return 2;
    }
    if (report.SkippedCount > 0) {
        io.err << "qov: " << report.Written << " of " << report.Handled << " entries written, "
               << report.SkippedCount << " not written\n";
        return 1;
    }
    return 0;
}

}  // namespace qov
