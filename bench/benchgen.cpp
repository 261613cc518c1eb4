// Makes the benchmark workloads: the same files as a folder tree (for tar)
// and as a QOV archive, and a million names as a QOV archive and a zip.
//
//   qov-benchgen small   DIR   20,000 files of 1-8 KiB in 200 folders
//   qov-benchgen large   DIR   4 files of 128 MiB
//   qov-benchgen million DIR   1,000,000 empty entries, QOV and stored zip
//   qov-benchgen folder N DIR  N empty entries in one folder
//   qov-benchgen skips N DIR   N entries with empty names, which an export skips
//   qov-benchgen huge    DIR   one entry of 1.5 GiB
//   qov-benchgen gig     DIR   4,096 files of 256 KiB (1 GiB) in 64 folders
//   qov-benchgen overlap DIR   100,000 entries that all cover one 64 MiB block
//                              (overlap.qov), and a copy with the block's last
//                              byte changed (overlap-changed.qov)
//   qov-benchgen script  DIR   a GBK text entry, and UTF-8 scripts of 64 and
//                              250 MiB to replace it by
//   qov-benchgen tiny    DIR   1,000,000 files of 1 byte to 2 KiB (1 GiB) in 10,000 folders
//   qov-benchgen updates DIR   the million names as an update leaves them (a thousand removed,
//                              a thousand changed, a folder of 3,000 and a hundred single ones
//                              added: million-update.qov) and shuffled (million-shuffled.qov)
//   qov-benchgen flat    DIR   20,000 files of 1-8 KiB in one folder
//   qov-benchgen bigflat DIR   4 files of 256 MiB in one folder
//   qov-benchgen textures DIR  500 DXT5 textures of 1536 x 1024 with mipmaps (1 GiB) in src-textures
//   qov-benchgen thousands N DIR  N files of 1 byte to 2 KiB, 1,000 to a folder
//                              (the archive only: thousandsN.qov)
//
// Everything is deterministic, so runs compare like with like.

#include "archive/Format.h"
#include "archive/Writer.h"
#include "platform/TextCodec.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace qov;

