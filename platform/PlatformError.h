#pragma once
// Errors raised by the file layer. Each names the file it concerns and carries
// the system's reason, so the command line and the window can word the
// message in their own language while the default text stays in English.

#include "platform/Problem.h"

#include <string>

namespace qov {

enum class FileOperation { Open, Create, Read, Write, Rename, Remove };

// What kind of trouble the system reported, whatever its own code for it.
enum class ErrorKind {
    Other,
    NotFound,      // the file or a folder on its path does not exist
    Exists,        // something already stands at the name
    NotAFolder,    // a file stands where a folder is needed
    IsAFolder,     // a folder stands where a file is needed
    SymbolicLink,  // a symbolic link stands where it is not followed
    NameTooLong,   // longer than the file system allows for one name or a path
    InvalidName,   // the file system does not take this name
    AccessDenied,
    InUse,         // another program has the file open and shares it with none (Windows)
    NoSpace,       // disk full, quota exceeded, or a file-size limit reached
    ReadOnly,      // a read-only file system
    IoError,       // the device failed to read or write
    HardLinks,     // the file has other names, which a file put in its place would not take over
    Changed,       // not the file expected there any more: another took its place, or it changed
    ChangedWhileRead,  // the file changed (its size, its time) while it was read
    NotRegularFile,    // a device, a pipe or the like where a file is to be read
    DanglingLink,      // a symbolic link that leads nowhere
};

// Trouble with a file: the operation, the file, the kind of trouble, and for
// trouble the system reported, its own number and text (the system's words,
// in its language).
class PlatformError : public ProblemError {
public:
    // `code` is the system's own error number (errno here).
    PlatformError(FileOperation operation, std::string path, int code);
    // Trouble of our own finding.
    PlatformError(FileOperation operation, std::string path, ErrorKind kind);

    FileOperation Operation() const noexcept { return operation_; }
    const std::string& Path() const noexcept { return path_; }
    int Code() const noexcept { return code_; }  // 0 when the trouble is of our own finding
    ErrorKind Kind() const noexcept { return kind_; }
    // The system's text for Code(); empty for trouble of our own finding.
    const std::string& Reason() const noexcept { return reason_; }

private:
    FileOperation operation_;
    std::string path_;
    int code_;
    ErrorKind kind_;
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
// A file made whole under a temporary name in its folder could not be
// swapped in over the file standing at its name: the folder takes new
// files, so what refused is most likely that file (another program holds
// it open, it is read-only or made immutable). Kind() says what the system
// reported.
class FileReplaceError : public FileCreateError {
public:
    using FileCreateError::FileCreateError;
};
class FileReadError : public PlatformError {
public:
    using PlatformError::PlatformError;
};
class FileWriteError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// The system's text for one of its error numbers, in English whatever the locale.
std::string SystemReason(int code);
// The kind of one of the system's error numbers.
ErrorKind KindOfSystemError(int code);

}  // namespace qov
