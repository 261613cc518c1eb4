#include "cli/QovCommand.h"

#include "cli/Commands.h"
#include "qov/Version.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <ostream>

namespace qov {
namespace {

const char* const kEncodingHelp = "code page of the entry names: GBK (default), GB18030, BIG5, SHIFT_JIS, UTF-8";

std::optional<uint32_t> ParseHex32(std::string text)
{
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)
        text.erase(0, 2);
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

const char* const kCommandList = "qov: the commands are list, info, cat, extract and pack; 'qov help COMMAND' tells more\n";

// What the parser says went wrong, as a message of this program: the command
// it concerns in front, and where to read more after.
int UsageError(const std::string& message, const CLI::App* command, std::ostream& err)
{
    const std::string who = command ? "qov " + command->get_name() : "qov";
    err << who << ": " << message << "\n";
    err << "qov: run '" << who << " --help' for how to use it\n";
    return 2;
}

}  // namespace

const char* const kOpenedByDoubleClick =
    "qov.exe 是命令行程序，请在“命令提示符”或 PowerShell 中运行它，例如：\n"
    "  .\\qov.exe list data.qov          列出条目\n"
    "  .\\qov.exe extract data.qov out   把全部条目导出到 out 文件夹\n"
    "  .\\qov.exe help                   查看全部命令\n"
    "想在窗口中操作，请打开 qov-unpacker.exe。\n"
    "\n"
    "qov.exe is a command-line program: run it in Command Prompt or PowerShell, for example:\n"
    "  .\\qov.exe list data.qov          the entries, one per line\n"
    "  .\\qov.exe extract data.qov out   every entry as a file below out\n"
    "  .\\qov.exe help                   every command\n"
    "To work in a window, open qov-unpacker.exe.\n"
    "\n"
    "按任意键关闭窗口…  Press any key to close this window...\n";

int RunQov(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal,
           bool handleInterrupts, bool errTakesEscapes)
{
    Io io{out, err, errIsTerminal, handleInterrupts, errTakesEscapes};
    CLI::App app{"List, inspect, extract and build QOV resource archives.", "qov"};
    app.require_subcommand(1);
    // Options begin with '-' on every system: a path such as "/data/a.qov"
    // is a path on Windows too.
    app.allow_windows_style_options(false);
    app.set_version_flag("-V,--version", std::string("qov ") + kQovVersion, "print the version and exit");
    app.footer("Examples:\n"
               "  qov list data.qov                 the entries, one per line\n"
               "  qov cat data.qov ui/title.png     one entry's data on standard output\n"
               "  qov extract data.qov out/         every entry as a file below out/\n"
               "  qov pack out/ new.qov             an archive of the folder\n"
               "Run 'qov COMMAND --help' for the options of a command.");

    ListOptions list;
    auto* listCmd = app.add_subcommand("list", "List the entries of an archive in archive order, one per line:\n"
                                               "INDEX<TAB>OFFSET<TAB>SIZE<TAB>KEY<TAB>NAME");
    listCmd->add_flag("--json", list.json, "print one JSON object instead");
    listCmd->add_flag("-1,--names", list.namesOnly, "print the names only, one per line");
    listCmd->add_option("--encoding", list.encoding, kEncodingHelp);
    listCmd->add_option("ARCHIVE", list.archive, "the .qov file")->required();
    listCmd->footer("Example: qov list --encoding BIG5 data.qov\n"
                    "Exit status: 0 listed (damaged entries are marked), 2 the archive could not be read.");

    InfoOptions info;
    auto* infoCmd = app.add_subcommand("info", "Describe an archive: its header, the size of its data, damaged\n"
                                               "entries, entries whose data overlap, and unused bytes");
    infoCmd->add_option("--encoding", info.encoding, kEncodingHelp);
    infoCmd->add_option("ARCHIVE", info.archive, "the .qov file")->required();
    infoCmd->footer("Example: qov info data.qov\n"
                    "Exit status: 0 sound, 1 some entries are damaged, 2 the archive could not be read.");

    CatOptions cat;
    auto* catCmd = app.add_subcommand("cat", "Write the data of one entry to standard output, as extract would\n"
                                             "write its file");
    catCmd->add_option("--encoding", cat.encoding, kEncodingHelp);
    catCmd->add_option("ARCHIVE", cat.archive, "the .qov file")->required();
    catCmd->add_option("NAME", cat.name, "the entry's name as 'qov list' shows it ('\\' or '/')")->required();
    catCmd->footer("When several entries have the name, the last one (the one extract leaves in place).\n"
                   "Example: qov cat data.qov 'text\\story.txt' > story.txt\n"
                   "Exit status: 0 written, 2 no entry has the name, its data are damaged, or the archive\n"
                   "could not be read.");

    ExtractOptions extract;
    auto* extractCmd = app.add_subcommand("extract", "Write the entries of an archive as files below OUTDIR, recreating\n"
                                                     "the folders their names hold; with PATHs, only the entries at or\n"
                                                     "below them");
    extractCmd->add_option("--encoding", extract.encoding, kEncodingHelp);
    extractCmd->add_flag("-q,--quiet", extract.quiet, "no progress line");
    extractCmd->add_option("-j,--jobs", extract.jobs, "files written at once, each by its own thread (default: four\n"
                                                      "per core, at most 32); 1 writes one after another")
        ->check(CLI::Range(1, 256));
    extractCmd->add_flag("-k,--keep", extract.keep, "leave files that already exist as they are (each is named,\n"
                                                   "exit status 1); by default they are replaced");
    extractCmd->add_option("ARCHIVE", extract.archive, "the .qov file")->required();
    extractCmd->add_option("OUTDIR", extract.outDir, "an existing directory")->required();
    extractCmd->add_option("PATH", extract.paths, "a folder or a file as 'qov list' shows it ('\\' or '/')");
    extractCmd->footer("Nothing is ever written outside OUTDIR. Each file is written under a temporary name\n"
                       "and renamed into place, so a file, link or hard link already at its path is replaced,\n"
                       "never written through. Not written, each named on standard error with the reason:\n"
                       "  names with a '..' component, or giving no file name;\n"
                       "  entries whose data lies outside the archive;\n"
                       "  paths through a symbolic link in OUTDIR (links are never followed);\n"
                       "  paths where a file stands in place of a folder, or a folder in place of the file;\n"
                       "  names too long for the file system.\n"
                       "Examples: qov extract data.qov out/\n"
                       "          qov extract data.qov out/ 'ui\\icons' ui/title.png\n"
                       "Exit status: 0 all written, 1 some entries not written (named on standard error),\n"
                       "2 failed: the archive could not be read or changed since, or OUTDIR cannot be written\n"
                       "(entries left out before that are named too).");

    PackOptions pack;
    std::string nameKey;
    auto* packCmd = app.add_subcommand("pack", "Build an archive from the files below SRCDIR, named by their paths.\n"
                                               "The same folder always gives the same archive.");
    packCmd->add_option("--encoding", pack.encoding, kEncodingHelp);
    packCmd->add_option("--name-key", nameKey, "the name key, in hexadecimal (default: derived from the names)");
    packCmd->add_option("--like", pack.like, "keep the entry order and keys of this archive for the names it\n"
                                              "shares; new files come after them");
    packCmd->add_flag("-q,--quiet", pack.quiet, "no progress line");
    packCmd->add_flag("-L,--follow-links", pack.followLinks, "pack what symbolic links point to (links that lead out of\n"
                                                            "SRCDIR, or to a folder they are in, are left out)");
    packCmd->add_option("SRCDIR", pack.sourceDir, "the folder to pack")->required();
    packCmd->add_option("ARCHIVE", pack.archive, "the .qov file to write (replaced when it exists)")->required();
    packCmd->footer("Example: qov extract data.qov work/ && (edit work/) && qov pack --like data.qov work/ new.qov\n"
                    "Exit status: 0 written, 2 refused or failed (the reason names the file).");

    // The first word names the command; one that names none is said so,
    // with the commands there are. "help" is --help in other words.
    const std::vector<CLI::App*> commands = {listCmd, infoCmd, catCmd, extractCmd, packCmd};
    const auto named = [&](const std::string& word) -> CLI::App* {
        const auto found = std::find_if(commands.begin(), commands.end(), [&](CLI::App* c) { return c->get_name() == word; });
        return found == commands.end() ? nullptr : *found;
    };
    const auto first = std::find_if(args.begin(), args.end(), [](const std::string& a) { return a.empty() || a[0] != '-'; });
    if (first != args.end() && *first == "help") {
        const auto topic = std::next(first);
        if (topic == args.end()) {
            out << app.help();
            return 0;
        }
        if (named(*topic))
            return RunQov({*topic, "--help"}, out, err, errIsTerminal, handleInterrupts, errTakesEscapes);
        err << "qov: unknown command '" << *topic << "'\n" << kCommandList;
        return 2;
    }
    if (first != args.end() && !named(*first)) {
        err << "qov: unknown command '" << *first << "'\n" << kCommandList;
        return 2;
    }

    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        if (first == args.end() && e.get_name() == "RequiredError" && app.get_subcommands().empty()) {
            err << "qov: no command given\n" << kCommandList;
            return 2;
        }
        const auto parsed = std::find_if(commands.begin(), commands.end(), [](CLI::App* c) { return c->parsed(); });
        return UsageError(e.what(), parsed == commands.end() ? nullptr : *parsed, err);
    }

    try {
        if (listCmd->parsed())
            return ListCommand(list, io);
        if (infoCmd->parsed())
            return InfoCommand(info, io);
        if (catCmd->parsed())
            return CatCommand(cat, io);
        if (extractCmd->parsed())
            return ExtractCommand(extract, io);
        if (packCmd->parsed()) {
            if (!nameKey.empty()) {
                pack.nameKey = ParseHex32(nameKey);
                if (!pack.nameKey) {
                    err << "qov: --name-key: \"" << nameKey << "\" is not a 32-bit hexadecimal number\n";
                    return 2;
                }
            }
            return PackCommand(pack, io);
        }
    } catch (const std::bad_alloc&) {
        err << "qov: out of memory\n";
    } catch (const std::exception& e) {
        err << "qov: " << e.what() << "\n";
    }
    return 2;
}

}  // namespace qov
