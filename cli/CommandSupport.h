#pragma once
// What the `qov` commands share: streams, buffered output, code pages,
// analysing with messages, and the progress line.

#include "archive/Analysis.h"
#include "platform/Work.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

class ProblemError;
class TextCodec;

struct Io {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;     // draw progress lines on err
    bool handleInterrupts = false;  // commands that write files stop cleanly on Ctrl+C
    bool errTakesEscapes = true;    // the terminal on err takes escape sequences
    bool outIsTerminal = false;     // out is a terminal (or a console), not a file or a pipe
};

// An entry name (UTF-8) as printed: the path it stands for, with this
// system's separator, control characters as %XX (TextEscape::Name), so a
// name is always one line and reads back (UnescapeName) without doubt.
std::string Printable(std::string_view name);
// A path of the file system as printed: control characters escaped.
std::string PrintablePath(std::string_view path);

// Buffers standard output so a million lines cost a handful of writes.
class LineWriter {
public:
    explicit LineWriter(std::ostream& out);
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    LineWriter& operator<<(std::string_view text);
    LineWriter& operator<<(int64_t value);
    // Room for `count` bytes at the end of what is buffered; Advance says
    // how far they were filled.
    char* Space(size_t count);
    void Advance(char* end) { used_ = size_t(end - buffer_.get()); }
    void EndLine();
    void Flush();

private:
    std::ostream& out_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
};

// The code page named by --encoding; nullptr (with a message) when unknown.
std::unique_ptr<TextCodec> MakeCodec(const std::string& name, Io& io);

// Analyses `path` into `state`; false, with the reason on standard error,
// when it cannot be analysed.
bool Analyse(const std::string& path, TArchiveState& state, AnalysisResult& result, Io& io);

// An archive analysed for a command, with the code page of its names.
struct OpenedArchive {
    std::unique_ptr<TextCodec> codec;
    TArchiveState state;
    AnalysisResult result;
};

// Nothing, with the reason on standard error, when the code page is unknown
// or the archive cannot be analysed.
std::optional<OpenedArchive> OpenArchive(const std::string& path, const std::string& encoding, Io& io);

// The entry `extract` leaves at `name` (as typed, or as `list` prints it);
// nothing, with the reason on standard error, when none lands there.
std::optional<int32_t> EntryNamed(const OpenedArchive& archive, const std::string& archivePath,
                                  const std::string& name, Io& io);

// An archive opened to be read entry by entry, with the code page of its
// names.
struct ReadArchive {
    std::unique_ptr<TextCodec> codec;
    std::unique_ptr<TArchiveReader> reader;
};

// Nothing, with the reason on standard error, when the code page is unknown,
// or the archive cannot be read or is not a sound QOV file.
std::optional<ReadArchive> OpenReader(const std::string& path, const std::string& encoding, Io& io);

// Says on standard error that the archive at `path` is damaged when its
// header counts fewer than no entries (it is read as holding none); true
// when it does. Every command that reads entries says it alike.
bool ReportNegativeCount(const std::string& path, int32_t entryCount, Io& io);

// The ways a path given on the command line is read: as typed (a path as
// the file system shows it), then with `list`'s %XX escapes read back when
// that differs.
std::vector<std::string> PathReadings(const std::string& typed);

// A JSON string literal for `text`.
std::string JsonString(const std::string& text);

// "entries, bytes, rate, time left" on one line of standard error, redrawn a
// few times a second; silent unless standard error is a terminal. Totals of
// 0 (work whose whole is not known beforehand): entries, bytes and rate.
class ProgressLine {
public:
    ProgressLine(Io& io, bool enabled, int64_t totalEntries, int64_t totalBytes);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Update(int64_t entries, int64_t bytes);
    // Draws the final state and ends the line.
    void Finish();
    // Whether the line is drawn (standard error is a terminal, not quiet).
    bool Shown() const { return enabled_; }
    // Seconds since the work began.
    double Seconds() const;

private:
    void Draw();

    std::ostream& err_;
    bool enabled_;
    bool escapes_;         // clear the line with an escape sequence, or with spaces
    size_t drawnLength_ = 0;
    int64_t totalEntries_;
    int64_t totalBytes_;
    int64_t entries_ = 0;
    int64_t bytes_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
    bool drawn_ = false;
    bool finished_ = false;
};

std::string FormatBytes(int64_t bytes);

// The work of a command: its progress drawn on `progress`, a stop asked for
// by Ctrl+C (once CatchInterrupts is in force).
TWork CommandWork(ProgressLine& progress);

// What ended a command's long work before its end: a stop asked for
// (Ctrl+C), or a problem of the whole run.
struct TWorkEnded {
    const ProblemError* Problem = nullptr;  // nullptr: stopped
    bool Interrupted() const { return Problem == nullptr; }
};
// Runs a command's long work. What ends it early is caught here, once for
// every command: a stop (WorkStopped) and a problem of the whole run (a
// ProblemError: the archive changed or cannot be read, a file cannot be
// read or written...). `ended` says so in the command's words while the
// problem is at hand, and the command fails (ExitCode::Failed). False when
// the work ended early.
bool RunCommandWork(const std::function<void()>& work, const std::function<void(const TWorkEnded&)>& ended);

class TPackPlan;
// What a pack's plan found on the way: each file left out, the links not
// followed in one line, and the files the archive cannot take (names it
// cannot hold, conversions refused: the first ones, then a count, then
// "OUTCOME: N files cannot be put in the archive"). False when one was
// refused. `followable`: the command has --follow-links, which the links'
// line names.
bool ReportPackProblems(const TPackPlan& plan, std::string_view outcome, Io& io, bool followable = false);

// Runs `write`, which writes the archive at `archive` again to `output`
// (replace, add, remove, rename), and says on standard error what ended it
// early: a stop, a file's trouble, or what the archive or a name or file
// given cannot be (named by the problem's own file when it has one, else by
// the name it gives, else by the archive). Ctrl+C stops it (with
// io.handleInterrupts). False when it ended early.
bool RunArchiveWrite(Io& io, ProgressLine& progress, const std::string& archive, const std::string& output,
                     const std::function<void()>& write);

}  // namespace qov
