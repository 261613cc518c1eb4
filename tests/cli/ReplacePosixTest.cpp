// qov replace (and pack) over an archive where only a POSIX system can set
// it up: symbolic and hard links at the archive's name, and files whose size
// the system does not tell (under /proc, a FIFO).

#include "archive/Analysis.h"
#include "tests/cli/CliSupport.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qov {
namespace {

using test::Entry;
using test::Qov;
using test::TempDir;

class ReplacePosix : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteArchive(dir / "archive.qov", 0x1234, {Entry("a.txt", "old a"), Entry("b.txt", "old b")});
        original = test::ReadFile(dir / "archive.qov");
        test::WriteFile(dir / "new.txt", "NEW");
        ASSERT_EQ(Qov({"replace", "-q", dir / "archive.qov", "a.txt", dir / "new.txt", "-o", dir / "replaced.qov"}).code, 0);
        replaced = test::ReadFile(dir / "replaced.qov");
        test::MakeTree(dir / "src", {{"a.txt", "packed"}});
    }

    // Everything below `folder` as test::Snapshot gives it, the archives
    // named: "old" as it was, "new" with a.txt replaced.
    std::map<std::string, std::string> Seen(const std::string& folder) const
    {
        std::map<std::string, std::string> seen = test::Snapshot(folder);
        for (auto& [path, what] : seen) {
            if (what == "file: " + original)
                what = "old";
            else if (what == "file: " + replaced)
                what = "new";
        }
        return seen;
    }

    TempDir dir;
    std::string original;
    std::string replaced;
};

TEST_F(ReplacePosix, LinksAreWrittenThroughAndHardLinkedArchivesRefused)
{
    const auto link = [](const std::string& target, const std::string& at) {
        ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
    };
    const auto hardLink = [](const std::string& target, const std::string& at) {
        ASSERT_EQ(::link(target.c_str(), at.c_str()), 0) << at;
    };
    struct Case {
        const char* name;
        std::function<void(const std::string& w)> setUp;  // beside w/a.qov, the archive
        std::vector<std::string> args;                     // with "W" for w
        int code;
        std::vector<std::string> said;  // each in the message
        std::map<std::string, std::string> left;  // what w then holds
    };
    const Case cases[] = {
        {"through a chain of links from another folder",
         [&](const std::string& w) {
             test::MakeDir(w + "/sub");
             link("a.qov", w + "/l1");
             link("../l1", w + "/sub/l2");
         },
         {"replace", "-q", "W/sub/l2", "a.txt", "NEW"},
         0,
         {},
         {{"a.qov", "new"}, {"l1", "link -> a.qov"}, {"sub", "dir"}, {"sub/l2", "link -> ../l1"}}},
        // -o through a link writes the file it names, as a shell's > would.
        {"-o an existing link",
         [&](const std::string& w) {
             test::WriteFile(w + "/t.qov", "theirs");
             link("t.qov", w + "/out.qov");
         },
         {"replace", "-q", "W/a.qov", "a.txt", "NEW", "-o", "W/out.qov"},
         0,
         {},
         {{"a.qov", "old"}, {"out.qov", "link -> t.qov"}, {"t.qov", "new"}}},
        {"-o a link that leads nowhere",
         [&](const std::string& w) { link("missing.qov", w + "/out.qov"); },
         {"replace", "-q", "W/a.qov", "a.txt", "NEW", "-o", "W/out.qov"},
         2,
         {"out.qov\": a symbolic link that leads nowhere"},
         {{"a.qov", "old"}, {"out.qov", "link -> missing.qov"}}},
        {"a hard-linked archive in place",
         [&](const std::string& w) { hardLink(w + "/a.qov", w + "/h.qov"); },
         {"replace", "-q", "W/a.qov", "a.txt", "NEW"},
         2,
         {"a.qov\": it has other hard links, which would go on naming the old file",
          "a.qov was not written (-o writes the new archive to another name)"},
         {{"a.qov", "old"}, {"h.qov", "old"}}},
        {"a hard-linked archive written elsewhere",
         [&](const std::string& w) { hardLink(w + "/a.qov", w + "/h.qov"); },
         {"replace", "-q", "W/a.qov", "a.txt", "NEW", "-o", "W/b.qov"},
         0,
         {},
         {{"a.qov", "old"}, {"b.qov", "new"}, {"h.qov", "old"}}},
        {"pack over a hard-linked archive",
         [&](const std::string& w) { hardLink(w + "/a.qov", w + "/h.qov"); },
         {"pack", "-q", "SRC", "W/a.qov"},
         2,
         {"a.qov\": it has other hard links"},
         {{"a.qov", "old"}, {"h.qov", "old"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = dir / ("w" + std::to_string(n++));
        test::MakeDir(w);
        test::WriteFile(w + "/a.qov", original);
        c.setUp(w);
        std::vector<std::string> args;
        for (std::string arg : c.args) {
            if (arg.rfind("W", 0) == 0)
                arg = w + arg.substr(1);
            else if (arg == "NEW")
                arg = dir / "new.txt";
            else if (arg == "SRC")
                arg = dir / "src";
            args.push_back(arg);
        }
        const test::QovResult r = Qov(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        for (const std::string& said : c.said)
            EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
        if (c.said.empty()) {
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(Seen(w), c.left);
    }
}

// A FILE the system says is empty, or gives no size for, is read to its
// end: the entry holds what was read.
TEST_F(ReplacePosix, AFileWithoutASizeIsReadToItsEnd)
{
    const std::string archive = dir / "archive.qov";
    const auto entry = [&] { return Qov({"cat", archive, "b.txt"}).out; };

    // Under /proc: a size of 0, whatever it holds.
    struct stat st {};
    ASSERT_EQ(::stat("/proc/self/cmdline", &st), 0);
    ASSERT_EQ(st.st_size, 0);
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string cmdline{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(cmdline.empty());
    const test::QovResult proc = Qov({"replace", "-q", archive, "b.txt", "/proc/self/cmdline"});
    ASSERT_EQ(proc.code, 0) << proc.err;
    EXPECT_EQ(entry(), cmdline);

    // A FIFO, fed more than a pipe holds at once by a writer that opens it
    // once qov does.
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string data = test::Pattern(300000, 5);
    std::thread writer([&] {
        int fd = -1;
        for (int i = 0; i < 20000 && fd < 0; ++i) {
            fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (fd < 0)
            return;
        ::fcntl(fd, F_SETFL, 0);
        for (size_t done = 0; done < data.size();) {
            const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        ::close(fd);
    });
    const test::QovResult piped = Qov({"replace", "-q", archive, "b.txt", fifo});
    writer.join();
    ASSERT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(entry(), data);
    EXPECT_EQ(Qov({"cat", archive, "a.txt"}).out, "old a");
}

}  // namespace
}  // namespace qov
