// Where a link leads, as the system gives it (\\?\C:\...), is shown as the
// user writes paths; the long form stays only where the short one would
// name something else.

#include "platform/win32/Win32.h"

#include <gtest/gtest.h>

#include <string>

namespace qov {
namespace {

TEST(ShownPath, TheSystemsLongFormIsShownAsTheUserWritesIt)
{
    const std::wstring deep = L"C:\\Games\\" + std::wstring(300, L'd') + L"\\data.qov";
    const struct {
        std::wstring given, shown;
    } cases[] = {
        {L"\\\\?\\C:\\Games\\data.qov", L"C:\\Games\\data.qov"},
        {L"\\\\?\\d:\\data.qov.bak2", L"d:\\data.qov.bak2"},
        {L"\\\\?\\UNC\\server\\share\\Games\\data.qov", L"\\\\server\\share\\Games\\data.qov"},
        {L"\\\\?\\" + deep, deep},
        // Already as the user writes it, or a form with no short one.
        {L"C:\\Games\\data.qov", L"C:\\Games\\data.qov"},
        {L"\\\\server\\share\\data.qov", L"\\\\server\\share\\data.qov"},
        {L"\\\\?\\Volume{0b1e2c3d-0000-0000-0000-100000000000}\\data.qov",
         L"\\\\?\\Volume{0b1e2c3d-0000-0000-0000-100000000000}\\data.qov"},
        // Names the short form would read otherwise keep the long one.
        {L"\\\\?\\C:\\Games\\data.qov.", L"\\\\?\\C:\\Games\\data.qov."},
        {L"\\\\?\\C:\\Games\\data.qov ", L"\\\\?\\C:\\Games\\data.qov "},
        {L"\\\\?\\C:\\Games\\..\\data.qov", L"\\\\?\\C:\\Games\\..\\data.qov"},
        {L"\\\\?\\C:\\Games\\a/b", L"\\\\?\\C:\\Games\\a/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win32::ShownPath(c.given), c.shown) << win32::Narrow(c.given);
}

}  // namespace
}  // namespace qov
