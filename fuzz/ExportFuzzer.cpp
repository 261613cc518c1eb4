// The analysis of any bytes followed by an export into a folder that holds
// links to files and a folder outside it, and a hard link to an outside file.
// The export may refuse or fail cleanly, but it must not crash, nothing may
// appear outside its folder, and nothing outside may change.

#include "archive/Analysis.h"
#include "archive/Export.h"
#include "fuzz/FuzzSupport.h"
#include "platform/PlatformError.h"
#include "platform/TextCodec.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qov;

namespace {

// A sandbox holding only the export folder; anything else in it escaped.
// Never destroyed, so the removal at exit can still name it.
const fs::path& Sandbox()
{
    static const fs::path* path = [] {
        const char* shm = "/dev/shm";
        std::string pattern = (fs::exists(shm) ? fs::path(shm) : fs::temp_directory_path()) / "qov-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Sandbox(), ec);
        });
        return new fs::path(pattern);
    }();
    return *path;
}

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
        const fs::path outside = Sandbox() / "outside";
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
    fs::create_symlink(fs::absolute(Sandbox() / "outside"), out / "abs");
    fs::create_hard_link(Sandbox() / "outside/h.txt", out / "h.txt");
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

    const auto& outside = Outside();
    const fs::path out = Sandbox() / "out";
    PrepareOut(out);
    const TextCodec& codec = size % 2 ? utf8 : gbk;
    ExportReport report;
    try {
        ExportEntries(state, out.string(), codec, {}, report);
    } catch (const PlatformError&) {
        // A name the file system refuses stops the export with an error.
    }
    if (report.Written + report.SkippedCount > int32_t(state.EntryList.size()))
        std::abort();

    for (const auto& item : fs::directory_iterator(Sandbox()))
        if (item.path() != out && item.path() != Sandbox() / "outside") {
            std::fprintf(stderr, "written outside the export folder: %s\n", item.path().c_str());
            std::abort();
        }
    if (Snapshot(Sandbox() / "outside") != outside) {
        std::fprintf(stderr, "a file outside the export folder changed\n");
        std::abort();
    }
    fs::remove_all(out);
    return 0;
}
