#include "ui/Naming.h"

#include "platform/Paths.h"

#include <algorithm>

namespace qov {

std::string StemOf(const std::string& archive)
{
    const std::string_view name = FileNameOf(archive);
    const size_t dot = name.rfind('.');
    return std::string(name.substr(0, dot == 0 ? name.size() : dot));
}

std::string_view ExtensionOf(std::string_view name)
{
    const size_t dot = name.rfind('.');
    return dot == 0 || dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string NewArchiveBeside(const std::string& archive, const std::function<bool(const std::string&)>& taken)
{
    const std::string folder = archive.substr(0, archive.size() - FileNameOf(archive).size());
    std::string name = folder + StemOf(archive) + "-new.qov";
    for (int n = 2; taken(name) && n < 1000; ++n)
        name = folder + StemOf(archive) + "-new-" + std::to_string(n) + ".qov";
    return name;
}

namespace {

// Whether the extension of `path` is `lower`, in any letter case.
bool HasExtension(std::string_view path, std::string_view lower)
{
    const std::string_view extension = ExtensionOf(FileNameOf(path));
    return extension.size() == lower.size()
           && std::equal(extension.begin(), extension.end(), lower.begin(),
                         [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b; });
}

}  // namespace

bool IsPatchName(std::string_view path)
{
    return HasExtension(path, "qovpatch");
}

bool IsProgramName(std::string_view path)
{
    return HasExtension(path, "exe");
}

std::string PatchBeside(const std::string& beside, const std::string& archive)
{
    std::string path = beside;
    while (path.size() > 1 && (path.back() == '/' || path.back() == kNativeSeparator))
        path.pop_back();
    const std::string folder = path.substr(0, path.size() - FileNameOf(path).size());
    return folder + StemOf(archive) + ".qovpatch";
}

std::string FolderNameFor(const std::string& archive, std::set<std::string>& used)
{
    std::string stem = StemOf(archive);
    if (stem.empty() || stem == "." || stem == ".." || RefusedName(stem))
        stem = "archive";
    std::string folder = stem;
    for (int n = 2; !used.insert(NameKey(folder)).second; ++n)
        folder = stem + "-" + std::to_string(n);
    return folder;
}

}  // namespace qov
