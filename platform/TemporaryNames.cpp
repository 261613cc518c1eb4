#include "platform/TemporaryNames.h"

#include "platform/System.h"

#include <atomic>

namespace qov {
namespace {

constexpr std::string_view kTemporaryPrefix = ".qovtmp-";

std::atomic<uint64_t> g_temporaryCounter{0};

}  // namespace

std::string NextTemporaryName()
{
    static const std::string prefix = std::string(kTemporaryPrefix) + std::to_string(CurrentProcessId()) + "-";
    return prefix + std::to_string(g_temporaryCounter++);
}

bool IsTemporaryName(std::string_view name)
{
    if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix)
        return false;
    name.remove_prefix(kTemporaryPrefix.size());
    const auto dash = name.find('-');
    const auto digits = [](std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == s.npos; };
    return dash != name.npos && digits(name.substr(0, dash)) && digits(name.substr(dash + 1));
}

}  // namespace qov
