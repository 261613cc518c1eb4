// What the window remembers between runs: written, read back, replaced.

#include "platform/Settings.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qov {
namespace {

TEST(Settings, WrittenReadBackAndReplaced)
{
#ifndef _WIN32
    // Settings go to a temporary folder here, not to the user's own. Its "config" folder does not
    // exist yet, so the first write has to create it.
    test::TempDir dir;
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
#endif
    const std::string name = "Test.Setting";
    WriteSetting(name, "first");
    // A second name, to show that rewriting the first one later keeps the others, and that a value
    // outside ASCII comes back unchanged.
    WriteSetting("Test.Other", "其他");
    EXPECT_EQ(ReadSetting(name), "first");
    WriteSetting(name, "1,2,3,4");
    EXPECT_EQ(ReadSetting(name), "1,2,3,4");
    EXPECT_EQ(ReadSetting("Test.Other"), "其他");
    EXPECT_FALSE(ReadSetting("Test.Never"));
    // A value of more than one line is not kept.
    WriteSetting(name, "a\nb=c");
    // The refused write leaves the earlier value in place. Stored as it stands, "a\nb=c" would
    // have put a line of its own, "b=c", among the name=value lines.
    EXPECT_EQ(ReadSetting(name), "1,2,3,4");
#ifndef _WIN32
    // Nothing is left beside the file but the file.
    EXPECT_EQ(test::PathsBelow(dir / "config"), (std::vector<std::string>{"qov-unpacker", "qov-unpacker/settings"}));
#endif
}

#ifndef _WIN32
// Only a regular file of the user's own is a settings file: whatever else
// stands at its name is never waited for, followed or replaced.
TEST(Settings, AnythingButARegularFileIsLeftAlone)
{
    struct Case {
        const char* name;
        // An ASSERT inside one of these functions returns from that function only; the lstat after
        // the call stops the test if nothing was made.
        void (*make)(const std::string& path, const std::string& dir);
    };
    const Case cases[] = {
        {"a pipe", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a link to a file",
         [](const std::string& path, const std::string& dir) {
             // A valid setting, so following the link would show up as "from elsewhere" being
             // read.
             test::WriteFile(dir + "/elsewhere", "Test.Setting=from elsewhere\n");
             ASSERT_EQ(::symlink((dir + "/elsewhere").c_str(), path.c_str()), 0);
         }},
        {"a link to nothing",
         [](const std::string& path, const std::string& dir) {
             // Writing through this link would create "nothing", which the comparison of paths at
             // the end would reveal.
             ASSERT_EQ(::symlink((dir + "/nothing").c_str(), path.c_str()), 0);
         }},
        {"a folder", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }},
        {"a file larger than settings are",
         [](const std::string& path, const std::string&) {
             // The first line is a valid setting, so the file must be turned down for its size, a
             // little over 100 KiB, and not for its content.
             test::WriteFile(path, "Test.Setting=large\n" + std::string(100 << 10, '#'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ASSERT_EQ(::mkdir((dir / "config").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((dir / "config/qov-unpacker").c_str(), 0700), 0);
        const std::string path = dir / "config/qov-unpacker/settings";
        c.make(path, dir.Path());
        struct stat before {};
        // lstat describes a link itself, not what it leads to.
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        const auto files = test::FilesBelow(dir.Path());
        const auto paths = test::PathsBelow(dir.Path());

        // On a thread of its own, because opening a pipe that has no other end can block for good.
        // The future's destructor waits for that thread too, so a stuck call has to be released
        // before the test can return.
        auto asked = std::async(std::launch::async, [] {
            WriteSetting("Test.Setting", "ours");
            return ReadSetting("Test.Setting");
        });
        if (asked.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the stuck call go before failing.
            ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
            ::close(::open(path.c_str(), O_RDONLY | O_NONBLOCK));
            FAIL() << "waited for";
        }
        EXPECT_EQ(asked.get(), std::nullopt);
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        // The same inode means that no new file was renamed over the name; the mode covers the
        // type as well as the permissions.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(test::FilesBelow(dir.Path()), files);
        EXPECT_EQ(test::PathsBelow(dir.Path()), paths);
    }
}
#endif

}  // namespace
}  // namespace qov
