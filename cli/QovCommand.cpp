#include "cli/QovCommand.h"

#include "cli/Commands.h"
#include "platform/TextCodec.h"
#include "qov/Version.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace qov {
namespace {

// The --encoding option's help: the code pages offered, the default (the
// first) marked.
std::string EncodingHelp()
{
    std::string help = "code page of the entry names: ";
    const std::vector<std::string>& names = TextCodec::KnownNames();
    for (size_t i = 0; i < names.size(); ++i)
        help += (i == 0 ? names[i] + " (default)" : ", " + names[i]);
    return help;
}

std::optional<uint32_t> ParseHex32(std::string text)
{
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)
        text.erase(0, 2);
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

const char* const kCommandList = "qov: the commands are list, info, cat, grep, diff, extract, pack, replace, add, remove, rename and patch; 'qov help COMMAND' tells more\n";

// How many single-character edits (insert, delete, change, swap two
// neighbours) turn `a` into `b`.
size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The known name a mistyped `word` most likely meant: the nearest, when it
// is a slip of a character or two away and nearer than any other.
std::optional<std::string> Nearest(const std::string& word, const std::vector<std::string>& known)
{
    const size_t most = word.size() <= 4 ? 1 : 2;
    std::optional<std::string> best;
    size_t bestDistance = most + 1;
    bool tie = false;
    for (const std::string& name : known) {
        const size_t distance = EditDistance(word, name);
        if (distance < bestDistance) {
            best = name;
            bestDistance = distance;
            tie = false;
        } else if (distance == bestDistance) {
            tie = true;
        }
    }
    return tie ? std::nullopt : best;
}

// The names an option of `command` is given by: "--json", "-1".
std::vector<std::string> OptionNames(const CLI::App& command)
{
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames())
            names.push_back("--" + name);
        for (const std::string& name : option->get_snames())
            names.push_back("-" + name);
    }
    return names;
}

// What the parser says went wrong, as a message of this program: the command
// it concerns in front, a guess at what a mistyped option meant, and where
// to read more after.
int UsageError(const CLI::ParseError& error, const CLI::App* command, const std::vector<std::string>& args,
               std::ostream& err)
{
    // The command the error concerns is the innermost one parsed: "qov
    // patch create", whose options a mistyped one is compared with.
    std::string who = "qov";
    if (command) {
        who += " " + command->get_name();
        for (std::vector<CLI::App*> inner = command->get_subcommands(); !inner.empty(); inner = inner[0]->get_subcommands()) {
            command = inner[0];
            who += " " + command->get_name();
        }
    }
    err << who << ": " << error.what() << "\n";
    if (command && dynamic_cast<const CLI::ExtrasError*>(&error)) {
        for (const std::string& arg : args) {
            if (arg.size() < 2 || arg[0] != '-')
                continue;
            const std::string word = arg.substr(0, arg.find('='));
            const std::vector<std::string> names = OptionNames(*command);
            if (std::find(names.begin(), names.end(), word) != names.end())
                continue;
            if (const auto meant = Nearest(word, names))
                err << who << ": did you mean '" << *meant << "'?\n";
        }
    }
    err << "qov: run '" << who << " --help' for how to use it\n";
    return 2;
}

// One command of `qov`: its options, set up on the parser, and what runs it.
struct Command {
    CLI::App* app;
    std::function<ExitCode(Io&)> run;
};

Command DefineList(CLI::App& app, ListOptions& o)
{
    CLI::App* command = app.add_subcommand("list", "List the entries of an archive in archive order, one per line:\n"
                                               "INDEX<TAB>OFFSET<TAB>SIZE<TAB>KEY<TAB>NAME");
    command->add_flag("--json", o.json, "print one JSON object instead");
    command->add_flag("-1,--names", o.namesOnly, "print the names only, one per line");
    command->add_option("--encoding", o.encoding, EncodingHelp());
    command->add_option("ARCHIVE", o.archive, "the .qov file")->required();
    command->footer("Example: qov list --encoding BIG5 data.qov\n"
                    "Exit status: 0 listed (damaged entries are marked), 1 the header counts fewer than no\n"
                    "entries, 2 the archive could not be read.");
    return {command, [&o](Io& io) { return ListCommand(o, io); }};
}

