#include "platform/PlatformError.h"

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

// The reasons of the kinds of trouble the file layer finds itself.
std::string ReasonOf(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::HardLinks: return "it has other hard links, which would go on naming the old file";
    case ErrorKind::Changed: return "another file took its place, or it changed, meanwhile";
    default: return "unexpected trouble";
    }
}

}  // namespace

PlatformError::PlatformError(FileOperation operation, std::string path, int code)
    : PlatformError(operation, std::move(path), KindOfSystemError(code), SystemReason(code))
{
    code_ = code;
}

PlatformError::PlatformError(FileOperation operation, std::string path, ErrorKind kind, std::string reason)
    : std::runtime_error(Compose(operation, path, reason)),
      operation_(operation), path_(std::move(path)), code_(0), kind_(kind), reason_(std::move(reason))
{
}

PlatformError::PlatformError(FileOperation operation, std::string path, ErrorKind kind)
    : PlatformError(operation, std::move(path), kind, ReasonOf(kind))
{
}

PlatformError::PlatformError(FileOperation operation, std::string path, std::string reason)
    : PlatformError(operation, std::move(path), ErrorKind::Other, std::move(reason))
{
}

}  // namespace qov
