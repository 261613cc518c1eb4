#pragma once
// A file given for an entry but not in the entry's own format (a PNG for a
// DDS texture, a UTF-8 text for a text in the archive's code page) is
// converted into it, by the same rule for `replace`, `pack --like` and the
// window. The archive library only asks: the converter, which knows
// pictures and code pages, lives beside the front ends (ui/EntryConvert).

#include "platform/Work.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qov {

// What a conversion made.
struct TConversion {
    enum class TKind { Dds, Tga, Text };
    TKind Kind = TKind::Dds;
    std::string Format;  // Dds: "DXT5", "BC5", "A8R8G8B8"...; Tga: "TGA"; Text: the code page
    int Width = 0;       // pictures
    int Height = 0;
    int Levels = 0;      // Dds: mipmap levels, the largest included
    int Bits = 0;        // Tga: bits a pixel
    bool RunLength = false;  // Tga
};

struct TConverted {
    std::string Data;  // the entry's new data
    TConversion What;
};

// A file converted for an entry, as reported.
struct TConvertedFile {
    std::string Path;  // the file
    TConversion What;
};

// The first bytes of a file a converter looks at to tell whether it may
// need converting at all.
inline constexpr size_t kConvertHeadBytes = 4096;
// A file larger than this goes in as it is.
inline constexpr int64_t kMaxConvertedFile = int64_t(256) << 20;

class TEntryConverter {
public:
    virtual ~TEntryConverter() = default;
    // From a file's first bytes (kConvertHeadBytes, or all of a smaller
    // file): false when it surely goes in as it is.
    virtual bool MayConvert(std::string_view head) const = 0;
    // `file` (at `path`) made into the data of entry `entryName` (as stored:
    // only its ending is looked at), whose present data `original(most)` gives (at most `most` bytes of it,
    // unscrambled), when it is not in that entry's format; nothing when it
    // goes in as it is.
    // Raises a ProblemError, whose Path is `path`, when it cannot be
    // converted; WorkStopped when `work` asks it to stop.
    virtual std::optional<TConverted> Convert(std::string_view entryName, std::string_view file,
                                              const std::string& path,
                                              const std::function<std::string(int64_t most)>& original,
                                              const TWork& work) const = 0;
};

}  // namespace qov
