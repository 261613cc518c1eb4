// How `qov` answers being used wrongly, asked for help or for its version,
// and whether its manual page and completion know every option and code
// page it has.

#include "platform/TextCodec.h"
#include "qov/Version.h"
#include "tests/cli/CliSupport.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace qov {
namespace {

using test::Qov;

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

TEST(Usage, ErrorsNameWhatIsWrongAndEveryLineSaysWhoSpeaks)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string firstLine;  // of standard error
    };
    const Case cases[] = {
        {{"frobnicate"}, 2, "qov: unknown command 'frobnicate'"},
        {{"x", "a.qov", "."}, 2, "qov: unknown command 'x'"},
        {{"help", "frobnicate"}, 2, "qov: unknown command 'frobnicate'"},
        {{"extract", "a.qov"}, 2, "qov extract: OUTDIR is required"},
        {{"list"}, 2, "qov list: ARCHIVE is required"},
        {{"patch"}, 2, "qov patch: no patch command given"},
        {{"patch", "frobnicate", "a.qov"}, 2, "qov patch: unknown command 'frobnicate'"},
        {{"patch", "info"}, 2, "qov patch info: PATCH is required"},
        {{"list", "--frob", "a.qov"}, 2, "qov list: The following argument was not expected: --frob"},
        {{"extract", "--jobs", "0", "a.qov", "out"}, 2, "qov extract: --jobs: Value 0 not in range 1 to 256"},
        {{"pack", "--name-key", "xyz", "src", "a.qov"}, 2,
         "qov: --name-key: \"xyz\" is not a 32-bit hexadecimal number"},
    };
    for (const Case& c : cases) {
        const auto r = Qov(c.args);
        std::string shown;
        for (const auto& a : c.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(FirstLine(r.err), c.firstLine);
        // Every line on standard error says it comes from qov.
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.rfind("qov", 0) == 0 && line.find(": ") != std::string::npos) << line;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_NE(Qov({"frobnicate"}).err.find("list, info, cat, grep, diff, extract, pack, replace, add, remove, rename and patch"), std::string::npos);
}

TEST(Usage, NothingAskedPrintsTheUsage)
{
    const auto r = Qov({});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(FirstLine(r.err), "qov: no command given");
    EXPECT_NE(r.err.find("qov pack out/ new.qov"), std::string::npos);
    EXPECT_TRUE(r.out.empty());
}

