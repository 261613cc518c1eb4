#include "content/EntryConvert.h"

#include "content/Kind.h"
#include "content/pictures/ImageDecode.h"
#include "content/pictures/PictureEncode.h"
#include "platform/Problem.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"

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

std::string_view WithoutBom(std::string_view text)
{
    return text.starts_with(kUtf8Bom) ? text.substr(kUtf8Bom.size()) : text;
}

// Where byte `at` of the UTF-8 text `text` stands: its line (a line ends at
// CR LF, LF or CR) and its column (characters, from 1), counted again from
// the start.
std::pair<int64_t, int64_t> PlaceOf(std::string_view text, size_t at)
{
    int64_t line = 1, column = 1;
    for (size_t i = 0; i < at; ++i) {
        const char c = text[i];
        if (c == '\n' || (c == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n'))) {
            ++line;
            column = 1;
        } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return {line, column};
}

// The refusal of the UTF-8 text `text` for what stands at byte `at`: a
// character the code page has no place for, or a byte that is not UTF-8.
[[noreturn]] void RefuseText(std::string_view text, size_t at, const std::string& path, const TextCodec& codec)
{
    const auto [line, column] = PlaceOf(text, at);
    const auto byte = static_cast<unsigned char>(text[at]);
    char32_t c = byte;
    if (byte >= 0x80 && Utf8SequenceAt(text.substr(at), c) == 0)
        throw ProblemError({.Reason = TReason::TextNotUtf8, .Path = path, .Number = line, .Detail = int(column),
                            .Text = codec.Name(), .Character = byte});
    throw ProblemError({.Reason = TReason::TextNotInCodePage, .Path = path, .Number = line, .Detail = int(column),
                        .Text = codec.Name(), .Character = c});
}

}  // namespace

std::string EncodeTextLike(std::string_view original, std::string_view utf8, const TextCodec& codec,
                           const std::string& path)
{
    utf8 = WithoutBom(utf8);
    const std::string_view end = LineEnd(original);
    const bool bom = original.starts_with(kUtf8Bom);
    // Room for all of it: no character takes more bytes in these code pages
    // than in UTF-8 but a few of GB18030's, and a line end made CR LF one more.
    size_t room = (bom ? kUtf8Bom.size() : 0) + utf8.size();
    if (end.size() == 2)
        room += size_t(std::count(utf8.begin(), utf8.end(), '\n'));
    std::string out;
    out.reserve(room);
    if (bom)
        out = kUtf8Bom;
    // Straight into the output, a line at a time, each line end made the
    // entry's; an entry of one line leaves the text's own.
    size_t at = 0;
    while (at < utf8.size()) {
        size_t stop = at;
        if (end.empty())
            stop = utf8.size();
        else
            while (stop < utf8.size() && utf8[stop] != '\n' && utf8[stop] != '\r')
                ++stop;
        const size_t failed = codec.AppendText(out, utf8.substr(at, stop - at));
        if (failed != std::string_view::npos)
            RefuseText(utf8, at + failed, path, codec);
        if (stop == utf8.size())
            break;
        out.append(end);
        at = stop + (utf8[stop] == '\r' && stop + 1 < utf8.size() && utf8[stop + 1] == '\n' ? 2 : 1);
    }
    return out;
}

TFileConverter::TFileConverter(const TextCodec& codec, TImageLimits limits) : codec_(codec), limits_(limits) {}

bool TFileConverter::MayConvert(std::string_view head) const
{
    if (head.starts_with("DDS "))
        return false;
    if (!SystemPictureFormat(head).empty() || LooksLikeTga(head))
        return true;
    // Any text: UTF-8 to convert, or one that is not, to be told apart.
    return codec_.Name() != "UTF-8" && TextFormOf(head, nullptr, true).Kind != TTextForm::TKind::Other;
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
        // A TGA's name and footer are kept: all of it is read. So is a DDS,
        // as much as its header says and a byte more (one longer cannot
        // tell what the picture changed), for the blocks it did not.
        if (tgaEntry)
            head = original(kMaxGivenFile);
        else if (kind->Bytes <= kMaxTextureEntry)
            head = original(kind->Bytes + 1);
        const TDecodedImage decoded = tgaFile ? DecodeTga(file, limits_, work)
                                              : DecodeSystemImage(file, format, limits_, work);
        if (decoded.Problem != ImageProblem::None) {
            TProblem problem = PictureProblem(decoded);
            problem.Path = path;
            throw ProblemError(std::move(problem));
        }
        return EncodeLike(head, decoded.Image, path, work, limits_);
    }
    // A text in the code page already goes in as it is, and so does what is
    // no text; UTF-8 is converted, and what is neither refused, for a text
    // entry in the code page.
    if (codec_.Name() == "UTF-8")
        return std::nullopt;
    const TTextForm given = TextFormOf(file, &codec_, false);
    if (given.Kind != TTextForm::TKind::Utf8 && given.Kind != TTextForm::TKind::NotUtf8)
        return std::nullopt;
    const std::string text = original(kMaxTextEntry + 1);
    if (int64_t(text.size()) > kMaxTextEntry || TextFormOf(text, &codec_, false).Kind != TTextForm::TKind::CodePage)
        return std::nullopt;
    if (given.Kind == TTextForm::TKind::NotUtf8) {
        const std::string_view body = WithoutBom(file);
        RefuseText(body, given.NotUtf8At - (file.size() - body.size()), path, codec_);
    }
    TConverted out;
    out.Data = EncodeTextLike(text, file, codec_, path);
    if (out.Data == file)
        return std::nullopt;  // ASCII, with the entry's line endings already
    out.What = {.Kind = TConversion::TKind::Text, .Format = codec_.Name()};
    return out;
}

}  // namespace qov
