// What an entry is, told by its bytes (and, for a TGA, its name): the one
// rule the preview and the export's conversion both follow; what is text is
// archive/TextKind's to say.

#include "ui/EntryKind.h"

#include "archive/TextKind.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace qov {
namespace {

bool StartsWith(std::string_view data, std::string_view prefix)
{
    return data.substr(0, prefix.size()) == prefix;
}

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix)
{
    if (name.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - std::ptrdiff_t(suffix.size()),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? char(b + 32) : b); });
}

}  // namespace

TPreviewKind KindOf(std::string_view name, std::string_view data, const std::string& codePage, bool truncated,
                    std::string& format)
{
    struct Magic {
        std::string_view bytes;
        const char* format;
    };
    static const Magic images[] = {
        {"\x89PNG\r\n\x1a\n", "PNG"}, {"\xFF\xD8\xFF", "JPEG"}, {"GIF87a", "GIF"}, {"GIF89a", "GIF"},
        {"BM", "BMP"},                {"DDS ", "DDS"},
    };
    for (const Magic& m : images) {
        if (StartsWith(data, m.bytes)) {
            format = m.format;
            return TPreviewKind::Image;
        }
    }
    if (data.size() >= 12 && StartsWith(data, "RIFF") && data.substr(8, 4) == "WEBP") {
        format = "WEBP";
        return TPreviewKind::Image;
    }
    // TGA has no signature of its own: its name tells.
    if (EndsWithIgnoringCase(name, ".tga")) {
        format = "TGA";
        return TPreviewKind::Image;
    }
    if (std::optional<std::string> encoding = TextEncodingOf(data, codePage, truncated)) {
        format = std::move(*encoding);
        return TPreviewKind::Text;
    }
    format.clear();
    return TPreviewKind::Bytes;
}

}  // namespace qov
