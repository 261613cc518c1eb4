#include "platform/TextCodec.h"
#include "platform/Unicode.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <thread>

namespace qov {
namespace {

// Double-byte characters whose second byte is 0x5C, the backslash.
struct TrailBackslashCase {
    const char* name;
    const char* codePage;
    std::string bytes;
    std::u16string text;
};

void PrintTo(const TrailBackslashCase& c, std::ostream* os)
{
    *os << c.name;
}

// GB18030 is missing where Windows is Wine (version 8).
bool HasCodePage(const char* name)
{
    try {
        TextCodec codec(name);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

const std::vector<const char*>& EveryCodePage()
{
    static const std::vector<const char*> pages = [] {
        std::vector<const char*> out;
        for (const char* page : {"GBK", "GB18030", "BIG5", "SHIFT_JIS", "UTF-8"})
            if (HasCodePage(page))
                out.push_back(page);
        return out;
    }();
    return pages;
}

class TrailBackslash : public ::testing::TestWithParam<TrailBackslashCase> {};

TEST_P(TrailBackslash, DecodesAsOneCharacterNotASeparator)
{
    const auto& c = GetParam();
    if (!HasCodePage(c.codePage))
        GTEST_SKIP() << c.codePage << " is not on this system";
    TextCodec codec(c.codePage);
    // folder \ character \ file: only the two real separators survive.
    const std::string name = "d\\" + c.bytes + "\\f";
    EXPECT_EQ(codec.ToUtf16(name), u"d\\" + c.text + u"\\f");
    EXPECT_EQ(codec.FromUtf16(codec.ToUtf16(name)), name);
}

INSTANTIATE_TEST_SUITE_P(CodePages, TrailBackslash,
    ::testing::Values(
        TrailBackslashCase{"GBK_jou", "GBK", "\x81\x5C", u"乗"},
        TrailBackslashCase{"GBK_ji", "GBK", "\x87\x5C", u"嘰"},
        TrailBackslashCase{"GBK_cheng", "GBK", "\xD5\x5C", u"誠"},
        TrailBackslashCase{"GB18030_cheng", "GB18030", "\xD5\x5C", u"誠"},
        TrailBackslashCase{"BIG5_xu", "BIG5", "\xB3\x5C", u"許"},
        TrailBackslashCase{"SJIS_hyou", "SHIFT_JIS", "\x95\x5C", u"表"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextCodec, UndecodableBytesBecomeEscapesAndComeBack)
{
    struct Case {
        const char* name;
        const char* codePage;
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"lone byte 0xFF", "GBK", "a\xFF" "b", u"a\uF7FF" "b"},
        {"lead byte at the end", "GBK", "ab\x81", u"ab\uF781"},
        {"lead byte before a slash", "GBK", "\x81/x", u"\uF781/x"},
        {"lead byte before a dot", "GBK", "\x81..", u"\uF781.."},
        {"stray continuation", "UTF-8", "\x80", u"\uF780"},
        // A character that decodes into the escape range is escaped itself,
        // or it could not be told from an escaped byte.
        {"escape-range character", "UTF-8", "\xEF\x9C\x80", u"\uF7EF\uF79C\uF780"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextCodec codec(c.codePage);
        EXPECT_EQ(codec.ToUtf16(c.bytes), c.text);
        EXPECT_EQ(codec.FromUtf16(c.text), c.bytes);
    }
}

TEST(TextCodec, AnyBytesRoundTripAndNeverGainSeparatorsOrDots)
{
    std::mt19937 random(7);
    for (const char* page : EveryCodePage()) {
        SCOPED_TRACE(page);
        TextCodec codec(page);
        for (int n = 0; n < 3000; ++n) {
            std::string bytes(random() % 12, '\0');
            for (auto& b : bytes)
                b = static_cast<char>(0x80 + random() % 0x80);
            const std::u32string text = codec.ToCodePoints(bytes);
            ASSERT_EQ(codec.FromCodePoints(text), bytes);
            for (char32_t c : text) {
                ASSERT_NE(c, U'/');
                ASSERT_NE(c, U'\\');
                ASSERT_NE(c, U'.');
            }
            ASSERT_EQ(Utf8ToUtf16(codec.ToUtf8(bytes)), codec.ToUtf16(bytes));
        }
    }
}

TEST(TextCodec, NamesAndAliases)
{
    const std::pair<const char*, const char*> cases[] = {
        {"gbk", "GBK"}, {"CP936", "GBK"}, {"936", "GBK"}, {"gb18030", "GB18030"},
        {"Big5", "BIG5"}, {"shift_jis", "SHIFT_JIS"}, {"CP932", "SHIFT_JIS"}, {"utf8", "UTF-8"},
    };
    for (const auto& [given, known] : cases) {
        if (HasCodePage(known)) {
            EXPECT_EQ(TextCodec(given).Name(), known) << given;
        }
    }
    EXPECT_THROW(TextCodec("NO-SUCH-PAGE"), std::invalid_argument);
    // Not ASCII-compatible: backslashes and dots would mean nothing.
    EXPECT_THROW(TextCodec("UTF-16LE"), std::invalid_argument);
}

TEST(TextCodec, EncodesTextAndRefusesWhatTheCodePageLacks)
{
    TextCodec gbk("GBK");
    EXPECT_EQ(gbk.FromUtf8("资源\\图片.png"), test::Gbk("资源") + "\\" + test::Gbk("图片") + ".png");
    EXPECT_EQ(gbk.FromUtf8("\xED\x95\x9C"), std::nullopt);  // a Hangul syllable
    if (HasCodePage("GB18030")) {
        EXPECT_EQ(TextCodec("GB18030").FromUtf8("\xED\x95\x9C").has_value(), true);
    }
}

// Whatever a name is encoded to reads back as the very same name, and the
// quick way through the table agrees with the long way through iconv. A
// text's character is written as a name's is, but for the escape range,
// whose characters are characters there: what is written reads back.
TEST(TextCodec, EveryCharacterEncodesOnlyToBytesThatDecodeToIt)
{
    for (const char* page : EveryCodePage()) {
        SCOPED_TRACE(page);
        TextCodec codec(page);
        int encoded = 0;
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c < 0xE000)
                continue;
            std::string text = "a";
            AppendUtf8(text, c);
            const auto quick = codec.FromUtf8(text);
            const auto slow = codec.FromUtf16(Utf8ToUtf16(text));
            ASSERT_EQ(quick, slow) << std::hex << uint32_t(c);
            if (quick) {
                ASSERT_EQ(codec.ToUtf8(*quick), text) << std::hex << uint32_t(c);
                ++encoded;
            }
            std::string written;
            const size_t refused = codec.AppendText(written, text);
            if (c < kByteEscapeBase || c > kByteEscapeBase + 0xFF) {
                ASSERT_EQ(refused == std::string_view::npos ? std::optional(written) : std::nullopt, quick)
                    << std::hex << uint32_t(c);
            }
            if (refused == std::string_view::npos) {
                ASSERT_EQ(codec.TextToUtf8(written), text) << std::hex << uint32_t(c);
                ASSERT_EQ(codec.TextUndecodedAt(written), std::string_view::npos) << std::hex << uint32_t(c);
            } else {
                ASSERT_EQ(refused, 1u) << std::hex << uint32_t(c);
            }
        }
        EXPECT_GT(encoded, 7000);
    }
}

// A codec made once is shared by every thread of an export: all of them
// decoding and encoding at once, from the codec's first use on, get what
// one thread alone gets. The texts take every path: the tables, the
// system's converter for four-byte sequences, escapes, the long way back.
TEST(TextCodec, ManyThreadsUseOneCodecAtOnce)
{
    std::mt19937 random(11);
    std::vector<std::string> texts;
    for (int n = 0; n < 64; ++n) {
        std::string bytes(200, '\0');
        for (auto& b : bytes)
            b = static_cast<char>(random() % 3 == 0 ? 'a' + random() % 26 : 0x81 + random() % 0x7E);
        texts.push_back(bytes);
    }
    texts.push_back("\x81\x30\x81\x30 \x95\x32\x82\x36");  // four-byte GB18030 characters
    for (const char* page : EveryCodePage()) {
        SCOPED_TRACE(page);
        std::vector<std::string> utf8;
        {
            const TextCodec alone(page);
            for (const std::string& text : texts)
                utf8.push_back(alone.ToUtf8(text));
        }
        const TextCodec shared(page);
        std::vector<int> wrong(16, 0);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < wrong.size(); ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 2; ++round) {
                    for (size_t i = 0; i < texts.size(); ++i) {
                        const std::string decoded = shared.ToUtf8(texts[i]);
                        wrong[t] += decoded != utf8[i];
                        // The quick way and the long way back.
                        wrong[t] += shared.FromUtf8(decoded) != texts[i];
                        wrong[t] += shared.FromUtf16(Utf8ToUtf16(decoded)) != texts[i];
                    }
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        for (size_t t = 0; t < wrong.size(); ++t)
            EXPECT_EQ(wrong[t], 0) << "thread " << t;
    }
}

}  // namespace
}  // namespace qov
