#include "ui/EntryPreview.h"

#include "archive/Analysis.h"
#include "archive/EntryData.h"
#include "platform/TextCodec.h"
#include "ui/Texts.h"

#include <algorithm>

namespace qov {

TPreview AssemblePreview(const TArchiveState& state, const TextCodec& codec, int32_t index)
{
    const TArchiveEntry& entry = state.EntryList[size_t(index)];
    TPreview preview;
    preview.Name = codec.ToUtf8(state.EntryList.NameText(entry));
    preview.Size = entry.Size;
    preview.Offset = entry.Offset;
    preview.Key = entry.Key;
    const auto read = [&](int64_t most) {
        // Room for all of it at once: a picture's bytes are not copied
        // again as they grow.
        std::string().swap(preview.Data);
        preview.Data.reserve(size_t(std::clamp<int64_t>(entry.Size, 0, most)));
        return ReadEntryData(state, index, most, [&](const unsigned char* data, size_t count) {
            preview.Data.append(reinterpret_cast<const char*>(data), count);
        });
    };
    try {
        EntryReadResult result = read(kPreviewBytes);
        if (result.Damage != EntryDamage::None) {
            preview.Kind = TPreviewKind::Problem;
            preview.Problem = kPreviewDamaged;
            return preview;
        }
        preview.CodePage = codec.Name();
        preview.Kind = KindOf(preview.Name, preview.Data, preview.CodePage, result.Truncated, preview.Format);
        // An image is shown whole or not at all.
        if (preview.Kind == TPreviewKind::Image && result.Truncated)
            result = read(kPreviewImageBytes);
        preview.Truncated = result.Truncated || result.EndsEarly;
    } catch (const ArchiveChangedError&) {
        preview.Kind = TPreviewKind::Problem;
        preview.Problem = kPreviewChanged;
        std::string().swap(preview.Data);
    }
    return preview;
}

}  // namespace qov
