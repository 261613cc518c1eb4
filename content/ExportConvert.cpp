/*
 * Turns one entry at a time into bytes that common programs open. ExportFormOf asks KindOf what
 * the data is and keeps just the forms to convert; Convert then takes a text straight to UTF-8, or
 * a picture to pixels and on to the PNG encoder. Trouble with the content comes back as an outcome
 * holding a problem.
 */
#include "content/ExportConvert.h"

#include "content/Kind.h"
#include "content/pictures/ImageDecode.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace qov {
namespace {

// Pictures of more bytes than this wait for each other.
constexpr size_t kLargePicture = size_t(8) << 20;

TExportConversion NotConverted(TProblem problem)
{
    TExportConversion out;
    out.Outcome = TExportConversion::NotConverted;
    out.Problem = std::move(problem);
    return out;
}

TExportConversion Converted(std::string suffix, std::string bytes)
{
    TExportConversion out;
    out.Outcome = TExportConversion::Converted;
    out.Suffix = std::move(suffix);
    out.Bytes = std::move(bytes);
    return out;
}

}  // namespace

TExportForm ExportFormOf(std::string_view fileName, std::string_view data, const std::string& codePage,
                         bool truncated)
{
    std::string format;
    const TPreviewKind kind = KindOf(fileName, data, codePage, truncated, format);
    if (kind == TPreviewKind::Image && (format == "DDS" || format == "TGA"))
        return {TExportForm::TKind::Picture, format};
    // Text already in a Unicode encoding gets the default form and is exported unchanged, as are
    // PNG, JPEG and the like.
    if (kind == TPreviewKind::Text && !IsUnicodeEncoding(format))
        return {TExportForm::TKind::Text, format};
    return {};
}

TExportConverter::TExportConverter(std::string codePage, TPngEncoder encodePng)
    : codePage_(std::move(codePage)), encodePng_(encodePng)
{
}

int64_t TExportConverter::MaxBytes() const
{
    return kMaxExportedEntry;
}

TExportConversion TExportConverter::Convert(std::string_view fileName, std::string_view data, bool whole,
                                      const TWork& work) const
{
    const TExportForm form = ExportFormOf(fileName, data, codePage_, !whole);
    const std::string& format = form.Format;
    const bool picture = form.Kind == TExportForm::TKind::Picture;
    const bool text = form.Kind == TExportForm::TKind::Text;
    if (!picture && !text)
        return {};
    // An entry with nothing to convert has been answered above from its start alone; from here on
    // all the data is needed, and an empty problem says so.
    if (!whole)
        return NotConverted({});  // wanted whole
    if (text) {
        const TextCodec& codec = SharedCodec(format);
        // Detection looks at no more than the first kTextDetectionBytes, so a byte the code page
        // cannot read may stand further on.
        if (!DecodesIn(codec, data, false)) {
            TProblem problem;
            problem.Reason = TReason::TextNotReadInCodePage;
            problem.Text = format;
            return NotConverted(problem);
        }
        return Converted("", codec.TextToUtf8(data));
    }
    // Locked only above 8 MiB of entry data, and then held through decoding and encoding until
    // return; smaller pictures never wait.
    std::unique_lock<std::mutex> alone(large_, std::defer_lock);
    if (data.size() > kLargePicture)
        alone.lock();
    TDecodedImage decoded = DecodeImage(data, format, {}, work);
    if (decoded.Problem != ImageProblem::None)
        return NotConverted(PictureProblem(decoded));
    // The encoder's failure is this picture's alone: it is written as it is.
    std::string png;
    try {
        png = encodePng_(decoded.Image, work);
    } catch (const std::runtime_error&) {
        return NotConverted({.Reason = TReason::PictureNotEncoded});
    }
    return Converted(".png", std::move(png));
}

}  // namespace qov
