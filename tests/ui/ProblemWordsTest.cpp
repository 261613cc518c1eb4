// What the window says of a skipped entry and of a picture it could not
// read: as much as the command says, in its own words.

#include "archive/Skips.h"
#include "platform/PlatformError.h"
#include "platform/Problem.h"
#include "ui/Texts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace qov {
namespace {

// Both tests walk a table of cases and compare whole sentences with literal Chinese ones, so a
// change of wording, punctuation or digit grouping fails here. The first sets a reason and a
// detail on an entry and checks SkipLine; the second hands a problem to ProblemText and, where the
// case has one, to PreviewPictureText. Neither sets a language, so both need Chinese to be in
// force when they run.
TEST(ProblemWords, ASkippedEntrysLineSaysWhatItsDetailSays)
{
    struct Case {
        const char* name;
        SkipReason reason;
        TSkipDetail detail;
        std::string line;
    };
    // Each of these three helpers sets one member of an otherwise default detail, so a case shows
    // the words of that member alone.
    const auto trouble = [](PlatformError error) {
        TSkipDetail d;
        d.Trouble = std::move(error);
        return d;
    };
    const auto refusal = [](TNameRefusal r) {
        TSkipDetail d;
        d.Refusal = r;
        return d;
    };
    const auto damage = [](EntryDamage e) {
        TSkipDetail d;
        d.Damage = e;
        return d;
    };
    // The reason gives the words before the last brackets and the detail those inside; an empty
    // detail adds no brackets.
    const Case cases[] = {
        {"no detail", SkipReason::ParentComponent, {}, "“a”：名称含有“..”，会写到导出目录之外"},
        {"the file system's trouble", SkipReason::NotCreated,
         trouble(PlatformError(FileOperation::Create, "/out/a", ErrorKind::AccessDenied)),
         "“a”：文件系统拒绝建立该文件或其文件夹（“/out/a”：没有访问权限）"},
        {"a name refused", SkipReason::NameNotAllowed, refusal({TNameRefusal::ForbiddenCharacter, ':'}),
         "“a”：名称含有本系统不允许的字符或设备名（名称含有“:”，Windows 不允许在名称中使用）"},
        {"a device's name", SkipReason::NameNotAllowed, refusal({TNameRefusal::DeviceName, 0}),
         "“a”：名称含有本系统不允许的字符或设备名（名称是 Windows 的设备名）"},
        {"the kind of damage", SkipReason::DataOutsideFile, damage(EntryDamage::NegativeSize),
         "“a”：数据超出了资源文件的范围（数据大小小于零）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkippedEntry skipped;
        skipped.Name = "a";
        skipped.Reason = c.reason;
        skipped.Detail = c.detail;
        EXPECT_EQ(SkipLine(skipped), c.line);
    }
}

TEST(ProblemWords, APictureNotReadIsWordedOnceForReportsAndThePreview)
{
    struct Case {
        TProblem problem;
        std::string report;   // an export's or a replacement's
        std::string preview;  // the preview's line
    };
    // Width 70000 must read 70,000, while 3 stays as it is. PictureUnsupported names the format
    // when Text is set, and otherwise falls back to a general sentence.
    const Case cases[] = {
        {{.Reason = TReason::PictureDamaged}, "图片已损坏或不完整。", "这张图片已损坏或不完整，下面显示的是它的字节。"},
        {{.Reason = TReason::PictureTooLarge, .Width = 70000, .Height = 3},
         "图片太大（70,000 × 3 像素）。", "这张图片太大（70,000 × 3 像素），不予显示；下面显示的是它的字节。"},
        {{.Reason = TReason::PictureUnsupported, .Text = "FourCC \"ATC \""}, "不支持的格式：FourCC \"ATC \"。",
         "不支持的格式：FourCC \"ATC \"，下面显示的是它的字节。"},
        {{.Reason = TReason::PictureUnsupported}, "无法读出这张图片。", "无法读出这张图片，下面显示的是它的字节。"},
        {{.Reason = TReason::PictureNotEncoded}, "图片无法写成 PNG。", "这张图片无法写成 PNG，下面显示的是它的字节。"},
        // The kind of damage of an entry a file was to be converted for.
        {{.Reason = TReason::EntryToConvertDamaged, .Index = 2, .Detail = int(EntryDamage::NegativeOffset)},
         "它对应的第 2 个条目已损坏（数据位置小于零），读不出条目原来的格式，无法把文件转换成它（已是条目格式的文件会按原样放入）。",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        EXPECT_EQ(ProblemText(c.problem), c.report);
        // An empty preview marks a problem checked only as a report, here the entry to convert.
        if (!c.preview.empty()) {
            EXPECT_EQ(PreviewPictureText(c.problem), c.preview);
        }
    }
}

}  // namespace
}  // namespace qov
