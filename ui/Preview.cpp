#include "ui/Preview.h"

#include "content/Kind.h"
#include "platform/Settings.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"
#include "ui/Texts.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qov {

void DecodePreviewImage(TPreview& preview, const TWork& work)
{
    preview.Decoding = false;
    preview.PictureProblem.reset();
    // An image is shown whole or not at all: one cut short is not tried.
    if (preview.Truncated) {
        preview.PictureProblem = TProblem{.Reason = TReason::PictureTooLarge};
        return;
    }
    TImageLimits limits;
    limits.MaxPixels = kMaxImagePixels;
    limits.MaxBytes = kPreviewMemory - int64_t(preview.Data.size());
    TDecodedImage decoded = DecodeImage(preview.Data, preview.Format, limits, work);
    if (decoded.Problem != ImageProblem::None) {
        preview.PictureProblem = PictureProblem(decoded);
        return;
    }
    preview.PictureWidth = decoded.Image.Width;
    preview.PictureHeight = decoded.Image.Height;
    preview.Image = std::move(decoded.Image);
    ReduceToFit(preview.Image, kPreviewSide);
    std::string().swap(preview.Data);
}

void ReduceToFit(TImage& image, int side)
{
    const int longest = std::max(image.Width, image.Height);
    if (longest <= side || side <= 0)
        return;
    const int factor = (longest + side - 1) / side;
    const int width = (image.Width + factor - 1) / factor;
    const int height = (image.Height + factor - 1) / factor;
    // Each new pixel is written where no old one is still to be read: its
    // place comes before the first old pixel it is made of.
    uint8_t* pixels = image.Rgba.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint64_t colour[3] = {};
            uint64_t plain[3] = {};
            uint64_t alpha = 0;
            uint64_t count = 0;
            for (int sy = y * factor; sy < std::min((y + 1) * factor, image.Height); ++sy) {
                for (int sx = x * factor; sx < std::min((x + 1) * factor, image.Width); ++sx) {
                    const uint8_t* p = pixels + (size_t(sy) * size_t(image.Width) + size_t(sx)) * 4;
                    for (int c = 0; c < 3; ++c) {
                        colour[c] += uint64_t(p[c]) * p[3];
                        plain[c] += p[c];
                    }
                    alpha += p[3];
                    ++count;
                }
            }
            uint8_t* out = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t(alpha > 0 ? (colour[c] + alpha / 2) / alpha : (plain[c] + count / 2) / count);
            out[3] = uint8_t((alpha + count / 2) / count);
        }
    }
    image.Width = width;
    image.Height = height;
    image.Rgba.resize(size_t(width) * size_t(height) * 4);
    image.Rgba.shrink_to_fit();
}

const std::vector<std::string>& PreviewEncodings()
{
    static const std::vector<std::string> encodings = [] {
        std::vector<std::string> out = {"UTF-8", "UTF-16LE", "UTF-16BE"};
        for (const std::string& name : TextCodec::KnownNames())
            if (name != "UTF-8")
                out.push_back(name);
        return out;
    }();
    return encodings;
}

namespace {

// Every CR LF, and every CR alone, made one LF.
std::string OneLineEnding(std::string text)
{
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            text[out++] = '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            text[out++] = text[i];
        }
    }
    text.resize(out);
    return text;
}

std::string DecodedText(std::string_view data, const std::string& encoding)
{
    if (encoding == "UTF-16LE" || encoding == "UTF-16BE") {
        std::u16string wide;
        for (size_t i = 0; i + 1 < data.size(); i += 2) {
            const auto a = static_cast<unsigned char>(data[i]);
            const auto b = static_cast<unsigned char>(data[i + 1]);
            wide.push_back(encoding == "UTF-16LE" ? char16_t(a | (b << 8)) : char16_t((a << 8) | b));
        }
        if (!wide.empty() && wide[0] == 0xFEFF)
            wide.erase(0, 1);
        return Utf16ToUtf8(wide);
    }
    if (encoding == "UTF-8") {
        if (data.starts_with("\xEF\xBB\xBF"))
            data.remove_prefix(3);
        return Utf16ToUtf8(Utf8ToUtf16(data));
    }
    try {
        return SharedCodec(encoding).TextToUtf8(data);
    } catch (const std::invalid_argument&) {
        return Utf16ToUtf8(Utf8ToUtf16(data));
    }
}

}  // namespace

