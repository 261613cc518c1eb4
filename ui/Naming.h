#pragma once
// The names the window makes for the user's files: an archive's stem, the
// new archive it offers beside one, and the folder each of several
// archives is exported into.

#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace qov {

// An archive's file name without its extension (a leading dot starts no
// extension).
std::string StemOf(const std::string& archive);

// A file name's extension, without its dot: the text after the last dot; none
// when there is no dot or only a leading one.
std::string_view ExtensionOf(std::string_view name);

// "<name>-new.qov" beside an archive, or "<name>-new-2.qov", -3... while
// `taken` says the name is taken (a file there already, the archive itself).
std::string NewArchiveBeside(const std::string& archive, const std::function<bool(const std::string&)>& taken);

// Whether `path` names a patch (a .qovpatch, in any letter case).
bool IsPatchName(std::string_view path);

// Whether `path` names a Windows program (a .exe, in any letter case).
bool IsProgramName(std::string_view path);

// "<archive's stem>.qovpatch" in the folder that holds `beside` (a file or
// a folder, a last separator or not).
std::string PatchBeside(const std::string& beside, const std::string& archive);

// The folder below the export folder that one of several archives is
// exported into: its stem, made unique among those in `used` (as this
// system compares names), and a name this system can store.
std::string FolderNameFor(const std::string& archive, std::set<std::string>& used);

}  // namespace qov
