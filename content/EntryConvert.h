#pragma once
// The one rule for what a file given for an entry becomes, used by
// `qov replace`, `qov pack --like` and the window's 替换… and 按原样打包…:
// told by content, not by name,
//
//   - a picture the system decodes (PNG, JPEG, GIF, BMP, WebP) or a TGA, for
//     a DDS entry: a DDS like the entry's, keeping the entry's blocks where
//     the picture was not edited (content/pictures/PictureEncode);
//   - such a picture (not a TGA) for a TGA entry: a TGA of the same kind;
//   - a UTF-8 text for a text entry in the archive's code page (one that is
//     not UTF-8 and decodes cleanly in it): the text in that code page, with
//     the entry's line endings and the entry's byte order mark, if it had
//     one; a character the code page has no place for refuses it, and so
//     does a text that is neither UTF-8 nor in the code page (content/Kind's
//     TextFormOf tells), named by its first byte that is not UTF-8;
//
// and anything else goes in as it is.

#include "archive/Conversion.h"
#include "platform/ImageCodec.h"

#include <string>
#include <string_view>

namespace qov {

class TextCodec;

class TFileConverter final : public TEntryConverter {
public:
    // `codec`: the archive's code page, which outlives the converter.
    explicit TFileConverter(const TextCodec& codec, TImageLimits limits = {});

    bool MayConvert(std::string_view head) const override;
    std::optional<TConverted> Convert(std::string_view entryName, std::string_view file, const std::string& path,
                                      const std::function<std::string(int64_t most)>& original,
                                      const TWork& work) const override;

private:
    const TextCodec& codec_;
    TImageLimits limits_;
};

// The UTF-8 text `utf8` (a byte order mark of its own dropped) in `codec`'s
// code page, with the line endings of `original` (CR LF, LF or CR, as
// `original`'s first line ends; the text's own when `original` has one line)
// and `original`'s UTF-8 byte order mark when it starts with one. Raises a
// ProblemError (Path: `path`) naming the line and column of the first
// character the code page has no place for (TextNotInCodePage), or of the
// first byte that is not UTF-8 (TextNotUtf8). Takes no memory but the
// text's in the code page.
std::string EncodeTextLike(std::string_view original, std::string_view utf8, const TextCodec& codec,
                           const std::string& path);

}  // namespace qov
