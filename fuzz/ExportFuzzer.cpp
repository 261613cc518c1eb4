// The analysis of any bytes followed by exports into a folder that holds
// links to files and a folder outside it, and a hard link to an outside file:
// as it is, on several threads; and converted (textures to PNG, texts to
// UTF-8, with the command's and the window's converter), on several threads
// and on one, which must write the very same files and report. An export
// may refuse or fail cleanly, but it must not crash, nothing may appear
// outside its folder, and nothing outside may change.

#include "archive/Analysis.h"
#include "archive/Export.h"
#include "fuzz/FuzzSupport.h"
#include "platform/PlatformError.h"
#include "platform/TextCodec.h"
#include "content/ExportConvert.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace qov;

namespace {

void Write(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Everything below `dir` without following links.
std::map<std::string, std::string> Snapshot(const fs::path& dir)
{
    std::map<std::string, std::string> out;
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
        std::string& seen = out[item.path().lexically_relative(dir).string()];
        if (item.is_symlink()) {
            seen = "link " + fs::read_symlink(item.path()).string();
        } else if (item.is_regular_file()) {
            std::ifstream in(item.path(), std::ios::binary);
            seen = "file " + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            seen = "other";
        }
    }
    return out;
}

// The outside files and folder, once; what they hold must never change.
const std::map<std::string, std::string>& Outside()
{
    static const std::map<std::string, std::string> snapshot = [] {
        const fs::path outside = fuzz::Sandbox() / "outside";
        fs::create_directories(outside / "dir");
        Write(outside / "v.txt", "outside v");
        Write(outside / "h.txt", "outside h");
        return Snapshot(outside);
    }();
    return snapshot;
}

// The export folder, with the links the seeds' names run into.
void PrepareOut(const fs::path& out)
{
    fs::create_directory(out);
    fs::create_symlink("../outside/v.txt", out / "d.txt");
    fs::create_symlink("../outside/dir", out / "a");
    fs::create_symlink(fs::absolute(fuzz::Sandbox() / "outside"), out / "abs");
    fs::create_hard_link(fuzz::Sandbox() / "outside/h.txt", out / "h.txt");
    // Where a texture `l.dds` is written converted.
    fs::create_symlink("../outside/v.txt", out / "l.dds.png");
}

// What an export left: whether an error ended it, its report, and its files.
struct Exported {
    bool failed = false;
    ExportReport report;
    std::map<std::string, std::string> files;
};

Exported Export(const TArchiveState& state, const TextCodec& codec, const ExportOptions& options)
{
    // The sandbox holds only the export folder and "outside": anything else
    // in it escaped.
    const fs::path out = fuzz::Sandbox() / "out";
    PrepareOut(out);
    Exported done;
    try {
        ExportEntries(state, out.string(), codec, {}, done.report, options);
    } catch (const PlatformError&) {
        // A name the file system refuses stops the export with an error.
        done.failed = true;
    }
    const ExportReport& report = done.report;
    if (report.Written + report.SkippedCount > int32_t(state.EntryList.size())
        || report.Converted + report.NotConvertedCount > report.Written || (!options.Convert && report.Converted > 0))
        std::abort();

    for (const auto& item : fs::directory_iterator(fuzz::Sandbox()))
        if (item.path() != out && item.path() != fuzz::Sandbox() / "outside") {
            std::fprintf(stderr, "written outside the export folder: %s\n", item.path().c_str());
            std::abort();
        }
    if (Snapshot(fuzz::Sandbox() / "outside") != Outside()) {
        std::fprintf(stderr, "a file outside the export folder changed\n");
        std::abort();
    }
    done.files = Snapshot(out);
    fs::remove_all(out);
    return done;
}

// The report's lists, as far as they say what became of each entry.
auto Listed(const ExportReport& report)
{
    std::vector<std::tuple<int32_t, std::string, int>> skipped, unconverted;
    for (const SkippedEntry& s : report.Skipped)
        skipped.emplace_back(s.Index, s.Name, int(s.Reason));
    for (const ExportReport::Unconverted& u : report.NotConverted)
        unconverted.emplace_back(u.Index, u.Name, int(u.Problem.Reason));
    return std::tuple(report.Handled, report.Written, report.SkippedCount, report.Converted, report.NotConvertedCount,
                      skipped, unconverted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TextCodec gbk("GBK");
    static const TextCodec utf8("UTF-8");
    fuzz::MemoryFile file(data, size);
    TArchiveState state;
    if (!AnalyseArchive(file.Path(), state).Succeeded())
        return 0;
    Outside();
    const TextCodec& codec = size % 2 ? utf8 : gbk;

    ExportOptions options;
    Export(state, codec, options);

    const TExportConverter converter(codec.Name());
    options.Convert = &converter;
    options.Jobs = 4;
    const Exported together = Export(state, codec, options);
    options.Jobs = 1;
    const Exported alone = Export(state, codec, options);
    // An error that ends the export may come after more was written by
    // several threads than by one; else they are one export.
    if (together.failed != alone.failed) {
        std::fprintf(stderr, "the converting export failed on %s only\n", together.failed ? "several threads" : "one thread");
        std::abort();
    }
    if (!alone.failed && (together.files != alone.files || Listed(together.report) != Listed(alone.report))) {
        std::fprintf(stderr, "the converting export on several threads wrote or reported otherwise than on one\n");
        std::abort();
    }
    return 0;
}
