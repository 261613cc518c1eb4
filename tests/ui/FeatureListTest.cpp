// The feature list, written once in Chinese and in English, names every
// command of the tree's menu and its shortcut, in both.

#include "tests/support/TestSupport.h"
#include "ui/Design.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

TEST(FeatureList, NamesEveryCommandOfTheTreesMenu)
{
    const auto lists = test::FeatureLists(QOV_SOURCE_DIR);
    for (const char* language : {"中文", "English"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(lists.count(language));
        const std::string& list = lists.at(language);
        for (const TDesignedMenuItem& item : kTreeMenu) {
            EXPECT_NE(list.find(*item.Caption), std::string::npos) << *item.Caption;
            if (item.Shortcut) {
                EXPECT_NE(list.find(item.Shortcut), std::string::npos) << item.Shortcut;
            }
        }
    }
}

}  // namespace
}  // namespace qov
