#include "packaging/windows/setup/PathList.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

const std::u16string kFolder = u"C:\\Users\\Иван\\AppData\\Local\\Programs\\QOV Unpacker";

// A PATH as long as users' grow: many folders, some %references% in it.
std::u16string LongPath(size_t length)
{
    std::u16string path = u"%SystemRoot%\\system32;%SystemRoot%;%USERPROFILE%\\AppData\\Local\\Microsoft\\WindowsApps";
    for (int i = 0; path.size() < length; ++i)
        path += u";D:\\Tools\\工具" + std::u16string(1, char16_t(u'a' + i % 26)) + u"\\bin";
    return path.substr(0, length);
}

struct Case {
    const char* name;
    std::u16string path;
    PathEdit edit;
    std::u16string result;  // when Changed
};

void Check(const Case& c, const PathEditResult& result)
{
    SCOPED_TRACE(c.name);
    EXPECT_EQ(result.edit, c.edit);
    if (c.edit == PathEdit::Changed) {
        EXPECT_EQ(result.path, c.result);
    }
}

TEST(PathList, AddPutsTheFolderLastUnlessAnEntryNamesItAlready)
{
    const std::u16string f = kFolder;
    const std::u16string longPath = LongPath(2000);
    const Case cases[] = {
        {"no PATH yet", u"", PathEdit::Changed, f},
        {"after the others", u"A;B", PathEdit::Changed, u"A;B;" + f},
        {"before a closing ';'", u"A;B;", PathEdit::Changed, u"A;B;" + f + u";"},
        {"empty entries and references kept", u";%SystemRoot%;;B", PathEdit::Changed, u";%SystemRoot%;;B;" + f},
        {"a longer name is another folder", u"A;" + f + u"2", PathEdit::Changed, u"A;" + f + u"2;" + f},
        {"a folder below is another folder", f + u"\\bin", PathEdit::Changed, f + u"\\bin;" + f},
        {"a long PATH, whole", longPath, PathEdit::Changed, longPath + u";" + f},
        {"alone", f, PathEdit::Unchanged, {}},
        {"first", f + u";A;B", PathEdit::Unchanged, {}},
        {"between others", u"A;" + f + u";B", PathEdit::Unchanged, {}},
        {"last", u"A;B;" + f, PathEdit::Unchanged, {}},
        {"in other letter case", u"A;c:\\users\\иван\\appdata\\local\\PROGRAMS\\qov unpacker;B", PathEdit::Unchanged, {}},
        {"with a backslash at its end", u"A;" + f + u"\\", PathEdit::Unchanged, {}},
        {"at the end of a long PATH", longPath + u";" + f, PathEdit::Unchanged, {}},
    };
    for (const Case& c : cases)
        Check(c, AddToPath(c.path, f));
}

TEST(PathList, RemoveTakesOnlyTheEntriesNamingTheFolder)
{
    const std::u16string f = kFolder;
    const std::u16string longPath = LongPath(2000);
    const Case cases[] = {
        {"alone", f, PathEdit::Changed, u""},
        {"first", f + u";A;B", PathEdit::Changed, u"A;B"},
        {"between others", u"A;" + f + u";B", PathEdit::Changed, u"A;B"},
        {"last", u"A;B;" + f, PathEdit::Changed, u"A;B"},
        {"before a closing ';'", u"A;" + f + u";", PathEdit::Changed, u"A;"},
        {"in other letter case, with a backslash", u"A;C:\\USERS\\ИВАН\\appdata\\local\\programs\\qov unpacker\\;B",
         PathEdit::Changed, u"A;B"},
        {"every time it is there", f + u";A;" + f, PathEdit::Changed, u"A"},
        {"empty entries kept where they were", u";A;;" + f + u";;B;", PathEdit::Changed, u";A;;;B;"},
        {"from a long PATH", longPath.substr(0, 1000) + u";" + f + u";" + longPath.substr(1001), PathEdit::Changed,
         longPath.substr(0, 1000) + u";" + longPath.substr(1001)},
        {"not there", u"A;B", PathEdit::Unchanged, {}},
        {"only a longer name and a folder below", u"A;" + f + u"2;" + f + u"\\bin", PathEdit::Unchanged, {}},
        {"no PATH", u"", PathEdit::Unchanged, {}},
    };
    for (const Case& c : cases)
        Check(c, RemoveFromPath(c.path, f));
}

TEST(PathList, RemovingWhatWasAddedGivesThePathBackAsItWas)
{
    for (const std::u16string& path : {std::u16string(), std::u16string(u";"), std::u16string(u"A;"),
             std::u16string(u";A"), std::u16string(u"A;;B;;"), LongPath(1023), LongPath(2000), LongPath(20000)}) {
        SCOPED_TRACE(path.size());
        const PathEditResult added = AddToPath(path, kFolder);
        ASSERT_EQ(added.edit, PathEdit::Changed);
        const PathEditResult removed = RemoveFromPath(added.path, kFolder);
        ASSERT_EQ(removed.edit, PathEdit::Changed);
        EXPECT_EQ(removed.path, path);
    }
}

TEST(PathList, RefusesWhatCannotBeDoneSafely)
{
    // Exactly as long as a variable can be, then one character more.
    const std::u16string fits = LongPath(kMaxPathLength - kFolder.size() - 1);
    EXPECT_EQ(AddToPath(fits, kFolder).path.size(), kMaxPathLength);
    EXPECT_EQ(AddToPath(fits + u"x", kFolder).edit, PathEdit::Refused);

    struct Folder {
        const char* name;
        std::u16string folder;
    };
    const Folder folders[] = {
        {"empty", u""},
        {"holding the separator", u"C:\\a;b"},
        {"holding a reference's sign", u"C:\\100%\\bin"},
        {"holding a quote", u"C:\\\""},
    };
    for (const Folder& f : folders) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(AddToPath(u"A;B", f.folder).edit, PathEdit::Refused);
        // Nor does removing one take an entry it might seem to name: the
        // empty entries here, or the pieces of a ';'.
        EXPECT_EQ(RemoveFromPath(u"A;;C:\\a;b;C:\\100%\\bin", f.folder).edit, PathEdit::Refused);
    }
}

}  // namespace
}  // namespace qov
