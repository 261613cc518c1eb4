#pragma once
// Shared by the tests: temporary directories, files, fixture archives.

#include "archive/Export.h"
#include "archive/Writer.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qov::test {

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// Paths are UTF-8 on every system, as the program's own are.
std::filesystem::path PathOf(const std::string& utf8);
void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);  // a link counts, whatever it points to
bool IsDirectory(const std::string& path);
void MakeDir(const std::string& path);
void RenameFile(const std::string& from, const std::string& to);
void ResizeFile(const std::string& path, uint64_t size);
void SleepMs(int ms);
// A symbolic link at `at` to `target`; false where none can be made.
bool TryMakeSymlink(const std::string& target, const std::string& at);

// Every regular file below `dir`, by path relative to it, with its content.
std::map<std::string, std::string> FilesBelow(const std::string& dir);
// Every path below `dir` (files and folders), relative to it.
std::vector<std::string> PathsBelow(const std::string& dir);
// Everything below `dir` without following links: each path relative to it
// with "dir", "link -> TARGET" or "file: CONTENT".
std::map<std::string, std::string> Snapshot(const std::string& dir);

// A UTF-8 text in the GBK code page (the default of archives).
std::string Gbk(std::string_view utf8);

// The feature list (docs/features.md below `sourceDir`) by language: its
// items under "## 中文" and under "## English".
std::map<std::string, std::string> FeatureLists(const std::string& sourceDir);

// `count` bytes of deterministic, varied data.
std::string Pattern(size_t count, uint32_t seed = 1);

// A fixture entry: name bytes, data, key.
TPackEntry Entry(std::string name, std::string data, uint8_t key = 0x5A);

// "e12": `prefix` and the number. (Built up, as GCC 12 takes "e" +
// std::to_string(12) for an overlapping copy and warns.)
std::string Numbered(const char* prefix, int64_t number);

// An entry placed anywhere in a block of data that entries may share: its
// name bytes, where its data starts in the block and its size (both may
// lie outside it), and its key.
struct TPlaced {
    std::string Name;
    int64_t Offset = 0;
    int64_t Size = 0;
    uint8_t Key = 0x5A;
};
// An archive of `entries` whose data is `block`, stored once after the
// directory, as a hostile (or deduplicated) archive stores it.
std::string PlacedArchive(const std::vector<TPlaced>& entries, const std::string& block);

// Why each entry an export did not write was left out, in order.
std::vector<SkipReason> Reasons(const ExportReport& report);

// Patches a little-endian 32-bit value into `bytes` at `offset`.
void Put32(std::string& bytes, size_t offset, uint32_t value);

// An entry's path as the commands show it: `path` with each '/' as this
// system's separator.
std::string Shown(std::string path);
uint32_t Get32(const std::string& bytes, size_t offset);

}  // namespace qov::test
