#pragma once

#include "platform/FileStream.h"

#include <optional>
#include <string>
#include <string_view>

namespace qov {

// True when `path` names an existing directory (following symbolic links).
bool DirectoryExists(const std::string& path);

// Makes the directory `path` and the folders above it that are missing, as
// `mkdir -p` does; nothing when it exists already. A PlatformError (Create)
// when it cannot be made, or a file stands at its name.
void MakeDirectories(const std::string& path);

// The bytes this user may still write on the disk that holds the folder
// `path`, or that would hold it once made (the disk of the nearest folder
// above it that exists); nothing when the system does not say.
std::optional<int64_t> FreeDiskSpace(const std::string& path);

// Gives the file at `from` the name `to` in the same folder, in place of
// the file there, at once (the name never stands empty), and has the
// folder's entry put on the disk. A PlatformError (Rename) naming `from`
// when it cannot.
void MoveFileOver(const std::string& from, const std::string& to);

// Removes the file at `path` when it can, saying nothing of how that went.
void RemoveFileQuietly(const std::string& path) noexcept;

// The system's folder for temporary files: $TMPDIR (when a full path) or
// /tmp here, the user's temporary folder on Windows.
std::string TemporaryFilesFolder();

// A new folder of this process's own in TemporaryFilesFolder, named `stem`,
// this process's number, '-' and a part no other folder there has; made so
// that only this user may enter it. A PlatformError (Create) when it cannot
// be made.
std::string MakeTemporaryFolder(std::string_view stem);

// Whether what stands at `path` itself (a link not followed) is a folder
// of this user's own that no one else may change, as MakeTemporaryFolder
// makes them: on Windows owned by the user (or, elevated, by who owns what
// it makes), elsewhere by the user and open to no one else.
bool FolderOfOurOwn(const std::string& path);

// Removes `folder` and everything in it, saying nothing of what it could not
// remove. A link (or a Windows junction) inside it is removed itself, never
// followed: nothing outside `folder` is touched.
void RemoveTreeQuietly(const std::string& folder) noexcept;

// The regular file at `path` (links followed), if there is one.
struct ExistingFileInfo {
    FileIdentity Identity;
    int64_t Size = 0;
};
std::optional<ExistingFileInfo> ExistingFile(const std::string& path);

// What stands at `path` itself, a symbolic link not followed (one that
// leads nowhere is there too).
enum class TStanding { Nothing, File, Link, Other };
TStanding StandingAt(const std::string& path);

// The folder that holds the file at `path` under its own name (links in the
// path resolved), when it can be found.
std::optional<FileIdentity> ContainingFolder(const std::string& path);

}  // namespace qov
