#pragma once
// A PATH value as the list of folders it is, ';' between them: the
// installer's folder added to it or taken from it, every other entry (empty
// ones too) kept as it was and where it was. Text as Windows holds it, in
// UTF-16.

#include <cstddef>
#include <string>
#include <string_view>

namespace qov {

// The most characters a variable of the environment holds.
inline constexpr size_t kMaxPathLength = 32766;

enum class PathEdit {
    Changed,    // the new value is in `path`
    Unchanged,  // nothing to do: the folder is on it already, or (removing) is not
    Refused,    // not safely done: the value is to be left as it was
};

struct PathEditResult {
    PathEdit edit;
    std::u16string path;
};

// Whether a PATH entry names `folder`: the same text but for letter case
// (LowerLetter) and one backslash at the end of either.
bool EntryNamesFolder(std::u16string_view entry, std::u16string_view folder);

// `path` with `folder` as its last entry, or before a last empty entry (a
// PATH ending with ';' still does). Unchanged when an entry names it
// already. Refused when the folder cannot stand in a PATH as it is (empty,
// or holding ';', the separator, '"', which quotes, or '%', which an
// expandable value reads as a variable's name), or the value would be
// longer than kMaxPathLength.
PathEditResult AddToPath(std::u16string_view path, std::u16string_view folder);

// `path` without the entries that name `folder`. Unchanged when none does;
// Refused for a folder that AddToPath would not add.
PathEditResult RemoveFromPath(std::u16string_view path, std::u16string_view folder);

}  // namespace qov
