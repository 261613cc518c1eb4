#include "ui/Naming.h"

#include "platform/Paths.h"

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
