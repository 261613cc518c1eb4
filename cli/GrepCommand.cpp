/*
 * Searches the data of an archive's entries for a text and prints each place found, as
 * tab-separated lines or as one JSON object. The text is turned into needles, one search pattern
 * for an encoding, and SearchEntries runs them over the selected entries with several workers.
 * Each result comes back to print, which writes it and notes in found and skipped what the exit
 * code depends on. Matches go to standard output through a buffering writer, messages to the error
 * stream.
 */
#include "archive/ContentSearch.h"
#include "archive/EntryData.h"
#include "cli/Commands.h"
#include "cli/Words.h"
#include "platform/Directories.h"
#include "platform/Problem.h"
#include "platform/System.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <optional>
#include <ostream>

namespace qov {
namespace {

constexpr size_t kMostMatches = 10000;     // places kept for one entry; more are said, not printed
constexpr size_t kLineContext = 256;       // bytes of a line printed each side of a match, at most

// A line's bytes, in the encoding of the needle found in it, as UTF-8.
std::string LineText(std::string_view bytes, TNeedleEncoding kind, const TextCodec& codePage, const TextCodec& utf8)
{
    switch (kind) {
    case TNeedleEncoding::CodePage:
        return codePage.TextToUtf8(bytes);
    case TNeedleEncoding::Utf8:
        return utf8.TextToUtf8(bytes);
    case TNeedleEncoding::Utf16Le: {
        std::u16string units;
        // Takes the bytes in pairs, the low one first: 41 00 becomes U+0041. An odd byte at the
        // end is dropped. Without the unsigned casts a byte of hex 80 or more would be
        // sign-extended where char is signed, and spoil the unit.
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
    if (!archive) {
        // The archive named first, the text second, as a user may type them.
        if (!ExistingFile(options.archive) && ExistingFile(options.text))
            io.err << "qov: the text comes first, then the archive, as in 'qov grep TEXT ARCHIVE'\n";
        return ExitCode::Failed;
    }
    const TArchiveState& state = archive->state;
    const TextCodec& codec = *archive->codec;
    const TextCodec utf8("UTF-8");

    std::vector<TNeedleEncoding> encodings{TNeedleEncoding::CodePage, TNeedleEncoding::Utf8, TNeedleEncoding::Utf16Le};
    const std::vector<TNeedle> needles = MakeNeedles(options.text, codec, encodings);
    // Tested before needles, so that an empty text gets its own message rather than the one about
    // UTF-8.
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
    // Prints one entry's outcome.
    const auto print = [&](TSearchedEntry&& searched) {
        const int32_t index = searched.Index;
        const TEntrySearch& s = searched.Search;
        const std::string name = nameOf(index);
        const std::string printable = "entry " + std::to_string(index) + " \"" + Printable(name) + "\"";
        // Damaged data prints no matches, while data cut short still prints those found in the
        // part that was read. Both set skipped, which makes the final exit code Failed even when
        // something was found.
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
        // Matches is not empty here, so the one place taken for namesOnly exists; an entry with
        // five matches is then named once.
        const size_t shown = options.namesOnly ? 1 : s.Matches.size();
        for (size_t m = 0; m < shown; ++m) {
            const TContentMatch& match = s.Matches[m];
            const TNeedle& needle = needles[size_t(match.Needle)];
            if (options.json) {
                // The comma ends the line before, and the object starts a new one, so each match
                // has a line of its own and no comma follows the last.
                if (!firstJson)
                    w << ",";
                firstJson = false;
                w.EndLine();
                w << "{\"index\":" << int64_t(index) << ",\"name\":" << JsonString(name);
                if (!options.namesOnly) {
                    w << ",\"offset\":" << match.Offset << ",\"encoding\":" << JsonString(needle.Encoding);
                    if (options.line)
                        w << ",\"line\":" << JsonString(LineText(searched.Lines[m], needle.Kind, codec, utf8));
                }
                w << "}";
            } else {
                w << Printable(name);
                if (!options.namesOnly) {
                    w << "\t" << match.Offset << "\t" << needle.Encoding;
                    if (options.line)
                        w << "\t" << EscapeControls(LineText(searched.Lines[m], needle.Kind, codec, utf8), false);
                }
                w.EndLine();
            }
        }
    };

    // Searched side by side, printed in the order of the selection as each
    // comes back; an error of the archive ends the run after the entries
    // before it are printed.
    const size_t workers = size_t(std::max(1, std::min(UsableProcessors(), 16)));
    // Has to agree with the conditions under which print reads searched.Lines, whose places run
    // alongside Matches; the context length is passed only then.
    const bool lines = options.line && !options.namesOnly;
    try {
        SearchEntries(state, selection, needles, options.ignoreCase, kMostMatches, workers, TWork(), print,
                      lines ? std::optional<size_t>(kLineContext) : std::nullopt);
    } catch (const ProblemError& e) {
        // Pushes out the matches of the entries before the error, so that they are not held back
        // behind its message.
        w.Flush();
        io.err << "qov: " << PrintablePath(Words(e)) << "\n";
        return ExitCode::Failed;
    }
    if (options.json) {
        w << "]}";
        w.EndLine();
    }
    // Flushed before the stream is tested, so that a write that fails only now is seen as well.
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
    // Incomplete here means that the search ran to its end and found nothing.
    return found ? ExitCode::Ok : ExitCode::Incomplete;
}

}  // namespace qov
