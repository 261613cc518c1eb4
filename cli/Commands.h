#pragma once
// The `qov` subcommands, each given its parsed options.

#include "cli/CommandSupport.h"
#include "cli/QovCommand.h"

#include <optional>
#include <string>
#include <vector>

namespace qov {

struct ListOptions {
    std::string archive;
    std::string encoding = "GBK";
    bool json = false;
    bool namesOnly = false;  // one decoded name per line and nothing else
};
ExitCode ListCommand(const ListOptions& options, Io& io);

struct InfoOptions {
    std::string archive;
    std::string encoding = "GBK";
};
ExitCode InfoCommand(const InfoOptions& options, Io& io);

struct CatOptions {
    std::string archive;
    std::string name;  // as `qov list` shows it; '\' or '/' separate
    std::string encoding = "GBK";
    bool force = false;  // binary data to a terminal too
};
ExitCode CatCommand(const CatOptions& options, Io& io);

struct GrepOptions {
    std::string text;  // UTF-8, as typed
    std::string archive;
    std::vector<std::string> paths;  // only the entries at or below these
    std::string encoding = "GBK";
    bool json = false;
    bool ignoreCase = false;  // ASCII letters only
    bool namesOnly = false;   // each entry found once, by name
    bool line = false;        // the line holding each place
};
ExitCode GrepCommand(const GrepOptions& options, Io& io);

struct ExtractOptions {
    std::string archive;
    std::string outDir;
    std::vector<std::string> paths;  // only the entries at or below these
    std::string encoding = "GBK";
    bool quiet = false;
    bool keep = false;  // leave existing files as they are
    int jobs = 0;       // files written at once; 0 for the default (four per core, at most 32)
    bool convert = false;  // DDS and TGA as PNG, legacy-code-page texts as UTF-8
    std::string changedSince;  // an older archive: only what changed since it
    bool noSizeCheck = false;  // write even what declares far more than the archive holds, or the disk has free
};
ExitCode ExtractCommand(const ExtractOptions& options, Io& io);

struct DiffOptions {
    std::string older;
    std::string newer;
    std::string encoding = "GBK";
    bool json = false;
    bool quiet = false;
};
ExitCode DiffCommand(const DiffOptions& options, Io& io);

// The entries of `newer` (analysed from `newerPath`) to export over an
// export of the archive at `olderPath`: the added and changed ones
// (EntriesToRefresh). Nothing, with the reason on standard error, when the
// two could not be compared.
std::optional<std::vector<int32_t>> ChangedSince(const std::string& olderPath, const OpenedArchive& newer,
                                                 const std::string& newerPath, bool quiet, Io& io);

struct PackOptions {
    std::string sourceDir;
    std::string archive;
    std::string encoding = "GBK";
    std::optional<uint32_t> nameKey;
    std::string like;  // an archive whose order and keys to keep
    bool quiet = false;
    bool followLinks = false;  // pack what symbolic links point to, inside SRCDIR
};
ExitCode PackCommand(const PackOptions& options, Io& io);


struct ReplaceOptions {
    std::string archive;
    std::vector<std::string> pairs;  // NAME FILE, NAME FILE, ...
    std::string output;              // empty: the archive itself
    std::string encoding = "GBK";
    bool quiet = false;
    bool raw = false;  // each FILE's bytes as they are, never converted
};
ExitCode ReplaceCommand(const ReplaceOptions& options, Io& io);

struct PatchCreateOptions {
    std::string original;
    std::string modified;
    std::string patch;
    std::string exe;  // the players' patcher to write, carrying the patch
    std::string encoding = "GBK";
    bool quiet = false;
};
ExitCode PatchCreateCommand(const PatchCreateOptions& options, Io& io);

struct PatchApplyOptions {
    std::string archive;
    std::string patch;
    std::string output;  // empty: the archive itself, its original kept beside it
    bool skipConflicts = false;
    bool quiet = false;
};
ExitCode PatchApplyCommand(const PatchApplyOptions& options, Io& io);

struct PatchInfoOptions {
    std::string patch;
    bool json = false;
};
ExitCode PatchInfoCommand(const PatchInfoOptions& options, Io& io);

struct AddOptions {
    std::string archive;
    std::vector<std::string> pairs;  // NAME FILE, NAME FILE, ...; with --as, the one FOLDER
    std::optional<std::string> as;   // the folder of the archive the FOLDER's files go below
    std::string output;              // empty: the archive itself
    std::string encoding = "GBK";
    bool quiet = false;
};
ExitCode AddCommand(const AddOptions& options, Io& io);

struct RemoveOptions {
    std::string archive;
    std::vector<std::string> names;  // entries or folders as `qov list` shows them
    std::string output;
    std::string encoding = "GBK";
    bool quiet = false;
};
ExitCode RemoveCommand(const RemoveOptions& options, Io& io);

struct RenameOptions {
    std::string archive;
    std::string from;  // an entry or a folder as `qov list` shows it
    std::string to;
    std::string output;
    std::string encoding = "GBK";
    bool quiet = false;
};
ExitCode RenameCommand(const RenameOptions& options, Io& io);

// The entries at or below each of `paths`, in archive order. A path is a
// folder or a file as `qov list` shows it; '\' and '/' both separate, empty
// components count for nothing. `unmatched` receives the paths that match
// no entry.
std::vector<int32_t> SelectEntries(const TArchiveState& state, const TextCodec& codec,
                                   const std::vector<std::string>& paths, std::vector<std::string>& unmatched);
// The same for a command: the entries at or below `paths`, or nothing
// when a path matches none, each such path said on io.err.
std::optional<std::vector<int32_t>> SelectEntriesOrSay(const TArchiveState& state, const TextCodec& codec,
                                                       const std::vector<std::string>& paths,
                                                       const std::string& archive, Io& io);

}  // namespace qov