Command DefineInfo(CLI::App& app, InfoOptions& o)
{
    CLI::App* command = app.add_subcommand("info", "Describe an archive: its header, the size of its data, damaged\n"
                                               "entries, entries whose data overlap, and unused bytes");
    command->add_option("--encoding", o.encoding, EncodingHelp());
    command->add_option("ARCHIVE", o.archive, "the .qov file")->required();
    command->footer("Example: qov info data.qov\n"
                    "Exit status: 0 sound, 1 some entries are damaged, 2 the archive could not be read.");
    return {command, [&o](Io& io) { return InfoCommand(o, io); }};
}

Command DefineCat(CLI::App& app, CatOptions& o)
{
    CLI::App* command = app.add_subcommand("cat", "Write the data of one entry to standard output, as extract would\n"
                                             "write its file");
    command->add_flag("-f,--force", o.force, "write binary data to a terminal too");
    command->add_option("--encoding", o.encoding, EncodingHelp());
    command->add_option("ARCHIVE", o.archive, "the .qov file")->required();
    command->add_option("NAME", o.name, "the entry's name as 'qov list' shows it ('\\' or '/')")->required();
    command->footer("When several entries have the name, the last one (the one extract leaves in place).\n"
                   "Data that are not text (as the window's preview tells text) are not written to a\n"
                   "terminal unless --force is given; a text in a code page is shown there in UTF-8.\n"
                   "Redirected, everything is written as it is.\n"
                   "Example: qov cat data.qov 'text\\story.txt' > story.txt\n"
                   "Exit status: 0 written, 2 no entry has the name, its data are damaged, the archive\n"
                   "could not be read, or binary data were not written to a terminal.");
    return {command, [&o](Io& io) { return CatCommand(o, io); }};
}

Command DefineGrep(CLI::App& app, GrepOptions& o)
{
    CLI::App* command = app.add_subcommand("grep", "Name the entries whose data hold TEXT, one line a place:\n"
                                              "NAME<TAB>OFFSET<TAB>ENCODING");
    command->add_option("--encoding", o.encoding, EncodingHelp() + ";\nTEXT is looked for in it, in UTF-8 and in UTF-16LE");
    command->add_flag("-n,--line", o.line, "print the line holding each place too, as UTF-8, after a TAB");
    command->add_flag("-i,--ignore-case", o.ignoreCase, "ASCII letters match either case");
    command->add_flag("-l,--files-with-matches", o.namesOnly, "print each entry found once, by name only");
    command->add_flag("--json", o.json, "print one JSON object instead");
    command->add_option("TEXT", o.text, "the text to find (UTF-8)")->required();
    command->add_option("ARCHIVE", o.archive, "the .qov file")->required();
    command->add_option("PATH", o.paths, "only the entries at or below this folder or file, as 'qov list'\n"
                                         "shows it ('\\' or '/')");
    command->footer("The data searched are the entry's as 'qov cat' writes them. OFFSET counts bytes from the\n"
                    "start of the entry's data; ENCODING names the encoding that matched (several, with ',',\n"
                    "when they give the same bytes). Names and lines are printed with control characters\n"
                    "escaped; a line is cut 256 bytes either side of the place. Of an entry with more than\n"
                    "10000 places the first 10000 are printed and the rest said on standard error.\n"
                    "Example: qov grep -n '勇者' data.qov text\n"
                    "Exit status: 0 found, 1 not found, 2 an entry could not be searched (its data lie\n"
                    "outside the archive: named on standard error) or the archive could not be read.");
    return {command, [&o](Io& io) { return GrepCommand(o, io); }};
}

