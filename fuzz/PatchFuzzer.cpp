// The patch reader over any bytes: a clean refusal, or a patch that holds
// together and applies to an archive without trouble. The input's last 32
// bytes are made its right digest first, as a hostile maker would make
// them, so that every check past the digest is reached.

#include "archive/Analysis.h"
#include "archive/Patch.h"
#include "archive/Writer.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Digest.h"
#include "platform/PlatformError.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace qov;

namespace {

// An archive the patches of the seeds were made against, and a folder for
// what applying writes, made once.
struct Place {
    std::string dir;
    std::string archive;
    Place()
    {
        char name[] = "/tmp/qov-patch-fuzz-XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        dir = name;
        archive = dir + "/original.qov";
        const auto entry = [](const char* n, std::string data, uint8_t key) {
            TPackEntry e;
            e.Name = n;
            e.Data = std::move(data);
            e.Key = key;
            return e;
        };
        WriteArchive(archive, 0x1234, {entry("a.txt", "a", 1), entry("t\\b.txt", "b original text", 2),
                                       entry("c.dds", std::string(40, 'c'), 3), entry("t/b.txt", "twice", 4)});
    }
    ~Place() { std::filesystem::remove_all(dir); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Place place;
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 32) {
        const TDigest digest =
            Sha256Of(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size() - 32));
        std::memcpy(bytes.data() + bytes.size() - 32, digest.data(), 32);
    }
    fuzz::MemoryFile file(bytes.data(), bytes.size());
    TPatchSummary summary;
    try {
        summary = ReadPatchSummary({file.Path()}, {});
    } catch (const PlatformError&) {
        std::abort();  // the bytes are there to be read
    } catch (const ProblemError& e) {
        if (e.Problem().Reason != TReason::PatchDamaged)
            std::abort();
        return 0;
    }
    // What was believed adds up.
    int64_t carried = 0, added = 0, removed = 0;
    for (const TPatchSummary::TChange& c : summary.Changes) {
        if (c.Name.empty() || c.Size < 0)
            std::abort();
        carried += c.Size;
        added += c.Kind == TPatchSummary::TChange::TKind::Added;
        removed += c.Kind == TPatchSummary::TChange::TKind::Removed;
    }
    if (carried != summary.DataBytes || summary.DataBytes > summary.PatchBytes
        || int64_t(summary.OriginalEntries) + added - removed != summary.ResultEntries)
        std::abort();
    // Applied, it writes a sound archive or nothing.
    const std::string out = place.dir + "/out.qov";
    std::filesystem::remove(out);
    TPatchApplyResult result;
    try {
        result = ApplyPatch(place.archive, {file.Path()}, {out, true}, {});
    } catch (const ProblemError& e) {
        // Only what the format cannot hold: too large, or a name too long.
        if (e.Problem().Reason != TReason::ArchiveTooLarge && e.Problem().Reason != TReason::NameTooLong) {
            std::fprintf(stderr, "applying: %s (%d)\n", e.what(), e.Problem().Detail);
            std::abort();
        }
        return 0;
    }
    TArchiveState state;
    if (!result.Written.empty() && !AnalyseArchive(out, state).Succeeded())
        std::abort();
    return 0;
}
