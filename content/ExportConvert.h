#pragma once
// An export's conversion of entries into files that common programs open:
// a DDS or TGA texture becomes a PNG (its name with ".png" added; alpha
// kept, a TGA turned the right way up, a DDS's largest mipmap level), a
// text in a legacy code page (as the preview tells it) becomes UTF-8 under
// its own name, line endings as they were, no byte order mark added.
// Everything else is written as it is. The command's `extract --convert`
// and the window's 导出为常用格式 both convert with it.

#include "archive/Conversion.h"
#include "platform/ImageCodec.h"

#include <mutex>
#include <string>
#include <string_view>

namespace qov {

// What an export makes of an entry: its file name (the last component) and
// its data, or only its start (`truncated`). `codePage`: the archive's; GBK
// when UTF-8. Format: "DDS" or "TGA" for a picture, the code page of a text.
struct TExportForm {
    enum class TKind { AsItIs, Picture, Text } Kind = TKind::AsItIs;
    std::string Format;
};
TExportForm ExportFormOf(std::string_view fileName, std::string_view data, const std::string& codePage,
                         bool truncated);

class TExportConverter final : public TExportEntryConverter {
public:
    // What makes a PNG of a picture: the system's encoder, which raises
    // std::runtime_error when it fails (and WorkStopped when asked to stop).
    using TPngEncoder = std::string (*)(const TImage& image, const TWork& work);

    // `codePage`: the archive's (the one its names are read in), the code
    // page a text that is not UTF-8 is tried in first; GBK when UTF-8.
    explicit TExportConverter(std::string codePage, TPngEncoder encodePng = &EncodePng);

    int64_t MaxBytes() const override;
    TExportConversion Convert(std::string_view fileName, std::string_view data, bool whole,
                        const TWork& work) const override;

private:
    std::string codePage_;
    TPngEncoder encodePng_;
    // Large pictures are converted one at a time: their pixels are many.
    mutable std::mutex large_;
};

}  // namespace qov
