// What happens to `qov` while it writes: Ctrl+C or a termination request
// (the file it was writing goes, and the program ends as the signal would
// have ended it), and its inputs changing under it (the command is paused
// with SIGSTOP at a known point, the change made, and the command resumed,
// so each race is certain).

#include "archive/Format.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace qov {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

constexpr int64_t kBigSize = int64_t(1) << 30;

// An archive of one entry of 1 GiB whose data is a hole, so it costs no disk;
// with `added`, an entry "n.txt" of these bytes after it.
void WriteSparseArchive(const std::string& path, const std::string& added = {})
{
    const std::string name = "big.bin";
    const std::string second = "n.txt";
    const int count = added.empty() ? 1 : 2;
    const int64_t data = kNamesStart + 1 + int64_t(name.size()) + (added.empty() ? 0 : 1 + int64_t(second.size()));
    const int64_t directory = data + kBigSize + int64_t(added.size());
    std::string head(size_t(data), '\0');
    test::Put32(head, 0, kSignature);
    test::Put32(head, 4, uint32_t(count));
    test::Put32(head, 8, 0);  // name key 0: the names are stored plain
    test::Put32(head, 12, uint32_t(directory));
    head[16] = char(name.size());
    head.replace(17, name.size(), name);
    if (!added.empty()) {
        head[17 + name.size()] = char(second.size());
        head.replace(18 + name.size(), second.size(), second);
    }
    std::string dir(4 + 16 * size_t(count), '\0');
    test::Put32(dir, 4, uint32_t(data));
    test::Put32(dir, 8, uint32_t(kBigSize));
    if (!added.empty()) {
        test::Put32(dir, 20, uint32_t(data + kBigSize));
        test::Put32(dir, 24, uint32_t(added.size()));
    }
    test::WriteFile(path, head);
    fs::resize_file(path, uintmax_t(data + kBigSize));
    std::FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite(added.data(), 1, added.size(), f);
    std::fwrite(dir.data(), 1, dir.size(), f);
    std::fclose(f);
}

// How much process `pid` has written of the file it writes in `dir`: one
// under a temporary name there, or one of no name yet, which only
// /proc/PID/fd shows ("DIR/#INODE (deleted)"). Nothing while it writes none.
std::optional<int64_t> Writing(int pid, const std::string& dir)
{
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = fs::read_symlink(fd.path(), error).string();
        const bool named = target.rfind(dir + "/.qovtmp-", 0) == 0;
        const bool unnamed = target.rfind(dir + "/#", 0) == 0 && target.ends_with(" (deleted)");
        struct stat st {};
        if ((named || unnamed) && ::stat(fd.path().c_str(), &st) == 0)
            return int64_t(st.st_size);
    }
    return std::nullopt;
}

