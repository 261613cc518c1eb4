// A folder made by `qov extract`, `qov extract --convert` or both into it,
// read back as the archive it was made from: `qov pack --like` and
// `qov diff ARCHIVE FOLDER`, one table of folder states through both.

#include "archive/EntryPath.h"
#include "content/pictures/ImageDecode.h"
#include "platform/ImageCodec.h"
#include "tests/cli/CliSupport.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace qov {
namespace {

using test::Entry;
using test::Qov;
using test::TempDir;

std::string Texture(const std::string& name)
{
    const char* data = std::getenv("QOV_TEST_DATA");
    return test::ReadFile(std::string(data ? data : "tests/data") + "/textures/" + name);
}

enum class Export { Raw, Converted, Both };

struct FolderState {
    const char* what;
    Export made;
    std::map<std::string, std::string> written;  // files written over the export (or added)
    std::vector<std::string> removed;            // files removed from it
    // What pack --like makes: empty for the original archive byte for byte;
    // otherwise the entries that differ from the original's (data; "" for
    // one left out), or `refused` for nothing written.
    std::map<std::string, std::string> changed;
    std::string refused;  // the entry named when nothing is written
    std::string diff;     // what `qov diff ARCHIVE FOLDER` prints
};

TEST(WorkingFolder, EachFolderStatePacksAndDiffsByTheOneRule)
{
    TempDir dir;
    const std::string dds = Texture("dxt5-mips.dds");
    const std::string text = test::Gbk("旧的\r\n第二行\r\n");
    WriteArchive(dir / "a.qov", 0x1234,
                 {Entry("tex\\a.dds", dds, 0x31), Entry("s.txt", text, 0x32), Entry("keep.bin", "same", 0x34)});
    const std::string original = test::ReadFile(dir / "a.qov");
    const std::string otherDds = Texture("dxt1-mips.dds");
    // The export's picture of the texture with one byte of one pixel
    // changed: the first pixel's red, the last one's alpha.
    const TImage pixels = DecodeImage(dds, "DDS").Image;
    const auto onePixelChanged = [&](size_t at) {
        TImage changed = pixels;
        changed.Rgba[at] ^= 0x80;
        return EncodePng(changed);
    };
    const std::string firstChanged = onePixelChanged(0);
    const std::string lastChanged = onePixelChanged(pixels.Rgba.size() - 1);
    const FolderState states[] = {
        {"raw only", Export::Raw, {}, {}, {}, "", ""},
        {"converted only", Export::Converted, {}, {}, {}, "", ""},
        {"both, untouched", Export::Both, {}, {}, {}, "", ""},
        {"raw edited beside an untouched converted form", Export::Both, {{"tex/a.dds", otherDds}}, {},
         {{"tex/a.dds", otherDds}}, "", "M\ttex/a.dds\n"},
        {"converted edited beside an untouched raw form", Export::Both, {{"tex/a.dds.png", Texture("pic64.png")}}, {},
         {{"tex/a.dds", "(converted)"}}, "", "M\ttex/a.dds\n"},
        {"converted edited alone", Export::Converted, {{"tex/a.dds.png", Texture("pic64.png")}}, {},
         {{"tex/a.dds", "(converted)"}}, "", "M\ttex/a.dds\n"},
        {"converted, its first pixel changed", Export::Converted, {{"tex/a.dds.png", firstChanged}}, {},
         {{"tex/a.dds", "(converted)"}}, "", "M\ttex/a.dds\n"},
        {"converted, its last pixel changed, beside the raw form", Export::Both, {{"tex/a.dds.png", lastChanged}}, {},
         {{"tex/a.dds", "(converted)"}}, "", "M\ttex/a.dds\n"},
        {"both edited", Export::Both, {{"tex/a.dds", otherDds}, {"tex/a.dds.png", Texture("pic64.png")}}, {}, {},
         "tex/a.dds", ""},
        {"files missing", Export::Both, {}, {"tex/a.dds", "tex/a.dds.png", "s.txt"},
         {{"tex/a.dds", ""}, {"s.txt", ""}}, "", "D\ttex/a.dds\nD\ts.txt\n"},
        {"one form of two missing", Export::Both, {}, {"tex/a.dds"}, {}, "", ""},
        {"a new file", Export::Raw, {{"new.bin", "new"}}, {}, {{"new.bin", "new"}}, "", "A\tnew.bin\n"},
        {"files named like converted forms of nothing", Export::Both,
         {{"keep.bin.png", Texture("pic64.png")}, {"ghost.dds.png", Texture("pic64.png")}}, {},
         {{"keep.bin.png", Texture("pic64.png")}, {"ghost.dds.png", Texture("pic64.png")}}, "",
         "A\tghost.dds.png\nA\tkeep.bin.png\n"},
        {"a GBK text's UTF-8 form edited", Export::Converted, {{"s.txt", "新的\n第二行\n"}}, {},
         {{"s.txt", test::Gbk("新的\r\n第二行\r\n")}}, "", "M\ts.txt\n"},
        // Saved again by an editor that adds a byte order mark, or writes
        // its own line ends: the very entry once converted back, untouched.
        {"a GBK text's UTF-8 form saved with a byte order mark", Export::Converted,
         {{"s.txt", "\xEF\xBB\xBF旧的\r\n第二行\r\n"}}, {}, {}, "", ""},
        {"a GBK text's UTF-8 form saved with other line ends", Export::Converted, {{"s.txt", "旧的\n第二行\n"}}, {},
         {}, "", ""},
        {"a GBK text edited in GBK", Export::Raw, {{"s.txt", test::Gbk("新的\r\n")}}, {},
         {{"s.txt", test::Gbk("新的\r\n")}}, "", "M\ts.txt\n"},
    };
    for (const FolderState& state : states) {
        SCOPED_TRACE(state.what);
        const std::string work = dir / "work";
        std::filesystem::remove_all(test::PathOf(work));
        std::filesystem::remove(test::PathOf(dir / "b.qov"));
        if (state.made != Export::Converted) {
            ASSERT_EQ(Qov({"extract", "-q", dir / "a.qov", work}).code, 0);
        }
        if (state.made != Export::Raw) {
            ASSERT_EQ(Qov({"extract", "-q", "--convert", dir / "a.qov", work}).code, 0);
        }
        for (const std::string& gone : state.removed)
            std::filesystem::remove(test::PathOf(work + "/" + gone));
        test::MakeTree(work, state.written);

        const test::QovResult diff = Qov({"diff", "-q", dir / "a.qov", work});
        const test::QovResult pack = Qov({"pack", "-q", "--like", dir / "a.qov", work, dir / "b.qov"});
        // A patch made from the folder, applied to the archive, gives what
        // the pack gives; refused alike, with no patch written.
        std::filesystem::remove(test::PathOf(dir / "p.qovpatch"));
        const test::QovResult patch = Qov({"patch", "create", "-q", dir / "a.qov", work, dir / "p.qovpatch"});
        if (!state.refused.empty()) {
            EXPECT_EQ(patch.code, 2);
            EXPECT_NE(patch.err.find(state.refused + ": it and"), std::string::npos) << patch.err;
            EXPECT_FALSE(test::Exists(dir / "p.qovpatch"));
        } else {
            ASSERT_EQ(patch.code, 0) << patch.err;
            test::WriteFile(dir / "c.qov", original);
            std::filesystem::remove(test::PathOf(dir / "c.qov.bak"));
            const test::QovResult apply = Qov({"patch", "apply", "-q", dir / "c.qov", dir / "p.qovpatch"});
            EXPECT_EQ(apply.code, 0) << apply.err;
            EXPECT_EQ(test::Exists(dir / "c.qov.bak"), !state.diff.empty());
            EXPECT_EQ(Qov({"diff", "-q", dir / "c.qov", dir / "b.qov"}).out, "") << apply.out;
        }
        if (!state.refused.empty()) {
            EXPECT_EQ(pack.code, 2);
            EXPECT_NE(pack.err.find(state.refused + ": it and \"" + state.refused + ".png\" both differ"),
                      std::string::npos) << pack.err;
            EXPECT_FALSE(test::Exists(dir / "b.qov"));
            EXPECT_EQ(diff.code, 2);
            EXPECT_NE(diff.err.find(state.refused + ": it and"), std::string::npos) << diff.err;
            EXPECT_EQ(diff.out, "");
            continue;
        }
        ASSERT_EQ(pack.code, 0) << pack.err;
        // Named as `list` names them: with this system's separators.
        EXPECT_EQ(diff.out, WithNativeSeparators(state.diff)) << diff.err;
        EXPECT_EQ(diff.code, state.diff.empty() ? 0 : 1) << diff.err;
        if (state.changed.empty()) {
            EXPECT_EQ(test::ReadFile(dir / "b.qov"), original);
            continue;
        }
        // Every entry not named as it was, with its key; those named as said.
        const std::map<std::string, std::string> was = {{"tex/a.dds", dds}, {"s.txt", text}, {"keep.bin", "same"}};
        for (const auto& [name, data] : was) {
            const auto changed = state.changed.find(name);
            const test::QovResult cat = Qov({"cat", dir / "b.qov", name});
            if (changed == state.changed.end())
                EXPECT_EQ(cat.out, data) << name;
            else if (changed->second.empty())
                EXPECT_NE(cat.code, 0) << name << " left in";
            else if (changed->second == "(converted)") {
                EXPECT_EQ(cat.out.size(), data.size()) << name;
                EXPECT_EQ(cat.out.substr(0, 128), data.substr(0, 128)) << name;  // the header kept
                EXPECT_NE(cat.out, data) << name;
            } else
                EXPECT_EQ(cat.out, changed->second) << name;
        }
        for (const auto& [name, data] : state.changed) {
            if (!was.count(name)) {
                EXPECT_EQ(Qov({"cat", dir / "b.qov", name}).out, data) << name;
            }
        }
    }

    // --json as for two archives: the edited entry by both indices, the new
    // file by its place in the pack, the missing one by its index.
    const std::string work = dir / "work";
    std::filesystem::remove_all(test::PathOf(work));
    ASSERT_EQ(Qov({"extract", "-q", "--convert", dir / "a.qov", work}).code, 0);
    test::WriteFile(work + "/s.txt", "新的\n");
    std::filesystem::remove(test::PathOf(work + "/keep.bin"));
    test::WriteFile(work + "/new.bin", "new");
    const test::QovResult json = Qov({"diff", "-q", "--json", dir / "a.qov", work});
    EXPECT_EQ(json.code, 1) << json.err;
    EXPECT_NE(json.out.find("\"added\":1,\"changed\":1,\"removed\":1,\"changes\":[\n"
                            "{\"change\":\"changed\",\"name\":\"s.txt\",\"old_index\":1,\"new_index\":1},\n"
                            "{\"change\":\"added\",\"name\":\"new.bin\",\"old_index\":null,\"new_index\":2},\n"
                            "{\"change\":\"removed\",\"name\":\"keep.bin\",\"old_index\":2,\"new_index\":null}],"
                            "\"not_compared\":[]}\n"),
              std::string::npos)
        << json.out;

    // The folder named first, as a user may type it, is said so.
    const test::QovResult swapped = Qov({"diff", work, dir / "a.qov"});
    EXPECT_EQ(swapped.code, 2);
    EXPECT_EQ(swapped.err, "qov diff: \"" + work + "\" is a folder: a working folder is compared with its archive "
                           "after it, as in 'qov diff ARCHIVE FOLDER'\n");
}

}  // namespace
}  // namespace qov