Command DefineExtract(CLI::App& app, ExtractOptions& o)
{
    CLI::App* command = app.add_subcommand("extract", "Write the entries of an archive as files below OUTDIR, recreating\n"
                                                     "the folders their names hold; with PATHs, only the entries at or\n"
                                                     "below them");
    command->add_option("--encoding", o.encoding, EncodingHelp());
    command->add_flag("-q,--quiet", o.quiet, "no progress line");
    command->add_option("-j,--jobs", o.jobs, "files written at once, each by its own thread (default: four\n"
                                                      "per core, at most 32); 1 writes one after another")
        ->check(CLI::Range(1, 256));
    command->add_flag("-k,--keep", o.keep, "leave files that already exist as they are (each is named,\n"
                                                   "exit status 1); by default they are replaced");
    command->add_flag("--convert", o.convert, "write DDS and TGA pictures as PNG (NAME.png beside where NAME\n"
                                              "would be) and texts in a legacy code page as UTF-8");
    command->add_option("--changed-since", o.changedSince, "an older archive (OLD.qov): only the entries added or\n"
                                                            "changed since it, as 'qov diff OLD.qov ARCHIVE' lists them");
    command->add_flag("--no-size-check", o.noSizeCheck, "write even when the entries declare far more than the\n"
                                                         "archive holds, or than the disk has free");
    command->add_option("ARCHIVE", o.archive, "the .qov file")->required();
    command->add_option("OUTDIR", o.outDir, "the directory, made when missing")->required();
    command->add_option("PATH", o.paths, "a folder or a file as 'qov list' shows it ('\\' or '/')");
    command->footer("Nothing is ever written outside OUTDIR. Each file is written under a temporary name\n"
                       "and renamed into place, so a file, link or hard link already at its path is replaced,\n"
                       "never written through. Not written, each named on standard error with the reason:\n"
                       "  names with a '..' component, or giving no file name;\n"
                       "  entries whose data lies outside the archive;\n"
                       "  paths through a symbolic link in OUTDIR (links are never followed);\n"
                       "  paths where a file stands in place of a folder, or a folder in place of the file;\n"
                       "  names too long for the file system.\n"
                       "Nothing at all is written when the entries to be written declare more than eight times\n"
                       "the archive's size and 1 GiB (their data overlap: a hostile archive), or more than the\n"
                       "disk of OUTDIR has free (files replaced not counted as freed); --no-size-check writes\n"
                       "them all the same.\n"
                       "With --convert, a DDS (its largest mipmap level) or TGA entry is written as a PNG named\n"
                       "by adding .png to its name (tex/a.dds -> tex/a.dds.png), alpha kept; a text that reads\n"
                       "in a legacy code page (that of --encoding, or GBK), as 'qov cat' would show it, is\n"
                       "written as UTF-8 under its own name, line endings kept. One that cannot be converted\n"
                       "(damaged, a format not read, larger than 128 MiB) is written as it is and named.\n"
                       "Examples: qov extract data.qov out/\n"
                       "          qov extract data.qov out/ 'ui\\icons' ui/title.png\n"
                       "          qov extract --convert data.qov out/ tex\n"
                       "          qov extract --changed-since old/data.qov data.qov out/   (after an update)\n"
                       "Exit status: 0 all written, 1 some entries not written or not converted (named on\n"
                       "standard error),\n"
                       "2 failed: the archive could not be read or changed since, OUTDIR cannot be written\n"
                       "(entries left out before that are named too), or the size check refused it.");
    return {command, [&o](Io& io) { return ExtractCommand(o, io); }};
}

