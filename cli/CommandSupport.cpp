#include "cli/CommandSupport.h"

#include "archive/PackPlan.h"

#include "archive/EntryPath.h"
#include "cli/Words.h"
#include "platform/Interrupt.h"
#include "platform/PlatformError.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <ostream>

namespace qov {
namespace {

constexpr size_t kOutputChunk = 1 << 20;
// Room past a chunk for the line that crosses it: a long name escaped.
constexpr size_t kOutputSlack = 64 * 1024;
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
// What is said of an entry's name given empty, in place of the name.
constexpr const char* kNameEmpty = "the name is empty";

}  // namespace

std::string Printable(std::string_view name)
{
    return Escaped(name, TextEscape::Name);
}

std::string PrintablePath(std::string_view path)
{
    return EscapeControls(path, false);
}

LineWriter::LineWriter(std::ostream& out) : out_(out), buffer_(new char[kOutputChunk + kOutputSlack]) {}

LineWriter::~LineWriter()
{
    Flush();
}

char* LineWriter::Space(size_t count)
{
    if (used_ + count > kOutputChunk + kOutputSlack)
        Flush();
    return buffer_.get() + used_;
}

LineWriter& LineWriter::operator<<(std::string_view text)
{
    if (text.size() > kOutputSlack) {
        Flush();
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
        return *this;
    }
    char* at = Space(text.size());
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return *this;
}

LineWriter& LineWriter::operator<<(int64_t value)
{
    char* at = Space(24);
    used_ = size_t(std::to_chars(at, at + 24, value).ptr - buffer_.get());
    return *this;
}

void LineWriter::EndLine()
{
    *Space(1) = '\n';
    if (++used_ >= kOutputChunk)
        Flush();
}

void LineWriter::Flush()
{
    out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
    used_ = 0;
}

std::unique_ptr<TextCodec> MakeCodec(const std::string& name, Io& io)
{
    try {
        return std::make_unique<TextCodec>(name);
    } catch (const std::invalid_argument&) {
        std::string known;
        for (const std::string& page : TextCodec::KnownNames())
            known += (known.empty() ? "" : ", ") + page;
        io.err << "qov: unknown encoding \"" << PrintablePath(name) << "\" (known: " << known << ")\n";
        return nullptr;
    }
}

bool Analyse(const std::string& path, TArchiveState& state, AnalysisResult& result, Io& io)
{
    try {
        result = AnalyseArchive(path, state);
    } catch (const PlatformError& e) {
        io.err << "qov: " << PrintablePath(Words(e)) << "\n";
        return false;
    }
    if (!result.Succeeded()) {
        io.err << "qov: " << PrintablePath(path) << ": " << Words(result) << "\n";
        return false;
    }
    return true;
}

std::optional<OpenedArchive> OpenArchive(const std::string& path, const std::string& encoding, Io& io)
{
    OpenedArchive opened;
    opened.codec = MakeCodec(encoding, io);
    if (!opened.codec || !Analyse(path, opened.state, opened.result, io))
        return std::nullopt;
    return opened;
}

std::optional<ReadArchive> OpenReader(const std::string& path, const std::string& encoding, Io& io)
{
    ReadArchive archive;
    archive.codec = MakeCodec(encoding, io);
    if (!archive.codec)
        return std::nullopt;
    try {
        archive.reader = std::make_unique<TArchiveReader>(path);
        const AnalysisResult result = archive.reader->Open();
        if (result.Succeeded())
            return archive;
        io.err << "qov: " << PrintablePath(path) << ": " << Words(result) << "\n";
    } catch (const PlatformError& e) {
        io.err << "qov: " << PrintablePath(Words(e)) << "\n";
    }
    return std::nullopt;
}

bool ReportNegativeCount(const std::string& path, int32_t entryCount, Io& io)
{
    if (entryCount >= 0)
        return false;
    io.err << "qov: " << PrintablePath(path) << ": damaged archive: the entry count is below zero (" << entryCount
           << ")\n";
    return true;
}

std::vector<std::string> PathReadings(const std::string& typed)
{
    std::vector<std::string> readings = {typed};
    if (std::string unescaped = UnescapeName(typed); unescaped != typed)
        readings.push_back(std::move(unescaped));
    return readings;
}

std::optional<int32_t> EntryNamed(const OpenedArchive& archive, const std::string& archivePath,
                                  const std::string& name, Io& io)
{
    bool folder = false;
    for (const std::string& reading : PathReadings(name)) {
        bool below = false;
        if (auto found = LastEntryLandingAt(archive.state, *archive.codec, PathComponents(reading), &below))
            return found;
        folder = folder || below;
    }
    if (name.empty())
        io.err << "qov: " << kNameEmpty << ": it names no entry of " << PrintablePath(archivePath) << "\n";
    else
        io.err << "qov: " << PrintablePath(name) << ": " << (folder ? "a folder, not an entry," : "no such entry")
               << " in " << PrintablePath(archivePath) << "\n";
    return std::nullopt;
}

std::string JsonString(const std::string& text)
{
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string FormatBytes(int64_t bytes)
{
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
    else if (bytes < (int64_t(1) << 20))
        std::snprintf(text, sizeof text, "%.1f KiB", double(bytes) / 1024);
    else if (bytes < (int64_t(1) << 30))
        std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1 << 20));
    else
        std::snprintf(text, sizeof text, "%.2f GiB", double(bytes) / (1 << 30));
    return text;
}

