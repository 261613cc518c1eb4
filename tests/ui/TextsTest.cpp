// The window's texts in both languages: every text has its English, with the
// same values in it and the same closing punctuation; the Chinese ones stay
// the designed ones; the messages put together read in the language chosen.

#include "archive/Skips.h"
#include "platform/PlatformError.h"
#include "platform/Problem.h"
#include "tests/support/TestSupport.h"
#include "ui/Design.h"
#include "ui/Texts.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace qov {
namespace {

// The language chosen for one test, Chinese again after it.
class InEnglish {
public:
    InEnglish() { SetLanguage(TLanguage::English); }
    ~InEnglish() { SetLanguage(TLanguage::Chinese); }
};

// The values a pattern takes: each {N} in it.
std::multiset<std::string> Values(const std::string& text)
{
    std::multiset<std::string> values;
    for (size_t i = 0; i + 2 < text.size(); ++i)
        if (text[i] == '{' && text[i + 1] >= '0' && text[i + 1] <= '9' && text[i + 2] == '}')
            values.insert(text.substr(i, 3));
    return values;
}

bool HoldsHan(const std::string& text)
{
    // U+3000 to U+9FFF and the full-width forms: E3 to E9 and EF BC-BF lead bytes in UTF-8.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0xE3 && c <= 0xE9)
            return true;
        if (c == 0xEF && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0xBC)
            return true;
    }
    return false;
}

// What a text's end says: it asks more (an ellipsis), asks, exclaims,
// introduces what follows, or ends a sentence; nothing otherwise.
char EndRole(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    struct Ending {
        const char* Chinese;
        const char* English;
        char Role;
    };
    static const Ending endings[] = {
        {"…", "…", '~'}, {"？", "?", '?'}, {"！", "!", '!'}, {"：", ":", ':'}, {"。", ".", '.'},
    };
    for (const Ending& e : endings)
        if (text.ends_with(e.Chinese) || text.ends_with(e.English))
            return e.Role;
    return 0;
}

TEST(Texts, EveryTextHasAnEnglishWithItsValuesAndItsEnding)
{
    // The texts that name a language are named in its own words, Chinese too.
    const std::set<const TText*> inTheirOwnWords = {&kMenuLanguage, &kLanguageChinese};
    ASSERT_FALSE(AllTexts().empty());
    for (const TText* text : AllTexts()) {
        SCOPED_TRACE(text->Chinese());
        const std::string& english = text->English();
        EXPECT_FALSE(english.empty()) << "no English";
        if (!inTheirOwnWords.count(text)) {
            EXPECT_FALSE(HoldsHan(english)) << english;
        }
        EXPECT_EQ(Values(english), Values(text->Chinese())) << english;
        EXPECT_EQ(EndRole(english), EndRole(text->Chinese())) << english;
    }
}

// A text declared in the Chinese table as a plain string would have no
// English and escape the test above: every text there is a TText.
TEST(Texts, TheChineseTableDeclaresEveryTextAsOne)
{
    std::istringstream header(test::ReadFile(std::string(QOV_SOURCE_DIR) + "/ui/Texts.h"));
    int number = 0;
    for (std::string line; std::getline(header, line);) {
        ++number;
        for (const char* plain : {"inline const std::string k", "inline const std::u16string k", "const char* k",
                                  "const char k", "std::string_view k"}) {
            EXPECT_EQ(line.find(plain), std::string::npos) << "ui/Texts.h:" << number << ": " << line;
        }
    }
}

TEST(Texts, TheChineseAreTheDesignedOnesWhateverTheLanguage)
{
    struct Case {
        const TText& text;
        const char* designed;
    };
    const Case cases[] = {
        {kTitle, "QOV资源文件解包器"},      {kLabel1, "资源文件："},       {kLabel2, "导出目录："},
        {kButtonAnalyse, "分析文件"},      {kButtonExport, "开始导出"},   {kTextExported, "导出完毕！"},
        {kTextReallyQuit, "是否真的要退出？"}, {kMenuExportConverted, "导出为常用格式…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.designed);
        EXPECT_EQ(std::string(c.text), c.designed);
        InEnglish english;
        EXPECT_EQ(c.text.Chinese(), c.designed);
        EXPECT_NE(std::string(c.text), c.designed);
    }
    EXPECT_EQ(IntroductoryText()[2], "本工具可以解开这款游戏的大部分资源包。");
}

TEST(Texts, MessagesReadInTheLanguageChosenAndBackAgain)
{
    SkippedEntry skipped;
    skipped.Name = "a";
    skipped.Reason = SkipReason::NotCreated;
    skipped.Detail.Trouble = PlatformError(FileOperation::Create, "/out/a", ErrorKind::AccessDenied);
    TProblem notInCodePage;
    notInCodePage.Reason = TReason::TextNotInCodePage;
    notInCodePage.Number = 3;
    notInCodePage.Detail = 7;
    notInCodePage.Character = 0x1F600;
    notInCodePage.Text = "GBK";
    struct Case {
        const char* name;
        std::function<std::string()> message;
        std::string chinese;
        std::string english;
    };
    const Case cases[] = {
        {"a size", [] { return ByteSizeText(1234567); }, "1,234,567 字节 (1.2 MB)", "1,234,567 bytes (1.2 MB)"},
        {"where the find box is", [] { return FindPositionText(3, 1200); }, "第 3 个，共 1,200 个", "3 of 1,200"},
        {"a skipped entry, its detail without the full stop", [&] { return SkipLine(skipped); },
         "“a”：文件系统拒绝建立该文件或其文件夹（“/out/a”：没有访问权限）",
         "\"a\": the file system refused to create the file or its folder (\"/out/a\": Access denied)"},
        {"values in another order", [&] { return ProblemText(notInCodePage); },
         "第 3 行第 7 列的字符 U+1F600 无法用 GBK 编码写入。",
         "The character U+1F600 at line 3, column 7 cannot be written in GBK."},
        {"a filter for the replace dialog", [] { return ReplaceFilter("a.ogg"); },
         "OGG 音频 (*.ogg)|*.ogg;*.OGG|所有文件 (*.*)|*.*", "OGG sounds (*.ogg)|*.ogg;*.OGG|All files (*.*)|*.*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message(), c.chinese);
        {
            InEnglish english;
            EXPECT_EQ(c.message(), c.english);
        }
        EXPECT_EQ(c.message(), c.chinese);
    }
}

TEST(Texts, FillPutsEachValueWhereItsPatternSaysAndNoMore)
{
    // A value holding a pattern's braces (a name from an archive) is not
    // filled again; a value not given leaves nothing.
    EXPECT_EQ(Fill(words::kReplaceTitle, {"{0}{1}"}), "替换 {0}{1}");
    EXPECT_EQ(Fill(words::kFindPosition, {"3"}), "第 3 个，共  个");
    InEnglish english;
    EXPECT_EQ(Fill(words::kProblemPictureSizeDiffers, {"1", "2", "3", "4"}),
              "The picture is 1 × 2 pixels, the entry's is 3 × 4; please use a picture of the same size.");
}

}  // namespace
}  // namespace qov