// A slip of a character or two names what was meant; a word near nothing,
// or near two names alike, names nothing.
TEST(Usage, AMistypedNameGetsWhatItMostLikelyMeant)
{
    struct Case {
        std::vector<std::string> args;
        std::string guess;  // the line said, or empty for none
    };
    const Case cases[] = {
        {{"lsit", "a.qov"}, "qov: did you mean 'list'?"},
        {{"extrcat", "a.qov", "out"}, "qov: did you mean 'extract'?"},
        {{"help", "pakc"}, "qov: did you mean 'pack'?"},
        {{"frobnicate"}, ""},
        {{"list", "--jsn", "a.qov"}, "qov list: did you mean '--json'?"},
        {{"extract", "--quite", "a.qov", "out"}, "qov extract: did you mean '--quiet'?"},
        {{"patch", "crate", "a.qov", "b.qov", "p.qovpatch"}, "qov patch: did you mean 'create'?"},
        {{"help", "patch", "aply"}, "qov patch: did you mean 'apply'?"},
        {{"patch", "create", "--quite", "a.qov", "b.qov", "p.qovpatch"}, "qov patch create: did you mean '--quiet'?"},
        {{"list", "--frob", "a.qov"}, ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const auto r = Qov(c.args);
        EXPECT_EQ(r.code, 2);
        const bool guessed = r.err.find("did you mean") != std::string::npos;
        EXPECT_EQ(guessed, !c.guess.empty()) << r.err;
        if (!c.guess.empty()) {
            EXPECT_NE(r.err.find(c.guess + "\n"), std::string::npos) << r.err;
        }
    }
}

TEST(Usage, HelpAndVersion)
{
    struct Case {
        std::vector<std::string> args;
        std::string inOutput;
    };
    const Case cases[] = {
        {{"--help"}, "qov pack out/ new.qov"},
        {{"--help"}, "'qov help COMMAND'"},
        {{"help"}, "qov pack out/ new.qov"},
        {{"help", "extract"}, "--keep"},
        {{"extract", "--help"}, "--keep"},
        {{"--version"}, std::string("qov ") + kQovVersion},
        {{"-V"}, std::string("qov ") + kQovVersion},
    };
    for (const Case& c : cases) {
        const auto r = Qov(c.args);
        EXPECT_EQ(r.code, 0) << c.args[0];
        EXPECT_NE(r.out.find(c.inOutput), std::string::npos) << r.out;
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
    EXPECT_EQ(Qov({"--version"}).out, std::string("qov ") + kQovVersion + "\n");
    EXPECT_EQ(Qov({"help", "extract"}).out, Qov({"extract", "--help"}).out);
}

// The commands `qov --help` lists, "help" not among them.
std::vector<std::string> ListedCommands()
{
    const std::string help = Qov({"--help"}).out;
    const size_t start = help.find("Subcommands:");
    const std::string listed = help.substr(start, help.find("\n\n", start) - start);
    std::vector<std::string> commands;
    const std::regex name(R"(\n  ([a-z]+) )");
    for (auto it = std::sregex_iterator(listed.begin(), listed.end(), name); it != std::sregex_iterator(); ++it)
        commands.push_back((*it)[1]);
    return commands;
}

// The manual page and the completion are written by hand: every option of
// every command must be in both, in the manual within that command's own
// entry (--encoding and --help, which all take, in the paragraph that says so).
TEST(Usage, ManualPageAndCompletionKnowEveryOption)
{
    const std::string manual = test::ReadFile(std::string(QOV_SOURCE_DIR) + "/docs/qov.1");
    const std::string completion = test::ReadFile(std::string(QOV_SOURCE_DIR) + "/docs/qov.bash-completion");
    const std::regex option(R"((^|[ ,])(--?[a-zA-Z1][-a-zA-Z]*))");
    // A '-' is written '\-' in troff: the pattern of an option as the
    // manual writes it, not part of a longer one.
    const auto inTroff = [](const std::string& o) {
        std::string pattern = "(^|[^-a-zA-Z])";
        for (char c : o)
            pattern += c == '-' ? std::string(R"(\\-)") : std::string(1, c);
        return std::regex(pattern + "($|[^-a-zA-Z])");
    };
    const std::vector<std::string> commands = ListedCommands();
    ASSERT_GE(commands.size(), 7u);
    const size_t everyCommand = manual.find("\n.PP\nEvery command takes\n");
    ASSERT_NE(everyCommand, std::string::npos);
    const std::string common = manual.substr(everyCommand, manual.find("\n.SH", everyCommand) - everyCommand);
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        // The command's entry: from its heading to the next command's, or
        // to the paragraph after the last.
        const size_t start = manual.find("\n.TP\n.B " + command + "\n");
        ASSERT_NE(start, std::string::npos);
        size_t end = everyCommand;
        for (const std::string& other : commands) {
            const size_t at = manual.find("\n.TP\n.B " + other + "\n");
            if (at != std::string::npos && at > start && at < end)
                end = at;
        }
        const std::string entry = manual.substr(start, end - start);
        EXPECT_NE(completion.find(command), std::string::npos);
        // A command of its own commands (patch create...): theirs too.
        std::string help = Qov({command, "--help"}).out;
        if (const size_t own = help.find("Subcommands:"); own != std::string::npos) {
            const std::string listed = help.substr(own, help.find("\n\n", own) - own);
            const std::regex name(R"(\n  ([a-z]+) )");
            for (auto it = std::sregex_iterator(listed.begin(), listed.end(), name); it != std::sregex_iterator(); ++it)
                help += Qov({command, (*it)[1], "--help"}).out;
        }
        std::set<std::string> options;
        for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
            options.insert((*it)[2]);
        EXPECT_GE(options.size(), 2u);
        for (const std::string& o : options) {
            const bool everywhere = o == "--encoding" || o == "-h" || o == "--help";
            EXPECT_TRUE(std::regex_search(everywhere ? common : entry, inTroff(o))) << o;
            const std::regex word("(^|[\\s\"])" + o + "([\\s\"]|$)");
            EXPECT_TRUE(std::regex_search(completion, word)) << o;
        }
    }
}

// The feature list, written once in Chinese and in English, names every
// command `qov --help` lists, in both.
TEST(Usage, TheFeatureListNamesEveryCommand)
{
    const auto lists = test::FeatureLists(QOV_SOURCE_DIR);
    const std::string help = Qov({"--help"}).out;
    const size_t start = help.find("Subcommands:");
    ASSERT_NE(start, std::string::npos) << help;
    // Below the heading, each command's line begins with its name.
    const std::string listed = help.substr(start, help.find("\n\n", start) - start);
    std::set<std::string> commands{"help"};
    const std::regex name(R"(\n  ([a-z]+) )");
    for (auto it = std::sregex_iterator(listed.begin(), listed.end(), name); it != std::sregex_iterator(); ++it)
        commands.insert((*it)[1]);
    EXPECT_TRUE(commands.count("replace")) << listed;
    for (const char* language : {"中文", "English"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(lists.count(language));
        for (const std::string& command : commands)
            EXPECT_NE(lists.at(language).find("qov " + command), std::string::npos) << command;
    }
}

// The texts written by hand that list the code pages --encoding takes: each
// must name every known one, and no other.
TEST(Usage, ManualPageCompletionAndDesignNotesListTheKnownCodePages)
{
    struct Case {
        const char* file;
        const char* list;  // the list, its first group
    };
    const Case cases[] = {
        {"docs/qov.1", R"(the code page of the entry names, ([\s\S]*?), and\n)"},
        {"docs/qov.bash-completion", R"re(--encoding\)\s*COMPREPLY=\(\$\(compgen -W "([^"]*)")re"},
        {"docs/design.md", R"(Entry names are bytes in a Windows code page: ([^.]*)\.)"},
    };
    const std::vector<std::string>& known = TextCodec::KnownNames();
    const std::set<std::string> expected(known.begin(), known.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string text = test::ReadFile(std::string(QOV_SOURCE_DIR) + "/" + c.file);
        // A '-' is written '\-' in troff.
        text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
        std::smatch list;
        ASSERT_TRUE(std::regex_search(text, list, std::regex(c.list)));
        // The names are the words in capitals ("GBK", "UTF-8").
        std::set<std::string> named;
        const std::string words = list[1];
        const std::regex word("[A-Za-z0-9_-]+");
        for (auto it = std::sregex_iterator(words.begin(), words.end(), word); it != std::sregex_iterator(); ++it) {
            const std::string w = it->str();
            if (std::any_of(w.begin(), w.end(), ::isupper) && std::none_of(w.begin(), w.end(), ::islower))
                named.insert(w);
        }
        EXPECT_EQ(named, expected);
    }
}

}  // namespace
}  // namespace qov
