#include "archive/EntryPath.h"

#include "archive/Entries.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

#include <algorithm>

namespace qov {
namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Calls `part` for each component of `text`, empty ones included.
template <class F>
void ForEachComponent(std::string_view text, F&& part)
{
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsSeparator(text[i])) {
            part(text.substr(start, i - start));
            start = i + 1;
        }
    }
}

}  // namespace

TEntryPath ParseEntryPath(std::string_view name)
{
    TEntryPath path;
    ParseEntryPath(name, path);
    return path;
}

void ParseEntryPath(std::string_view name, TEntryPath& path)
{
    path.Problem = EntryPathProblem::None;
    path.Refusal.reset();
    path.Components.clear();
    std::string_view last;
    ForEachComponent(name, [&](std::string_view part) {
        last = part;
        if (part.empty() || part == ".")
            return;
        path.Components.push_back(part);
        if (part == ".." && path.Problem == EntryPathProblem::None)
            path.Problem = EntryPathProblem::ParentComponent;
    });
    if (path.Problem != EntryPathProblem::None)
        return;
    if (last.empty() || last == ".") {
        path.Problem = EntryPathProblem::NoFileName;
        return;
    }
    for (std::string_view part : path.Components) {
        if (auto refused = RefusedName(part)) {
            path.Problem = EntryPathProblem::NameNotAllowed;
            path.Refusal = refused;
            break;
        }
    }
}

std::vector<std::string_view> PathComponents(std::string_view path)
{
    std::vector<std::string_view> parts;
    ForEachComponent(path, [&](std::string_view part) {
        if (!part.empty() && part != ".")
            parts.push_back(part);
    });
    return parts;
}

std::string WithNativeSeparators(std::string_view name)
{
    std::string shown(name);
    for (char& c : shown)
        if (IsSeparator(c))
            c = kNativeSeparator;
    return shown;
}

std::optional<TExportedPlace> ExportedPlace(std::string_view exportDir, const TEntryPath& path)
{
    if (exportDir.empty() || !path.Lands())
        return std::nullopt;
    TExportedPlace place{std::string(exportDir), std::string(path.Components.back())};
    for (size_t i = 0; i + 1 < path.Components.size(); ++i)
        place.Folder = PathBelow(place.Folder, path.Components[i]);
    return place;
}

uint64_t LandingKeyHash(std::string_view key)
{
    uint64_t h = 1469598103934665603ull;
    for (char c : key)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

std::string LandingKey(const TEntryPath& path)
{
    std::string key;
    AppendLandingKey(key, path);
    return key;
}

void AppendLandingKey(std::string& key, const TEntryPath& path)
{
    const size_t start = key.size();
    for (std::string_view part : path.Components) {
        if (key.size() > start)
            key.push_back('/');
        AppendNameKey(key, part);
    }
}

PathReach Reach(const std::vector<std::string_view>& path, const std::vector<std::string_view>& entry)
{
    if (path.size() > entry.size())
        return PathReach::None;
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] != entry[i] && !SameName(path[i], entry[i]))
            return PathReach::None;
    return path.size() == entry.size() ? PathReach::Exact : PathReach::Below;
}

std::optional<int32_t> LastEntryLandingAt(const TArchiveState& state, const TextCodec& codec,
                                          const std::vector<std::string_view>& path, bool* folder)
{
    if (folder)
        *folder = false;
    if (path.empty())
        return std::nullopt;
    std::string name;
    for (size_t i = state.EntryList.size(); i-- > 0;) {
        name = codec.ToUtf8(state.EntryList.NameText(i));
        const TEntryPath entry = ParseEntryPath(name);
        if (!entry.Lands())
            continue;
        const PathReach reach = Reach(path, entry.Components);
        if (reach == PathReach::Exact)
            return int32_t(i);
        if (reach == PathReach::Below && folder)
            *folder = true;
    }
    return std::nullopt;
}

TLandingIndex::TLandingIndex(const TArchiveState& state, const TextCodec& codec) : state_(state), codec_(codec)
{
    std::string name;
    TEntryPath path;
    for (size_t i = 0; i < state.EntryList.size(); ++i) {
        name = codec.ToUtf8(state.EntryList.NameText(i));
        ParseEntryPath(name, path);
        if (path.Lands())
            places_.push_back({LandingKeyHash(LandingKey(path)), int32_t(i)});
    }
    std::sort(places_.begin(), places_.end(),
              [](const Place& a, const Place& b) { return a.hash != b.hash ? a.hash < b.hash : a.index < b.index; });
}

std::optional<int32_t> TLandingIndex::EntryAt(std::string_view name) const
{
    const TEntryPath wanted = ParseEntryPath(name);
    if (!wanted.Lands())
        return std::nullopt;
    const std::string key = LandingKey(wanted);
    const uint64_t hash = LandingKeyHash(key);
    auto at = std::upper_bound(places_.begin(), places_.end(), hash, [](uint64_t h, const Place& p) { return h < p.hash; });
    // The last first; the key itself decides, not its hash.
    while (at != places_.begin() && (at - 1)->hash == hash) {
        --at;
        const std::string other = codec_.ToUtf8(state_.EntryList.NameText(size_t(at->index)));
        if (LandingKey(ParseEntryPath(other)) == key)
            return at->index;
    }
    return std::nullopt;
}

}  // namespace qov
