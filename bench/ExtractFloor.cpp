// qov-extract-floor [--no-rename] ARCHIVE DIR: the floor for `qov extract`.
// Makes the files ARCHIVE holds below DIR (which must exist), from the
// archive's bytes, one after another on one thread through one buffer:
// folders made as the names ask, each file opened under a temporary name in
// its folder, written, closed and renamed to its name; with --no-rename,
// opened at its name straight away. It checks nothing else (names are taken
// to be plain, the data to be there). bench/run.sh compares its files with
// qov's, then times both.

#include "archive/Analysis.h"
#include "archive/Format.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, const std::string& name)
{
    std::fprintf(stderr, "qov-extract-floor: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
    std::exit(1);
}

// The folder `path` below `root`, made where missing, one name at a time.
int OpenFolder(int root, const std::string& path)
{
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdirat(root, path.substr(0, slash).c_str(), 0777);
    ::mkdirat(root, path.c_str(), 0777);
    const int fd = ::openat(root, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        Fail("open folder", path);
    return fd;
}

}  // namespace

int main(int argc, char** argv)
{
    bool rename = true;
    if (argc == 4 && std::string(argv[1]) == "--no-rename") {
        rename = false;
        ++argv, --argc;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: qov-extract-floor [--no-rename] ARCHIVE DIR\n");
        return 2;
    }
    qov::TArchiveState state;
    if (!qov::AnalyseArchive(argv[1], state).Succeeded())
        return 2;
    const qov::TextCodec gbk("GBK");
    const int source = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    const int root = ::open(argv[2], O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (source < 0 || root < 0)
        return 2;
    std::vector<unsigned char> buffer(size_t(1) << 20);
    std::string lastFolder;
    int folder = root;
    const std::string temporary = ".floor-tmp";
    for (size_t i = 0; i < state.EntryList.size(); ++i) {
        const qov::TArchiveEntry& entry = state.EntryList[i];
        std::string name = gbk.ToUtf8(state.EntryList.NameText(entry));
        std::replace(name.begin(), name.end(), '\\', '/');
        const size_t slash = name.find_last_of('/');
        const std::string folderPath = slash == std::string::npos ? std::string() : name.substr(0, slash);
        const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
        if (folderPath != lastFolder || i == 0) {
            if (folder != root)
                ::close(folder);
            folder = folderPath.empty() ? root : OpenFolder(root, folderPath);
            lastFolder = folderPath;
        }
        const char* opened = rename ? temporary.c_str() : file.c_str();
        const int out = ::openat(folder, opened, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (out < 0)
            Fail("create", name);
        int64_t position = entry.Offset;
        for (int64_t left = entry.Size; left > 0;) {
            const size_t step = size_t(std::min<int64_t>(left, int64_t(buffer.size())));
            const ssize_t got = ::pread(source, buffer.data(), step, position);
            if (got <= 0)
                Fail("read the data of", name);
            if (position == entry.Offset)
                qov::ScrambleHead(buffer.data(), size_t(got), entry.Key);
            if (::write(out, buffer.data(), size_t(got)) != got)
                Fail("write", name);
            position += got;
            left -= got;
        }
        if (::close(out) != 0)
            Fail("close", name);
        if (rename && ::renameat(folder, temporary.c_str(), folder, file.c_str()) != 0)
            Fail("rename", name);
    }
    return 0;
}