ProgressLine::ProgressLine(Io& io, bool enabled, int64_t totalEntries, int64_t totalBytes)
    : err_(io.err), enabled_(enabled && io.errIsTerminal), escapes_(io.errTakesEscapes), totalEntries_(totalEntries),
      totalBytes_(totalBytes),
      start_(std::chrono::steady_clock::now()), lastDraw_(start_)
{
}

ProgressLine::~ProgressLine()
{
    // Leave the terminal on a fresh line even when the work ended early.
    if (drawn_ && !finished_)
        err_ << "\n" << std::flush;
}

void ProgressLine::Update(int64_t entries, int64_t bytes)
{
    entries_ = entries;
    bytes_ = bytes;
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < kRedrawInterval)
        return;
    lastDraw_ = now;
    Draw();
}

void ProgressLine::Finish()
{
    if (!enabled_ || finished_)
        return;
    Draw();
    err_ << "\n" << std::flush;
    finished_ = true;
}

double ProgressLine::Seconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ProgressLine::Draw()
{
    const double seconds = Seconds();
    const double rate = seconds > 0 ? double(bytes_) / seconds : 0;
    char left[32] = "--:--";
    if (rate > 0 && totalBytes_ >= bytes_) {
        const auto remaining = static_cast<long long>(double(totalBytes_ - bytes_) / rate + 0.5);
        std::snprintf(left, sizeof left, "%lld:%02lld", remaining / 60, remaining % 60);
    }
    // Work whose whole is not known beforehand (a patch's) says how far it has come alone.
    const bool whole = totalEntries_ > 0 || totalBytes_ > 0;
    const std::string line = whole ? std::to_string(entries_) + "/" + std::to_string(totalEntries_) + " entries  "
                                         + FormatBytes(bytes_) + " of " + FormatBytes(totalBytes_) + "  "
                                         + FormatBytes(static_cast<int64_t>(rate)) + "/s  " + left + " left"
                                   : std::to_string(entries_) + " entries  " + FormatBytes(bytes_) + "  "
                                         + FormatBytes(static_cast<int64_t>(rate)) + "/s";
    if (escapes_) {
        err_ << "\r\x1b[K" << line;
    } else {
        // A console without escape sequences: what was longer before is
        // covered with spaces.
        err_ << "\r" << line << std::string(drawnLength_ > line.size() ? drawnLength_ - line.size() : 0, ' ');
    }
    err_ << std::flush;
    drawnLength_ = line.size();
    drawn_ = true;
}

