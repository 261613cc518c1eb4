/*
 * Runs qov patch create, info, apply and help, and checks their exit statuses, their messages and
 * the files they leave. A Files object writes an original and a modified archive and has the
 * command itself make the patch between them, so the tests that use one start from a real patch
 * and share its expected numbers. Apply is then tried on archives that match, already have or
 * conflict with that patch. The refusals compare file bytes or a snapshot of the folder from
 * before and after, to show that nothing was written.
 */
#include "archive/Writer.h"
#include "cli/QovCommand.h"
#include "tests/cli/CliSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qov {
namespace {

// A name in quotes, as the command prints one. (Built up, as GCC 12 takes
// "\"" + std::string for an overlapping copy and warns.)
std::string Quoted(const std::string& name)
{
    std::string quoted = "\"";
    quoted += name;
    quoted += "\"";
    return quoted;
}

using test::Entry;
using test::Qov;

const std::vector<TPackEntry> kOriginal = {Entry("text\\a.txt", "a"), Entry("text\\b.txt", "b original"),
                                           Entry("c.dds", "c")};
// Against kOriginal, text\b.txt is changed, text\new.txt added and c.dds removed. Only changed and
// added entries need data in the patch: "b translated" is 12 bytes and "new" is 3, which gives the
// 15 B the tests expect.
const std::vector<TPackEntry> kModified = {Entry("text\\a.txt", "a"), Entry("text\\b.txt", "b translated"),
                                           Entry("text\\new.txt", "new")};

struct Files {
    // The two paths below are initialised from dir, so it must stay declared before them.
    test::TempDir dir;
    std::string original = dir / "data.qov";
    std::string patch = dir / "p.qovpatch";
    Files()
    {
        WriteArchive(original, 1, kOriginal);
        // The name key differs from the original's (2, not 1), yet text\a.txt must not count as
        // changed.
        WriteArchive(dir / "mod.qov", 2, kModified);
        const auto made = Qov({"patch", "create", "-q", original, dir / "mod.qov", patch});
        // ASSERT_EQ returns from its function with a void value and so cannot stand in a
        // constructor; a failure here is recorded and the test goes on.
        EXPECT_EQ(made.code, kExitOk) << made.err;
        EXPECT_EQ(made.out, patch + ": 1 changed, 1 added, 1 removed; 15 B of data, " + Size(patch) + " in all\n");
    }
    static std::string Size(const std::string& path) { return std::to_string(test::ReadFile(path).size()) + " B"; }
};

TEST(PatchCommand, InfoSaysWhatThePatchChangesAndWhatItWasMadeAgainst)
{
    Files f;
    const auto info = Qov({"patch", "info", f.patch});
    EXPECT_EQ(info.code, kExitOk) << info.err;
    // The patched count is 3 + 1 - 1 = 3. Each change is a letter, a name and the size of its new
    // data, parted by tabs; a removed entry has no data and so no size. The names go through Shown
    // with a slash, while the JSON below keeps the entry's backslash.
    EXPECT_EQ(info.out, "made against: data.qov, " + std::to_string(test::ReadFile(f.original).size())
                            + " bytes, 3 entries\n"
                              "patched: 3 entries; 1 changed, 1 added, 1 removed\n"
                              "carries: 15 B of data, " + Files::Size(f.patch) + " in all; names in GBK; format version 1\n"
                            "M\t" + test::Shown("text/b.txt") + "\t12\nA\t" + test::Shown("text/new.txt") + "\t3\nD\tc.dds\n");
    const auto json = Qov({"patch", "info", "--json", f.patch});
    ASSERT_EQ(json.code, kExitOk) << json.err;
    const auto parsed = nlohmann::json::parse(json.out);
    EXPECT_EQ(parsed["made_against"], "data.qov");
    EXPECT_EQ(parsed["original_entries"], 3);
    EXPECT_EQ(parsed["data_bytes"], 15);
    // Fatal, as the lines below index the array: on a const json, an index past its end is
    // undefined behaviour.
    ASSERT_EQ(parsed["changes"].size(), 3u);
    EXPECT_EQ(parsed["changes"][0]["change"], "changed");
    EXPECT_EQ(parsed["changes"][0]["name"], "text\\b.txt");
    EXPECT_EQ(parsed["changes"][0]["size"], 12);
    EXPECT_EQ(parsed["changes"][2]["change"], "removed");
    EXPECT_FALSE(parsed["changes"][2].contains("size"));
}

// Each case: the archive given, the options, the exit status, what is said,
// and whether the archive (or -o's file) was written.
TEST(PatchCommand, ApplySaysWhatCameOfItInItsExitStatus)
{
    struct Case {
        const char* what;
        std::vector<TPackEntry> archive;
        std::vector<std::string> options;
        int code;
        std::string said;  // in standard output, or else in standard error
        bool written;
    };
    // Exit status and writing vary apart: kExitIncomplete goes with nothing written when a
    // conflict stops the patch, but with a new archive when --skip-conflicts leaves the entry out.
    // "b updated" conflicts because it is neither the "b original" the patch was made against nor
    // the "b translated" it brings.
    const std::vector<Case> cases = {
        {"the original", kOriginal, {}, kExitOk, "data.qov: patched; the original kept as ", true},
        {"to another file", kOriginal, {"-o", "out.qov"}, kExitOk, "out.qov: written\n", true},
        {"applied already", kModified, {}, kExitOk, "the patch is applied already; nothing written", false},
        {"an entry changed by an update", {Entry("text\\a.txt", "a"), Entry("text\\b.txt", "b updated"), Entry("c.dds", "c")},
         {}, kExitIncomplete, Quoted(test::Shown("text/b.txt")) + " holds neither what the patch was made against", false},
        {"an entry missing", {Entry("text\\a.txt", "a"), Entry("c.dds", "c")}, {}, kExitIncomplete,
         Quoted(test::Shown("text/b.txt")) + " is not in the archive", false},
        {"skipping it", {Entry("text\\a.txt", "a"), Entry("c.dds", "c")}, {"--skip-conflicts"}, kExitIncomplete,
         "is not in the archive; left out", true},
    };
    Files f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string archive = dir / "data.qov";
        // Key 3 is that of neither archive the patch was made from, so a match has to rest on what
        // the entries hold, not on the archive file's bytes.
        WriteArchive(archive, 3, c.archive);
        const std::string before = test::ReadFile(archive);
        std::vector<std::string> args = {"patch", "apply", "-q", archive, f.patch};
        // The table is built before this case's folder exists, so "out.qov" stands there as a bare
        // name and gets its folder here.
        for (std::string option : c.options)
            args.push_back(option == "out.qov" ? dir / option : option);
        const auto run = Qov(args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
        const bool toOutput = c.options.size() == 2 && c.options[0] == "-o";
        // In place, the .bak file is the sign that something was written; with -o, it is the new
        // file itself.
        EXPECT_EQ(test::Exists(toOutput ? dir / "out.qov" : archive + ".bak"), c.written);
        // An archive patched in place is meant to differ from before. In the other cases, -o
        // included, the archive that was read must keep its bytes.
        if (!c.written || toOutput) {
            EXPECT_EQ(test::ReadFile(archive), before);
        }
    }
}

TEST(PatchCommand, ADamagedPatchIsRefusedWithNothingWritten)
{
    Files f;
    std::string bytes = test::ReadFile(f.patch);
    // Flipping one bit surely changes the byte and leaves the file's length as it was, so the size
    // gives nothing away and the digest has to tell.
    bytes[bytes.size() / 2] ^= 0x20;
    test::WriteFile(f.patch, bytes);
    const std::string before = test::ReadFile(f.original);
    const auto apply = Qov({"patch", "apply", f.original, f.patch});
    EXPECT_EQ(apply.code, kExitFailed);
    EXPECT_EQ(apply.err, "qov: \"" + f.patch
                             + "\": not a sound patch: its bytes are not those it was made with (its digest "
                               "differs); nothing written\n");
    EXPECT_EQ(test::ReadFile(f.original), before);
    EXPECT_FALSE(test::Exists(f.original + ".bak"));
    EXPECT_EQ(Qov({"patch", "info", f.patch}).code, kExitFailed);
    const auto missing = Qov({"patch", "info", f.dir / "none.qovpatch"});
    EXPECT_EQ(missing.code, kExitFailed);
    EXPECT_NE(missing.err.find("none.qovpatch"), std::string::npos);
    // An archive that is none.
    test::WriteFile(f.dir / "not.qov", "plain text");
    const auto create = Qov({"patch", "create", "-q", f.dir / "not.qov", f.original, f.dir / "q.qovpatch"});
    EXPECT_EQ(create.code, kExitFailed);
    EXPECT_FALSE(test::Exists(f.dir / "q.qovpatch"));
}

// The patch named first and the archive second, as a user may well type
// them: said so, rather than that the archive is a damaged patch, and
// nothing written.
TEST(PatchCommand, ThePatchNamedWhereTheArchiveGoesIsSaidSo)
{
    Files f;
    // Covers the whole folder, so a stray .bak or temporary file would show as well as a changed
    // archive.
    const auto before = test::Snapshot(f.dir.Path());
    const auto run = Qov({"patch", "apply", f.patch, f.original});
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_EQ(run.err, "qov patch apply: " + Quoted(f.patch) + " is a patch and " + Quoted(f.original)
                           + " is not: the archive comes first, as in 'qov patch apply ARCHIVE PATCH'; nothing "
                             "written\n");
    EXPECT_EQ(test::Snapshot(f.dir.Path()), before);
}

// A patch or an archive is never written over what it is made from (a name
// of it, or a place in the working folder read), whatever else the user
// meant: refused, every file as it was.
TEST(PatchCommand, NeverWritesOverWhatItIsMadeFrom)
{
    Files f;
    const std::string work = f.dir / "work";
    ASSERT_EQ(Qov({"extract", "-q", f.original, work}).code, kExitOk);
    const std::string modified = f.dir / "mod.qov";
    // "./data.qov" is the original under another spelling, which a plain comparison of path
    // strings would miss. work/c.dds was extracted above and would be overwritten;
    // work/text/p.qovpatch does not exist yet, but would land in the folder create reads as the
    // modified side.
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"a patch over its original", {"patch", "create", f.original, modified, f.dir / "./data.qov"}},
        {"a patch over its modified archive", {"patch", "create", f.original, modified, modified}},
        {"a patch over a file of its working folder", {"patch", "create", f.original, work, f.dir / "work/c.dds"}},
        {"a patch into its working folder", {"patch", "create", f.original, work, f.dir / "work/text/p.qovpatch"}},
        {"an archive over the patch it applies", {"patch", "apply", f.original, f.patch, "-o", f.patch}},
    };
    for (const auto& [what, args] : cases) {
        SCOPED_TRACE(what);
        const auto before = test::Snapshot(f.dir.Path());
        const auto run = Qov(args);
        EXPECT_EQ(run.code, kExitFailed) << run.out;
        EXPECT_NE(run.err.find("which it is made from; nothing written"), std::string::npos) << run.err;
        EXPECT_EQ(test::Snapshot(f.dir.Path()), before);
    }
}

TEST(PatchCommand, HelpTellsEachOfItsCommands)
{
    const auto help = Qov({"help", "patch"});
    EXPECT_EQ(help.code, kExitOk);
    for (const char* command : {"create", "apply", "info"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    EXPECT_EQ(Qov({"help", "patch", "apply"}).out, Qov({"patch", "apply", "--help"}).out);
    EXPECT_NE(Qov({"patch", "apply", "--help"}).out.find("--skip-conflicts"), std::string::npos);
    // Without one of its commands, patch is a failed run and not a request for help.
    EXPECT_EQ(Qov({"patch"}).code, kExitFailed);
}

}  // namespace
}  // namespace qov
