/*
 * Creates, applies and describes patches for the command line, turning results and failures into
 * messages and exit codes. Creating and applying run their work through RunCommandWork with a
 * shared failure message, while describing reads the patch directly and catches its errors itself.
 * Creating takes one of two ways, archive against archive or archive against working folder, and
 * can write a patch, a patcher program or both. Failures and conflicts go to io.err and results to
 * io.out, so redirected output holds results only.
 */
#include "archive/CarriedPatch.h"
#include "archive/Patch.h"
#include "cli/Commands.h"
#include "cli/Words.h"
#include "content/PatchFolder.h"
#include "platform/Directories.h"
#include "platform/Interrupt.h"
#include "platform/PlatformError.h"
#include "platform/System.h"
#include "platform/TextCodec.h"

#include <ostream>

namespace qov {
namespace {

// The letters for the plain listing of `patch info`; JsonKind gives the words for the JSON form,
// so a new kind has to be added to both and to Counts.
const char* Letter(TPatchSummary::TChange::TKind kind)
{
    switch (kind) {
    case TPatchSummary::TChange::TKind::Added: return "A";
    case TPatchSummary::TChange::TKind::Changed: return "M";
    case TPatchSummary::TChange::TKind::Removed: return "D";
    }
    // Reached only by a value outside the three kinds; without it the function would end with no
    // value returned.
    return "?";
}

const char* JsonKind(TPatchSummary::TChange::TKind kind)
{
    switch (kind) {
    case TPatchSummary::TChange::TKind::Added: return "added";
    case TPatchSummary::TChange::TKind::Changed: return "changed";
    case TPatchSummary::TChange::TKind::Removed: return "removed";
    }
    return "?";
}

// "3 changed, 1 added, 0 removed"
std::string Counts(const TPatchSummary& summary)
{
    int64_t added = 0, changed = 0, removed = 0;
    for (const TPatchSummary::TChange& c : summary.Changes) {
        // Each comparison adds 1 or 0, so a change raises exactly the counter of its own kind.
        added += c.Kind == TPatchSummary::TChange::TKind::Added;
        changed += c.Kind == TPatchSummary::TChange::TKind::Changed;
        removed += c.Kind == TPatchSummary::TChange::TKind::Removed;
    }
    return std::to_string(changed) + " changed, " + std::to_string(added) + " added, " + std::to_string(removed)
           + " removed";
}

// What ended the work, in the command's words, with what was not written.
void SayEnded(const TWorkEnded& ended, ProgressLine& progress, const std::string& notWritten, Io& io)
{
    // The progress line is ended first, so that the message does not land on the same line.
    progress.Finish();
    if (ended.Interrupted()) {
        io.err << "qov: interrupted; " << PrintablePath(notWritten) << " was not written\n";
        return;
    }
    // A PlatformError is tried first because its words are printed without a path in front; other
    // problems go on to the lines below, which may add one.
    if (const auto* e = dynamic_cast<const PlatformError*>(ended.Problem)) {
        io.err << "qov: " << PrintablePath(Words(*e)) << "; " << PrintablePath(notWritten) << " was not written\n";
        return;
    }
    const TProblem& p = ended.Problem->Problem();
    // The `||` binds tighter than `?:`, so the path is left out when the reason's words hold it
    // already or when there is none. Otherwise a problem with a.qov begins "qov: a.qov: ".
    const std::string named = WordsNamePath(p.Reason) || p.Path.empty() ? "" : PrintablePath(p.Path) + ": ";
    io.err << "qov: " << named << PrintablePath(Words(*ended.Problem)) << "; nothing written\n";
}

}  // namespace

ExitCode PatchCreateCommand(const PatchCreateOptions& options, Io& io)
{
    // A working folder made from ORIGINAL is read as `qov diff ORIGINAL
    // FOLDER` reads it, its problems said as pack says them.
    std::optional<OpenedArchive> original;
    // `original` is filled only when MODIFIED is a folder, and `make` below tests it to choose
    // between the two ways of creating a patch.
    if (DirectoryExists(options.modified)) {
        original = OpenArchive(options.original, options.encoding, io);
        if (!original || ReportNegativeCount(options.original, original->state.EntryCount, io))
            return ExitCode::Failed;
    }
    if (io.handleInterrupts)
        CatchInterrupts();
    // The players' patcher is made from the stub installed with qov.
    std::optional<std::string> stub;
    // The stub is looked for only when --exe was given, so past this test it holds a value exactly
    // when a patcher is wanted. Testing now means a missing stub stops the command before any work
    // is done.
    if (!options.exe.empty() && !(stub = FindPatcherStub(ExecutablePath()))) {
        io.err << "qov: " << kPatcherStubName << " is not installed beside qov (nor in ../lib/qov/), so no patcher "
               << "can be made; nothing written\n";
        return ExitCode::Failed;
    }
    ProgressLine progress(io, !options.quiet, 0, 0);
    TPatchSummary summary;
    // The file a failure message says was not written: PATCH when there is one, else the patcher.
    // The parser's callback for `patch create` refuses a command line with neither.
    const std::string& written = options.patch.empty() ? options.exe : options.patch;
    // A refused review ends the work without an exception, so `done` alone cannot tell it from
    // success. This stays true when two archives are compared, as no review runs then.
    bool reviewed = true;
    const bool done = RunCommandWork(
        [&] {
            const TWork work = CommandWork(progress);
            // The patch itself, written at `path`; nothing when the folder's
            // review refused it.
            const auto make = [&](const std::string& path) -> std::optional<TPatchSummary> {
                if (!original)
                    return CreatePatch(options.original, options.modified, path, {options.encoding}, work);
                const auto review = [&](const TPackPlan& plan) {
                    progress.Finish();
                    // Assigns and returns in one step: CreatePatchFromFolder gets the answer, and
                    // the test after the work sees the same one.
                    return reviewed = ReportPackProblems(plan, "nothing written", io);
                };
                return CreatePatchFromFolder(original->state, options.modified, path, *original->codec, review, work);
            };
            std::optional<TPatchSummary> made;
            // For a patcher alone, `make` is handed over and called with a path chosen there.
            // Otherwise the patch is written first and the patcher made from that file; a refused
            // review leaves `made` empty, which skips the patcher too.
            if (options.patch.empty())
                made = CreatePatchProgram(*stub, options.exe, make, work);
            else if ((made = make(options.patch)) && stub)
                WritePatchProgram(*stub, options.patch, options.exe, work);
            if (made)
                summary = std::move(*made);
        },
        [&](const TWorkEnded& ended) { SayEnded(ended, progress, written, io); });
    if (!done || !reviewed)
        return ExitCode::Failed;
    progress.Finish();
    const std::string said = Counts(summary) + "; " + FormatBytes(summary.DataBytes) + " of data";
    if (!options.patch.empty())
        io.out << PrintablePath(options.patch) << ": " << said << ", " << FormatBytes(summary.PatchBytes)
               << " in all\n";
    if (!options.exe.empty())
        io.out << PrintablePath(options.exe) << ": the players' patcher, " << said << "\n";
    return ExitCode::Ok;
}

ExitCode PatchApplyCommand(const PatchApplyOptions& options, Io& io)
{
    if (io.handleInterrupts)
        CatchInterrupts();
    // Serves the failure message only. ApplyPatch gets options.output as it was given, where empty
    // means patching in place.
    const std::string& output = options.output.empty() ? options.archive : options.output;
    // Only a clear swap is caught here: when both files begin as patches, or neither does,
    // ApplyPatch is left to judge them.
    if (BeginsAsPatch(options.archive) && !BeginsAsPatch(options.patch)) {
        io.err << "qov patch apply: \"" << PrintablePath(options.archive) << "\" is a patch and \""
               << PrintablePath(options.patch) << "\" is not: the archive comes first, as in 'qov patch apply "
               << "ARCHIVE PATCH'; nothing written\n";
        return ExitCode::Failed;
    }
    ProgressLine progress(io, !options.quiet, 0, 0);
    TPatchApplyResult result;
    const bool done = RunCommandWork(
        [&] {
            result = ApplyPatch(options.archive, PatchSourceOf(options.patch), {options.output, options.skipConflicts},
                                CommandWork(progress));
        },
        [&](const TWorkEnded& ended) { SayEnded(ended, progress, output, io); });
    if (!done)
        return ExitCode::Failed;
    progress.Finish();
    const std::string archive = PrintablePath(options.archive);
    // Conflicts are named whatever the outcome, but "left out" is added only when the rest of the
    // patch was applied without them.
    for (const TPatchConflict& c : result.Conflicts)
        io.err << "qov: " << archive << ": \"" << Printable(c.Name) << "\" " << Words(c.Kind)
               << (result.Outcome == TPatchApplyResult::TOutcome::AppliedSkipping ? "; left out" : "") << "\n";
    switch (result.Outcome) {
    case TPatchApplyResult::TOutcome::AlreadyApplied:
        io.out << archive << ": the patch is applied already; nothing written\n";
        return ExitCode::Ok;
    case TPatchApplyResult::TOutcome::Conflicts:
        io.err << "qov: " << result.Conflicts.size() << " of the patch's entries differ in " << archive
               << "; nothing written (--skip-conflicts writes the rest)\n";
        return ExitCode::Incomplete;
    case TPatchApplyResult::TOutcome::Applied:
    case TPatchApplyResult::TOutcome::AppliedSkipping:
        break;
    }
    // Nothing is written when the conflicts skipped were all that remained to change. A backup
    // means ARCHIVE itself was replaced; without one, the file written is named instead.
    if (result.Written.empty())
        io.out << archive << ": the rest of the patch is applied already; nothing written\n";
    else if (!result.Backup.empty())
        io.out << archive << ": patched; the original kept as " << PrintablePath(result.Backup) << "\n";
    else
        io.out << PrintablePath(result.Written) << ": written\n";
    // Entries left out under --skip-conflicts still give Incomplete, so a script can tell a
    // partial patch from a full one.
    return result.Conflicts.empty() ? ExitCode::Ok : ExitCode::Incomplete;
}

ExitCode PatchInfoCommand(const PatchInfoOptions& options, Io& io)
{
    TPatchSummary summary;
    try {
        summary = ReadPatchSummary(PatchSourceOf(options.patch), {});
    } catch (const PlatformError& e) {
        io.err << "qov: " << PrintablePath(Words(e)) << "\n";
        return ExitCode::Failed;
    } catch (const ProblemError& e) {
        io.err << "qov: " << PrintablePath(Words(e)) << "\n";
        return ExitCode::Failed;
    }
    LineWriter w(io.out);
    if (options.json) {
        w << "{\"patch\":" << JsonString(options.patch) << ",\"version\":" << int64_t(summary.Version)
          << ",\"made_against\":" << JsonString(summary.MadeAgainst)
          << ",\"original_size\":" << summary.OriginalSize
          << ",\"original_entries\":" << int64_t(summary.OriginalEntries)
          << ",\"result_entries\":" << int64_t(summary.ResultEntries) << ",\"data_bytes\":" << summary.DataBytes
          << ",\"patch_bytes\":" << summary.PatchBytes << ",\"encoding\":" << JsonString(summary.Encoding)
          << ",\"changes\":[";
        for (size_t i = 0; i < summary.Changes.size(); ++i) {
            const TPatchSummary::TChange& c = summary.Changes[i];
            // The comma goes before the line break, so each change starts its own line and the
            // last has no comma after it. With no changes the array closes at once, as "[]".
            w << (i > 0 ? "," : "");
            w.EndLine();
            w << "{\"change\":\"" << JsonKind(c.Kind) << "\",\"name\":" << JsonString(c.Name);
            // A removed entry has no new data, so the size is left out rather than given as 0; the
            // plain listing does the same.
            if (c.Kind != TPatchSummary::TChange::TKind::Removed)
                w << ",\"size\":" << c.Size;
            w << "}";
        }
        w << "]}";
        w.EndLine();
    } else {
        w << "made against: " << Printable(summary.MadeAgainst.empty() ? "(no name)" : summary.MadeAgainst) << ", "
          << summary.OriginalSize << " bytes, " << int64_t(summary.OriginalEntries) << " entries";
        w.EndLine();
        w << "patched: " << int64_t(summary.ResultEntries) << " entries; " << Counts(summary);
        w.EndLine();
        w << "carries: " << FormatBytes(summary.DataBytes) << " of data, " << FormatBytes(summary.PatchBytes)
          << " in all; names in " << summary.Encoding << "; format version " << int64_t(summary.Version);
        w.EndLine();
        for (const TPatchSummary::TChange& c : summary.Changes) {
            w << Letter(c.Kind) << "\t" << Printable(c.Name);
            if (c.Kind != TPatchSummary::TChange::TKind::Removed)
                w << "\t" << c.Size;
            w.EndLine();
        }
    }
    w.Flush();
    return ExitCode::Ok;
}

}  // namespace qov
