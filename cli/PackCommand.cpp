#include "archive/Analysis.h"
#include "archive/Writer.h"
#include "cli/Commands.h"
#include "platform/Interrupt.h"
#include "platform/OutputTree.h"
#include "platform/PlatformError.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <ostream>
#include <sys/stat.h>
#include <unordered_map>

namespace qov {
namespace {

struct SourceFile {
    std::vector<std::string> parts;  // path components below the source folder
    std::string path;                // as the file system knows it
    std::string name;                // the entry name in the archive's code page
    int64_t size = 0;
    int64_t modifiedNs = 0;
};

uint32_t Fnv1a(std::string_view bytes, uint32_t hash = 2166136261u)
{
    for (unsigned char b : bytes)
        hash = (hash ^ b) * 16777619u;
    return hash;
}

std::string Join(const std::vector<std::string>& parts, char separator)
{
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty())
            out.push_back(separator);
        out += p;
    }
    return out;
}

class Collector {
public:
    Collector(const TextCodec& codec, const struct stat* skip, std::vector<SourceFile>& files, Io& io)
        : codec_(codec), skip_(skip), files_(files), io_(io)
    {
    }

    // Collects the regular files below `dir`. Symbolic links are not
    // followed but left out with a warning, as is anything that is not a
    // regular file. False, with the reason on standard error, when a folder
    // cannot be read or a name cannot be put in the archive.
    bool Walk(const std::string& dir, std::vector<std::string>& parts)
    {
        DIR* handle = ::opendir(dir.c_str());
        if (!handle) {
            io_.err << "qov: " << PrintablePath(dir) << ": " << SystemReason(errno) << "\n";
            return false;
        }
        const std::unique_ptr<DIR, int (*)(DIR*)> closer(handle, ::closedir);
        while (const dirent* item = ::readdir(handle)) {
            const std::string name = item->d_name;
            // Our own temporary files, left by a run that was killed.
            if (name == "." || name == ".." || IsTemporaryName(name))
                continue;
            const std::string path = dir + "/" + name;
            struct stat st {};
            if (::fstatat(::dirfd(handle), item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                io_.err << "qov: " << PrintablePath(path) << ": " << SystemReason(errno) << "\n";
                return false;
            }
            parts.push_back(name);
            bool ok = true;
            if (S_ISDIR(st.st_mode))
                ok = Walk(path, parts);
            else if (S_ISLNK(st.st_mode))
                io_.err << "qov: warning: " << PrintablePath(path) << ": symbolic link not followed, left out\n";
            else if (!S_ISREG(st.st_mode))
                io_.err << "qov: warning: " << PrintablePath(path) << ": not a regular file, left out\n";
            else if (!(skip_ && st.st_dev == skip_->st_dev && st.st_ino == skip_->st_ino))  // the archive itself
                ok = Add(path, parts, st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
            parts.pop_back();
            if (!ok)
                return false;
        }
        return true;
    }

private:
    bool Add(const std::string& path, const std::vector<std::string>& parts, int64_t size, int64_t modifiedNs)
    {
        const auto refuse = [&](const std::string& why) {
            io_.err << "qov: " << PrintablePath(path) << ": " << why << "\n";
            return false;
        };
        const std::string relative = Join(parts, '/');
        if (Utf16ToUtf8(Utf8ToUtf16(relative)) != relative)
            return refuse("the file name is not valid UTF-8");
        if (std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p.find('\\') != p.npos; }))
            return refuse("the name holds a backslash, which the archive would read as a folder separator");
        const auto encoded = codec_.FromUtf8(Join(parts, '\\'));
        if (!encoded)
            return refuse("the name cannot be written in the " + codec_.Name() + " code page");
        if (encoded->size() > 255)
            return refuse("the name is " + std::to_string(encoded->size()) + " bytes long in " + codec_.Name()
                          + "; an archive holds at most 255");
        files_.push_back({parts, path, *encoded, size, modifiedNs});
        return true;
    }

    const TextCodec& codec_;
    const struct stat* skip_;
    std::vector<SourceFile>& files_;
    Io& io_;
};

}  // namespace

int PackCommand(const PackOptions& options, Io& io)
{
    const auto codec = MakeCodec(options.encoding, io);
    if (!codec)
        return 2;
    struct stat st {};
    if (::stat(options.sourceDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        io.err << "qov: " << PrintablePath(options.sourceDir) << ": not an existing directory\n";
        return 2;
    }

    // The order and keys of an earlier archive, for the names it shares.
    TArchiveState like;
    if (!options.like.empty()) {
        AnalysisResult result;
        if (!Analyse(options.like, like, result, io))
            return 2;
    }

    struct stat target {};
    const bool targetExists = ::stat(options.archive.c_str(), &target) == 0;
    std::vector<SourceFile> files;
    std::vector<std::string> parts;
    std::string root = options.sourceDir;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (!Collector(*codec, targetExists ? &target : nullptr, files, io).Walk(root, parts))
        return 2;
    // Same input, same archive: a fixed order, by path.
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.parts < b.parts; });

    std::unordered_map<std::string_view, size_t> earlier;  // name -> first index in `like`
    for (size_t i = 0; i < like.EntryList.size(); ++i)
        earlier.try_emplace(like.EntryList.NameText(i), i);
    std::vector<std::pair<size_t, const SourceFile*>> kept;
    std::vector<const SourceFile*> added;
    for (const SourceFile& f : files) {
        if (const auto it = earlier.find(f.name); it != earlier.end())
            kept.emplace_back(it->second, &f);
        else
            added.push_back(&f);
    }
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<TPackEntry> entries;
    entries.reserve(files.size());
    uint32_t namesHash = 2166136261u;
    const auto add = [&](const SourceFile& f, uint8_t key) {
        TPackEntry e;
        e.Name = f.name;
        e.Key = key;
        e.SourcePath = f.path;
        e.SourceSize = f.size;
        e.SourceModifiedNs = f.modifiedNs;
        entries.push_back(std::move(e));
        namesHash = Fnv1a(f.name, Fnv1a("\\", namesHash));
    };
    for (const auto& [index, f] : kept)
        add(*f, like.EntryList[index].Key);
    for (const SourceFile* f : added)
        add(*f, static_cast<uint8_t>(Fnv1a(f->name)));
    const uint32_t nameKey = options.nameKey ? *options.nameKey : !options.like.empty() ? like.NameKey : namesHash;

    int64_t totalBytes = 0;
    for (const auto& e : entries)
        totalBytes += e.SourceSize;
    ProgressLine progress(io, !options.quiet, int64_t(entries.size()), totalBytes);
    TWriteOptions write;
    write.Progress = [&](int64_t done, int64_t bytes) { progress.Update(done, bytes); };
    write.StopRequested = [] { return InterruptSignal() != 0; };
    if (io.handleInterrupts)
        CatchInterrupts();
    try {
        WriteArchive(options.archive, nameKey, entries, write);
    } catch (const ArchiveLayoutError& e) {
        io.err << "qov: " << PrintablePath(options.archive) << ": " << e.what() << "\n";
        return 2;
    } catch (const WriteStopped&) {
        progress.Finish();
        io.err << "qov: interrupted; " << PrintablePath(options.archive) << " was not written\n";
        return 2;
    } catch (const PlatformError& e) {
        progress.Finish();
        io.err << "qov: " << PrintablePath(e.what()) << "\n";
        return 2;
    }
    progress.Update(int64_t(entries.size()), totalBytes);
    progress.Finish();
    return 0;
}

}  // namespace qov