namespace {

std::string Data(size_t size, uint32_t seed)
{
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u + 12345;
    for (auto& c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// A folder tree on disk and the archive of the same files.
void Tree(const fs::path& dir, const std::string& archiveName, const std::vector<std::pair<std::string, size_t>>& files)
{
    const TextCodec gbk("GBK");
    const fs::path src = dir / ("src-" + archiveName);
    fs::remove_all(src);
    std::vector<TPackEntry> entries;
    uint32_t seed = 1;
    for (const auto& [rel, size] : files) {
        const fs::path path = src / rel;
        fs::create_directories(path.parent_path());
        {
            std::ofstream out(path, std::ios::binary);
            const std::string data = Data(size, seed++);
            out.write(data.data(), static_cast<std::streamsize>(data.size()));
        }
        TPackEntry entry;
        std::string name = rel;
        for (auto& c : name)
            if (c == '/')
                c = '\\';
        entry.Name = *gbk.FromUtf8(name);
        entry.Key = static_cast<uint8_t>(seed * 31);
        entry.SourcePath = path.string();
        entry.SourceSize = static_cast<int64_t>(size);
        entries.push_back(std::move(entry));
    }
    WriteArchive((dir / (archiveName + ".qov")).string(), 0x5EED1234, entries);
}

std::string FolderName(int i)
{
    // Half the folders have Chinese names, as the game's archives do.
    char buf[64];
    std::snprintf(buf, sizeof buf, i % 2 ? "资源%03d" : "data%03d", i);
    return buf;
}

void Gig(const fs::path& dir)
{
    std::vector<std::pair<std::string, size_t>> files;
    for (int i = 0; i < 4096; ++i)
        files.push_back({FolderName(i % 64) + "/file" + std::to_string(i) + ".bin", size_t(256) << 10});
    Tree(dir, "gig", files);
}

void Small(const fs::path& dir)
{
    std::vector<std::pair<std::string, size_t>> files;
    uint32_t x = 99;
    for (int f = 0; f < 200; ++f)
        for (int n = 0; n < 100; ++n) {
            x = x * 1103515245u + 12345u;
            char name[64];
            std::snprintf(name, sizeof name, "/file%05d.dat", f * 100 + n);
            files.emplace_back(FolderName(f) + name, 1024 + (x >> 8) % (7 * 1024 + 1));
        }
    Tree(dir, "small", files);
}

// The small files again, all in one folder, as some games keep their sounds.
void Flat(const fs::path& dir)
{
    std::vector<std::pair<std::string, size_t>> files;
    uint32_t x = 99;
    for (int n = 0; n < 20000; ++n) {
        x = x * 1103515245u + 12345u;
        char name[64];
        std::snprintf(name, sizeof name, "sound/file%05d.dat", n);
        files.emplace_back(name, 1024 + (x >> 8) % (7 * 1024 + 1));
    }
    Tree(dir, "flat", files);
}

void BigFlat(const fs::path& dir)
{
    std::vector<std::pair<std::string, size_t>> files;
    for (int i = 0; i < 4; ++i)
        files.emplace_back("video/movie" + std::to_string(i) + ".bik", size_t(256) << 20);
    Tree(dir, "bigflat", files);
}

void Large(const fs::path& dir)
{
    std::vector<std::pair<std::string, size_t>> files;
    for (int i = 0; i < 4; ++i)
        files.emplace_back("video/movie" + std::to_string(i) + ".bik", size_t(128) << 20);
    Tree(dir, "large", files);
}

void Put16(std::string& s, uint16_t v) { s.append({char(v), char(v >> 8)}); }
void Put32(std::string& s, uint32_t v) { Put16(s, uint16_t(v)), Put16(s, uint16_t(v >> 16)); }
void Put64(std::string& s, uint64_t v) { Put32(s, uint32_t(v)), Put32(s, uint32_t(v >> 32)); }

// 500 DXT5 textures of 1536 x 1024 with their mipmaps, 2 MiB each, 1 GiB in
// all, in src-textures: smooth colours and alpha that vary from block to
// block, as painted textures do, so that their PNGs are of a painted
// texture's size too.
void Textures(const fs::path& dir)
{
    const int width = 1536, height = 1024;
    std::string header(128, '\0');
    const auto at32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + size_t(i)] = char(v >> (8 * i));
    };
    int levels = 1;
    for (int w = width, h = height; w > 1 || h > 1; w = std::max(w / 2, 1), h = std::max(h / 2, 1))
        ++levels;
    header.replace(0, 4, "DDS ");
    at32(4, 124);
    at32(8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000);  // caps, height, width, pixel format, mipmaps, linear size
    at32(12, height);
    at32(16, width);
    at32(20, uint32_t(width * height));
    at32(28, uint32_t(levels));
    at32(76, 32);
    at32(80, 0x4);
    header.replace(84, 4, "DXT5");
    at32(108, 0x1000 | 0x400000 | 0x8);  // texture, mipmap, complex
    fs::create_directories(dir / "src-textures" / "tex");
    for (int t = 0; t < 500; ++t) {
        std::string data = header;
        for (int w = width, h = height; ; w = std::max(w / 2, 1), h = std::max(h / 2, 1)) {
            const int bw = (w + 3) / 4, bh = (h + 3) / 4;
            for (int by = 0; by < bh; ++by)
                for (int bx = 0; bx < bw; ++bx) {
                    const uint8_t alpha0 = 255, alpha1 = uint8_t((bx + by + t) & 0xFF);
                    data += char(alpha0);
                    data += char(alpha1);
                    data.append(6, char((by & 3) == 0 ? 0x49 : 0x00));
                    const uint16_t c0 = uint16_t(((bx * 31 / bw) << 11) | ((by * 63 / bh) << 5) | (t % 32));
                    const uint16_t c1 = uint16_t(((bx * 31 / bw) << 11) | ((63 - by * 63 / bh) << 5) | ((t + 9) % 32));
                    Put16(data, c0);
                    Put16(data, c1);
                    data.append(4, char((bx & 1) ? 0x1B : 0xE4));
                }
            if (w == 1 && h == 1)
                break;
        }
        char name[64];
        std::snprintf(name, sizeof name, "tex/t%03d.dds", t);
        std::ofstream(dir / "src-textures" / name, std::ios::binary).write(data.data(), std::streamsize(data.size()));
    }
}

std::string MillionName(int i)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s/sub%02d/file_%07d.dat", FolderName(i % 200).c_str(), i % 37, i);
    return buf;
}

