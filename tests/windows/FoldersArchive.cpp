// qov-folders-archive.exe ARCHIVE FOLDERS SUBFOLDERS: writes an archive of
// one file in each of FOLDERS × SUBFOLDERS folders (aI\bJ\f.txt), each
// file's data its own path with '/' and a line break, for the Wine tests
// that export many folders with qov.exe and check the files from the host.

#include "archive/Writer.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: qov-folders-archive ARCHIVE FOLDERS SUBFOLDERS\n");
        return 2;
    }
    const int folders = std::atoi(argv[2]);
    const int subfolders = std::atoi(argv[3]);
    std::vector<qov::TPackEntry> entries;
    for (int a = 0; a < folders; ++a) {
        for (int b = 0; b < subfolders; ++b) {
            std::string folder = "a", subfolder = "b";
            folder += std::to_string(a);
            subfolder += std::to_string(b);
            qov::TPackEntry& entry = entries.emplace_back();
            entry.Name = folder + '\\' + subfolder + "\\f.txt";
            entry.Key = uint8_t(a * 31 + b);
            entry.Data = folder + '/' + subfolder + "/f.txt\n";
        }
    }
    try {
        qov::WriteArchive(argv[1], 0x5151, entries);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qov-folders-archive: %s\n", e.what());
        return 1;
    }
    return 0;
}