Command DefineDiff(CLI::App& app, DiffOptions& o)
{
    CLI::App* command = app.add_subcommand("diff", "Name the entries that differ between two archives, one per line:\n"
                                              "A<TAB>NAME added, M<TAB>NAME changed content, D<TAB>NAME removed;\n"
                                              "in NEW's order, the removed ones after, in OLD's order");
    command->add_flag("--json", o.json, "print one JSON object instead");
    command->add_flag("-q,--quiet", o.quiet, "no progress line");
    command->add_option("--encoding", o.encoding, EncodingHelp());
    command->add_option("OLD", o.older, "the older .qov file")->required();
    command->add_option("NEW", o.newer, "the newer .qov file, or a folder extract made of OLD")->required();
    command->footer("Entries are matched by where extract puts them ('\\' and '/' alike); several entries with\n"
                    "one name are matched in their order, the first with the first. Content is compared as\n"
                    "extract writes it, so an entry whose key alone changed is the same. Data that entries\n"
                    "share is read once for the pairs placed alike in both archives; pairs placed otherwise\n"
                    "over shared data are compared until four times the archives' sizes have been read.\n"
                    "NEW a folder: what packing it like OLD would change. Its files are read as extract\n"
                    "leaves them, converted or not (NAME, NAME.png beside a texture, a text as UTF-8):\n"
                    "M an entry edited in either form, A a file that is an entry of its own, D an entry\n"
                    "whose files are all gone; an entry whose two forms both differ is named.\n"
                    "Example: qov diff old/data.qov data.qov\n"
                    "Exit status: 0 the same entries with the same content, 1 they differ, 2 an archive could\n"
                    "not be read or compared (entries not compared, damaged or left for their overlapping\n"
                    "data, are named on standard error).");
    return {command, [&o](Io& io) { return DiffCommand(o, io); }};
}

Command DefinePack(CLI::App& app, PackOptions& o)
{
    auto nameKey = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand("pack", "Build an archive from the files below SRCDIR, named by their paths.\n"
                                               "The same folder always gives the same archive.");
    command->add_option("--encoding", o.encoding, EncodingHelp());
    command->add_option("--name-key", *nameKey, "the name key, in hexadecimal (default: derived from the names)");
    command->add_option("--like", o.like, "keep the entry order and keys of this archive for the names it\n"
                                              "shares; new files come after them");
    command->add_flag("-q,--quiet", o.quiet, "no progress line");
    command->add_flag("-L,--follow-links", o.followLinks, "pack what symbolic links point to (links that lead out of\n"
                                                            "SRCDIR, or to a folder they are in, are left out)");
    command->add_option("SRCDIR", o.sourceDir, "the folder to pack")->required();
    command->add_option("ARCHIVE", o.archive, "the .qov file to write (replaced when it exists)")->required();
    command->footer("With --like, a file not in its entry's format is converted into it as 'qov replace' does,\n"
                    "and NAME.png in place of NAME (as an export that converts writes a texture) becomes NAME.\n"
                    "Example: qov extract data.qov work/ && (edit work/) && qov pack --like data.qov work/ new.qov\n"
                    "Exit status: 0 written, 2 refused or failed (the reason names the file).");
    return {command, [&o, nameKey](Io& io) {
                if (!nameKey->empty()) {
                    o.nameKey = ParseHex32(*nameKey);
                    if (!o.nameKey) {
                        io.err << "qov: --name-key: \"" << *nameKey << "\" is not a 32-bit hexadecimal number\n";
                        return ExitCode::Failed;
                    }
                }
                return PackCommand(o, io);
            }};
}

Command DefineReplace(CLI::App& app, ReplaceOptions& o)
{
    CLI::App* command = app.add_subcommand("replace", "Give entries new data, each from a file: the archive is written\n"
                                                  "again with every other entry as it was");
    command->add_option("--encoding", o.encoding, EncodingHelp());
    command->add_option("-o,--output", o.output, "write the new archive here instead of over ARCHIVE");
    command->add_flag("-q,--quiet", o.quiet, "no progress line");
    command->add_flag("--raw", o.raw, "put each FILE's bytes in as they are, never converted");
    command->add_option("ARCHIVE", o.archive, "the .qov file")->required();
    command->add_option("NAME FILE", o.pairs, "an entry as 'qov list' shows it ('\\' or '/'), then the file\n"
                                                 "with its new data; as many pairs as wanted")
        ->required();
    command->footer("The entry replaced is the one extract leaves at NAME (the last of that name). Names,\n"
                    "keys, order and the stored bytes of the other entries stay as they were. The archive is\n"
                    "written under a temporary name and renamed into place, keeping its permissions; a link\n"
                    "at ARCHIVE is followed and stays a link, an archive with other hard links is refused.\n"
                    "A FILE not in its entry's format is converted into it (--raw: never): a picture (PNG,\n"
                    "JPEG, GIF, BMP, WebP, TGA) for a DDS entry becomes a DDS of the entry's pixel format,\n"
                    "size and mipmap count; a picture for a TGA entry a TGA of its kind; a UTF-8 text for a\n"
                    "text in the code page (--encoding) that text in it, with the entry's line endings.\n"
                    "A picture of another size, or a character the code page lacks, is refused.\n"
                    "Example: qov replace data.qov 'tex\\hero.dds' hero.png -o data-new.qov\n"
                    "Exit status: 0 written, 2 refused or failed (nothing written).");
    return {command, [&o](Io& io) { return ReplaceCommand(o, io); }};
}

