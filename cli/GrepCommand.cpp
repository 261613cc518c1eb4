#include "archive/ContentSearch.h"
#include "archive/EntryData.h"
#include "cli/Commands.h"
#include "cli/Words.h"
#include "platform/Problem.h"
#include "platform/System.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <ostream>
#include <thread>

namespace qov {
namespace {

constexpr size_t kMostMatches = 10000;     // places kept for one entry; more are said, not printed
constexpr size_t kLineContext = 256;       // bytes of a line printed each side of a match, at most
constexpr size_t kRoundEntries = 64;       // entries searched side by side before their results are printed
constexpr int64_t kRoundBytes = 64 << 20;  // or once their data reach this

struct Outcome {
    TEntrySearch search;
    std::vector<std::string> lines;
    std::exception_ptr failure;
    bool stopped = false;  // left when another entry failed
};

// A line's bytes, in the encoding of the needle found in it, as UTF-8.
std::string LineText(const std::string& bytes, TNeedleEncoding kind, const TextCodec& codePage, const TextCodec& utf8)
{
    switch (kind) {
    case TNeedleEncoding::CodePage:
        return codePage.TextToUtf8(bytes);
    case TNeedleEncoding::Utf8:
        return utf8.TextToUtf8(bytes);
    case TNeedleEncoding::Utf16Le: {
        std::u16string units;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            units.push_back(char16_t(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return Utf16ToUtf8(units);
    }
    }
    return {};
}

}  // namespace

ExitCode GrepCommand(const GrepOptions& options, Io& io)
{
    auto archive = OpenArchive(options.archive, options.encoding, io);
    if (!archive)
        return ExitCode::Failed;
    const TArchiveState& state = archive->state;
    const TextCodec& codec = *archive->codec;
    const TextCodec utf8("UTF-8");

    std::vector<TNeedleEncoding> encodings{TNeedleEncoding::CodePage, TNeedleEncoding::Utf8, TNeedleEncoding::Utf16Le};
    const std::vector<TNeedle> needles = MakeNeedles(options.text, codec, encodings);
    if (options.text.empty()) {
        io.err << "qov: the text to find is empty\n";
        return ExitCode::Failed;
    }
    if (needles.empty()) {
        io.err << "qov: \"" << PrintablePath(options.text) << "\" is not UTF-8 text\n";
        return ExitCode::Failed;
    }

    std::vector<int32_t> selection;
    if (!options.paths.empty()) {
        auto selected = SelectEntriesOrSay(state, codec, options.paths, options.archive, io);
        if (!selected)
            return ExitCode::Failed;
        selection = std::move(*selected);
    } else {
        for (size_t i = 0; i < state.EntryList.size(); ++i)
            selection.push_back(int32_t(i));
    }
    const bool countBelowZero = state.EntryCount < 0;

    LineWriter w(io.out);
    bool found = false, skipped = false, firstJson = true;
    if (options.json)
        w << "{\"archive\":" << JsonString(options.archive) << ",\"text\":" << JsonString(options.text) << ",\"matches\":[";
    const auto nameOf = [&](int32_t index) {
        return codec.ToUtf8(state.EntryList.NameText(state.EntryList[size_t(index)]));
    };
    // Prints one entry's outcome, in archive order; false once the whole
    // run is to stop.
    const auto print = [&](int32_t index, const Outcome& o) {
        const TEntrySearch& s = o.search;
        const std::string name = nameOf(index);
        const std::string printable = "entry " + std::to_string(index) + " \"" + Printable(name) + "\"";
        if (s.Read.Damage != EntryDamage::None) {
            io.err << "qov: not searched: " << printable << ": " << Words(s.Read.Damage) << "\n";
            skipped = true;
            return;
        }
        if (s.Read.EndsEarly) {
            io.err << "qov: not searched whole: " << printable << ": the archive ends before the entry's data does\n";
            skipped = true;
        }
        if (s.Matches.empty())
            return;
        found = true;
        if (s.MoreMatches)
            io.err << "qov: " << printable << ": more than " << kMostMatches << " places; the first " << kMostMatches
                   << " are printed\n";
        const size_t shown = options.namesOnly ? 1 : s.Matches.size();
        for (size_t m = 0; m < shown; ++m) {
            const TContentMatch& match = s.Matches[m];
            const TNeedle& needle = needles[size_t(match.Needle)];
            if (options.json) {
                if (!firstJson)
                    w << ",";
                firstJson = false;
                w.EndLine();
                w << "{\"index\":" << int64_t(index) << ",\"name\":" << JsonString(name);
                if (!options.namesOnly) {
                    w << ",\"offset\":" << match.Offset << ",\"encoding\":" << JsonString(needle.Encoding);
                    if (options.line)
                        w << ",\"line\":" << JsonString(LineText(o.lines[m], needle.Kind, codec, utf8));
                }
                w << "}";
            } else {
                w << Printable(name);
                if (!options.namesOnly) {
                    w << "\t" << match.Offset << "\t" << needle.Encoding;
                    if (options.line)
                        w << "\t" << EscapeControls(LineText(o.lines[m], needle.Kind, codec, utf8), false);
                }
                w.EndLine();
            }
        }
    };

    // Entries are searched side by side a round at a time, each round's
    // results printed in archive order before the next begins: what waits
    // to be printed stays bounded.
    const size_t workers = size_t(std::max(1, std::min(UsableProcessors(), 16)));
    std::atomic<bool> stopping{false};
    TWork work;
    work.StopRequested = [&] { return stopping.load(std::memory_order_relaxed); };
    for (size_t begin = 0; begin < selection.size();) {
        size_t end = begin;
        int64_t bytes = 0;
        while (end < selection.size() && end - begin < kRoundEntries && bytes < kRoundBytes) {
            const TArchiveEntry& e = state.EntryList[size_t(selection[end])];
            bytes += std::max<int64_t>(e.Size, 0);
            ++end;
        }
        std::vector<Outcome> outcomes(end - begin);
        std::atomic<size_t> next{begin};
        const auto run = [&] {
            for (size_t i; (i = next.fetch_add(1)) < end && !stopping.load();) {
                Outcome& o = outcomes[i - begin];
                try {
                    o.search = SearchEntry(state, selection[i], needles, options.ignoreCase, kMostMatches, work);
                    if (options.line && !options.namesOnly)
                        o.lines = LinesOf(state, selection[i], needles, o.search.Matches, kLineContext);
                } catch (const WorkStopped&) {
                    o.stopped = true;
                } catch (...) {
                    o.failure = std::current_exception();
                    stopping = true;
                }
            }
        };
        std::vector<std::thread> threads;
        for (size_t t = 1; t < std::min(workers, end - begin); ++t)
            threads.emplace_back(run);
        run();
        for (std::thread& t : threads)
            t.join();
        // What ended the run, the entries before the first one it left
        // printed first.
        const auto failed = std::find_if(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return bool(o.failure); });
        for (size_t i = begin; i < end; ++i) {
            Outcome& o = outcomes[i - begin];
            if (o.failure || o.stopped) {
                w.Flush();
                try {
                    std::rethrow_exception(failed->failure);
                } catch (const ProblemError& e) {
                    io.err << "qov: " << PrintablePath(Words(e)) << "\n";
                }
                return ExitCode::Failed;
            }
            print(selection[i], o);
        }
        begin = end;
    }
    if (options.json) {
        w << "]}";
        w.EndLine();
    }
    w.Flush();
    if (!io.out) {
        io.err << "qov: standard output could not be written\n";
        return ExitCode::Failed;
    }
    if (countBelowZero)
        ReportNegativeCount(options.archive, state.EntryCount, io);
    // Something not searched says so whatever was found, as grep does for
    // a file it could not read.
    if (skipped || countBelowZero)
        return ExitCode::Failed;
    return found ? ExitCode::Ok : ExitCode::Incomplete;
}

}  // namespace qov
