#pragma once
// A look inside one entry, assembled from the archive: what it is, and its
// data as far as the preview reads it, unscrambled as the export writes it.

#include "ui/Preview.h"

#include <cstdint>

namespace qov {

class TextCodec;
struct TArchiveState;

// The preview of entry `index` of `state` (its name decoded with `codec`):
// its text or bytes (at most kPreviewBytes), or, for a picture, its bytes
// whole (at most kPreviewImageBytes) to be decoded; a damaged entry, or an
// archive changed since its analysis, as the problem it is.
TPreview AssemblePreview(const TArchiveState& state, const TextCodec& codec, int32_t index);

}  // namespace qov
