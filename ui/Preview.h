#pragma once
// A look inside one entry before it is exported: what it is (an image, text,
// or bytes), read as the export would write it. Free of any toolkit: each
// window only shows it.

#include "content/Kind.h"
#include "ui/Design.h"
#include "content/pictures/ImageDecode.h"
#include "platform/Problem.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

// Where a search in the entries' content found its text in this entry: the
// first place, in bytes of the entry's data.
struct TPreviewMatch {
    int64_t Offset = 0;
    int64_t Length = 0;
};

struct TPreview {
    std::string Name;          // the entry's name, UTF-8, as the archive holds it
    int64_t Size = 0;          // of the entry's data
    int64_t Offset = 0;        // where the data starts in the archive
    int Key = 0;               // the key of its head
    TPreviewKind Kind = TPreviewKind::Bytes;
    std::string Data;          // what was read
    bool Truncated = false;    // the entry goes on past Data
    std::string Format;        // Image: "PNG", "JPEG", ...; Text: the code page it reads as
    std::string Problem;       // Problem: why nothing is shown (a message of the window)
    std::string CodePage;      // the archive's code page, offered first for text
    TImage Image;              // Image: its pixels, when they could be decoded, reduced to fit a screen
    int PictureWidth = 0;      // Image: the picture's own size, in pixels
    int PictureHeight = 0;
    // Image: why the pixels could not be decoded (PictureProblem of what the
    // decoder found), worded only when the preview is shown (PreviewContent).
    // PictureTooLarge with Truncated: the file itself is too large to be
    // tried. None and no pixels: the decode did not end.
    std::optional<TProblem> PictureProblem;
    bool Decoding = false;     // Image: the pixels are on their way; Data is not here
    std::optional<TPreviewMatch> Match;  // the text found in it, shown first
};

// The most of an entry read for text and bytes.
inline constexpr int64_t kPreviewBytes = 16 << 20;
// The most of an entry read for an image, which is shown whole or not at all.
inline constexpr int64_t kPreviewImageBytes = 128 << 20;
// The most a preview's picture may take while it decodes: the entry's
// bytes, the pixels and what the codec needs besides. With the window's
// own, it stays under 512 MiB.
inline constexpr int64_t kPreviewMemory = int64_t(320) << 20;


// Decodes the image of `preview` into its Image, giving its Data back, or
// says in PictureProblem why it cannot be (the Data stays, to be shown as
// bytes). A stop `work` asks for is heard between rows: WorkStopped.
void DecodePreviewImage(TPreview& preview, const TWork& work = {});

// The longest side of a picture as the preview keeps it: larger ones are
// reduced (whole pixels averaged, alpha weighing their colours) before the
// window has them, so that it keeps, scales and draws no more than a
// screen can show.
inline constexpr int kPreviewSide = 2048;
// `image` reduced in place by the least whole factor that brings its
// longest side to `side` or below.
void ReduceToFit(TImage& image, int side);

// The code pages a text can be read with, in the order offered.
const std::vector<std::string>& PreviewEncodings();
// `data` read as text in `encoding` (one of PreviewEncodings), as UTF-8,
// every line ending (CR LF, LF or CR alone) made one LF, and every other
// control character but the tab shown as its picture (VisibleControls).
std::string PreviewText(std::string_view data, const std::string& encoding);
// `text` (UTF-8) with its control characters as the pictures Unicode has
// for them (U+2400 to U+2421: ␀ for NUL, ␛ for ESC, ␡ for DEL...), so that
// none cuts the text short or vanishes; tabs and line feeds kept.
std::string VisibleControls(std::string_view text);
// Where the match of `preview` lies in its Data read as text in `encoding`
// (as PreviewText gives it): its line, counted from 0, and its column and
// length in UTF-16 units, as the views count a line's characters. Nothing
// when there is no match or it lies past what was read.
struct TTextPlace {
    size_t Line = 0;
    size_t Column = 0;
    size_t Length = 0;
};
std::optional<TTextPlace> MatchInText(const TPreview& preview, const std::string& encoding);
// The line of the hex dump (HexLine) holding the match's first byte; nothing
// when there is none or it lies past what was read.
std::optional<size_t> MatchInBytes(const TPreview& preview);
// Text and bytes are each shown as the other at the user's wish: what the
// button that turns one into the other says while `showingText` or not.
const std::string& TextBytesToggleCaption(bool showingText);
// Sixteen bytes a line: the offset, the bytes in hexadecimal, and as ASCII.
inline constexpr size_t kHexLineBytes = 16;
size_t HexLineCount(std::string_view data);
// Line `line` of the dump, without its line end.
std::string HexLine(std::string_view data, size_t line);
// What an image is: "图片：PNG，640 × 480 像素".
std::string ImageSizeText(const std::string& format, int width, int height);
// How an image of `width` × `height` is drawn in a room of `roomWidth` ×
// `roomHeight`: small ones enlarged a whole number of times with sharp
// pixels, large ones scaled down smoothly to fit.
struct TImageScale {
    int Width = 0;
    int Height = 0;
    bool Sharp = false;  // nearest pixel, not smoothed
};
TImageScale FitImage(int width, int height, int roomWidth, int roomHeight);
// As it is drawn at the user's choice: fitted to the room (FitImage), or
// pixel for pixel.
TImageScale ShownImage(int width, int height, int roomWidth, int roomHeight, bool fit);
// The checkerboard under a picture's transparent pixels: whether the cell
// at (x, y) of a board of `cell`-pixel cells is the light one.
constexpr bool CheckerLightAt(int x, int y, int cell)
{
    return cell <= 0 || ((x / cell + y / cell) % 2 == 0);
}

// What the preview remembers between runs: where it stood, and whether a
// picture is fitted to the window (the first time, it is).
std::optional<TPlace> RememberedPreviewPlace();
void RememberPreviewPlace(TPlace place);
bool RememberedPreviewFit();
void RememberPreviewFit(bool fit);

// The line above the content: name (as ShownName shows it), size, position,
// key, and when only the start is shown, that it is.
std::string PreviewSummary(const TPreview& preview);

// The order of a picture's bytes as a view draws them.
enum class TPixelOrder { Rgba, Bgra };
// `image`'s colours multiplied by their alpha in place (what a view blends
// over the checkerboard), its bytes put in `order`. True when some pixel is
// not opaque.
bool Premultiply(TImage& image, TPixelOrder order);

// What the preview window shows of a preview, decided once for every view,
// which only draws it: the lines above the content, and the content itself
// with what is offered beside it.
struct TPreviewContent {
    enum class TShows {
        Message,  // Message instead of content: the entry cannot be read, or its picture is decoding
        Picture,  // Picture, fitted or pixel for pixel at the user's choice (the fit box offered)
        Text,     // the preview's Data as text (PreviewText) in CodePage
        Bytes,    // the preview's Data as a hex dump (HexLine)
    };
    TShows Shows = TShows::Bytes;
    std::string Summary;  // PreviewSummary, then what the picture is, or why it is not shown
    std::string Message;
    // Text and bytes are each offered as the other, in a code page of the
    // user's choice, this one first (a picture's bytes are not).
    bool ReadAs = false;
    std::string CodePage;
    TImage Picture;            // premultiplied, in the view's order
    bool Transparent = false;  // some pixel of Picture is not opaque: drawn over the checkerboard
};
// What the preview shows of `preview`, the picture's pixels taken out of it
// (Premultiply in `order`: the view keeps one copy of them, its own) and its
// problem worded now, as it is shown.
TPreviewContent PreviewContent(TPreview& preview, TPixelOrder order);

}  // namespace qov
