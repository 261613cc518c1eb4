// What the window remembers between runs: written, read back, replaced.

#include "platform/Settings.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace qov {
namespace {

TEST(Settings, WrittenReadBackAndReplaced)
{
#ifndef _WIN32
    test::TempDir dir;
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
#endif
    const std::string name = "Test.Setting";
    WriteSetting(name, "first");
    WriteSetting("Test.Other", "其他");
    EXPECT_EQ(ReadSetting(name), "first");
    WriteSetting(name, "1,2,3,4");
    EXPECT_EQ(ReadSetting(name), "1,2,3,4");
    EXPECT_EQ(ReadSetting("Test.Other"), "其他");
    EXPECT_FALSE(ReadSetting("Test.Never"));
    // A value of more than one line is not kept.
    WriteSetting(name, "a\nb=c");
    EXPECT_EQ(ReadSetting(name), "1,2,3,4");
#ifndef _WIN32
    // Nothing is left beside the file but the file.
    EXPECT_EQ(test::PathsBelow(dir / "config"), (std::vector<std::string>{"qov-unpacker", "qov-unpacker/settings"}));
#endif
}

}  // namespace
}  // namespace qov