// Sends `signal` once the command writes a file in `dir` (and has written
// more than `past` bytes of it).
std::function<void(int)> SignalWhenWriting(const std::string& dir, int signal, bool& sent, int64_t past = -1)
{
    return [&dir, signal, &sent, past](int pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Writing(pid, dir).value_or(-1) > past) {
                ::kill(pid, signal);
                sent = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
}

TEST(Interrupt, LeavesNoPartlyWrittenFileAndEndsAsTheSignalWould)
{
    TempDir root;
    WriteSparseArchive(root / "big.qov");
    ASSERT_EQ(::mkdir((root / "out").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((root / "src").c_str(), 0777), 0);
    test::WriteFile(root / "src/big.bin", "");
    fs::resize_file(root / "src/big.bin", uintmax_t(kBigSize));
    ASSERT_EQ(::mkdir((root / "packed").c_str(), 0777), 0);
    // A patch adding an entry after the GiB, applied in place.
    ASSERT_EQ(::mkdir((root / "apply").c_str(), 0777), 0);
    WriteSparseArchive(root / "apply/a.qov");
    WriteSparseArchive(root / "m.qov", "new");
    const auto made = test::RunProcess(test::QovProgram(), {"patch", "create", "-q", root / "apply/a.qov", root / "m.qov", root / "p.qovpatch"});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string watched;  // where the temporary file shows
        int signal;
        std::vector<std::string> left{};  // what is there afterwards
    };
    const Case cases[] = {
        {"extract, SIGTERM", {"extract", root / "big.qov", root / "out"}, root / "out", SIGTERM},
        {"extract, SIGINT", {"extract", root / "big.qov", root / "out"}, root / "out", SIGINT},
        {"pack, SIGTERM", {"pack", root / "src", root / "packed/p.qov"}, root / "packed", SIGTERM},
        {"patch apply, SIGINT", {"patch", "apply", root / "apply/a.qov", root / "p.qovpatch"}, root / "apply", SIGINT,
         {"a.qov"}},
        {"rename, SIGINT", {"rename", root / "big.qov", "big.bin", "huge.bin", "-o", root / "packed/r.qov"},
         root / "packed", SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool sent = false;
        const test::ProcessResult r = test::RunProcess(test::QovProgram(), c.args, {}, SignalWhenWriting(c.watched, c.signal, sent));
        ASSERT_TRUE(sent) << "the command ended before it was signalled: " << r.err;
        EXPECT_EQ(r.signal, c.signal) << r.err;
        EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
        EXPECT_EQ(test::PathsBelow(c.watched), c.left);
    }
}

// Killed outright (SIGKILL: no handler runs) while it writes, pack and
// replace leave nothing beside the archive, and extract nothing in its
// folder: the file they write has no name until it is whole. Temporary files that runs killed where names are needed
// left behind (a file system without unnamed files) are removed by a later
// run, but only those: one of a process still running, and anything else of
// a like name, stay.
TEST(Interrupt, AKilledCommandLeavesNothingAndALaterRunRemovesWhatDeadRunsLeft)
{
    TempDir root;
    ASSERT_EQ(::mkdir((root / "src").c_str(), 0777), 0);
    test::WriteFile(root / "src/big.bin", "");
    fs::resize_file(root / "src/big.bin", uintmax_t(kBigSize));
    ASSERT_EQ(::mkdir((root / "packed").c_str(), 0777), 0);
    const std::string archive = BuildArchive(3, {test::Entry("big.bin", "old")});
    WriteSparseArchive(root / "big.qov");

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> left;  // in packed/ afterwards
    };
    const Case cases[] = {
        {"pack", {"pack", root / "src", root / "packed/p.qov"}, {}},
        {"replace", {"replace", root / "packed/x.qov", "big.bin", root / "src/big.bin"}, {"x.qov"}},
        {"extract", {"extract", root / "big.qov", root / "packed"}, {}},
    };
    int killed = 0;  // the last, whose number a later run sees as gone
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "packed");
        fs::create_directory(root / "packed");
        if (!c.left.empty())
            test::WriteFile(root / "packed/x.qov", archive);
        bool sent = false;
        const test::ProcessResult r = test::RunProcess(test::QovProgram(), c.args, {}, [&](int pid) {
            killed = pid;
            SignalWhenWriting(root / "packed", SIGKILL, sent, 1 << 20)(pid);
        });
        ASSERT_TRUE(sent) << "the command ended before it was killed: " << r.err;
        EXPECT_EQ(r.signal, SIGKILL);
        EXPECT_EQ(test::PathsBelow(root / "packed"), c.left);
        if (!c.left.empty()) {
            EXPECT_TRUE(test::ReadFile(root / "packed/x.qov") == archive);
        }
    }

    // What runs that are gone, and a running one, left where names are needed.
    const std::string packed = root / "packed/";
    fs::remove_all(packed);
    fs::create_directory(packed);
    const std::string dead = ".qovtmp-" + std::to_string(killed) + "-";
    const std::string running = ".qovtmp-" + std::to_string(::getpid()) + "-0";
    for (const std::string& name : {dead + "0", dead + "1", running, "qovtmp-" + std::to_string(killed) + "-0", dead + "x",
                                    dead + "2.part", dead + "9.old"})
        test::WriteFile(packed + name, "left");
    ASSERT_EQ(::chmod((packed + dead + "1").c_str(), 0200), 0);  // an archive's own permissions
    // Of a dead run's name, but what that run never leaves: a link, a
    // folder, a file with a second name, one held locked (written now), and,
    // where this test may give it away, another user's. And a file put
    // aside (".old"), which may be the only copy of what it replaced.
    fs::create_symlink(root / "src/big.bin", packed + dead + "3");
    fs::create_directory(packed + dead + "4");
    test::WriteFile(packed + dead + "5", "linked");
    fs::create_hard_link(packed + dead + "5", root / "packed/second name");
    test::WriteFile(packed + dead + "6", "locked");
    const int locked = ::open((packed + dead + "6").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(locked, LOCK_EX), 0);
    std::vector<std::string> kept = {dead + "2.part", dead + "3", dead + "4", dead + "5", dead + "6", dead + "9.old",
                                     dead + "x", running, "p.qov", "qovtmp-" + std::to_string(killed) + "-0", "second name"};
    if (::geteuid() == 0) {
        test::WriteFile(packed + dead + "7", "theirs");
        ASSERT_EQ(::chown((packed + dead + "7").c_str(), 65534, 65534), 0);
        kept.push_back(dead + "7");
    }
    test::WriteFile(root / "src/big.bin", "small now");
    const test::ProcessResult r = test::RunProcess(test::QovProgram(), {"pack", "-q", root / "src", root / "packed/p.qov"});
    ::close(locked);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(test::PathsBelow(root / "packed"), kept);
    EXPECT_EQ(test::ReadFile(packed + running), "left");
}

