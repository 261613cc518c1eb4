#pragma once
// Pictures a game keeps its images in, decoded to pixels without any
// toolkit: the game formats TGA (with or without its footer, run-length
// coded or not) and DDS (uncompressed, BC1 to BC7) by our own readers, the
// common ones (PNG, JPEG, GIF, BMP, WebP) by the system's codecs. Both
// windows only show the pixels.

#include "platform/ImageCodec.h"
#include "platform/Problem.h"

#include <memory>
#include <string>
#include <string_view>

namespace qov {

// Decodes `data`, a picture in `format` ("PNG", "TGA", "DDS", ... as
// KindOf names it), within `limits`. A stop `work` asks for is heard between
// rows: WorkStopped.
TDecodedImage DecodeImage(std::string_view data, const std::string& format, const TImageLimits& limits = {},
                          const TWork& work = {});

// `data`, a picture in `format` as DecodeImage takes it, a row at a time
// for comparing (SameSystemImage): a block-compressed DDS texture is
// decoded a row of blocks at a time as its rows are asked for, never whole;
// any other picture is decoded whole first. Null when it cannot be
// decoded: `problem` says why (None otherwise). `data` must outlive the
// rows.
std::unique_ptr<TImageRows> ImageRows(std::string_view data, const std::string& format, ImageProblem& problem,
                                      const TWork& work = {});

// Why `decoded` holds no picture, as the front ends word it: PictureDamaged,
// PictureTooLarge (Width, Height: the size it claims) or PictureUnsupported
// (Text: the kind of picture, as its file names it, or nothing). The one
// place a decoder's ImageProblem becomes a reason.
TProblem PictureProblem(const TDecodedImage& decoded);

// The most mipmap levels a texture of `width` × `height` has: its full
// chain, halved down to 1 × 1, floor(log2(max(width, height))) + 1 (1 for
// no size). A DDS header may claim any count; what reads or writes its
// levels takes no more than these.
int MaxMipLevels(int64_t width, int64_t height);

// Our own readers.
TDecodedImage DecodeDds(std::string_view data, const TImageLimits& limits = {}, const TWork& work = {});
TDecodedImage DecodeTga(std::string_view data, const TImageLimits& limits = {}, const TWork& work = {});

}  // namespace qov
