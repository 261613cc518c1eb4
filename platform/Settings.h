#pragma once
// A few values the window remembers between runs, each under a name: the
// user's own, in a file under the user's configuration folder
// ($XDG_CONFIG_HOME, or ~/.config, then qov-unpacker/settings), on Windows
// under HKEY_CURRENT_USER\Software\QOV Unpacker. They are a convenience:
// what cannot be read is nothing, and a write that fails is left unsaid.

#include <optional>
#include <string>

namespace qov {

// The value last written under `name`, if any.
std::optional<std::string> ReadSetting(const std::string& name);
// Keeps `value` (one line, no NUL) under `name` (letters, digits, '.'),
// in place of the one before.
void WriteSetting(const std::string& name, const std::string& value);

}  // namespace qov
