#include "tests/support/TestSupport.h"

#include "archive/Format.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace qov::test {

namespace {

std::string Utf8(const fs::path& path)
{
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

fs::path PathOf(const std::string& utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

TempDir::TempDir()
{
    static std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = fs::temp_directory_path() / ("qov-test-" + std::to_string(random() % 100000000));
        std::error_code ec;
        if (fs::create_directory(path, ec)) {
            path_ = Utf8(path);
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it = fs::recursive_directory_iterator(PathOf(path_), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(PathOf(path_), ec);
}

void WriteFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(PathOf(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(PathOf(path), ec));
}

void MakeDir(const std::string& path)
{
    if (!fs::create_directory(PathOf(path)))
        throw std::runtime_error("already there: " + path);
}

void RenameFile(const std::string& from, const std::string& to)
{
    fs::rename(PathOf(from), PathOf(to));
}

void ResizeFile(const std::string& path, uint64_t size)
{
    fs::resize_file(PathOf(path), size);
}

bool TryMakeSymlink(const std::string& target, const std::string& at)
{
    std::error_code ec;
    fs::create_symlink(PathOf(target), PathOf(at), ec);
    return !ec;
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::map<std::string, std::string> FilesBelow(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(PathOf(dir)))
        if (item.is_regular_file())
            files[Utf8(item.path().lexically_relative(PathOf(dir)))] = ReadFile(Utf8(item.path()));
    return files;
}

std::vector<std::string> PathsBelow(const std::string& dir)
{
    std::vector<std::string> paths;
    for (const auto& item : fs::recursive_directory_iterator(PathOf(dir)))
        paths.push_back(Utf8(item.path().lexically_relative(PathOf(dir))));
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::map<std::string, std::string> Snapshot(const std::string& dir)
{
    std::map<std::string, std::string> out;
    for (const auto& item : fs::recursive_directory_iterator(PathOf(dir))) {
        const std::string rel = Utf8(item.path().lexically_relative(PathOf(dir)));
        if (item.is_symlink())
            out[rel] = "link -> " + Utf8(fs::read_symlink(item.path()));
        else if (item.is_directory())
            out[rel] = "dir";
        else
            out[rel] = "file: " + ReadFile(Utf8(item.path()));
    }
    return out;
}

std::string Gbk(std::string_view utf8)
{
    static const TextCodec codec("GBK");
    auto bytes = codec.FromUtf8(utf8);
    if (!bytes)
        throw std::invalid_argument("not encodable in GBK");
    return *bytes;
}

std::map<std::string, std::string> FeatureLists(const std::string& sourceDir)
{
    const std::string text = ReadFile(sourceDir + "/docs/features.md");
    std::map<std::string, std::string> lists;
    for (size_t at = text.find("\n## "); at != std::string::npos;) {
        const size_t title = at + 4;
        const size_t body = text.find('\n', title);
        const size_t next = text.find("\n## ", title);
        if (body == std::string::npos)
            break;
        lists[text.substr(title, body - title)] = text.substr(body, next == std::string::npos ? next : next - body);
        at = next;
    }
    return lists;
}

std::string Pattern(size_t count, uint32_t seed)
{
    std::string out(count, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return out;
}

TPackEntry Entry(std::string name, std::string data, uint8_t key)
{
    TPackEntry entry;
    entry.Name = std::move(name);
    entry.Data = std::move(data);
    entry.Key = key;
    return entry;
}

std::string Numbered(const char* prefix, int64_t number)
{
    std::string name = prefix;
    name += std::to_string(number);
    return name;
}

std::string PlacedArchive(const std::vector<TPlaced>& entries, const std::string& block)
{
    std::vector<TPackEntry> named;
    for (const TPlaced& e : entries)
        named.push_back(Entry(e.Name, "", e.Key));
    std::string bytes = BuildArchive(0x600D, named);
    const int64_t start = int64_t(bytes.size());
    const size_t records = Get32(bytes, kDirectoryPositionField) + size_t(kDirectoryLeadSize);
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t record = records + i * size_t(kDirectoryRecordSize);
        Put32(bytes, record + kDataPositionField, uint32_t(start + entries[i].Offset));
        Put32(bytes, record + kDataSizeField, uint32_t(entries[i].Size));
    }
    return bytes + block;
}

std::vector<SkipReason> Reasons(const ExportReport& report)
{
    std::vector<SkipReason> reasons;
    for (const auto& s : report.Skipped)
        reasons.push_back(s.Reason);
    return reasons;
}

bool IsDirectory(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(PathOf(path), error);
}

std::string Shown(std::string path)
{
    std::replace(path.begin(), path.end(), '/', kNativeSeparator);
    return path;
}

void Put32(std::string& bytes, size_t offset, uint32_t value)
{
    StoreLE32(reinterpret_cast<unsigned char*>(bytes.data() + offset), value);
}

uint32_t Get32(const std::string& bytes, size_t offset)
{
    return LoadLE32(reinterpret_cast<const unsigned char*>(bytes.data() + offset));
}

}  // namespace qov::test
