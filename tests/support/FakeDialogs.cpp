#include "tests/support/FakeDialogs.h"

#include <gtest/gtest.h>
#include <regex>

namespace qov::test {
namespace {

std::optional<std::string> Next(std::deque<std::optional<std::string>>& answers)
{
    if (answers.empty())
        return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
}

// The window speaks Chinese: a box that holds an English sentence (three
// words in a row), names in “” and paths aside, let a system's or a
// library's words through.
void ExpectNoEnglishSentence(const std::string& text)
{
    static const std::regex quoted("“[^”]*”");
    static const std::regex sentence("[A-Za-z]{2,}[ ,]+[A-Za-z]{2,}[ ,]+[A-Za-z]{2,}");
    const std::string unquoted = std::regex_replace(text, quoted, "“”");
    EXPECT_FALSE(std::regex_search(unquoted, sentence)) << "an English sentence in a window box: " << text;
}

}  // namespace

void FakeDialogs::ShowMessage(const std::string& text)
{
    ExpectNoEnglishSentence(text);
    shown.push_back({Kind::Message, text, {}});
    if (onShow)
        onShow(shown.back());
}

void FakeDialogs::ShowMessageDetails(const std::string& text, const std::string& details, const std::string&)
{
    ExpectNoEnglishSentence(text);
    shown.push_back({Kind::Message, text, {}, {}, details});
    if (onShow)
        onShow(shown.back());
}

void FakeDialogs::ShowError(const std::string& text)
{
    ExpectNoEnglishSentence(text);
    shown.push_back({Kind::Error, text, {}});
    if (onShow)
        onShow(shown.back());
}

void FakeDialogs::ShowWarning(const std::string& text)
{
    ExpectNoEnglishSentence(text);
    shown.push_back({Kind::Warning, text, {}});
    if (onShow)
        onShow(shown.back());
}

bool FakeDialogs::Confirm(const std::string& text, const std::string& caption)
{
    return Answer(Kind::Confirm, text, caption);
}

bool FakeDialogs::Ask(const std::string& text, const std::string& caption)
{
    return Answer(Kind::Ask, text, caption);
}

bool FakeDialogs::Answer(Kind kind, const std::string& text, const std::string& caption)
{
    ExpectNoEnglishSentence(text);
    shown.push_back({kind, text, caption});
    if (onShow)
        onShow(shown.back());
    if (confirmAnswers.empty()) {
        ADD_FAILURE() << "unexpected confirmation: " << text;
        return false;
    }
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

std::optional<std::string> FakeDialogs::OpenFile(const std::string& filter, const std::string& title,
                                                const std::string& start)
{
    shown.push_back({Kind::OpenFile, filter, title, start});
    return Next(fileAnswers);
}

std::vector<std::string> FakeDialogs::OpenFiles(const std::string& filter, const std::string& title)
{
    if (manyFileAnswers.empty()) {
        const auto one = OpenFile(filter, title);
        return one ? std::vector<std::string>{*one} : std::vector<std::string>{};
    }
    shown.push_back({Kind::OpenFile, filter, title});
    auto answer = manyFileAnswers.front();
    manyFileAnswers.pop_front();
    return answer;
}

std::optional<std::string> FakeDialogs::SaveFile(const std::string& filter, const std::string& title,
                                                 const std::string& suggested)
{
    shown.push_back({Kind::SaveFile, suggested, title, {}, {}, filter});
    return Next(saveAnswers);
}

std::optional<std::string> FakeDialogs::SelectDirectory(const std::string& prompt, const std::string& start)
{
    shown.push_back({Kind::SelectDirectory, prompt, {}});
    directoryStarts.push_back(start);
    return Next(directoryAnswers);
}

std::vector<FakeDialogs::Kind> FakeDialogs::Kinds() const
{
    std::vector<Kind> out;
    for (const auto& s : shown)
        out.push_back(s.kind);
    return out;
}

std::vector<std::string> FakeDialogs::Texts(Kind kind) const
{
    std::vector<std::string> out;
    for (const auto& s : shown)
        if (s.kind == kind)
            out.push_back(s.text);
    return out;
}

}  // namespace qov::test