std::string PreviewText(std::string_view data, const std::string& encoding)
{
    return VisibleControls(OneLineEnding(DecodedText(data, encoding)));
}

std::optional<TTextPlace> MatchInText(const TPreview& preview, const std::string& encoding)
{
    if (!preview.Match || preview.Match->Offset < 0 || preview.Match->Offset >= int64_t(preview.Data.size()))
        return std::nullopt;
    // The text before the match, read as the whole is: its line ends
    // counted, and what follows the last of them.
    const std::string_view data(preview.Data);
    const size_t at = size_t(preview.Match->Offset);
    const std::string before = PreviewText(data.substr(0, at), encoding);
    TTextPlace place;
    place.Line = size_t(std::count(before.begin(), before.end(), '\n'));
    const size_t lineStart = before.rfind('\n');
    place.Column = Utf8ToUtf16(std::string_view(before).substr(lineStart == std::string::npos ? 0 : lineStart + 1)).size();
    const size_t length = size_t(std::clamp<int64_t>(preview.Match->Length, 0, int64_t(data.size() - at)));
    place.Length = Utf8ToUtf16(PreviewText(data.substr(at, length), encoding)).size();
    return place;
}

std::optional<size_t> MatchInBytes(const TPreview& preview)
{
    if (!preview.Match || preview.Match->Offset < 0 || preview.Match->Offset >= int64_t(preview.Data.size()))
        return std::nullopt;
    return size_t(preview.Match->Offset) / kHexLineBytes;
}

std::string VisibleControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x20 && byte != 0x7F) || c == '\t' || c == '\n') {
            out.push_back(c);
            continue;
        }
        // U+2400 + the code, U+2421 for DEL: E2 90 80-A1 in UTF-8.
        out += "\xE2\x90";
        out.push_back(char(0x80 + (byte == 0x7F ? 0x21 : byte)));
    }
    return out;
}

const std::string& TextBytesToggleCaption(bool showingText)
{
    return showingText ? kPreviewAsBytes : kPreviewAsText;
}

TImageScale FitImage(int width, int height, int roomWidth, int roomHeight)
{
    if (width <= 0 || height <= 0 || roomWidth <= 0 || roomHeight <= 0)
        return {};
    const double fit = std::min(double(roomWidth) / width, double(roomHeight) / height);
    if (fit >= 1) {
        // Enlarged a whole number of times, so each pixel stays square.
        const int times = std::max(1, int(fit));
        return {width * times, height * times, true};
    }
    return {std::max(1, int(width * fit)), std::max(1, int(height * fit)), false};
}

TImageScale ShownImage(int width, int height, int roomWidth, int roomHeight, bool fit)
{
    if (fit)
        return FitImage(width, height, roomWidth, roomHeight);
    if (width <= 0 || height <= 0)
        return {};
    return {width, height, true};
}

namespace {

const std::string kPlaceSetting = "Preview.Place";
const std::string kFitSetting = "Preview.Fit";

}  // namespace

std::optional<TPlace> RememberedPreviewPlace()
{
    const std::optional<std::string> text = ReadSetting(kPlaceSetting);
    return text ? PlaceFromText(*text) : std::nullopt;
}

void RememberPreviewPlace(TPlace place)
{
    WriteSetting(kPlaceSetting, PlaceText(place));
}

bool RememberedPreviewFit()
{
    return ReadSetting(kFitSetting) != std::optional<std::string>("0");
}

void RememberPreviewFit(bool fit)
{
    WriteSetting(kFitSetting, fit ? "1" : "0");
}

size_t HexLineCount(std::string_view data)
{
    return (data.size() + kHexLineBytes - 1) / kHexLineBytes;
}

