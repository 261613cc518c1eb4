// qov-fuzz-seeds DIR: small archives made with our writer, as starting points.

#include "archive/Writer.h"
#include "platform/TextCodec.h"

#include <fstream>
#include <string>
#include <vector>

using namespace qov;

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    const TextCodec gbk("GBK");
    const auto entry = [](std::string name, std::string data, uint8_t key) {
        TPackEntry e;
        e.Name = std::move(name);
        e.Data = std::move(data);
        e.Key = key;
        return e;
    };
    const std::vector<std::vector<TPackEntry>> seeds = {
        {},
        {entry("a.txt", "hello", 1)},
        {entry("dir\\sub\\file.bin", std::string(40, 'x'), 0x5A), entry("dir\\other", "", 7)},
        {entry(*gbk.FromUtf8("资源\\乗誠.png"), std::string(25, '\x01'), 0xFF), entry("a\\b\\", "z", 3)},
        {entry("..\\up", "u", 1), entry("", "e", 2), entry("same", "1", 3), entry("same", "22", 4)},
        {entry(std::string(255, 'n'), "long", 9), entry("x/y\\z", std::string(1030, 'q'), 11)},
        // Names that meet the links the export fuzzer's folder holds.
        {entry("d.txt", "over a link", 1), entry("h.txt", "over a hard link", 2), entry("a\\b.txt", "through", 3),
         entry("abs\\v.txt", "through", 4), entry("a", "onto a link", 5)},
        {entry("f", "file", 1), entry("f\\g", "below a file", 2), entry("e\\g", "folder", 3), entry("e", "onto", 4)},
    };
    int n = 0;
    for (const auto& entries : seeds) {
        const std::string bytes = BuildArchive(0x12345678u * uint32_t(n + 1), entries);
        std::ofstream(dir + "/seed" + std::to_string(n++) + ".qov", std::ios::binary) << bytes;
    }
    return 0;
}
