#pragma once
// Errors raised by the file layer. Each names the file it concerns and carries
// the system's reason (errno), so the command line and the window can word the
// message in their own language while the default text stays in English.

#include <stdexcept>
#include <string>

namespace qov {

enum class FileOperation { Open, Create, Read, Write, Rename, Remove };

class PlatformError : public std::runtime_error {
public:
    PlatformError(FileOperation operation, std::string path, int errnum);
    PlatformError(FileOperation operation, std::string path, std::string reason);

    FileOperation Operation() const noexcept { return operation_; }
    const std::string& Path() const noexcept { return path_; }
    int Errno() const noexcept { return errno_; }        // 0 when the reason is not a system error
    const std::string& Reason() const noexcept { return reason_; }

private:
    FileOperation operation_;
    std::string path_;
    int errno_;
    std::string reason_;
};

class FileOpenError : public PlatformError {
public:
    using PlatformError::PlatformError;
};
class FileCreateError : public PlatformError {
public:
    using PlatformError::PlatformError;
};
class FileReadError : public PlatformError {
public:
    using PlatformError::PlatformError;
};
class FileWriteError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// The system's text for an errno value, in English whatever the locale.
std::string SystemReason(int errnum);

}  // namespace qov