struct PatchOptions {
    PatchCreateOptions create;
    PatchApplyOptions apply;
    PatchInfoOptions info;
};

Command DefinePatch(CLI::App& app, PatchOptions& o)
{
    CLI::App* command = app.add_subcommand("patch", "Make a patch that turns one archive into another, apply one, or\n"
                                                "say what one holds: 'qov patch create|apply|info'");
    command->require_subcommand(1);
    command->footer("A patch holds the entries added or changed (their data as stored), the names removed,\n"
                    "and a SHA-256 of each changed or removed entry's content as it was, so that it applies\n"
                    "only over what it was made against; other entries (an update's) are kept as they are.\n"
                    "Run 'qov patch create --help', 'qov patch apply --help' or 'qov patch info --help'.");
    CLI::App* create = command->add_subcommand("create", "Write PATCH: what turns ORIGINAL into MODIFIED");
    create->add_option("--encoding", o.create.encoding, EncodingHelp());
    create->add_flag("-q,--quiet", o.create.quiet, "no progress line");
    create->add_option("ORIGINAL", o.create.original, "the .qov file as players have it")->required();
    create->add_option("MODIFIED", o.create.modified, "the modified .qov file, or a working folder made from\n"
                                                      "ORIGINAL by extract (--convert, or both)")->required();
    create->add_option("--exe", o.create.exe, "also, or instead of PATCH, write OUT.exe: the players' patcher for\n"
                                             "Windows carrying the patch (made from qov-patcher.exe installed\n"
                                             "beside qov, or in ../lib/qov/)")
        ->type_name("OUT.exe");
    create->add_option("PATCH", o.create.patch, "the patch to write (replaced when it exists)");
    create->callback([&o] {
        if (o.create.patch.empty() && o.create.exe.empty())
            throw CLI::RequiredError("PATCH (or --exe OUT.exe)");
    });
    create->footer("Example: qov patch create data.qov data-translated.qov translation.qovpatch\n"
                   "         qov patch create --exe translation.exe data.qov data-translated.qov\n"
                   "The patcher applies its patch to the archive beside it (by the original's name) or one\n"
                   "the player picks, in a window; 'translation.exe /S [ARCHIVE]' without one, with the\n"
                   "exit status of 'qov patch apply'.\n"
                   "Exit status: 0 written, 2 refused or failed (nothing written).");
    CLI::App* apply = command->add_subcommand("apply", "Apply PATCH to ARCHIVE: in place, the original kept beside it\n"
                                                    "as ARCHIVE.bak (ARCHIVE.bak2... past the highest there)");
    apply->add_option("-o,--output", o.apply.output, "write the patched archive here instead, ARCHIVE left as it is");
    apply->add_flag("--skip-conflicts", o.apply.skipConflicts, "write the rest when some entries differ from what\n"
                                                                 "the patch was made against, naming each left out");
    apply->add_flag("-q,--quiet", o.apply.quiet, "no progress line");
    apply->add_option("ARCHIVE", o.apply.archive, "the .qov file")->required();
    apply->add_option("PATCH", o.apply.patch, "the patch")->required();
    apply->footer("The patch is checked whole first (its digest, every count, size and name), then each entry\n"
                  "it changes or removes against the digest of what it was made against. Entries the patch\n"
                  "does not touch may differ (a game update's): they are kept. An earlier backup is never\n"
                  "overwritten.\n"
                  "Example: qov patch apply data.qov translation.qovpatch\n"
                  "Exit status: 0 applied, or applied already (nothing written); 1 some entries differ from\n"
                  "what the patch was made against (each named; nothing written, or with --skip-conflicts\n"
                  "the rest written); 2 a damaged patch, an archive that cannot be read, or a failure\n"
                  "(nothing written).");
    CLI::App* info = command->add_subcommand("info", "Say what PATCH changes, its sizes, and what it was made against");
    info->add_flag("--json", o.info.json, "print one JSON object instead");
    info->add_option("PATCH", o.info.patch, "the patch")->required();
    info->footer("Lines after the summary: A<TAB>NAME<TAB>SIZE added, M<TAB>NAME<TAB>SIZE changed, D<TAB>NAME\n"
                 "removed, as diff names them.\n"
                 "Example: qov patch info translation.qovpatch\n"
                 "Exit status: 0 a sound patch, 2 a damaged one or one that cannot be read.");
    return {command, [&o, create, apply](Io& io) {
                if (create->parsed())
                    return PatchCreateCommand(o.create, io);
                if (apply->parsed())
                    return PatchApplyCommand(o.apply, io);
                return PatchInfoCommand(o.info, io);
            }};
}

