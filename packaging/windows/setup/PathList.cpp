#include "packaging/windows/setup/PathList.h"

#include "platform/Unicode.h"

#include <vector>

namespace qov {
namespace {

// The entries of `path`; none for an empty value (not one empty entry).
std::vector<std::u16string_view> Entries(std::u16string_view path)
{
    std::vector<std::u16string_view> entries;
    if (path.empty())
        return entries;
    for (size_t start = 0;;) {
        const size_t end = path.find(u';', start);
        entries.push_back(path.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
        if (end == std::u16string_view::npos)
            return entries;
        start = end + 1;
    }
}

std::u16string Joined(const std::vector<std::u16string_view>& entries)
{
    std::u16string path;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            path += u';';
        path += entries[i];
    }
    return path;
}

bool FitsPath(std::u16string_view folder)
{
    return !folder.empty() && folder.find_first_of(u";%\"") == std::u16string_view::npos;
}

std::u16string_view WithoutLastBackslash(std::u16string_view text)
{
    return !text.empty() && text.back() == u'\\' ? text.substr(0, text.size() - 1) : text;
}

}  // namespace

bool EntryNamesFolder(std::u16string_view entry, std::u16string_view folder)
{
    entry = WithoutLastBackslash(entry);
    folder = WithoutLastBackslash(folder);
    if (entry.size() != folder.size())
        return false;
    for (size_t i = 0; i < entry.size(); ++i)
        if (LowerLetter(entry[i]) != LowerLetter(folder[i]))
            return false;
    return true;
}

PathEditResult AddToPath(std::u16string_view path, std::u16string_view folder)
{
    if (!FitsPath(folder))
        return {PathEdit::Refused, {}};
    std::vector<std::u16string_view> entries = Entries(path);
    for (std::u16string_view entry : entries)
        if (EntryNamesFolder(entry, folder))
            return {PathEdit::Unchanged, {}};
    const bool endsWithEmpty = !entries.empty() && entries.back().empty();
    entries.insert(endsWithEmpty ? entries.end() - 1 : entries.end(), folder);
    std::u16string added = Joined(entries);
    if (added.size() > kMaxPathLength)
        return {PathEdit::Refused, {}};
    return {PathEdit::Changed, std::move(added)};
}

PathEditResult RemoveFromPath(std::u16string_view path, std::u16string_view folder)
{
    if (!FitsPath(folder))
        return {PathEdit::Refused, {}};
    std::vector<std::u16string_view> entries = Entries(path);
    std::vector<std::u16string_view> kept;
    for (std::u16string_view entry : entries)
        if (!EntryNamesFolder(entry, folder))
            kept.push_back(entry);
    if (kept.size() == entries.size())
        return {PathEdit::Unchanged, {}};
    return {PathEdit::Changed, Joined(kept)};
}

}  // namespace qov
