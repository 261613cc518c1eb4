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

}  // namespace qov
