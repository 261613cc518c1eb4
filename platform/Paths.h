#pragma once
// Paths of this system, as UTF-8 text.

#include <string_view>

namespace qov {

// The last component of a path: the text after its last separator; the
// whole path when it has none.
std::string_view FileNameOf(std::string_view path);

}  // namespace qov
