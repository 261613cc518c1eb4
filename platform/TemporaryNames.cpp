#include "platform/Directories.h"
#include "platform/OutputTree.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/System.h"

#include <atomic>
#include <optional>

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

FileStream CreateBeside(const std::string& path)
{
    const std::string_view folder = std::string_view(path).substr(0, path.size() - FileNameOf(path).size());
    std::optional<FileStream> stream;
    int error = 0;
    CreateUnderFreshName([&](const std::string& fresh) {
        try {
            stream.emplace(PathBelow(folder.empty() ? "." : folder, fresh), FileMode::CreateNew);
            return false;
        } catch (const FileCreateError& e) {
            if (e.Kind() != ErrorKind::Exists)
                throw FileCreateError(FileOperation::Create, path, e.Code());
            error = e.Code();
            return true;
        }
    });
    if (!stream)
        throw FileCreateError(FileOperation::Create, path, error);
    return std::move(*stream);
}

ReplacementFile::~ReplacementFile()
{
    if (committed_)
        return;
    const std::string temporary = stream_.Path();
    try {
        stream_.Close();
    } catch (const PlatformError&) {
        // The file goes anyway.
    }
    RemoveFileQuietly(temporary);
}

}  // namespace qov
