#include "ui/EntryConvert.h"

#include "archive/TextKind.h"

#include "platform/Problem.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"
#include "ui/EntryKind.h"
#include "ui/ImageDecode.h"
#include "ui/PictureEncode.h"

#include <algorithm>

namespace qov {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The format of a picture the system decodes, told by its first bytes
// (DDS is read by our own reader); empty for none.
std::string SystemPictureFormat(std::string_view data)
{
    std::string format = PictureFormatOf(data);
    return format == "DDS" ? std::string() : format;
}

// How `text`'s first line ends: "\r\n", "\n", "\r", or empty for one line.
std::string_view LineEnd(std::string_view text)
{
    const size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos)
        return {};
    if (text[at] == '\n')
        return "\n";
    return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

}  // namespace

bool IsCodePageText(std::string_view data, const TextCodec& codec)
{
    if (codec.Name() == "UTF-8" || data.starts_with("\xFF\xFE") || data.starts_with("\xFE\xFF"))
        return false;
    if (data.starts_with(kUtf8Bom))
        data.remove_prefix(kUtf8Bom.size());
    if (!LooksLikeText(data) || IsUtf8(data, false))
        return false;
    for (char32_t c : codec.ToCodePoints(data))
        if (c >= kByteEscapeBase && c <= kByteEscapeBase + 0xFF)
            return false;
    return true;
}

std::string EncodeTextLike(std::string_view original, std::string_view utf8, const TextCodec& codec,
                           const std::string& path)
{
    if (utf8.starts_with(kUtf8Bom))
        utf8.remove_prefix(kUtf8Bom.size());
    const std::string_view end = LineEnd(original);
    std::u32string text;
    text.reserve(utf8.size());
    // Where each character was, for a refusal: its line and column.
    int64_t line = 1, column = 0;
    std::vector<std::pair<int64_t, int64_t>> places;
    places.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = static_cast<unsigned char>(utf8[i]);
        size_t length = 1;
        if (c >= 0x80) {
            length = Utf8SequenceAt(utf8.substr(i), c);
            if (length == 0) {  // not UTF-8 after all: kept as its byte
                c = kByteEscapeBase + static_cast<unsigned char>(utf8[i]);
                length = 1;
            }
        }
        i += length;
        if (c == '\r' || c == '\n') {
            // One line end, made the entry's.
            const bool pair = c == '\r' && i < utf8.size() && utf8[i] == '\n';
            if (pair)
                ++i;
            if (end.empty()) {
                text += c;
                if (pair)
                    text += U'\n';
            } else {
                for (char e : end)
                    text += char32_t(e);
            }
            places.resize(text.size(), {line, column + 1});
            ++line;
            column = 0;
            continue;
        }
        text += c;
        places.emplace_back(line, ++column);
    }
    std::optional<std::string> encoded = codec.FromCodePoints(text);
    if (!encoded) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] < 0x80 || codec.FromCodePoints(std::u32string_view(&text[i], 1)))
                continue;
            throw ProblemError({.Reason = TReason::TextNotInCodePage, .Path = path, .Number = places[i].first,
                                .Detail = int(places[i].second), .Text = codec.Name(), .Character = text[i]});
        }
        throw ProblemError({.Reason = TReason::TextNotInCodePage, .Path = path, .Number = line,
                            .Detail = int(column + 1), .Text = codec.Name()});
    }
    return original.starts_with(kUtf8Bom) ? std::string(kUtf8Bom) + *encoded : *encoded;
}

TFileConverter::TFileConverter(const TextCodec& codec, TImageLimits limits) : codec_(codec), limits_(limits) {}

bool TFileConverter::MayConvert(std::string_view head) const
{
    if (head.starts_with("DDS "))
        return false;
    if (!SystemPictureFormat(head).empty() || LooksLikeTga(head))
        return true;
    return codec_.Name() != "UTF-8" && LooksLikeText(head) && IsUtf8(head, true);
}

std::optional<TConverted> TFileConverter::Convert(std::string_view entryName, std::string_view file,
                                                  const std::string& path,
                                                  const std::function<std::string(int64_t most)>& original,
                                                  const TWork& work) const
{
    if (file.starts_with("DDS "))
        return std::nullopt;
    const std::string format = SystemPictureFormat(file);
    const bool tgaFile = format.empty() && LooksLikeTga(file);
    if (!format.empty() || tgaFile) {
        std::string head = original(int64_t(kPictureHeaderBytes));
        const bool ddsEntry = head.starts_with("DDS ");
        const bool tgaEntry = !ddsEntry && NamedLikeTga(entryName) && LooksLikeTga(head);
        if (!ddsEntry && !(tgaEntry && !tgaFile))
            return std::nullopt;
        const std::optional<TPictureKind> kind = PictureKindOf(head);
        if (!kind || !kind->Writable)
            throw ProblemError({.Reason = TReason::PictureFormatNotWritten, .Path = path,
                                .Text = kind ? kind->Format : std::string(ddsEntry ? "DDS" : "TGA")});
        // A TGA's name and footer are kept: all of it is read.
        if (tgaEntry)
            head = original(kMaxConvertedFile);
        const TDecodedImage decoded = tgaFile ? DecodeTga(file, limits_, work)
                                              : DecodeSystemImage(file, format, limits_, work);
        if (decoded.Problem != ImageProblem::None)
            throw ProblemError({.Reason = TReason::PictureNotDecoded, .Path = path, .Detail = int(decoded.Problem)});
        return EncodeLike(head, decoded.Image, path, work);
    }
    if (codec_.Name() == "UTF-8" || !LooksLikeText(file) || !IsUtf8(file, false))
        return std::nullopt;
    const std::string text = original(kMaxConvertedText + 1);
    if (int64_t(text.size()) > kMaxConvertedText || !IsCodePageText(text, codec_))
        return std::nullopt;
    TConverted out;
    out.Data = EncodeTextLike(text, file, codec_, path);
    if (out.Data == file)
        return std::nullopt;  // ASCII, with the entry's line endings already
    out.What = {.Kind = TConversion::TKind::Text, .Format = codec_.Name()};
    return out;
}

}  // namespace qov
