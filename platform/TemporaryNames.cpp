#include "platform/TemporaryNames.h"

#include "platform/System.h"

#include <atomic>

namespace qov {
namespace {

constexpr std::string_view kTemporaryPrefix = ".qovtmp-";
constexpr std::string_view kSetAsideSuffix = ".old";

std::atomic<uint64_t> g_temporaryCounter{0};

}  // namespace

std::string NextTemporaryName()
{
    static const std::string prefix = std::string(kTemporaryPrefix) + std::to_string(CurrentProcessId()) + "-";
    return prefix + std::to_string(g_temporaryCounter++);
}

std::string NextSetAsideName()
{
    return NextTemporaryName() + std::string(kSetAsideSuffix);
}

bool IsTemporaryName(std::string_view name)
{
    if (name.ends_with(kSetAsideSuffix))
        name.remove_suffix(kSetAsideSuffix.size());
    return TemporaryNameProcess(name).has_value();
}

std::optional<uint64_t> TemporaryNameProcess(std::string_view name)
{
    if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix)
        return std::nullopt;
    name.remove_prefix(kTemporaryPrefix.size());
    const auto dash = name.find('-');
    const auto digits = [](std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == s.npos; };
    if (dash == name.npos || !digits(name.substr(0, dash)) || !digits(name.substr(dash + 1)))
        return std::nullopt;
    // Too long a number for any process: UINT64_MAX, which none has either.
    const std::string_view process = name.substr(0, dash);
    if (process.size() > 19)
        return UINT64_MAX;
    uint64_t id = 0;
    for (char c : process)
        id = id * 10 + uint64_t(c - '0');
    return id;
}

}  // namespace qov