void Million(const fs::path& dir)
{
    constexpr int kCount = 1000000;
    const TextCodec gbk("GBK");
    std::vector<TPackEntry> entries(kCount);
    for (int i = 0; i < kCount; ++i) {
        std::string name = MillionName(i);
        for (auto& c : name)
            if (c == '/')
                c = '\\';
        entries[size_t(i)].Name = *gbk.FromUtf8(name);
    }
    WriteArchive((dir / "million.qov").string(), 0x0BADF00D, entries);

    // A stored zip with the same names in UTF-8 (flag bit 11), zip64 for the count.
    std::string local, central;
    local.reserve(size_t(kCount) * 70);
    central.reserve(size_t(kCount) * 90);
    for (int i = 0; i < kCount; ++i) {
        const std::string name = MillionName(i);
        const auto offset = static_cast<uint32_t>(local.size());
        Put32(local, 0x04034b50), Put16(local, 20), Put16(local, 0x0800), Put16(local, 0);
        Put16(local, 0), Put16(local, 0x5A21), Put32(local, 0), Put32(local, 0), Put32(local, 0);
        Put16(local, uint16_t(name.size())), Put16(local, 0);
        local += name;
        Put32(central, 0x02014b50), Put16(central, 0x031E), Put16(central, 20), Put16(central, 0x0800);
        Put16(central, 0), Put16(central, 0), Put16(central, 0x5A21), Put32(central, 0), Put32(central, 0);
        Put32(central, 0), Put16(central, uint16_t(name.size())), Put16(central, 0), Put16(central, 0);
        Put16(central, 0), Put16(central, 0), Put32(central, 0100644u << 16), Put32(central, offset);
        central += name;
    }
    std::string tail;
    const uint64_t cdOffset = local.size();
    const uint64_t zip64Offset = cdOffset + central.size();
    Put32(tail, 0x06064b50), Put64(tail, 44), Put16(tail, 45), Put16(tail, 45), Put32(tail, 0), Put32(tail, 0);
    Put64(tail, kCount), Put64(tail, kCount), Put64(tail, central.size()), Put64(tail, cdOffset);
    Put32(tail, 0x07064b50), Put32(tail, 0), Put64(tail, zip64Offset), Put32(tail, 1);
    Put32(tail, 0x06054b50), Put16(tail, 0), Put16(tail, 0), Put16(tail, 0xFFFF), Put16(tail, 0xFFFF);
    Put32(tail, uint32_t(central.size())), Put32(tail, uint32_t(cdOffset)), Put16(tail, 0);
    std::ofstream zip(dir / "million.zip", std::ios::binary);
    zip << local << central << tail;
}

// A game's script as UTF-8: dialogue lines of common Chinese characters
// and punctuation after a speaker's name, and lines of keys and numbers.
std::string Script(size_t size, uint32_t seed)
{
    const TextCodec gbk("GBK");
    std::vector<std::string> hanzi;  // GB2312's first level
    for (int lead = 0xB0; lead <= 0xD7; ++lead)
        for (int trail = 0xA1; trail <= 0xFE && !(lead == 0xD7 && trail > 0xF9); ++trail)
            hanzi.push_back(gbk.TextToUtf8(std::string{char(lead), char(trail)}));
    const char* punctuation[] = {"，", "。", "！", "？", "、", "：", "“", "”", "……", "《", "》"};
    const char* speakers[] = {"李逍遥", "赵灵儿", "林月如", "阿奴", "酒剑仙", "拜月教主"};
    uint32_t x = seed;
    const auto next = [&](uint32_t n) {
        x = x * 1103515245u + 12345u;
        return (x >> 8) % n;
    };
    std::string out;
    out.reserve(size + 256);
    for (int line = 1; out.size() < size; ++line) {
        if (next(5) == 0) {
            out += "msg_" + std::to_string(line) + " = { voice = \"vo/" + std::to_string(line % 977)
                   + ".ogg\", text = \"";
            for (uint32_t n = 2 + next(10); n > 0; --n)
                out += hanzi[next(uint32_t(hanzi.size()))];
            out += "\" }\n";
            continue;
        }
        out += speakers[next(6)];
        out += "：";
        for (uint32_t words = 3 + next(12); words > 0; --words) {
            for (uint32_t n = 1 + next(4); n > 0; --n)
                out += hanzi[next(800)];  // the most common ones, mostly
            if (next(2))
                out += punctuation[next(11)];
        }
        out += "\n";
    }
    return out;
}

void Scripts(const fs::path& dir)
{
    const TextCodec gbk("GBK");
    TPackEntry story;
    story.Name = "text\\story.txt";
    story.Data = *gbk.FromUtf8("旧的剧本\r\n第二行\r\n");
    TPackEntry other;
    other.Name = "readme.txt";
    other.Data = "the same\r\n";
    WriteArchive((dir / "script.qov").string(), 0x5C819700, {story, other});
    for (const auto& [name, size] : {std::pair{"script64.txt", size_t(64) << 20}, {"script250.txt", size_t(250) << 20}})
        std::ofstream(dir / name, std::ios::binary) << Script(size, uint32_t(size >> 20));
}

}  // namespace

