// The edits of any bytes that analyse as an archive: its first entry
// removed, the folder of an entry renamed, and an entry added (or given new
// data where its name is taken), each written to a file of its own. An edit
// may be refused, but then nothing is written; what is written analyses,
// and every entry carried over keeps its stored name (every byte), its key
// and its data; nothing else is left in the folder written to.

#include "archive/Analysis.h"
#include "archive/Edit.h"
#include "archive/EntryData.h"
#include "archive/EntryPath.h"
#include "archive/Writer.h"
#include "fuzz/FuzzSupport.h"
#include "platform/PlatformError.h"
#include "platform/Problem.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace qov;

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// What an entry is to an edit: every stored byte of its name, its key, its data.
struct Kept {
    std::string Name;
    uint8_t Key = 0;
    std::optional<std::string> Data;  // nothing when it lies outside the archive
    bool operator==(const Kept&) const = default;
};

std::vector<Kept> Entries(const TArchiveState& state)
{
    const TStoredNames names = ReadStoredNames(state);
    std::vector<Kept> entries;
    for (size_t i = 0; i < state.EntryList.size(); ++i) {
        Kept kept{std::string(names.Name(i)), state.EntryList[i].Key, std::string()};
        const EntryReadResult read = ReadEntryData(state, int32_t(i), INT64_MAX, [&](const unsigned char* d, size_t n) {
            kept.Data->append(reinterpret_cast<const char*>(d), n);
        });
        if (read.Damage != EntryDamage::None || read.EndsEarly)
            kept.Data.reset();
        entries.push_back(std::move(kept));
    }
    return entries;
}

// Runs `edit` writing to out.qov: its entries when it wrote one, nothing
// when it was refused; either way nothing else is left in the sandbox.
template <class F>
std::optional<std::vector<Kept>> Edited(F&& edit)
{
    const fs::path out = fuzz::Sandbox() / "out.qov";
    std::optional<std::vector<Kept>> written;
    bool refused = false;
    try {
        edit(out.string());
    } catch (const ProblemError&) {  // a PlatformError too
        refused = true;
    }
    for (const auto& item : fs::directory_iterator(fuzz::Sandbox()))
        if (item.path() != out)
            Fail("an edit left a file beside its archive");
    if (refused) {
        if (fs::exists(out))
            Fail("a refused edit wrote its archive");
        return std::nullopt;
    }
    TArchiveState state;
    if (!AnalyseArchive(out.string(), state).Succeeded())
        Fail("an edited archive does not analyse");
    written = Entries(state);
    fs::remove(out);
    return written;
}

class OneEntry final : public TPackSource {
public:
    size_t Count() const override { return 1; }
    std::string_view Name(size_t) const override { return "added.txt"; }
    int64_t Size(size_t) const override { return int64_t(kData.size()); }
    uint8_t Key(size_t) const override { return 0; }
    std::unique_ptr<TDataStream> Open(size_t) override { return OpenMemoryData(kData); }
    static constexpr std::string_view kData = "added data";
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TextCodec gbk("GBK");
    static const TextCodec utf8("UTF-8");
    fuzz::MemoryFile file(data, size);
    TArchiveState state;
    if (!AnalyseArchive(file.Path(), state).Succeeded() || state.EntryList.size() > 4096)
        return 0;
    const TextCodec& codec = size % 2 ? utf8 : gbk;
    const std::vector<Kept> before = Entries(state);
    const size_t n = before.size();

    // The first entry removed: the others as they were, in their order.
    if (n > 0)
        if (const auto after = Edited([&](const std::string& out) { RemoveEntries(state, {0}, out); })) {
            if (*after != std::vector<Kept>(before.begin() + 1, before.end()))
                Fail("a removal changed an entry it kept");
        }

    // The first folder of the first entry in one renamed: the entries below
    // it renamed, every other byte as it was.
    for (size_t i = 0; i < n; ++i) {
        const std::string name = codec.ToUtf8(state.EntryList.NameText(i));
        const TEntryPath path = ParseEntryPath(name);
        if (path.Components.size() < 2)
            continue;
        const std::string from(path.Components[0]);
        const std::string to = size % 3 ? "renamed" : "renamed/deeper";
        const std::vector<int32_t> reached = EntriesAt(state, codec, from);
        if (const auto after = Edited([&](const std::string& out) { RenameEntries(state, codec, from, to, out); })) {
            if (after->size() != n)
                Fail("a rename changed the number of entries");
            for (size_t e = 0; e < n; ++e) {
                const bool renamed = std::find(reached.begin(), reached.end(), int32_t(e)) != reached.end();
                const Kept& was = before[e];
                const Kept& now = (*after)[e];
                if (now.Key != was.Key || now.Data != was.Data || (!renamed && now.Name != was.Name))
                    Fail("a rename changed what it should have kept");
                if (renamed) {
                    const std::string movedName = codec.ToUtf8(now.Name.substr(0, now.Name.find('\0')));
                    const std::string oldName = codec.ToUtf8(state.EntryList.NameText(e));
                    const TEntryPath moved = ParseEntryPath(movedName);
                    const TEntryPath old = ParseEntryPath(oldName);
                    const size_t lead = to == "renamed" ? 1 : 2;
                    if (!moved.Lands() || moved.Components.size() != old.Components.size() - 1 + lead
                        || !std::equal(old.Components.begin() + 1, old.Components.end(), moved.Components.begin() + ptrdiff_t(lead)))
                        Fail("a renamed entry is not below its new folder");
                }
            }
        }
        break;
    }

    // An entry added at the end, or, where its name is taken, given its data.
    OneEntry source;
    const TTakenName taken = size % 5 ? TTakenName::Refuse : TTakenName::Replace;
    const std::string added = n > 0 && size % 5 == 0 ? codec.ToUtf8(state.EntryList.NameText(0)) : "fuzz/added.txt";
    std::optional<int32_t> onto;
    for (size_t e = 0; e < n; ++e) {
        const std::string there = codec.ToUtf8(state.EntryList.NameText(e));
        const TEntryPath path = ParseEntryPath(there);
        if (path.Lands() && ParseEntryPath(added).Lands() && LandingKey(path) == LandingKey(ParseEntryPath(added)))
            onto = int32_t(e);
    }
    if (const auto after = Edited([&](const std::string& out) {
            AddEntries(state, codec, {{added, 0}}, source, out, {}, taken);
        })) {
        std::vector<Kept> expected = before;
        if (onto)
            expected[size_t(*onto)].Data = std::string(OneEntry::kData);
        if (after->size() != expected.size() + (onto ? 0 : 1)
            || !std::equal(expected.begin(), expected.end(), after->begin()))
            Fail("an addition changed an entry it kept");
        if (!onto && (*after).back().Data != std::string(OneEntry::kData))
            Fail("an added entry does not hold its data");
    }
    return 0;
}
