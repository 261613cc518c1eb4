// The analysis of any bytes followed by an export into a fresh folder. The
// export may refuse or fail cleanly, but it must not crash, and nothing may
// appear outside its folder.

#include "archive/Analysis.h"
#include "archive/Export.h"
#include "fuzz/FuzzSupport.h"
#include "platform/PlatformError.h"
#include "platform/TextCodec.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TextCodec gbk("GBK");
    static const TextCodec utf8("UTF-8");
    fuzz::MemoryFile file(data, size);
    TArchiveState state;
    if (!AnalyseArchive(file.Path(), state).Succeeded())
        return 0;

    const fs::path out = Sandbox() / "out";
    fs::create_directory(out);
    const TextCodec& codec = size % 2 ? utf8 : gbk;
    ExportReport report;
    try {
        ExportEntries(state, out.string(), codec, {}, report);
    } catch (const PlatformError&) {
        // A name the file system refuses stops the export with an error.
    }
    if (report.Written + int32_t(report.Skipped.size()) > int32_t(state.EntryList.size()))
        std::abort();

    for (const auto& item : fs::directory_iterator(Sandbox()))
        if (item.path() != out) {
            std::fprintf(stderr, "written outside the export folder: %s\n", item.path().c_str());
            std::abort();
        }
    for (const auto& item : fs::recursive_directory_iterator(out))
        if (item.is_symlink())
            std::abort();
    fs::remove_all(out);
    return 0;
}
