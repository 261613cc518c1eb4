// The analysis of any bytes: a clean rejection or a state that holds together.

#include "archive/Analysis.h"
#include "archive/Format.h"
#include "fuzz/FuzzSupport.h"

#include <cstdlib>
#include <cstring>

using namespace qov;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::MemoryFile file(data, size);
    TArchiveState state;
    state.LoadedArchive = "previous";
    const AnalysisResult result = AnalyseArchive(file.Path(), state);
    if (!result.Succeeded()) {
        // A rejection leaves the earlier state alone.
        if (state.LoadedArchive != "previous" || !state.EntryList.empty())
            std::abort();
        return 0;
    }
    const size_t expected = state.EntryCount > 0 ? size_t(state.EntryCount) : 0;
    if (state.EntryList.size() != expected || state.ArchiveSize != int64_t(size))
        std::abort();
    int32_t damaged = 0;
    for (const TArchiveEntry& entry : state.EntryList) {
        const std::string_view name = state.EntryList.NameText(entry);
        if (name.size() > entry.NameLength || name.find('\0') != std::string_view::npos)
            std::abort();
        if (CheckEntryData(entry, state.ArchiveSize) != EntryDamage::None)
            ++damaged;
    }
    if (damaged != result.DamagedEntries)
        std::abort();
    return 0;
}
