#include "platform/PlatformError.h"
#include "platform/win32/Win32.h"

namespace qov {

std::string SystemReason(int code)
{
    // In the system's own language, as every other program there speaks.
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (n == 0 || !text)
        return "error " + std::to_string(code);
    std::wstring reason(text, n);
    ::LocalFree(text);
    // Without its line end and its full stop: the message goes on after it.
    while (!reason.empty()
           && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' ' || reason.back() == L'.'
               || reason.back() == L'\u3002'))
        reason.pop_back();
    return win32::Narrow(reason);
}

ErrorKind KindOfSystemError(int code)
{
    switch (DWORD(code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH: return ErrorKind::NotFound;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
    case ERROR_DIR_NOT_EMPTY: return ErrorKind::Exists;
    case ERROR_DIRECTORY: return ErrorKind::NotAFolder;
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_CANT_ACCESS_FILE: return ErrorKind::SymbolicLink;
    case ERROR_FILENAME_EXCED_RANGE: return ErrorKind::NameTooLong;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER: return ErrorKind::InvalidName;
    case ERROR_ACCESS_DENIED: return ErrorKind::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return ErrorKind::InUse;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE: return ErrorKind::NoSpace;
    case ERROR_WRITE_PROTECT: return ErrorKind::ReadOnly;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE: return ErrorKind::IoError;
    default: return ErrorKind::Other;
    }
}

}  // namespace qov