// The footer shared by the commands that write an archive again.
const char* const kRewriteFooter =
    "Every other entry keeps its name (every stored byte), key and stored bytes, the entries their\n"
    "order. The archive is written under a temporary name and renamed into place, keeping its\n"
    "permissions; a link at ARCHIVE is followed and stays a link, an archive with other hard links\n"
    "is refused. Refused, with nothing written: a name that reaches no entry, a new name with a\n"
    "'..' component or giving no file name, one the code page (--encoding) cannot write or that\n"
    "takes more than 255 bytes in it, and one landing where an entry lands (or where entries lie\n"
    "below, or below where one lands).\n";

void EditOptions(CLI::App* command, std::string& encoding, std::string& output, bool& quiet)
{
    command->add_option("--encoding", encoding, EncodingHelp());
    command->add_option("-o,--output", output, "write the new archive here instead of over ARCHIVE");
    command->add_flag("-q,--quiet", quiet, "no progress line, nor the count of entries changed");
}

Command DefineAdd(CLI::App& app, AddOptions& o)
{
    auto as = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand("add", "Add files as new entries at the end of an archive: each FILE as\n"
                                              "NAME, or with --as the files below FOLDER under PREFIX");
    EditOptions(command, o.encoding, o.output, o.quiet);
    CLI::Option* asOption = command->add_option("--as", *as, "add the files below FOLDER (the one argument after\n"
                                                             "ARCHIVE) under this folder of the archive, by their\n"
                                                             "paths below FOLDER ('' for the top)");
    command->add_option("ARCHIVE", o.archive, "the .qov file")->required();
    command->add_option("NAME FILE", o.pairs, "the new entry's name ('\\' or '/'), then the file with its data;\n"
                                                 "as many pairs as wanted (with --as: FOLDER)")
        ->required();
    command->footer(std::string("A new entry's name is stored with '\\' between its folders, scrambled with the archive's\n"
                                "name key; its data key follows the rule the archive's entries follow (derived from the\n"
                                "name, as pack does, or one key for all). Files below FOLDER are walked as pack walks\n"
                                "them: symbolic links and qov's temporary files are left out, each said.\n")
                    + kRewriteFooter + "To give an entry that is there new data, use 'qov replace'.\n"
                    "Examples: qov add data.qov 'text\\new.txt' new.txt\n"
                    "          qov add data.qov --as mods/tex tex/\n"
                    "Exit status: 0 written, 2 refused or failed (nothing written).");
    return {command, [&o, as, asOption](Io& io) {
                if (asOption->count() > 0)
                    o.as = *as;
                return AddCommand(o, io);
            }};
}