// Whether process `pid` has the file at `path` open now.
bool HasOpen(int pid, const std::string& path)
{
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        if (fs::read_symlink(fd.path(), error) == path)
            return true;
    return false;
}

// Comparing two archives of 1 GiB entries stops on Ctrl+C between blocks:
// asked once both archives are open, which they are only while compared.
TEST(Interrupt, DiffStopsComparing)
{
    TempDir root;
    WriteSparseArchive(root / "old.qov");
    WriteSparseArchive(root / "new.qov");
    bool sent = false;
    const test::ProcessResult r =
        test::RunProcess(test::QovProgram(), {"diff", root / "old.qov", root / "new.qov"}, {}, [&](int pid) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < deadline) {
                if (HasOpen(pid, root / "old.qov") && HasOpen(pid, root / "new.qov")) {
                    ::kill(pid, SIGINT);
                    sent = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    ASSERT_TRUE(sent) << "the comparison ended before it was interrupted: " << r.err;
    EXPECT_EQ(r.signal, SIGINT) << r.err;
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

// Pauses `pid` at the moment `ready()` holds, calls `change()` while it is
// paused (only when `ready()` still holds then), and lets it go on.
std::function<void(int)> ChangeWhilePaused(std::function<bool(int)> ready, std::function<void()> change, bool& changed)
{
    return [ready, change, &changed](int pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && !changed) {
            if (ready(pid)) {
                ::kill(pid, SIGSTOP);
                if (ready(pid)) {
                    change();
                    changed = true;
                }
                ::kill(pid, SIGCONT);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
}

// Gives `path` the modification time `seconds`.
void SetTime(const std::string& path, time_t seconds)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(Races, AnInputChangedWhileTheCommandRunsFailsItAndNamesIt)
{
    TempDir root;
    const std::string archive = root / "big.qov";
    const std::string src = root / "src";
    ASSERT_EQ(::mkdir(src.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((root / "out").c_str(), 0777), 0);

    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::vector<std::string> args;
        std::function<bool(int pid)> ready;  // the point to change the input at
        std::function<void()> change;
        std::string said;  // in the message
        std::string left;  // once the command failed, this folder holds...
        std::map<std::string, std::string> files;  // ...these files only
    };
    const auto writingBig = [&](int pid) { return Writing(pid, root / "out").has_value(); };
    // Replacing an entry of out/x.qov with src/a.big, which takes a while
    // to copy, while another program may rename its own archive over it.
    const std::string theirs = BuildArchive(7, {test::Entry("theirs.txt", "a newer archive")});
    const auto replacing = [&](int pid) { return Writing(pid, root / "out") && HasOpen(pid, src + "/a.big"); };
    const auto theirsRenamedIn = [&] {
        test::WriteFile(root / "theirs.qov", theirs);
        fs::rename(root / "theirs.qov", root / "out/x.qov");
    };
    const auto archiveAndBigFile = [&] {
        WriteArchive(root / "out/x.qov", 1, {test::Entry("big.bin", "old")});
        fs::remove_all(src);
        fs::create_directory(src);
        test::WriteFile(src + "/a.big", "");
        fs::resize_file(src + "/a.big", uintmax_t(256) << 20);
        fs::remove(root / "link.qov");
        fs::create_symlink(root / "out/x.qov", root / "link.qov");
    };
    const auto readingBig = [&](int pid) { return HasOpen(pid, src + "/a.big"); };
    const auto bigSource = [&](const std::map<std::string, std::string>& others) {
        fs::remove_all(src);
        fs::create_directory(src);
        test::WriteFile(src + "/a.big", "");
        fs::resize_file(src + "/a.big", uintmax_t(kBigSize));
        for (const auto& [name, data] : others) {
            test::WriteFile(src + "/" + name, data);
            SetTime(src + "/" + name, 1000000000);
        }
    };
    const Case cases[] = {
        {"extract, the archive cut short",
         [&] { WriteSparseArchive(archive); },
         {"extract", archive, root / "out"},
         writingBig,
         [&] { fs::resize_file(archive, 1 << 20); },
         "has changed since it was analysed",
         root / "out",
         {}},
        {"extract, the archive rewritten in place",
         [&] { WriteSparseArchive(archive); },
         {"extract", archive, root / "out"},
         writingBig,
         [&] {
             const int fd = ::open(archive.c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, "new", 3, 4096), 3);
             ::close(fd);
             SetTime(archive, 1234567890);
         },
         "has changed since it was analysed",
         {},
         {}},
        {"pack, a listed file swapped for a link to a file outside, same size and time",
         [&] {
             bigSource({{"b.txt", "inside"}});
             test::WriteFile(root / "secret", "SECRET");
             SetTime(root / "secret", 1000000000);
         },
         {"pack", src, root / "out/p.qov"},
         readingBig,
         [&] {
             fs::remove(src + "/b.txt");
             fs::create_symlink(root / "secret", src + "/b.txt");
         },
         "b.txt\": the file changed while it was read",
         root / "out",
         {}},
        {"pack, an empty file given content",
         [&] { bigSource({{"0.txt", ""}}); },
         {"pack", src, root / "out/p.qov"},
         readingBig,
         [&] { test::WriteFile(src + "/0.txt", "late"); },
         "0.txt\": the file changed while it was read",
         root / "out",
         {}},
        // Theirs stays at the name; ours is not put in its place.
        {"replace, another archive renamed into place before ours is",
         archiveAndBigFile,
         {"replace", root / "out/x.qov", "big.bin", src + "/a.big"},
         replacing,
         theirsRenamedIn,
         "x.qov\" has changed since it was analysed",
         root / "out",
         {{"x.qov", theirs}}},
        {"replace through a link, another archive renamed into place before ours is",
         archiveAndBigFile,
         {"replace", root / "link.qov", "big.bin", src + "/a.big"},
         replacing,
         theirsRenamedIn,
         "link.qov\" has changed since it was analysed",
         root / "out",
         {{"x.qov", theirs}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "out");
        fs::create_directory(root / "out");
        c.setUp();
        bool changed = false;
        const test::ProcessResult r =
            test::RunProcess(test::QovProgram(), c.args, {}, ChangeWhilePaused(c.ready, c.change, changed));
        ASSERT_TRUE(changed) << "the command ended before its input could be changed: " << r.err;
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        if (!c.left.empty()) {
            std::vector<std::string> names;
            for (const auto& [name, data] : c.files) {
                names.push_back(name);
                // Not printed: a file left wrongly may hold a quarter of a GiB.
                EXPECT_TRUE(test::ReadFile(c.left + "/" + name) == data) << name << " holds other bytes";
            }
            EXPECT_EQ(test::PathsBelow(c.left), names);
        }
    }
}

}  // namespace
}  // namespace qov
