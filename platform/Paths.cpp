#include "platform/Paths.h"

namespace qov {

std::string PathBelow(std::string_view folder, std::string_view name)
{
    std::string out(folder);
    if (out.empty() || (out.back() != '/' && out.back() != kNativeSeparator))
        out.push_back(kNativeSeparator);
    out.append(name);
    return out;
}

bool RunsAsProgram(std::string_view name)
{
    const std::string_view file = FileNameOf(name);
    const size_t dot = file.find_last_of('.');
    if (dot == std::string_view::npos)
        return false;
    std::string extension(file.substr(dot));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    for (std::string_view run : ProgramExtensions())
        if (extension == run)
            return true;
    return false;
}

}  // namespace qov