TWork CommandWork(ProgressLine& progress)
{
    TWork work;
    work.Progress = [&progress](int64_t entries, int64_t bytes) { progress.Update(entries, bytes); };
    work.StopRequested = [] { return InterruptSignal() != 0; };
    return work;
}

bool RunCommandWork(const std::function<void()>& work, const std::function<void(const TWorkEnded&)>& ended)
{
    try {
        work();
        return true;
    } catch (const WorkStopped&) {
        ended({});
    } catch (const ProblemError& e) {
        ended({&e});
    }
    return false;
}

// What the plan found on the way: each file left out, the links not
// followed in one line, and the files the archive cannot take (names it
// cannot hold, conversions refused: the first ones, then a count, then
// `outcome`). False when one was refused.
bool ReportPackProblems(const TPackPlan& plan, std::string_view outcome, Io& io, bool followable)
{
    for (const TPackProblem& problem : plan.Problems()) {
        io.err << "qov: " << (problem.Refusal ? "" : "warning: ") << PrintablePath(problem.Problem.Path) << ": "
               << Words(problem.Problem) << "\n";
    }
    if (const size_t links = plan.LinksLeftOut()) {
        io.err << "qov: warning: " << links << (links == 1 ? " symbolic link" : " symbolic links")
               << " left out" << (followable ? " (--follow-links packs what they point to)" : "") << ": ";
        const auto& named = plan.LinksNamed();
        for (size_t i = 0; i < named.size(); ++i)
            io.err << (i ? ", " : "") << PrintablePath(named[i]);
        io.err << (links > named.size() ? ", ...\n" : "\n");
    }
    if (const size_t refused = plan.Refused()) {
        if (refused > TPackPlan::kNamedRefusals)
            io.err << "qov: ... and " << refused - TPackPlan::kNamedRefusals << " more files the archive cannot take\n";
        io.err << "qov: " << outcome << ": " << refused << (refused == 1 ? " file" : " files")
               << " cannot be put in the archive\n";
        return false;
    }
    return true;
}

bool RunArchiveWrite(Io& io, ProgressLine& progress, const std::string& archive, const std::string& output,
                     const std::function<void()>& write)
{
    if (io.handleInterrupts)
        CatchInterrupts();
    const auto fail = [&](const std::string& what) {
        progress.Finish();
        io.err << "qov: " << what << "\n";
    };
    return RunCommandWork(write, [&](const TWorkEnded& ended) {
        if (ended.Interrupted())
            return fail("interrupted; " + PrintablePath(output) + " was not written");
        if (const auto* e = dynamic_cast<const PlatformError*>(ended.Problem)) {
            const bool linked = e->Kind() == ErrorKind::HardLinks;
            return fail(PrintablePath(Words(*e)) + "; " + PrintablePath(output) + " was not written"
                        + (linked ? " (-o writes the new archive to another name)" : ""));
        }
        // What the archive, a file or a name given cannot be: named by the
        // file, or the name, or else the archive.
        const TProblem& p = ended.Problem->Problem();
        // A name given empty is said to be so: it names nothing to print.
        const bool ofName = p.Reason == TReason::NameLandsNowhere || p.Reason == TReason::EntryNotFound;
        if (ofName && p.Name.empty())
            return fail(kNameEmpty + std::string("; nothing written"));
        const bool ownPath = !p.Path.empty() && p.Reason != TReason::EntryDamaged;
        const std::string named = ownPath          ? (WordsNamePath(p.Reason) ? "" : PrintablePath(p.Path) + ": ")
                                  : !p.Name.empty() ? Printable(p.Name) + ": "
                                                    : PrintablePath(archive) + ": ";
        fail(named + PrintablePath(Words(*ended.Problem)) + "; nothing written");
    });
}

}  // namespace qov
