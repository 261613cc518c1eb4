#pragma once
// Folders read to be packed: each is held open and its entries are looked at
// through it, so a walk costs one question per entry and no path lookups.
// Names are UTF-8.

#include "platform/FileStream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

enum class SourceKind { File, Folder, Link, Other };

struct SourceItem {
    std::string Name;
    SourceKind Kind = SourceKind::Other;
    int64_t Size = 0;        // files
    int64_t ModifiedNs = 0;  // files
    std::optional<FileIdentity> Identity;  // files, where the listing tells
};

class SourceFolder {
public:
    // The folder at `path`; links in the path are followed. Raises
    // FileOpenError when it is not an existing folder.
    static std::unique_ptr<SourceFolder> Open(const std::string& path);

    ~SourceFolder();
    SourceFolder(const SourceFolder&) = delete;
    SourceFolder& operator=(const SourceFolder&) = delete;

    // Every entry but "." and "..", as it is (a link is a link), in no
    // particular order; size, time and identity are given for files only.
    // Raises FileReadError when the folder cannot be read.
    std::vector<SourceItem> List() const;
    // What `name` is once links are followed; nothing when it leads nowhere.
    std::optional<SourceItem> Follow(std::string_view name) const;
    // What `name` is now, a link itself or (asked) what it leads to, with
    // its identity; nothing when it is gone.
    std::optional<SourceItem> Look(std::string_view name, bool followLink) const;
    // Which file `name` is (a link itself, not its target), for the
    // systems whose listing does not say.
    std::optional<FileIdentity> IdentityOf(std::string_view name) const;
    // The folder `name` in this one; a link is followed only when asked.
    std::unique_ptr<SourceFolder> OpenFolder(std::string_view name, bool followLink) const;
    // The file `name` in this one, for reading; a link is followed only when
    // asked (otherwise opening one fails with ErrorKind::SymbolicLink).
    FileStream OpenFile(std::string_view name, bool followLink) const;

    const FileIdentity& Identity() const noexcept { return identity_; }
    const std::string& Path() const noexcept { return path_; }
    std::string PathOf(std::string_view name) const;

private:
    SourceFolder(intptr_t handle, std::string path, FileIdentity identity);

    intptr_t handle_;
    std::string path_;
    FileIdentity identity_;
};

// The path with every link resolved, or nothing when it leads nowhere.
std::optional<std::string> ResolvedPath(const std::string& path);

}  // namespace qov
