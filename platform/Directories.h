#pragma once

#include <string>

namespace qov {

// True when `path` names an existing directory (following symbolic links).
bool DirectoryExists(const std::string& path);

// Creates `path` and every missing directory above it. Returns true when the
// directory exists afterwards; on failure errno tells why.
bool ForceDirectories(const std::string& path);

}  // namespace qov
