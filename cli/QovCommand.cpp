#include "cli/QovCommand.h"

#include "archive/Analysis.h"
#include "archive/Export.h"
#include "platform/Directories.h"
#include "platform/PlatformError.h"
#include "platform/TextCodec.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>

namespace qov {
namespace {

constexpr size_t kOutputChunk = 1 << 20;

struct Streams {
    std::ostream& out;
    std::ostream& err;
};

// Buffers standard output so a million lines cost a handful of writes.
class LineWriter {
public:
    explicit LineWriter(std::ostream& out) : out_(out) { buffer_.reserve(kOutputChunk + 4096); }
    ~LineWriter() { Flush(); }
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    LineWriter& operator<<(std::string_view text)
    {
        buffer_.append(text);
        return *this;
    }
    LineWriter& operator<<(int64_t value)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        buffer_.append(digits, end);
        return *this;
    }
    // Text appended here goes out with the line.
    std::string& Pending() { return buffer_; }
    void EndLine()
    {
        buffer_.push_back('\n');
        if (buffer_.size() >= kOutputChunk)
            Flush();
    }
    void Flush()
    {
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }

private:
    std::ostream& out_;
    std::string buffer_;
};

std::unique_ptr<TextCodec> MakeCodec(const std::string& name, Streams io)
{
    try {
        return std::make_unique<TextCodec>(name);
    } catch (const std::invalid_argument& e) {
        io.err << "qov: " << e.what() << " (known: GBK, GB18030, BIG5, SHIFT_JIS, UTF-8)\n";
        return nullptr;
    }
}

// Analyses `path` into `state`; false (with the reason on standard error)
// when it cannot be analysed.
bool Analyse(const std::string& path, TArchiveState& state, AnalysisResult& result, Streams io)
{
    try {
        result = AnalyseArchive(path, state);
    } catch (const PlatformError& e) {
        io.err << "qov: " << e.what() << "\n";
        return false;
    }
    if (!result.Succeeded()) {
        io.err << "qov: " << path << ": " << result.Reason() << "\n";
        return false;
    }
    return true;
}

std::string JsonString(const std::string& text)
{
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int ListCommand(const std::string& archive, const std::string& encoding, bool json, Streams io)
{
    const auto codec = MakeCodec(encoding, io);
    if (!codec)
        return kExitFailed;
    TArchiveState state;
    AnalysisResult result;
    if (!Analyse(archive, state, result, io))
        return kExitFailed;

    LineWriter w(io.out);
    if (json) {
        w << "{\"archive\":" << JsonString(archive) << ",\"entry_count\":" << int64_t(state.EntryCount)
          << ",\"name_key\":" << int64_t(state.NameKey) << ",\"directory_offset\":" << int64_t(state.DirectoryOffset)
          << ",\"entries\":[";
    }
    int64_t index = 0;
    for (const TArchiveEntry& entry : state.EntryList) {
        if (json) {
            const std::string name = codec->ToUtf8(entry.NameText());
            if (index > 0)
                w << ",";
            w.EndLine();
            w << "{\"index\":" << index << ",\"name\":" << JsonString(name) << ",\"offset\":" << int64_t(entry.Offset)
              << ",\"size\":" << int64_t(entry.Size) << ",\"key\":" << int64_t(entry.Key) << ",\"damaged\":"
              << (CheckEntryData(entry, state.ArchiveSize) == EntryDamage::None ? "false" : "true") << "}";
        } else {
            w << index << "\t" << int64_t(entry.Offset) << "\t" << int64_t(entry.Size) << "\t" << int64_t(entry.Key)
              << "\t";
            codec->AppendUtf8(w.Pending(), entry.NameText());
            w.EndLine();
        }
        ++index;
    }
    if (json) {
        w << "]}";
        w.EndLine();
    }
    w.Flush();
    if (result.DamagedEntries > 0)
        io.err << "qov: warning: " << result.DamagedEntries << " entries have data outside the file\n";
    return kExitOk;
}

int ExtractCommand(const std::string& archive, const std::string& outDir, const std::string& encoding, Streams io)
{
    const auto codec = MakeCodec(encoding, io);
    if (!codec)
        return kExitFailed;
    if (!DirectoryExists(outDir)) {
        io.err << "qov: " << outDir << ": not an existing directory\n";
        return kExitFailed;
    }
    TArchiveState state;
    AnalysisResult result;
    if (!Analyse(archive, state, result, io))
        return kExitFailed;

    ExportReport report;
    try {
        ExportEntries(state, outDir, *codec, {}, report);
    } catch (const PlatformError& e) {
        io.err << "qov: " << e.what() << "\n";
        return kExitFailed;
    }
    for (const SkippedEntry& skipped : report.Skipped) {
        io.err << "qov: not written: entry " << skipped.Index << " \"" << skipped.Name
               << "\": " << DescribeSkipReason(skipped.Reason);
        if (!skipped.Detail.empty())
            io.err << " (" << skipped.Detail << ")";
        io.err << "\n";
    }
    if (!report.Skipped.empty()) {
        io.err << "qov: " << report.Written << " of " << report.Handled << " entries written, "
               << report.Skipped.size() << " not written\n";
        return kExitIncomplete;
    }
    return kExitOk;
}

}  // namespace

int RunQov(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Streams io{out, err};
    CLI::App app{"List and extract the entries of QOV resource archives.", "qov"};
    app.require_subcommand(1);
    app.footer("Run 'qov COMMAND --help' for the options of a command.");

    std::string encoding = "GBK";
    const std::string encodingHelp = "code page of the entry names: GBK (default), GB18030, BIG5, SHIFT_JIS, UTF-8";

    std::string listArchive;
    bool listJson = false;
    auto* list = app.add_subcommand("list", "List the entries of an archive, one per line:\n"
                                            "INDEX<TAB>OFFSET<TAB>SIZE<TAB>KEY<TAB>NAME");
    list->add_flag("--json", listJson, "print one JSON object instead");
    list->add_option("--encoding", encoding, encodingHelp);
    list->add_option("ARCHIVE", listArchive, "the .qov file")->required();
    list->footer("Example: qov list data.qov");

    std::string extractArchive;
    std::string extractDir;
    auto* extract = app.add_subcommand("extract", "Write every entry of an archive as a file below OUTDIR,\n"
                                                  "recreating the folders its names hold");
    extract->add_option("--encoding", encoding, encodingHelp);
    extract->add_option("ARCHIVE", extractArchive, "the .qov file")->required();
    extract->add_option("OUTDIR", extractDir, "an existing directory")->required();
    extract->footer("Example: qov extract data.qov out/\n"
                    "Exit status: 0 all written, 1 some entries not written, 2 failed.");

    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e, out, err);
        return code == 0 ? kExitOk : kExitFailed;
    }

    if (list->parsed())
        return ListCommand(listArchive, encoding, listJson, io);
    if (extract->parsed())
        return ExtractCommand(extractArchive, extractDir, encoding, io);
    return kExitFailed;
}

}  // namespace qov