void Huge(const fs::path& dir)
{
    // The source is sparse; the archive holds the 1.5 GiB for real.
    const fs::path src = dir / "src-huge";
    fs::create_directories(src);
    const int64_t size = int64_t(3) << 29;
    { std::ofstream(src / "huge.bin", std::ios::binary); }
    fs::resize_file(src / "huge.bin", static_cast<uintmax_t>(size));
    TPackEntry entry;
    entry.Name = "movie\\huge.bin";
    entry.Key = 0x42;
    entry.SourcePath = (src / "huge.bin").string();
    entry.SourceSize = size;
    WriteArchive((dir / "huge.qov").string(), 0x0DDBA11, {entry});
}

// A hostile archive: distinct names, every directory record pointing at the
// same 64 MiB block, so the entries declare 100,000 times what is stored.
// Written by our writer (the block as the first entry's data, the others
// empty), then the records made to point at the block.
void Overlap(const fs::path& dir)
{
    constexpr int kCount = 100000;
    constexpr int64_t kBlock = int64_t(64) << 20;
    std::vector<TPackEntry> entries(kCount);
    for (int i = 0; i < kCount; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "overlap\\entry_%06d.bin", i);
        entries[size_t(i)].Name = name;
        entries[size_t(i)].Key = uint8_t(i * 31);
    }
    entries[0].Data = Data(size_t(kBlock), 7);
    const fs::path path = dir / "overlap.qov";
    WriteArchive(path.string(), 0x0FF5E7, entries);
    entries.clear();

    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    unsigned char field[4];
    file.seekg(std::streamoff(kDirectoryPositionField));
    file.read(reinterpret_cast<char*>(field), 4);
    const int64_t records = int64_t(LoadLE32(field)) + kDirectoryLeadSize;
    file.seekg(std::streamoff(records + int64_t(kDataPositionField)));
    file.read(reinterpret_cast<char*>(field), 4);
    const uint32_t block = LoadLE32(field);
    std::string directory(size_t(kCount) * size_t(kDirectoryRecordSize), '\0');
    file.seekg(std::streamoff(records));
    file.read(directory.data(), std::streamsize(directory.size()));
    for (int i = 0; i < kCount; ++i) {
        auto* record = reinterpret_cast<unsigned char*>(directory.data()) + size_t(i) * size_t(kDirectoryRecordSize);
        StoreLE32(record + kDataPositionField, block);
        StoreLE32(record + kDataSizeField, uint32_t(kBlock));
    }
    file.seekp(std::streamoff(records));
    file.write(directory.data(), std::streamsize(directory.size()));
    file.close();

    const fs::path changed = dir / "overlap-changed.qov";
    fs::copy_file(path, changed, fs::copy_options::overwrite_existing);
    std::fstream copy(changed, std::ios::binary | std::ios::in | std::ios::out);
    char last = 0;
    copy.seekg(std::streamoff(int64_t(block) + kBlock - 1));
    copy.get(last);
    copy.seekp(std::streamoff(int64_t(block) + kBlock - 1));
    copy.put(char(last ^ 1));
}

void Folder(int count, const fs::path& dir)
{
    std::vector<TPackEntry> entries(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "folder\\file_%07d.dat", i);
        entries[size_t(i)].Name = name;
    }
    WriteArchive((dir / ("folder" + std::to_string(count) + ".qov")).string(), 0x600DCAFE, entries);
}

// N entries that all have an empty name, so an export skips every one. All
// but the header is zeros (names of length 0, records of offset 0 and size
// 0), so the file is a hole and costs no disk.
void Skips(int count, const fs::path& dir)
{
    const int64_t directory = kNamesStart + int64_t(count);
    const int64_t end = directory + kDirectoryLeadSize + kDirectoryRecordSize * int64_t(count);
    std::string header(kHeaderSize, '\0');
    const auto put = [&](size_t at, uint32_t value) {
        for (int b = 0; b < 4; ++b)
            header[at + size_t(b)] = char((value >> (8 * b)) & 0xFF);
    };
    put(kSignatureField, kSignature);
    put(kEntryCountField, uint32_t(count));
    put(kNameKeyField, 0);
    put(kDirectoryPositionField, uint32_t(directory));
    const fs::path path = dir / ("skips" + std::to_string(count) + ".qov");
    std::ofstream(path, std::ios::binary).write(header.data(), std::streamsize(header.size()));
    fs::resize_file(path, uintmax_t(end));
}

