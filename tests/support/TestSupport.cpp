#include "tests/support/TestSupport.h"

#include "archive/Format.h"
#include "platform/TextCodec.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace qov::test {

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "qov-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void WriteFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::map<std::string, std::string> FilesBelow(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(dir))
        if (item.is_regular_file())
            files[item.path().lexically_relative(dir).string()] = ReadFile(item.path().string());
    return files;
}

std::vector<std::string> PathsBelow(const std::string& dir)
{
    std::vector<std::string> paths;
    for (const auto& item : fs::recursive_directory_iterator(dir))
        paths.push_back(item.path().lexically_relative(dir).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::map<std::string, std::string> Snapshot(const std::string& dir)
{
    std::map<std::string, std::string> out;
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
        const std::string rel = item.path().lexically_relative(dir).string();
        if (item.is_symlink())
            out[rel] = "link -> " + fs::read_symlink(item.path()).string();
        else if (item.is_directory())
            out[rel] = "dir";
        else
            out[rel] = "file: " + ReadFile(item.path().string());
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

std::vector<SkipReason> Reasons(const ExportReport& report)
{
    std::vector<SkipReason> reasons;
    for (const auto& s : report.Skipped)
        reasons.push_back(s.Reason);
    return reasons;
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
