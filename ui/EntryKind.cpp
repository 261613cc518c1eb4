// What an entry is, told by its bytes (and, for a TGA, its name): the one
// rule the preview and the export's conversion both follow; what is text is
// archive/TextKind's to say.

#include "ui/EntryKind.h"

#include "archive/TextKind.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace qov {

std::string PictureFormatOf(std::string_view data)
{
    struct Magic {
        std::string_view bytes;
        const char* format;
    };
    static const Magic images[] = {
        {"\x89PNG\r\n\x1a\n", "PNG"}, {"\xFF\xD8\xFF", "JPEG"}, {"GIF87a", "GIF"}, {"GIF89a", "GIF"},
        {"BM", "BMP"},                {"DDS ", "DDS"},
    };
    for (const Magic& m : images)
        if (data.starts_with(m.bytes))
            return m.format;
    if (data.size() >= 12 && data.starts_with("RIFF") && data.substr(8, 4) == "WEBP")
        return "WEBP";
    return {};
}

bool NamedLikeTga(std::string_view name)
{
    constexpr std::string_view suffix = ".tga";
    if (name.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - std::ptrdiff_t(suffix.size()),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? char(b + 32) : b); });
}

TPreviewKind KindOf(std::string_view name, std::string_view data, const std::string& codePage, bool truncated,
                    std::string& format)
{
    format = PictureFormatOf(data);
    if (!format.empty())
        return TPreviewKind::Image;
    // TGA has no signature of its own: its name tells.
    if (NamedLikeTga(name)) {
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
