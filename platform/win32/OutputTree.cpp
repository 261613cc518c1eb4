#include "platform/OutputTree.h"

#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/System.h"
#include "platform/TemporaryNames.h"
#include "platform/win32/Win32.h"

#include <aclapi.h>
#include <winternl.h>

#include <atomic>
#include <cstring>
#include <vector>
#include <utility>

namespace qov {
namespace {


HANDLE H(intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// A folder held open so that it cannot be renamed, removed or replaced
// while it is: no sharing of deletion.
HANDLE OpenFolderHandle(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info, bool followLink)
{
    HANDLE h = ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (h != INVALID_HANDLE_VALUE && !::GetFileInformationByHandle(h, &info)) {
        const DWORD err = ::GetLastError();
        ::CloseHandle(h);
        ::SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// The name the system gives the object of `h` (\??\Z:\... under Wine,
// \Device\... on Windows), at any length; empty when it gives none.
std::wstring ObjectNameOf(HANDLE h)
{
    constexpr auto kBufferOverflow = NTSTATUS(0x80000005);
    constexpr auto kLengthMismatch = NTSTATUS(0xC0000004);
    std::vector<unsigned char> buffer(4096);
    for (;;) {
        ULONG needed = 0;
        const NTSTATUS status = ::NtQueryObject(h, ObjectNameInformation, buffer.data(), ULONG(buffer.size()), &needed);
        if (status == 0) {
            const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
            return std::wstring(name->Buffer, name->Length / sizeof(wchar_t));
        }
        if ((status != kBufferOverflow && status != kLengthMismatch) || needed <= buffer.size())
            return {};
        buffer.resize(needed);
    }
}

// Where a folder's handle really leads, all links resolved, in the form
// \\?\C:\...; empty, with the system's reason in `error`, when the
// system cannot say.
std::wstring FinalPathOf(HANDLE h, DWORD& error)
{
    std::wstring buffer(512, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(h, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
        if (n == 0)
            break;
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(n + 1);
    }
    error = ::GetLastError();
    if (error != ERROR_MORE_DATA)
        return {};
    // Wine asks for the name into a buffer of MAX_PATH characters, so a path
    // past about 270 has none there; the object's name, at any length, is
    // the same path in the system's own form.
    const std::wstring name = ObjectNameOf(h);
    if (name.rfind(L"\\??\\", 0) == 0)
        return L"\\\\?\\" + name.substr(4);
    error = ERROR_FILENAME_EXCED_RANGE;
    return {};
}

std::wstring FinalPathOf(HANDLE h)
{
    DWORD error = ERROR_SUCCESS;
    return FinalPathOf(h, error);
}

// Whether `child`'s final path is `parent`'s with `name` below it: the
// folder opened is the one meant, not one a link leads to that the system
// does not show as a reparse point (a Unix link under Wine is a plain
// folder to Windows programs).
bool IsDirectlyBelow(const std::wstring& child, const std::wstring& parent, std::string_view name)
{
    const std::wstring leaf = win32::Wide(name);
    std::wstring_view base = parent;
    while (!base.empty() && base.back() == L'\\')
        base.remove_suffix(1);
    if (child.size() != base.size() + 1 + leaf.size() || child[base.size()] != L'\\')
        return false;
    const auto same = [](std::wstring_view a, std::wstring_view b) {
        return ::CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE) == CSTR_EQUAL;
    };
    return same(std::wstring_view(child).substr(0, base.size()), base)
           && same(std::wstring_view(child).substr(base.size() + 1), leaf);
}

// Why making `path` failed. Wine reports a path its host cannot hold
// (Linux allows 4,096 bytes, less the folder drive Z: or C: stands for) as a
// general failure: that is this entry's name being too long, not the disk
// failing.
DWORD CreateError(DWORD err, const std::wstring& path)
{
    constexpr size_t kHostPathBytes = 3072;
    if (err == ERROR_GEN_FAILURE && win32::Narrow(path).size() >= kHostPathBytes)
        return ERROR_FILENAME_EXCED_RANGE;
    return err;
}

bool IsFolderAt(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Gives the open file `h` the name `to`: the file of that handle, whatever
// its name meanwhile, and over a file standing at `to` only with `replace`.
// An error code, or 0.
DWORD RenameByHandle(HANDLE h, const std::wstring& to, bool replace)
{
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = DWORD(to.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, to.data(), to.size() * sizeof(wchar_t));
    return ::SetFileInformationByHandle(h, FileRenameInfo, info, DWORD(buffer.size())) ? 0 : ::GetLastError();
}

}  // namespace


// On this system a folder is reached by its path; it is held open, with its
// parent, so no folder on that path can change meanwhile.
struct OutputFolder::Native {
    std::wstring longPath;
    OutputFolderRef parent;
    std::wstring finalPath;  // where it really is; empty when the system cannot say
};

OutputFolder::OutputFolder(intptr_t handle, std::string path, FileIdentity identity, const OutputFolder* parent)
    : held_(parent ? parent->held_.count : std::make_shared<std::atomic<int64_t>>(0)), handle_(handle),
      path_(std::move(path)), identity_(identity), root_(!parent)
{
}

OutputFolder::~OutputFolder()
{
    ::CloseHandle(H(handle_));
}

OutputFolderRef OutputFolder::OpenRoot(const std::string& path)
{
    const std::wstring wide = win32::LongPath(path);
    BY_HANDLE_FILE_INFORMATION info{};
    HANDLE h = OpenFolderHandle(wide, info, true);
    if (h == INVALID_HANDLE_VALUE)
        throw FileOpenError(FileOperation::Open, path, int(::GetLastError()));
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(h);
        throw FileOpenError(FileOperation::Open, path, int(ERROR_DIRECTORY));
    }
    std::string shown = path;
    while (shown.size() > 1 && (shown.back() == '/' || shown.back() == '\\') && shown[shown.size() - 2] != ':')
        shown.pop_back();
    std::shared_ptr<OutputFolder> folder(new OutputFolder(reinterpret_cast<intptr_t>(h), std::move(shown), win32::IdentityOf(info), nullptr));
    folder->native_ = std::make_unique<Native>(Native{wide, nullptr, FinalPathOf(h)});
    return folder;
}

std::string OutputFolder::PathOf(std::string_view name) const
{
    return PathBelow(path_, name);
}

OutputFolderRef OutputFolder::OpenChild(std::string_view name) const
{
    const Native* extra = native_.get();
    const std::wstring child = win32::Below(extra->longPath, name);
    if (!::CreateDirectoryW(child.c_str(), nullptr)) {
        const DWORD err = ::GetLastError();
        if (err != ERROR_ALREADY_EXISTS)
            throw FileCreateError(FileOperation::Create, PathOf(name), int(CreateError(err, child)));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    HANDLE h = OpenFolderHandle(child, info, false);
    if (h == INVALID_HANDLE_VALUE)
        throw FileCreateError(FileOperation::Create, PathOf(name), int(CreateError(::GetLastError(), child)));
    const auto throughLink = [&] {
        ::CloseHandle(h);
        return FileCreateError(FileOperation::Create, PathOf(name), ErrorKind::SymbolicLink);
    };
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        throw throughLink();
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(h);
        throw FileCreateError(FileOperation::Create, PathOf(name), ErrorKind::NotAFolder);
    }
    std::wstring finalPath;
    if (!extra->finalPath.empty()) {
        DWORD error = ERROR_SUCCESS;
        finalPath = FinalPathOf(h, error);
        if (finalPath.empty()) {
            ::CloseHandle(h);
            throw FileCreateError(FileOperation::Create, PathOf(name), int(error));
        }
        if (!IsDirectlyBelow(finalPath, extra->finalPath, name))
            throw throughLink();
    }
    std::shared_ptr<OutputFolder> folder(new OutputFolder(reinterpret_cast<intptr_t>(h), PathOf(name), win32::IdentityOf(info), this));
    folder->native_ = std::make_unique<Native>(Native{child, shared_from_this(), std::move(finalPath)});
    return folder;
}

std::optional<FileIdentity> OutputFolder::Find(std::string_view name) const
{
    const Native* extra = native_.get();
    const auto info = win32::InformationAt(win32::Below(extra->longPath, name), FILE_FLAG_OPEN_REPARSE_POINT);
    if (!info)
        return std::nullopt;
    return win32::IdentityOf(*info);
}

bool OutputFolder::CreateEmpty(std::string_view name) const
{
    const Native* extra = native_.get();
    const std::wstring path = win32::Below(extra->longPath, name);
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        // Something stands there: a file or a link to replace, or a folder
        // in the way, which the rename tells.
        if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS || err == ERROR_ACCESS_DENIED)
            return false;
        throw FileCreateError(FileOperation::Create, PathOf(name), int(CreateError(err, path)));
    }
    if (!::CloseHandle(h))
        throw FileWriteError(FileOperation::Write, PathOf(name), int(::GetLastError()));
    return true;
}

OutputFile::OutputFile(OutputFolderRef folder, std::string name) : folder_(std::move(folder)), name_(std::move(name))
{
    const OutputFolder::Native* extra = folder_->native_.get();
    DWORD err = ERROR_SUCCESS;
    std::wstring path;
    CreateUnderFreshName([&](const std::string& fresh) {
        temporary_ = fresh;
        path = win32::Below(extra->longPath, temporary_);
        // Renamed by its handle when complete, hence the right to delete.
        HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = reinterpret_cast<intptr_t>(h);
            return false;
        }
        err = ::GetLastError();
        return err == ERROR_FILE_EXISTS;
    });
    if (handle_ == -1)
        throw FileCreateError(FileOperation::Create, Path(), int(CreateError(err, path)));
}

OutputFile::~OutputFile()
{
    if (committed_)
        return;
    if (handle_ != -1)
        ::CloseHandle(H(handle_));
    const OutputFolder::Native* extra = folder_->native_.get();
    ::DeleteFileW(win32::Below(extra->longPath, temporary_).c_str());
}

void OutputFile::Write(const void* data, size_t count)
{
    if (const DWORD err = win32::WriteAllAt(H(handle_), written_, data, count, written_))
        throw FileWriteError(FileOperation::Write, Path(), int(err));
}

void OutputFile::Reserve(int64_t)
{
}

std::optional<size_t> OutputFile::CopyFrom(const FileStream&, int64_t, size_t)
{
    return std::nullopt;
}

void OutputFile::Commit(bool replace)
{
    // Renamed through the handle it was written by: no second opening by
    // name, and nothing can come between the two.
    const OutputFolder::Native* extra = folder_->native_.get();
    const std::wstring to = win32::Below(extra->longPath, name_);
    if (const DWORD err = RenameByHandle(H(handle_), to, replace)) {
        if (IsFolderAt(to))
            throw FileCreateError(FileOperation::Create, Path(), ErrorKind::IsAFolder);
        // A file there that will not go (open in a program that shares
        // no deletion, read-only): access denied, or a sharing violation.
        if (replace && ::GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES)
            throw FileReplaceError(FileOperation::Create, Path(), int(CreateError(err, to)));
        throw FileCreateError(FileOperation::Create, Path(), int(CreateError(err, to)));
    }
    committed_ = true;
    if (!::CloseHandle(H(std::exchange(handle_, -1))))
        throw FileWriteError(FileOperation::Write, Path(), int(::GetLastError()));
}


namespace {

// Raises the reason why the file found at the name of `path` (nothing, for
// `found` null) may not be replaced; with `expected`, anything but that very
// file as it was.
void CheckReplaceable(const BY_HANDLE_FILE_INFORMATION* found, const std::optional<FileVersion>& expected,
                      const std::string& path)
{
    const bool folder = found && (found->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (expected && (!found || folder || win32::StatusOf(*found).Version() != *expected))
        throw FileCreateError(FileOperation::Create, path, ErrorKind::Changed);
    if (folder)
        throw FileCreateError(FileOperation::Create, path, ErrorKind::IsAFolder);
    if (found && found->nNumberOfLinks > 1)
        throw FileCreateError(FileOperation::Create, path, ErrorKind::HardLinks);
}

// `path` as the system takes it, or where it leads when it is a symbolic
// link: the file it names, however many links lead there.
std::wstring FollowLinks(const std::string& path)
{
    const std::wstring wide = win32::LongPath(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return wide;
    win32::Handle h(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.Valid()) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
            throw FileCreateError(FileOperation::Create, path, ErrorKind::DanglingLink);
        throw FileCreateError(FileOperation::Create, path, int(err));
    }
    const std::wstring final = FinalPathOf(h.Get());
    return final.empty() ? wide : final;
}

// Removes the file at `path` if it is one a run of this program left there
// when it was killed: a plain file with no other name, ours, and open in no
// process (opened here sharing nothing, which a file open anywhere refuses).
// A failure leaves it.
void RemoveLeftTemporary(const std::wstring& path)
{
    win32::Handle file(::CreateFileW(path.c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.Valid() || !::GetFileInformationByHandle(file.Get(), &info) || info.nNumberOfLinks != 1
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return;
    if (!win32::OwnedByUs(file.Get()))
        return;
    // Through the handle it was judged by: that very file goes.
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    ::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &dispose, sizeof dispose);
}

// Removes what runs of this program killed while they wrote left in the
// folder `folder`: files under its temporary names (".qovtmp-PID-N") whose
// process no longer runs, each only as RemoveLeftTemporary allows. Anything
// else, a name of the user's own that looks like one included, is left.
void RemoveLeftTemporaries(const std::wstring& folder)
{
    WIN32_FIND_DATAW item{};
    HANDLE find = ::FindFirstFileExW(win32::Below(folder, ".qovtmp-*").c_str(), FindExInfoBasic, &item,
                                     FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return;
    const uint64_t self = CurrentProcessId();
    do {
        if (item.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const std::string name = win32::Narrow(item.cFileName);
        const std::optional<uint64_t> process = TemporaryNameProcess(name);
        if (process && *process != self && ProcessGone(*process))
            RemoveLeftTemporary(win32::Below(folder, name));
    } while (::FindNextFileW(find, &item));
    ::FindClose(find);
}

}  // namespace

std::string ReplacedFilePath(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(win32::LongPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    // Where the link leads, as the system gives it (\\?\C:\...), and as
    // the user writes it wherever it is shown: the backup beside it too.
    return win32::Narrow(win32::ShownPath(FollowLinks(path)));
}

ReplacementFile::ReplacementFile(const std::string& path) : path_(path)
{
    const std::wstring target = FollowLinks(path);
    const size_t cut = target.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut + 1 == target.size())
        throw FileCreateError(FileOperation::Create, path_, int(ERROR_DIRECTORY));
    folder_ = win32::Narrow(target.substr(0, cut));
    name_ = win32::Narrow(target.substr(cut + 1));
    {
        win32::Handle old(::CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (old.Valid() && ::GetFileInformationByHandle(old.Get(), &info)) {
            CheckReplaceable(&info, std::nullopt, path_);
            // A read-only archive stays read-only once replaced.
            readOnly_ = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
        }
    }
    DWORD err = ERROR_SUCCESS;
    const std::wstring folder = win32::LongPath(folder_);
    // An archive-sized file an earlier run left may be what the disk needs
    // for this one.
    RemoveLeftTemporaries(folder);
    CreateUnderFreshName([&](const std::string& fresh) {
        HANDLE h = ::CreateFileW(win32::Below(folder, fresh).c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            temporary_ = fresh;
            // Known by the name it is for: a write that fails names that file.
            stream_.emplace(FileStream::Adopt(reinterpret_cast<intptr_t>(h), path_, true));
            return false;
        }
        err = ::GetLastError();
        return err == ERROR_FILE_EXISTS;
    });
    if (!stream_)
        throw FileCreateError(FileOperation::Create, path_, int(CreateError(err, folder)));
}

ReplacementFile::~ReplacementFile()
{
    if (committed_ || !stream_)
        return;
    stream_.reset();
    ::DeleteFileW(win32::Below(win32::LongPath(folder_), temporary_).c_str());
}

void ReplacementFile::Commit(const std::optional<FileVersion>& expected, const std::string& keepAs)
{
    // The data on the disk before a name leads to it.
    stream_->Sync();
    stream_->Close();
    const std::wstring folder = win32::LongPath(folder_);
    const std::wstring from = win32::Below(folder, temporary_);
    const std::wstring to = win32::Below(folder, name_);
    // The file at the name, held with no sharing but reading, so that none
    // can move, delete or write it while it is looked at and put aside.
    win32::Handle old(::CreateFileW(to.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!old.Valid()) {
        const DWORD err = ::GetLastError();
        if (err != ERROR_FILE_NOT_FOUND)
            throw FileCreateError(FileOperation::Create, path_, int(err));
        CheckReplaceable(nullptr, expected, path_);
    } else {
        if (!::GetFileInformationByHandle(old.Get(), &info))
            throw FileCreateError(FileOperation::Create, path_, int(::GetLastError()));
        CheckReplaceable(&info, expected, path_);
        // Put aside under a name of its own, through the handle it was
        // judged by. The name then stands empty until the new file takes
        // it, a moment in which a crash would leave the old file whole under
        // that name: one no later run removes.
        // A file to be kept goes to its second name at once, never over another.
        DWORD err = ERROR_SUCCESS;
        if (!keepAs.empty()) {
            err = RenameByHandle(old.Get(), win32::Below(folder, keepAs), false);
            if (err != ERROR_SUCCESS)
                throw FileCreateError(FileOperation::Create, folder_ + "\\" + keepAs, int(err));
        } else {
            CreateUnderFreshName(
                [&](const std::string& fresh) {
                    err = RenameByHandle(old.Get(), win32::Below(folder, fresh), false);
                    return err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS;
                },
                NextSetAsideName);
        }
        if (err != ERROR_SUCCESS)
            throw FileCreateError(FileOperation::Create, path_, int(err));
    }
    // Not over anything: a file put at the name meanwhile stays.
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD err = ::GetLastError();
        if (old.Valid())
            RenameByHandle(old.Get(), to, false);
        if (IsFolderAt(to))
            throw FileCreateError(FileOperation::Create, path_, ErrorKind::IsAFolder);
        throw FileCreateError(FileOperation::Create, path_, int(err));
    }
    committed_ = true;
    if (old.Valid() && keepAs.empty()) {
        // The old file goes; a read-only flag would keep it.
        if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
            FILE_BASIC_INFO basic{};
            basic.FileAttributes = info.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
            if (basic.FileAttributes == 0)
                basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            ::SetFileInformationByHandle(old.Get(), FileBasicInfo, &basic, sizeof basic);
        }
        FILE_DISPOSITION_INFO dispose{};
        dispose.DeleteFile = TRUE;
        ::SetFileInformationByHandle(old.Get(), FileDispositionInfo, &dispose, sizeof dispose);
    }
    if (readOnly_)
        ::SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_READONLY);
}

}  // namespace qov