std::string HexLine(std::string_view data, size_t line)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const size_t start = line * kHexLineBytes;
    const std::string_view bytes = start < data.size() ? data.substr(start, kHexLineBytes) : std::string_view();
    char offset[24];
    std::snprintf(offset, sizeof offset, "%08zx  ", start);
    std::string out = offset;
    for (size_t i = 0; i < kHexLineBytes; ++i) {
        if (i < bytes.size()) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
            out.push_back(' ');
        } else {
            out += "   ";
        }
        if (i == 7)
            out.push_back(' ');
    }
    out += " |";
    for (char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        out.push_back(c >= 0x20 && c < 0x7F ? char(c) : '.');
    }
    out += '|';
    return out;
}

std::string ImageSizeText(const std::string& format, int width, int height)
{
    return Fill(words::kPreviewImageSize, {format, std::to_string(width), std::to_string(height)});
}

std::string PreviewSummary(const TPreview& preview)
{
    char key[8];
    std::snprintf(key, sizeof key, "0x%02X", preview.Key & 0xFF);
    std::string text = Fill(words::kPreviewSummary, {ShownName(preview.Name),
                                                     ByteSizeText(uint64_t(std::max<int64_t>(preview.Size, 0))),
                                                     GroupedNumber(uint64_t(std::max<int64_t>(preview.Offset, 0))), key});
    if (preview.Truncated) {
        text += '\n';
        text += Fill(words::kPreviewTruncated, {GroupedNumber(preview.Data.size())});
    }
    return text;
}

bool Premultiply(TImage& image, TPixelOrder order)
{
    bool transparent = false;
    for (size_t i = 0; i + 3 < image.Rgba.size(); i += 4) {
        uint8_t* p = &image.Rgba[i];
        const unsigned alpha = p[3];
        transparent = transparent || alpha != 255;
        const auto times = [alpha](unsigned c) { return uint8_t((c * alpha + 127) / 255); };
        const uint8_t red = times(p[0]);
        const uint8_t blue = times(p[2]);
        p[1] = times(p[1]);
        p[0] = order == TPixelOrder::Rgba ? red : blue;
        p[2] = order == TPixelOrder::Rgba ? blue : red;
    }
    return transparent;
}

namespace {

// Why a picture is not shown, in the window's words.
std::string PictureProblemText(const TPreview& preview)
{
    if (!preview.PictureProblem)
        return kPreviewUnreadableImage;
    if (preview.Truncated)
        return TooLargeImageFileText(preview.Size);
    return PreviewPictureText(*preview.PictureProblem);
}

}  // namespace

TPreviewContent PreviewContent(TPreview& preview, TPixelOrder order)
{
    TPreviewContent content;
    content.Summary = PreviewSummary(preview);
    const auto addLine = [&](const std::string& line) { content.Summary += "\n" + line; };
    // Text in the code page it was taken for; bytes offered in the archive's.
    content.CodePage = preview.Kind == TPreviewKind::Text ? preview.Format : preview.CodePage;
    switch (preview.Kind) {
    case TPreviewKind::Problem:
        content.Shows = TPreviewContent::TShows::Message;
        content.Message = preview.Problem;
        break;
    case TPreviewKind::Image:
        if (preview.Decoding) {
            content.Shows = TPreviewContent::TShows::Message;
            content.Message = kPreviewDecoding;
        } else if (preview.Image.Rgba.empty()) {
            // Its bytes instead, and why.
            content.Shows = TPreviewContent::TShows::Bytes;
            addLine(PictureProblemText(preview));
        } else {
            content.Shows = TPreviewContent::TShows::Picture;
            addLine(ImageSizeText(preview.Format, preview.PictureWidth, preview.PictureHeight));
            content.Picture = std::exchange(preview.Image, {});
            content.Transparent = Premultiply(content.Picture, order);
        }
        break;
    case TPreviewKind::Text:
        content.Shows = TPreviewContent::TShows::Text;
        content.ReadAs = true;
        break;
    case TPreviewKind::Bytes:
        content.Shows = TPreviewContent::TShows::Bytes;
        content.ReadAs = true;
        break;
    }
    return content;
}

}  // namespace qov