// `count` small files, `perFolder` to a folder, as the game's scripts and
// tables are: the archive only (its data made as it is written).
void SmallFiles(const fs::path& path, int count, int perFolder)
{
    class Source : public TPackSource {
    public:
        Source(int count, int perFolder) : count_(size_t(count))
        {
            uint32_t x = 7;
            char name[64];
            for (int i = 0; i < count; ++i) {
                x = x * 1103515245u + 12345u;
                sizes_.push_back(1 + int64_t((x >> 8) % 2048));
                const int length = std::snprintf(name, sizeof name, "pack%04d\\item%07d.txt", i / perFolder, i);
                names_.append(name, size_t(length));
                ends_.push_back(names_.size());
            }
        }
        size_t Count() const override { return count_; }
        std::string_view Name(size_t i) const override
        {
            const size_t start = i == 0 ? 0 : ends_[i - 1];
            return std::string_view(names_).substr(start, ends_[i] - start);
        }
        int64_t Size(size_t i) const override { return sizes_[i]; }
        uint8_t Key(size_t i) const override { return uint8_t(i * 31); }
        std::unique_ptr<TDataStream> Open(size_t i) override
        {
            data_ = Data(size_t(sizes_[i]), uint32_t(i));
            return OpenMemoryData(data_);
        }

    private:
        const size_t count_;
        std::vector<int64_t> sizes_;
        std::string names_;
        std::vector<size_t> ends_;
        std::string data_;
    };
    Source source(count, perFolder);
    WriteArchive(path.string(), 0x71A1F00D, source);
}

// The million names again, as `qov diff` meets them: an update, and the
// same entries in another order.
void Updates(const fs::path& dir)
{
    constexpr int kCount = 1000000;
    const TextCodec gbk("GBK");
    const auto entry = [&](std::string name, std::string data) {
        for (auto& c : name)
            if (c == '/')
                c = '\\';
        TPackEntry e;
        e.Name = *gbk.FromUtf8(name);
        e.Data = std::move(data);
        return e;
    };
    std::vector<TPackEntry> update;
    update.reserve(kCount + 4000);
    for (int i = 0; i < kCount; ++i) {
        if (i == kCount / 2)
            for (int k = 0; k < 3000; ++k)
                update.push_back(entry("patch/new_" + std::to_string(k) + ".dat", "n"));
        if (i % 997 == 0)
            continue;
        update.push_back(entry(MillionName(i), i % 1009 == 0 ? "changed" : ""));
        if (i % 10000 == 5000)
            update.push_back(entry(MillionName(i) + ".new", "n"));
    }
    WriteArchive((dir / "million-update.qov").string(), 0x0BADF00D, update);
    std::vector<TPackEntry> shuffled;
    shuffled.reserve(kCount);
    for (int i = 0; i < kCount; ++i)
        shuffled.push_back(entry(MillionName(i), ""));
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(33));
    WriteArchive((dir / "million-shuffled.qov").string(), 0x0BADF00D, shuffled);
}

int main(int argc, char** argv)
{
    if (argc == 4 && (std::string(argv[1]) == "folder" || std::string(argv[1]) == "skips")) {
        fs::create_directories(argv[3]);
        (std::string(argv[1]) == "folder" ? Folder : Skips)(std::stoi(argv[2]), argv[3]);
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "thousands") {
        fs::create_directories(argv[3]);
        SmallFiles(fs::path(argv[3]) / ("thousands" + std::string(argv[2]) + ".qov"), std::stoi(argv[2]), 1000);
        return 0;
    }
    if (argc != 3) {
        std::cerr << "usage: qov-benchgen small|large|million|huge|gig|overlap|script|tiny|updates|flat|bigflat|textures DIR"
                     " | folder N DIR | skips N DIR | thousands N DIR\n";
        return 2;
    }
    const std::string what = argv[1];
    const fs::path dir = argv[2];
    fs::create_directories(dir);
    if (what == "small")
        Small(dir);
    else if (what == "large")
        Large(dir);
    else if (what == "million")
        Million(dir);
    else if (what == "huge")
        Huge(dir);
    else if (what == "gig")
        Gig(dir);
    else if (what == "overlap")
        Overlap(dir);
    else if (what == "script")
        Scripts(dir);
    else if (what == "tiny")
        SmallFiles(dir / "tiny.qov", 1000000, 100);
    else if (what == "updates")
        Updates(dir);
    else if (what == "flat")
        Flat(dir);
    else if (what == "bigflat")
        BigFlat(dir);
    else if (what == "textures")
        Textures(dir);
    else {
        std::cerr << "unknown workload " << what << "\n";
        return 2;
    }
    return 0;
}
