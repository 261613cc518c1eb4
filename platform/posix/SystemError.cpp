#include "platform/PlatformError.h"

#include <cerrno>
#include <cstring>

namespace qov {

std::string SystemReason(int code)
{
    // strerrordesc_np is locale-independent, unlike strerror.
    const char* text = strerrordesc_np(code);
    return text ? std::string(text) : "error " + std::to_string(code);
}

ErrorKind KindOfSystemError(int code)
{
    switch (code) {
    case ENOENT: return ErrorKind::NotFound;
    case EEXIST:
    case ENOTEMPTY: return ErrorKind::Exists;
    case ENOTDIR: return ErrorKind::NotAFolder;
    case EISDIR: return ErrorKind::IsAFolder;
    case ELOOP: return ErrorKind::SymbolicLink;
    case ENAMETOOLONG: return ErrorKind::NameTooLong;
    case EILSEQ:
    case EINVAL: return ErrorKind::InvalidName;
    case EACCES:
    case EPERM: return ErrorKind::AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrorKind::NoSpace;
    case EROFS: return ErrorKind::ReadOnly;
    case EIO: return ErrorKind::IoError;
    default: return ErrorKind::Other;
    }
}

}  // namespace qov
