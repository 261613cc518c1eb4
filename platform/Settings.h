#pragma once
// A few values the window remembers between runs, each under a name: the
// user's own, in a file under the user's configuration folder
// ($XDG_CONFIG_HOME, or ~/.config, then qov-unpacker/settings), on Windows
// under HKEY_CURRENT_USER\Software\QOV Unpacker. They are a convenience:
// what cannot be read is nothing, and a write that fails is left unsaid.
// The file is read and written only when it is a regular file of the
// user's own: anything else standing there (a link, a pipe) is neither
// followed, waited for, nor replaced.

#include <optional>
#include <string>

namespace qov {

// The value last written under `name`, if any.
std::optional<std::string> ReadSetting(const std::string& name);
// Keeps `value` under `name`, in place of the one before, when it is a
// setting's (KeepsAsSetting).
void WriteSetting(const std::string& name, const std::string& value);
// A setting's name is not empty and holds no '=', a value holds no line end
// nor NUL; both are one line.
inline bool KeepsAsSetting(const std::string& name, const std::string& value)
{
    return !name.empty() && name.find_first_of(std::string("=\n\r\0", 4)) == std::string::npos
        && value.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
}

}  // namespace qov
