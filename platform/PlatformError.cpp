#include "platform/PlatformError.h"

#include <cstring>

namespace qov {
namespace {

const char* Verb(FileOperation operation)
{
    switch (operation) {
    case FileOperation::Open: return "cannot open";
    case FileOperation::Create: return "cannot create";
    case FileOperation::Read: return "cannot read";
    case FileOperation::Write: return "cannot write";
    case FileOperation::Rename: return "cannot rename";
    case FileOperation::Remove: return "cannot remove";
    }
    return "cannot use";
}

std::string Compose(FileOperation operation, const std::string& path, const std::string& reason)
{
    return std::string(Verb(operation)) + " file \"" + path + "\": " + reason;
}

}  // namespace

std::string SystemReason(int errnum)
{
    // strerrordesc_np is locale-independent, unlike strerror.
    const char* text = strerrordesc_np(errnum);
    return text ? std::string(text) : "error " + std::to_string(errnum);
}

PlatformError::PlatformError(FileOperation operation, std::string path, int errnum)
    : std::runtime_error(Compose(operation, path, SystemReason(errnum))),
      operation_(operation), path_(std::move(path)), errno_(errnum), reason_(SystemReason(errnum))
{
}

PlatformError::PlatformError(FileOperation operation, std::string path, std::string reason)
    : std::runtime_error(Compose(operation, path, reason)),
      operation_(operation), path_(std::move(path)), errno_(0), reason_(std::move(reason))
{
}

}  // namespace qov
