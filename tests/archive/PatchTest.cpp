/*
 * Makes patches from pairs of small archives, applies them to archives that match, half match or
 * clash, and checks the resulting files on disk down to entries, keys and backups. `Fixture`
 * supplies the usual starting point: an original archive, a modified one and the patch between
 * them, in a temporary folder of its own. From there a test either reads the patch's summary or
 * runs `ApplyPatch`, then compares the outcome through `ContentsOf`, raw bytes or a folder
 * snapshot. The backup tests follow a fixed order: find, apply, find again, restore, because the
 * number a new backup takes depends on what already stands beside the archive. The last tests edit
 * the patch's bytes and expect a refusal that leaves the archive as it was.
 */
#include "archive/Analysis.h"
#include "archive/EntryData.h"
#include "archive/Patch.h"
#include "archive/Writer.h"
#include "platform/Digest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

namespace qov {
namespace {

using test::Entry;

// An archive's entries as `extract` sees them: name and content, in order.
using Contents = std::vector<std::pair<std::string, std::string>>;

// Kept as a vector of pairs rather than a map, so the order of entries counts in a comparison and
// two entries of one name would both show.
Contents ContentsOf(const std::string& path)
{
    TArchiveState state;
    // EXPECT and not ASSERT: gtest's fatal assertions return without a value, which a function
    // returning `Contents` can't do. After a failure the test goes on with whatever `state` holds.
    EXPECT_TRUE(AnalyseArchive(path, state).Succeeded()) << path;
    Contents contents;
    for (size_t i = 0; i < state.EntryList.size(); ++i) {
        std::string data;
        // The callback appends, so the content comes out whole however many pieces it is handed
        // over in. INT64_MAX as the limit lets an entry of full length through.
        ReadEntryData(state, int32_t(i), INT64_MAX, [&](const unsigned char* bytes, size_t count) {
            data.append(reinterpret_cast<const char*>(bytes), count);
        });
        contents.emplace_back(std::string(state.EntryList.NameText(i)), data);
    }
    return contents;
}

// The original as players have it, and the modder's: "text\b.txt" changed,
// "tex\c.dds" removed, "text\e.txt" added after "text\b.txt". Keys differ
// on purpose: content is what counts, and the keys of what the patch brings
// are the modified archive's.
const std::vector<TPackEntry> kOriginal = {
    Entry("text\\a.txt", "a original", 1), Entry("text\\b.txt", test::Pattern(3000, 2), 2),
    Entry("tex\\c.dds", test::Pattern(100, 3), 3), Entry("text\\d.txt", "d original", 4)};
// Against `kOriginal`, "text\b.txt" shrinks from 3000 bytes to 34 and its key goes from 2 to 7,
// while "text\e.txt" brings 5 bytes under key 8. The two entries left alone have the same key on
// both sides. Tests index this list by position: [1] is the changed entry and [2] the added one.
const std::vector<TPackEntry> kModified = {
    Entry("text\\a.txt", "a original", 1), Entry("text\\b.txt", "b translated, longer than the head", 7),
    Entry("text\\e.txt", "e new", 8), Entry("text\\d.txt", "d original", 4)};

struct Fixture {
    // Declared first because the paths below are initialised from it, in order of declaration. It
    // is also destroyed last.
    test::TempDir dir;
    std::string original = dir / "data.qov";
    std::string modified = dir / "data-mod.qov";
    std::string patch = dir / "p.qovpatch";
    // Both archives must be on disk before `CreatePatch` compares them. Their name keys differ
    // (0x11 and 0x22), so the patch can't rely on the two sharing one. A test that changes the
    // archive needs its own `Fixture`, since an in-place apply rewrites `original`.
    Fixture()
    {
        WriteArchive(original, 0x11, kOriginal);
        WriteArchive(modified, 0x22, kModified);
        CreatePatch(original, modified, patch, {}, {});
    }
};

// Takes the list by value, so `kOriginal` and `kModified` stay as they are for the next case. With
// no entry of the name, the list comes back unchanged.
std::vector<TPackEntry> Without(std::vector<TPackEntry> entries, const std::string& name)
{
    std::erase_if(entries, [&](const TPackEntry& e) { return e.Name == name; });
    return entries;
}
// An entry that exists keeps its place and its key and gets new data: "text\b.txt" set to "b
// updated" stays second under key 2. An unknown name goes to the end instead, which decides the
// order the expected results must have.
std::vector<TPackEntry> With(std::vector<TPackEntry> entries, const std::string& name, const std::string& data)
{
    for (TPackEntry& e : entries)
        if (e.Name == name) {
            e.Data = data;
            return entries;
        }
    // Key 9 is used by neither archive. An "e new" added here therefore has the patch's content
    // but not its key 8, and the half-applied case shows that this still counts as the patch's
    // entry.
    entries.push_back(Entry(name, data, 9));
    return entries;
}

// The changes come in a fixed order: the changed and the added entry as they stand in the modified
// archive, then the removed one, although "tex\c.dds" stands before "text\d.txt" in the original.
TEST(Patch, SaysWhatItHoldsAndWhatItWasMadeAgainst)
{
    Fixture f;
    const TPatchSummary summary = ReadPatchSummary({f.patch}, {});
    EXPECT_EQ(summary.Version, 1);
    // Only the file's name is recorded, without the folder it lay in.
    EXPECT_EQ(summary.MadeAgainst, "data.qov");
    EXPECT_EQ(summary.OriginalSize, int64_t(test::ReadFile(f.original).size()));
    EXPECT_EQ(summary.OriginalEntries, 4);
    // Four again, because one entry was removed and one added.
    EXPECT_EQ(summary.ResultEntries, 4);
    EXPECT_EQ(summary.Encoding, "GBK");
    ASSERT_EQ(summary.Changes.size(), 3u);
    using K = TPatchSummary::TChange::TKind;
    EXPECT_EQ(summary.Changes[0].Kind, K::Changed);
    EXPECT_EQ(summary.Changes[0].Name, "text\\b.txt");
    // The size is that of the new data, 34 bytes, not of the 3000 it replaces.
    EXPECT_EQ(summary.Changes[0].Size, int64_t(kModified[1].Data.size()));
    EXPECT_EQ(summary.Changes[1].Kind, K::Added);
    EXPECT_EQ(summary.Changes[1].Name, "text\\e.txt");
    EXPECT_EQ(summary.Changes[2].Kind, K::Removed);
    EXPECT_EQ(summary.Changes[2].Name, "tex\\c.dds");
    // 34 + 5 = 39 bytes: the removal brings no data, and the two untouched entries aren't counted.
    EXPECT_EQ(summary.DataBytes, int64_t(kModified[1].Data.size() + kModified[2].Data.size()));
    EXPECT_EQ(summary.PatchBytes, int64_t(test::ReadFile(f.patch).size()));
    // The unchanged entries' data are not carried.
    EXPECT_LT(summary.PatchBytes, 600);
}

// Each case: the archive the patch is applied to, the options, and what
// comes of it.
struct ApplyCase {
    const char* what;
    // A function, so a row can describe its archive by chaining `With` and `Without`, and the list
    // is built only when its case runs.
    std::function<std::vector<TPackEntry>()> archive;
    bool skipConflicts = false;
    bool toOutput = false;
    TPatchApplyResult::TOutcome outcome = TPatchApplyResult::TOutcome::Applied;
    // Compared as a whole, so the order of conflicts matters too. A row that leaves it out expects
    // none.
    std::vector<std::pair<std::string, TPatchConflict::TKind>> conflicts{};
    // The entries written (for an outcome that writes), or none.
    std::optional<Contents> result{};
};

// Lets the table below give names as literals next to data that is computed, in the same form
// `ContentsOf` returns.
Contents Expected(std::initializer_list<std::pair<const char*, std::string>> entries)
{
    Contents contents;
    for (const auto& [name, data] : entries)
        contents.emplace_back(name, data);
    return contents;
}

TEST(Patch, AppliesAsTheArchiveAtHandAllows)
{
    using O = TPatchApplyResult::TOutcome;
    using C = TPatchConflict::TKind;
    const std::string b = kModified[1].Data;
    const std::string e = kModified[2].Data;
    // The rows show what is compared: an entry the patch touches must have either the original's
    // content or the result's, and entries it leaves may differ, be missing or be new. An added
    // entry goes in after its neighbour from the modified archive, "text\b.txt", not at the end.
    // If it is already there it stays where it is, which is why the half-applied case expects
    // "text\d.txt" before "text\e.txt". A skipped conflict keeps the archive's own data, is still
    // reported, and doesn't hold back the other changes.
    const std::vector<ApplyCase> cases = {
        {"the original", [] { return kOriginal; }, false, false, O::Applied, {},
         Expected({{"text\\a.txt", "a original"}, {"text\\b.txt", b}, {"text\\e.txt", e}, {"text\\d.txt", "d original"}})},
        {"the original, to another file", [] { return kOriginal; }, false, true, O::Applied, {},
         Expected({{"text\\a.txt", "a original"}, {"text\\b.txt", b}, {"text\\e.txt", e}, {"text\\d.txt", "d original"}})},
        {"the modified archive itself", [] { return kModified; }, false, false, O::AlreadyApplied},
        {"half applied already (the entry added is there)",
         [] { return With(kOriginal, "text\\e.txt", "e new"); }, false, false, O::Applied, {},
         Expected({{"text\\a.txt", "a original"}, {"text\\b.txt", b}, {"text\\d.txt", "d original"}, {"text\\e.txt", e}})},
        {"a game update that changed an entry the patch leaves and added two",
         [] { return With(With(With(kOriginal, "text\\a.txt", "a updated"), "text\\f.txt", "f"), "g.txt", "g"); },
         false, false, O::Applied, {},
         Expected({{"text\\a.txt", "a updated"}, {"text\\b.txt", b}, {"text\\e.txt", e}, {"text\\d.txt", "d original"},
                   {"text\\f.txt", "f"}, {"g.txt", "g"}})},
        {"a game update that removed an entry the patch leaves",
         [] { return Without(kOriginal, "text\\a.txt"); }, false, false, O::Applied, {},
         Expected({{"text\\b.txt", b}, {"text\\e.txt", e}, {"text\\d.txt", "d original"}})},
        {"the update changed an entry the patch changes", [] { return With(kOriginal, "text\\b.txt", "b updated"); },
         false, false, O::Conflicts, {{"text\\b.txt", C::Differs}}},
        {"the update changed an entry the patch removes", [] { return With(kOriginal, "tex\\c.dds", "c updated"); },
         false, false, O::Conflicts, {{"tex\\c.dds", C::Differs}}},
        {"the update added an entry of the name the patch adds",
         [] { return With(kOriginal, "text\\e.txt", "another e"); }, false, false, O::Conflicts,
         {{"text\\e.txt", C::Differs}}},
        {"an entry the patch changes is missing", [] { return Without(kOriginal, "text\\b.txt"); }, false, false,
         O::Conflicts, {{"text\\b.txt", C::Missing}}},
        {"skipping the conflicts", [] { return With(kOriginal, "text\\b.txt", "b updated"); }, true, false,
         O::AppliedSkipping, {{"text\\b.txt", C::Differs}},
         Expected({{"text\\a.txt", "a original"}, {"text\\b.txt", "b updated"}, {"text\\e.txt", e},
                   {"text\\d.txt", "d original"}})},
    };
    // One patch serves the whole table, since the cases write only into folders of their own.
    Fixture f;
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so the listing below can demand that nothing but "data.qov"
        // is in it.
        test::TempDir dir;
        const std::string archive = dir / "data.qov";
        // Name key 0x33 belongs to neither archive the patch was made from: a match has to come
        // from the entries, not from the file as a whole.
        WriteArchive(archive, 0x33, c.archive());
        const std::string before = test::ReadFile(archive);
        TPatchApplyOptions options;
        options.SkipConflicts = c.skipConflicts;
        if (c.toOutput)
            options.Output = dir / "out.qov";
        const TPatchApplyResult result = ApplyPatch(archive, {f.patch}, options, {});
        EXPECT_EQ(result.Outcome, c.outcome);
        std::vector<std::pair<std::string, TPatchConflict::TKind>> conflicts;
        for (const TPatchConflict& conflict : result.Conflicts)
            conflicts.emplace_back(conflict.Name, conflict.Kind);
        EXPECT_EQ(conflicts, c.conflicts);
        // With no expected entries the outcome is one that writes nothing: already applied, or
        // stopped by conflicts. The archive must keep its bytes, and no backup, output or
        // temporary file may be left beside it.
        if (!c.result) {
            EXPECT_EQ(test::ReadFile(archive), before);
            EXPECT_EQ(test::PathsBelow(dir.Path()), std::vector<std::string>{"data.qov"});
            EXPECT_TRUE(result.Written.empty());
            continue;
        }
        const std::string written = c.toOutput ? options.Output : archive;
        EXPECT_EQ(result.Written, written);
        EXPECT_EQ(ContentsOf(written), *c.result);
        // Writing elsewhere leaves the archive alone and so needs no backup. Writing in place must
        // first save the old bytes, and the result names where they went.
        if (c.toOutput) {
            EXPECT_EQ(test::ReadFile(archive), before);
            EXPECT_TRUE(result.Backup.empty());
        } else {
            EXPECT_EQ(result.Backup, archive + ".bak");
            EXPECT_EQ(test::ReadFile(archive + ".bak"), before);
        }
    }
}

// Compares keys as well as content. The changed entry tells most: it must end with key 7 from the
// modified archive, not the 2 it had, while the kept entries have keys 1 and 4 on both sides.
TEST(Patch, AppliedToTheOriginalGivesTheModifiedArchivesEntriesAndKeys)
{
    Fixture f;
    // Empty options mean in place, so `f.original` is the patched archive from here on.
    ApplyPatch(f.original, {f.patch}, {}, {});
    TArchiveState patched, modified;
    ASSERT_TRUE(AnalyseArchive(f.original, patched).Succeeded());
    ASSERT_TRUE(AnalyseArchive(f.modified, modified).Succeeded());
    ASSERT_EQ(patched.EntryList.size(), modified.EntryList.size());
    for (size_t i = 0; i < patched.EntryList.size(); ++i) {
        EXPECT_EQ(patched.EntryList.NameText(i), modified.EntryList.NameText(i));
        EXPECT_EQ(patched.EntryList[i].Key, modified.EntryList[i].Key) << i;
    }
    EXPECT_EQ(ContentsOf(f.original), ContentsOf(f.modified));
}

// Entries kept from the archive, large ones too, come out as the writer
// makes them from their content: every stored byte, keys and heads alike.
TEST(Patch, KeepsLargeEntriesByteForByte)
{
    test::TempDir dir;
    // 716,800 and 307,200 bytes, each with a key of its own, and a small entry between them that
    // grows from 5 bytes to 17. The file changes length, so the result can't be the old one with a
    // few bytes overwritten.
    const std::vector<TPackEntry> original = {Entry("big1.bin", test::Pattern(700 << 10, 5), 0x41),
                                              Entry("small.txt", "small"), Entry("big2.bin", test::Pattern(300 << 10, 6), 0x42)};
    std::vector<TPackEntry> modified = original;
    modified[1].Data = "small, translated";
    WriteArchive(dir / "a.qov", 0x77, original);
    WriteArchive(dir / "b.qov", 0x88, modified);
    CreatePatch(dir / "a.qov", dir / "b.qov", dir / "p.qovpatch", {}, {});
    ApplyPatch(dir / "a.qov", {dir / "p.qovpatch"}, {}, {});
    // The expected archive is built with 0x77, the name key of the archive patched, and not with
    // the 0x88 of the modified one. The patch changes entries and leaves the archive's name key
    // alone.
    EXPECT_EQ(test::ReadFile(dir / "a.qov"), BuildArchive(0x77, modified));
}

TEST(Patch, NeverOverwritesAnEarlierBackupAndPutsTheNewestBack)
{
    Fixture f;
    // Not an archive at all, yet it counts as a backup: the name decides, not the content.
    test::WriteFile(f.original + ".bak", "an earlier backup");
    const std::string original = test::ReadFile(f.original);
    EXPECT_EQ(FindBackup(f.original), f.original + ".bak");
    const TPatchApplyResult result = ApplyPatch(f.original, {f.patch}, {}, {});
    EXPECT_EQ(result.Backup, f.original + ".bak2");
    EXPECT_EQ(test::ReadFile(f.original + ".bak"), "an earlier backup");
    EXPECT_EQ(test::ReadFile(f.original + ".bak2"), original);
    EXPECT_EQ(FindBackup(f.original), f.original + ".bak2");

    // An output naming the archive itself is in place too: its original kept.
    const std::string patched = test::ReadFile(f.original);
    // The original goes back first, because applying to an archive already patched would report
    // that and write no backup.
    test::WriteFile(f.original, original);
    // The path is spelled differently but leads to the same file, so a plain comparison of the two
    // strings would miss it and overwrite the original without a backup.
    EXPECT_EQ(ApplyPatch(f.original, {f.patch}, {f.dir.Path() + "/./data.qov"}, {}).Backup, f.original + ".bak3");
    EXPECT_EQ(test::ReadFile(f.original + ".bak3"), original);
    EXPECT_EQ(test::ReadFile(f.original), patched);
    // Takes the third backup away so that ".bak2" is the newest again, then puts the patched bytes
    // back so that the restore has something to undo.
    std::filesystem::remove(test::PathOf(f.original + ".bak3"));
    test::WriteFile(f.original, patched);

    // Restoring uses the backup up: its content becomes the archive and its name is gone, after
    // which the next lower number is found.
    RestoreBackup(f.original, FindBackup(f.original));
    EXPECT_EQ(test::ReadFile(f.original), original);
    EXPECT_FALSE(test::Exists(f.original + ".bak2"));
    EXPECT_EQ(FindBackup(f.original), f.original + ".bak");
    test::TempDir none;
    EXPECT_EQ(FindBackup(none / "data.qov"), "");
}

// Whatever stands at a backup's name keeps it: the next number is taken,
// and only a file of its own is ever put back.
TEST(Patch, TakesTheNextBackupNameWhateverStandsAtOne)
{
    // Each maker gets the backup's name and a second path for a link to lead to. It returns false
    // where the system can't make links, and the case is then left out.
    const std::vector<std::pair<const char*, std::function<bool(const std::string&, const std::string&)>>> cases = {
        {"a file", [](const std::string& at, const std::string&) { test::WriteFile(at, "mine"); return true; }},
        {"a folder", [](const std::string& at, const std::string&) { test::MakeDir(at); return true; }},
        {"a link to a file", [](const std::string& at, const std::string& elsewhere) {
             test::WriteFile(elsewhere, "mine");
             return test::TryMakeSymlink(elsewhere, at);
         }},
        {"a link that leads nowhere",
         [](const std::string& at, const std::string& elsewhere) { return test::TryMakeSymlink(elsewhere, at); }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        Fixture f;
        const std::string original = test::ReadFile(f.original);
        if (!make(f.original + ".bak", f.dir / "elsewhere"))
            continue;
        // Taken after the obstacle is in place, so the comparison covers the obstacle itself and
        // the file a link leads to: a backup written through the link would show as a change to
        // "elsewhere".
        const auto before = test::Snapshot(f.dir.Path());
        // Only a regular file can be a backup to put back. A folder or a link still blocks its
        // number, so the new backup is ".bak2" in all four cases.
        const bool ours = std::string(what) == "a file";
        EXPECT_EQ(FindBackup(f.original), ours ? f.original + ".bak" : "");
        const TPatchApplyResult result = ApplyPatch(f.original, {f.patch}, {}, {});
        EXPECT_EQ(result.Backup, f.original + ".bak2");
        EXPECT_EQ(test::ReadFile(f.original + ".bak2"), original);
        EXPECT_EQ(FindBackup(f.original), f.original + ".bak2");
        const auto after = test::Snapshot(f.dir.Path());
        // The archive is rewritten by design and the patch is only input, so both are left out.
        // What stood there besides must have the same description as before.
        for (const auto& [name, standing] : before) {
            if (name != "data.qov" && name != "p.qovpatch") {
                EXPECT_EQ(after.at(name), standing) << name;
            }
        }
        // What is not a backup of ours is never put back.
        if (!ours) {
            EXPECT_THROW(RestoreBackup(f.original, f.original + ".bak"), PlatformError);
        }
        // The refused attempt above must not have used up the real backup, which is found and
        // restored here.
        RestoreBackup(f.original, FindBackup(f.original));
        EXPECT_EQ(test::ReadFile(f.original), original);
    }
}

// The newest backup is always the one found: a new one takes the number
// after the highest name taken, whatever went below it, and finding picks
// the highest-numbered file of ours. Put back, the one found before is
// found again; nothing else in the folder changes.
TEST(Patch, TheNewestBackupIsTheHighestWhateverWentBeforeIt)
{
    // File is the only kind that can be found. All four block a number, so finding and numbering
    // can disagree: with ".bak" a file and ".bak2" a link, ".bak" is found but ".bak3" is written.
    enum class Kind { File, Folder, Link, Dangling };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Kind>> there;  // names beside data.qov
        std::string found;                                // before: "" or its suffix
        std::string written;                              // "": refused
    };
    // Numbering goes on from the highest name taken and doesn't fill gaps: files at 2, 5 and 12
    // lead to ".bak13". Names count only as ".bak" or as ".bak" with a number from 2 to 999999
    // without leading zeros, so ".bak1", ".bak02" and ".bak1000000" neither block a number nor are
    // found.
    const Case cases[] = {
        {"none", {}, "", ".bak"},
        {".bak only", {{".bak", Kind::File}}, ".bak", ".bak2"},
        {".bak2 only (.bak deleted)", {{".bak2", Kind::File}}, ".bak2", ".bak3"},
        {"a gap", {{".bak", Kind::File}, {".bak3", Kind::File}}, ".bak3", ".bak4"},
        {"gaps", {{".bak2", Kind::File}, {".bak5", Kind::File}, {".bak12", Kind::File}}, ".bak12", ".bak13"},
        {"a link at the highest", {{".bak", Kind::File}, {".bak2", Kind::Link}}, ".bak", ".bak3"},
        {"a link leading nowhere at the highest", {{".bak2", Kind::File}, {".bak4", Kind::Dangling}}, ".bak2", ".bak5"},
        {"a folder at a name", {{".bak", Kind::Folder}, {".bak2", Kind::File}}, ".bak2", ".bak3"},
        {"a folder at the highest", {{".bak2", Kind::File}, {".bak3", Kind::Folder}}, ".bak2", ".bak4"},
        {"names that are no backup's",
         {{".bak1", Kind::File}, {".bak02", Kind::File}, {".bakx", Kind::File}, {".bak2.old", Kind::File},
          {".bak1000000", Kind::File}, {".ba", Kind::File}},
         "", ".bak"},
        // The last number taken: nothing is written in place.
        {"the last backup number", {{".bak", Kind::File}, {".bak999999", Kind::File}}, ".bak999999", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        const std::string original = test::ReadFile(f.original);
        bool made = true;
        for (const auto& [suffix, kind] : c.there) {
            const std::string at = f.original + suffix;
            switch (kind) {
            case Kind::File: test::WriteFile(at, "backup " + suffix); break;
            case Kind::Folder: test::MakeDir(at); break;
            // The link leads to a real archive, so following it would give content that looks like
            // a good backup. Once one link has failed, `made` stays false and the rest of the
            // row's links aren't tried.
            case Kind::Link: made = made && test::TryMakeSymlink(f.modified, at); break;
            case Kind::Dangling: made = made && test::TryMakeSymlink(f.dir / "nowhere", at); break;
            }
        }
        if (!made)
            continue;  // no symbolic links here
        const std::string foundBefore = c.found.empty() ? "" : f.original + c.found;
        EXPECT_EQ(FindBackup(f.original), foundBefore);
        auto before = test::Snapshot(f.dir.Path());
        // With 999999 taken there is no number left. The apply must fail before it touches the
        // archive, since it could not save the original; the full snapshot, archive included, has
        // to be unchanged.
        if (c.written.empty()) {
            EXPECT_THROW(ApplyPatch(f.original, {f.patch}, {}, {}), PlatformError);
            EXPECT_EQ(test::Snapshot(f.dir.Path()), before);
            continue;
        }

        const TPatchApplyResult result = ApplyPatch(f.original, {f.patch}, {}, {});
        EXPECT_EQ(result.Backup, f.original + c.written);
        EXPECT_EQ(test::ReadFile(f.original + c.written), original);
        EXPECT_EQ(ContentsOf(f.original), ContentsOf(f.modified));
        EXPECT_EQ(FindBackup(f.original), result.Backup);
        auto after = test::Snapshot(f.dir.Path());
        // The patched archive and its new backup are the only differences allowed. With those two
        // names taken out, the folder must match the one before, obstacles included.
        after.erase("data.qov");
        after.erase("data.qov" + c.written);
        before.erase("data.qov");
        EXPECT_EQ(after, before);

        RestoreBackup(f.original, FindBackup(f.original));
        EXPECT_EQ(test::ReadFile(f.original), original);
        EXPECT_FALSE(test::Exists(f.original + c.written));
        EXPECT_EQ(FindBackup(f.original), foundBefore);
        // After the restore the new backup is gone by itself, so only the archive's name is taken
        // out here. `before` lost its own above.
        after = test::Snapshot(f.dir.Path());
        after.erase("data.qov");
        EXPECT_EQ(after, before);
    }
}

// An archive that is a symbolic link: the file it leads to is patched, its
// backup beside it, found there and put back there, and the link stays.
TEST(Patch, KeepsALinkedArchivesBackupBesideTheFileItLeadsTo)
{
    // The link lies in a folder of its own, apart from the real archive, so a backup placed beside
    // the link would show up in that folder's snapshot.
    Fixture f;
    test::TempDir game;
    const std::string link = game / "data.qov";
    if (!test::TryMakeSymlink(f.original, link))
        GTEST_SKIP() << "no symbolic links here";
    const std::string original = test::ReadFile(f.original);
    const TPatchApplyResult result = ApplyPatch(link, {f.patch}, {}, {});
    EXPECT_EQ(result.Backup, f.original + ".bak");
    EXPECT_EQ(test::ReadFile(f.original + ".bak"), original);
    // The folder still holds the link and nothing else: it was neither replaced by a regular file
    // nor joined by a backup or temporary file.
    EXPECT_EQ(test::Snapshot(game.Path()), (std::map<std::string, std::string>{{"data.qov", "link -> " + f.original}}));
    EXPECT_EQ(ContentsOf(link), ContentsOf(f.modified));
    EXPECT_EQ(FindBackup(link), result.Backup);

    // Both calls get the link's path and have to resolve it themselves. Looking only beside the
    // link would find nothing to restore.
    RestoreBackup(link, FindBackup(link));
    EXPECT_EQ(test::Snapshot(game.Path()), (std::map<std::string, std::string>{{"data.qov", "link -> " + f.original}}));
    EXPECT_EQ(test::ReadFile(f.original), original);
    EXPECT_EQ(FindBackup(link), "");
    // Gone between finding and putting back: nothing changes.
    EXPECT_THROW(RestoreBackup(link, f.original + ".bak"), PlatformError);
    EXPECT_EQ(test::ReadFile(link), original);
}

TEST(Patch, ReadsAPatchCarriedInsideALargerFile)
{
    Fixture f;
    const std::string patch = test::ReadFile(f.patch);
    const std::string carrier = f.dir / "carrier.exe";
    test::WriteFile(carrier, "MZ a program before it" + patch + "and bytes after");
    // 22 is the length of the text put before the patch, so the range starts at the patch's first
    // byte and ends at its last. Bytes outside it must not count, or the trailing digest would be
    // looked for at the end of the carrier.
    const TPatchSource source{carrier, 22, int64_t(patch.size())};
    EXPECT_EQ(ReadPatchSummary(source, {}).Changes.size(), 3u);
    EXPECT_EQ(ApplyPatch(f.original, source, {}, {}).Outcome, TPatchApplyResult::TOutcome::Applied);
    EXPECT_EQ(ContentsOf(f.original), ContentsOf(f.modified));
    // A range past the file's end is no patch.
    EXPECT_THROW(ReadPatchSummary({carrier, 22, int64_t(patch.size()) + 1000}, {}), ProblemError);
}

// A code page the system knows beyond those offered is the patch's own too.
TEST(Patch, KeepsTheCodePageItWasMadeWith)
{
    Fixture f;
    // Replaces the patch the fixture made, which recorded GBK by default. The name is given in
    // lower case and read back in upper case.
    CreatePatch(f.original, f.modified, f.patch, {"cp1252"}, {});
    EXPECT_EQ(ReadPatchSummary({f.patch}, {}).Encoding, "CP1252");
    EXPECT_EQ(ApplyPatch(f.original, {f.patch}, {}, {}).Outcome, TPatchApplyResult::TOutcome::Applied);
    EXPECT_EQ(ContentsOf(f.original), ContentsOf(f.modified));
}

TEST(Patch, RefusesToCarryAnEntryThatLandsNowhere)
{
    test::TempDir dir;
    WriteArchive(dir / "a.qov", 1, {Entry("a.txt", "1")});
    // The name climbs out of the folder it would be extracted to. The first entry is the same in
    // both archives, so the refusal can only concern this one.
    WriteArchive(dir / "b.qov", 1, {Entry("a.txt", "1"), Entry("..\\evil.txt", "2")});
    try {
        CreatePatch(dir / "a.qov", dir / "b.qov", dir / "p.qovpatch", {}, {});
        FAIL() << "made";
    } catch (const ProblemError& e) {
        EXPECT_EQ(e.Problem().Reason, TReason::PatchEntryLandsNowhere);
        EXPECT_EQ(e.Problem().Name, "..\\evil.txt");
    }
    // A refused creation must leave no file behind, not even a partial one.
    EXPECT_FALSE(test::Exists(dir / "p.qovpatch"));
}

// The patch's own layout, as docs/patch-format.md gives it: what a hostile
// patch would set.
constexpr size_t kChangeCount = 12;
// Offset in the header of the field the "records past its end" case overwrites with eight bytes.
constexpr size_t kRecordsBytes = 32;
// Length of the header's fixed part. The archive's name and the code page's name follow it, and
// the first record comes after those.
constexpr size_t kHeader = 56;
// Offset from the start of a record, unlike the two header offsets above.
constexpr size_t kRecordDataSize = 8;
// Bytes of a record that come before its entry name, so a record's start is found by going back
// this far from the name.
constexpr size_t kRecordFixed = 84;

// `bytes` with its trailing digest made right again, as a hostile maker
// would: only the checks past the digest stand in the way.
std::string Resealed(std::string bytes)
{
    // The digest covers everything but its own last 32 bytes. `bytes` must be at least that long,
    // or the subtraction wraps round.
    const TDigest digest = Sha256Of(std::string_view(bytes).substr(0, bytes.size() - 32));
    bytes.replace(bytes.size() - 32, 32, reinterpret_cast<const char*>(digest.data()), 32);
    return bytes;
}

TEST(Patch, RefusesADamagedOrHostilePatchBeforeWritingAnything)
{
    Fixture f;
    const std::string good = test::ReadFile(f.patch);
    // Found from the name, then checked against the layout: 56 + 8 for "data.qov" + 3 for "GBK" =
    // 67. If the constants no longer fit the format, the test stops here rather than damaging the
    // wrong bytes below.
    const size_t firstRecord = good.find("text\\b.txt") - kRecordFixed;
    ASSERT_EQ(firstRecord, kHeader + std::string("data.qov").size() + std::string("GBK").size());
    // Overwrites as many bytes as it is given and keeps the length, so the offsets of everything
    // else still hold and only the chosen field is wrong.
    const auto changed = [&](size_t at, std::string_view bytes) {
        std::string damaged = good;
        damaged.replace(at, bytes.size(), bytes);
        return damaged;
    };
    const auto value32 = [](uint32_t v) {
        std::string s(4, '\0');
        test::Put32(s, 0, v);
        return s;
    };
    std::string dotted = good;
    dotted.replace(good.find("text\\b.txt"), 4, "..\\.");  // "..\.\b.txt"
    // Eight bytes with 60 of 64 bits set, for a length that no bounds check may accept, even when
    // an offset is added to it.
    std::string huge = value32(0xFFFFFFF0u) + std::string(4, '\xFF');
    std::string twice = good;
    // Both names are ten bytes long, so the record keeps its length and the only thing wrong is
    // that one name occurs in two changes.
    twice.replace(good.find("text\\e.txt"), 10, "text\\b.txt");  // added where it is changed
    std::string nowhere = good;
    nowhere.replace(firstRecord - 3, 3, "QQQ");  // the code page's name
    using D = TPatchDamage;
    // Rows without `Resealed` show what is judged first: whether it is a patch at all, whether the
    // header is complete, then the digest. That is why a patch cut at 97 bytes, past its 67-byte
    // header and names, reports the digest and not a short file. Resealed rows pass the digest and
    // must be caught by a check of their own. The same "#", eight bytes before the digest, gives
    // DigestDiffers unsealed and DataDiffers resealed.
    const std::vector<std::tuple<const char*, std::string, D>> cases = {
        {"empty", "", D::NotAPatch},
        {"another kind of file", test::ReadFile(f.original), D::NotAPatch},
        {"cut in its header", good.substr(0, 20), D::CutShort},
        {"cut in its records", good.substr(0, firstRecord + 30), D::DigestDiffers},
        {"cut in its data", good.substr(0, good.size() - 40), D::DigestDiffers},
        {"cut by its last byte", good.substr(0, good.size() - 1), D::DigestDiffers},
        {"a byte of its data changed", changed(good.size() - 40, "#"), D::DigestDiffers},
        {"its digest changed", changed(good.size() - 1, std::string(1, char(good.back() ^ 1))), D::DigestDiffers},
        {"a newer version", Resealed(changed(8, value32(2))), D::NewerVersion},
        {"a name with '..'", Resealed(dotted), D::NameLandsNowhere},
        {"a size past its end", Resealed(changed(firstRecord + kRecordDataSize, value32(1 << 30))), D::SizePastEnd},
        {"a count in the billions", Resealed(changed(kChangeCount, value32(3000000000u))), D::CountTooLarge},
        {"records past its end", Resealed(changed(kRecordsBytes, huge)), D::SizePastEnd},
        {"names in a code page no system has", Resealed(nowhere), D::UnknownCodePage},
        {"a change of no kind", Resealed(changed(firstRecord, std::string(1, '\x07'))), D::RecordInvalid},
        {"data not what its record's digest says", Resealed(changed(good.size() - 40, "#")), D::DataDiffers},
        {"two changes for one entry", Resealed(twice), D::ChangedTwice},
        {"one change fewer than it has", Resealed(changed(kChangeCount, value32(2))), D::SizePastEnd},
    };
    const std::string archive = test::ReadFile(f.original);
    for (const auto& [what, bytes, damage] : cases) {
        SCOPED_TRACE(what);
        test::WriteFile(f.patch, bytes);
        // Reading the summary comes first, then applying. Both must refuse for the same reason, so
        // a patch can't look sound when listed and fail only when applied.
        for (int apply = 0; apply < 2; ++apply) {
            try {
                if (apply)
                    ApplyPatch(f.original, {f.patch}, {}, {});
                else
                    ReadPatchSummary({f.patch}, {});
                ADD_FAILURE() << "believed";
            } catch (const ProblemError& e) {
                EXPECT_EQ(e.Problem().Reason, TReason::PatchDamaged);
                // The problem carries the kind of damage as a plain number in `Detail`, so it is
                // cast back before comparing.
                EXPECT_EQ(TPatchDamage(e.Problem().Detail), damage);
                EXPECT_EQ(e.Problem().Path, f.patch);
            }
        }
        // Also keeps the cases independent: they share one archive, and a write or a backup from
        // one would change what the next starts from.
        EXPECT_EQ(test::ReadFile(f.original), archive);
        EXPECT_FALSE(test::Exists(f.original + ".bak"));
    }
}

}  // namespace
}  // namespace qov