Command DefineRemove(CLI::App& app, RemoveOptions& o)
{
    CLI::App* command = app.add_subcommand("remove", "Remove entries from an archive: each NAME an entry, or a folder\n"
                                                 "with every entry below it");
    EditOptions(command, o.encoding, o.output, o.quiet);
    command->add_option("ARCHIVE", o.archive, "the .qov file")->required();
    command->add_option("NAME", o.names, "an entry or a folder as 'qov list' shows it ('\\' or '/')")->required();
    command->footer(std::string("Every entry landing at NAME goes (several of one name too), and every entry below it.\n")
                    + kRewriteFooter
                    + "Example: qov remove data.qov 'text\\old.txt' tex/unused\n"
                      "Exit status: 0 written, 2 refused or failed (nothing written).");
    return {command, [&o](Io& io) { return RemoveCommand(o, io); }};
}

Command DefineRename(CLI::App& app, RenameOptions& o)
{
    CLI::App* command = app.add_subcommand("rename", "Give an entry a new name, or move a folder with every entry\n"
                                                 "below it; data and keys stay as they were");
    EditOptions(command, o.encoding, o.output, o.quiet);
    command->add_option("ARCHIVE", o.archive, "the .qov file")->required();
    command->add_option("OLD", o.from, "an entry or a folder as 'qov list' shows it ('\\' or '/')")->required();
    command->add_option("NEW", o.to, "its new name ('\\' or '/')")->required();
    command->footer(std::string("An entry below OLD keeps its path below it: rename tex tex2 makes tex\\a.dds tex2\\a.dds.\n"
                                "A renamed entry keeps its data key, so its stored bytes stay as they were.\n")
                    + kRewriteFooter
                    + "Example: qov rename data.qov 'text\\story.txt' 'text\\story-old.txt'\n"
                      "Exit status: 0 written, 2 refused or failed (nothing written).");
    return {command, [&o](Io& io) { return RenameCommand(o, io); }};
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
           bool handleInterrupts, bool errTakesEscapes, bool outIsTerminal)
{
    Io io{out, err, errIsTerminal, handleInterrupts, errTakesEscapes, outIsTerminal};
    CLI::App app{"List, inspect, extract and build QOV resource archives.", "qov"};
    app.require_subcommand(1);
    // Options begin with '-' on every system: a path such as "/data/a.qov"
    // is a path on Windows too.
    app.allow_windows_style_options(false);
    app.set_version_flag("-V,--version", std::string("qov ") + kQovVersion, "print the version and exit");
    app.footer("Examples:\n"
               "  qov list data.qov                 the entries, one per line\n"
               "  qov cat data.qov ui/title.png     one entry's data on standard output\n"
               "  qov grep -n 勇者 data.qov         the entries holding a text, with its lines\n"
               "  qov extract data.qov out/         every entry as a file below out/\n"
               "  qov diff old.qov data.qov         what an update added, changed and removed\n"
               "  qov pack out/ new.qov             an archive of the folder\n"
               "  qov replace data.qov a.txt b.txt  entry a.txt given the data of b.txt\n"
               "  qov add data.qov new.txt b.txt     a new entry new.txt with the data of b.txt\n"
               "  qov remove data.qov old.txt        entry old.txt removed\n"
               "  qov rename data.qov a.txt c.txt    entry a.txt renamed c.txt\n"
               "  qov patch create old.qov new.qov p.qovpatch   what turns one into the other\n"
               "Run 'qov help COMMAND' or 'qov COMMAND --help' for the options of a command.");

    ListOptions list;
    InfoOptions info;
    CatOptions cat;
    GrepOptions grep;
    ExtractOptions extract;
    DiffOptions diff;
    PackOptions pack;
    ReplaceOptions replace;
    AddOptions add;
    RemoveOptions remove;
    RenameOptions rename;
    PatchOptions patch;
    const Command defined[] = {DefineList(app, list),       DefineInfo(app, info), DefineCat(app, cat),
                               DefineGrep(app, grep),
                               DefineDiff(app, diff),       DefineExtract(app, extract),
                               DefinePack(app, pack),       DefineReplace(app, replace),
                               DefineAdd(app, add),         DefineRemove(app, remove),
                               DefineRename(app, rename),   DefinePatch(app, patch)};
    std::vector<CLI::App*> commands;
    for (const Command& c : defined)
        commands.push_back(c.app);

    // The first word names the command; one that names none is said so,
    // with the commands there are. "help" is --help in other words.
    const auto named = [&](const std::string& word) -> CLI::App* {
        const auto found = std::find_if(commands.begin(), commands.end(), [&](CLI::App* c) { return c->get_name() == word; });
        return found == commands.end() ? nullptr : *found;
    };
    const auto first = std::find_if(args.begin(), args.end(), [](const std::string& a) { return a.empty() || a[0] != '-'; });
    const auto unknownCommand = [&](const std::string& word) {
        err << "qov: unknown command '" << word << "'\n";
        std::vector<std::string> names;
        for (CLI::App* c : commands)
            names.push_back(c->get_name());
        if (const auto meant = Nearest(word, names))
            err << "qov: did you mean '" << *meant << "'?\n";
        err << kCommandList;
        return 2;
    };
    if (first != args.end() && *first == "help") {
        const auto topic = std::next(first);
        if (topic == args.end()) {
            out << app.help();
            return 0;
        }
        if (named(*topic)) {
            // "qov help patch apply" as "qov patch apply --help".
            std::vector<std::string> asked(topic, args.end());
            asked.push_back("--help");
            return RunQov(asked, out, err, errIsTerminal, handleInterrupts, errTakesEscapes, outIsTerminal);
        }
        return unknownCommand(*topic);
    }
    if (first != args.end() && !named(*first))
        return unknownCommand(*first);
    // A command made of commands (patch create|apply|info): its next word
    // names one of them, or is answered as a mistyped command is.
    if (first != args.end()) {
        CLI::App* command = named(*first);
        std::vector<std::string> parts;
        for (CLI::App* part : command->get_subcommands([](CLI::App*) { return true; }))
            parts.push_back(part->get_name());
        const auto second = std::find_if(std::next(first), args.end(), [](const std::string& a) { return a.empty() || a[0] != '-'; });
        const bool helpAsked = std::any_of(std::next(first), args.end(), [](const std::string& a) { return a == "-h" || a == "--help"; });
        const std::string who = "qov " + command->get_name();
        std::string list;
        for (size_t i = 0; i < parts.size(); ++i)
            list += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
        const auto tell = [&] {
            err << "qov: the " << command->get_name() << " commands are " << list << "; 'qov help " << command->get_name() << " COMMAND' tells more\n";
            return 2;
        };
        if (!parts.empty() && second == args.end() && !helpAsked) {
            err << who << ": no " << command->get_name() << " command given\n";
            return tell();
        }
        if (!parts.empty() && second != args.end() && std::find(parts.begin(), parts.end(), *second) == parts.end()) {
            err << who << ": unknown command '" << *second << "'\n";
            if (const auto meant = Nearest(*second, parts))
                err << who << ": did you mean '" << *meant << "'?\n";
            return tell();
        }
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
            // Nothing asked: how to use it, as the other command-line tools do.
            err << "qov: no command given\n" << app.help();
            return 2;
        }
        const auto parsed = std::find_if(commands.begin(), commands.end(), [](CLI::App* c) { return c->parsed(); });
        return UsageError(e, parsed == commands.end() ? nullptr : *parsed, args, err);
    }

    try {
        for (const Command& c : defined)
            if (c.app->parsed())
                return int(c.run(io));
    } catch (const std::bad_alloc&) {
        err << "qov: out of memory\n";
    } catch (const std::exception& e) {
        err << "qov: " << e.what() << "\n";
    }
    return 2;
}

}  // namespace qov
