// The common picture formats through the system's own libraries: libpng,
// libjpeg-turbo, giflib and libwebp, each with its limits set before it
// allocates anything sized by the picture. BMP, for which the system has no
// library of its own outside the toolkits, is read by our own reader.
//
// libpng and libjpeg report errors by longjmp: the functions that call
// setjmp keep nothing with a destructor between the setjmp and the calls
// that may jump, and what they fill (the pixels) belongs to their caller.

#include "platform/ImageCodecSystem.h"
#include "platform/posix/Bmp.h"

#include <algorithm>
#include <csetjmp>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

namespace qov {
namespace {

// The most a PNG's ancillary chunk may take (a colour profile, a text).
constexpr png_alloc_size_t kPngChunkBytes = png_alloc_size_t(8) << 20;
// Chunks of unknown kinds kept before any is refused.
constexpr png_uint_32 kPngChunkCache = 128;

// --- PNG ---------------------------------------------------------------

// libpng is fed the file a piece at a time and given no more once the last
// row is out: data past the rows (a stream that inflates to gigabytes
// after a one-pixel picture) is never inflated. A stop is heard between
// pieces.
constexpr size_t kPngPiece = 16 << 10;

struct PngProgress {
    TImage* Image = nullptr;
    // Instead of keeping the rows (when not interlaced): the pixels each
    // row is compared with as it comes, and whether one differed.
    TImageRows* Against = nullptr;
    bool Differs = false;
    bool Stopped = false;  // a stop was asked for between pieces
    png_uint_32 Width = 0;
    png_uint_32 Height = 0;
    bool Interlaced = false;
    bool Done = false;   // the last row of the last pass is out
    bool Ended = false;  // the file's end was read
};

void PngWarning(png_structp, png_const_charp) {}

void PngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// The picture's header is in: the pixels are to come as 8-bit RGBA.
void PngInfo(png_structp png, png_infop info)
{
    auto* progress = static_cast<PngProgress*>(png_get_progressive_ptr(png));
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (width != progress->Width || height != progress->Height)
        png_error(png, "not the size its header said");
    progress->Interlaced = interlace != PNG_INTERLACE_NONE;
    if (progress->Interlaced && progress->Against)
        png_error(png, "interlaced, and only to be compared");
    png_set_expand(png);  // palette and low bit depths to 8 bits, tRNS to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        png_error(png, "not RGBA");
}

// A row of a pass: every row of every pass comes, with no data for those
// the pass leaves out.
void PngRow(png_structp png, png_bytep row, png_uint_32 y, int pass)
{
    auto* progress = static_cast<PngProgress*>(png_get_progressive_ptr(png));
    if (y >= progress->Height || progress->Differs)
        return;
    const size_t at = size_t(y) * size_t(progress->Width) * 4;
    if (progress->Against) {
        // Not interlaced: each row comes once, whole.
        if (!row || std::memcmp(row, progress->Against->Row(int(y)), size_t(progress->Width) * 4) != 0)
            progress->Differs = true;
    } else if (row) {
        png_progressive_combine_row(png, &progress->Image->Rgba[at], row);
    }
    if (progress->Differs || (y + 1 == progress->Height && (!progress->Interlaced || pass == 6)))
        progress->Done = true;
}

void PngEnd(png_structp png, png_infop)
{
    static_cast<PngProgress*>(png_get_progressive_ptr(png))->Ended = true;
}

// Decodes into `progress`'s picture; the problem, or None.
ImageProblem DecodePngInto(png_structp png, png_infop info, std::string_view data, PngProgress& progress,
                           bool onlyCompared, const TWork& work)
{
    if (setjmp(png_jmpbuf(png)))
        return ImageProblem::Damaged;
    png_set_progressive_read_fn(png, &progress, PngInfo, PngRow, PngEnd);
    // Every chunk's CRC up to the last was checked before (ReadImageHeader):
    // a file where one is wrong never gets here, and libpng need not check
    // them again.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (onlyCompared)  // see TImageLimits::Against
        png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    // The size was judged by our limits already, not libpng's; its own
    // buffers for chunks are bounded here.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_chunk_malloc_max(png, kPngChunkBytes);
    png_set_chunk_cache_max(png, kPngChunkCache);
    // Nothing but the pixels is wanted: texts, profiles and the rest are
    // skipped unread.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    static const png_byte ignored[] = "iCCP\0iTXt\0tEXt\0zTXt\0sPLT\0eXIf\0hIST\0sBIT\0pCAL\0sCAL\0tIME\0";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, ignored, int(sizeof ignored / 5));
    auto* bytes = reinterpret_cast<png_bytep>(const_cast<char*>(data.data()));
    for (size_t at = 0; at < data.size() && !progress.Done && !progress.Ended; at += kPngPiece) {
        if (work.Stopping()) {
            progress.Stopped = true;
            return ImageProblem::Damaged;
        }
        png_process_data(png, info, bytes + at, std::min(kPngPiece, data.size() - at));
    }
    // Ended without the last row: data that ended early, whose rows libpng
    // never gave (and which stay transparent); a picture that is not whole.
    return progress.Done ? ImageProblem::None : ImageProblem::Damaged;
}

// The byte of a PNG's header that says whether it is interlaced.
constexpr size_t kPngInterlaceField = 28;

TDecodedImage DecodePng(std::string_view data, const TImageHeader& header, TImageRows* against, const TWork& work)
{
    // Pixels to compare with are only compared row by row when the rows
    // come once each, in order; otherwise the picture is kept whole.
    if (against && data.size() > kPngInterlaceField && data[kPngInterlaceField] != 0)
        against = nullptr;
    if (against && (against->Width() != header.Width || against->Height() != header.Height)) {
        TDecodedImage out;
        out.Compared = true;
        return out;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png)
        throw std::bad_alloc();
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw std::bad_alloc();
    }
    TDecodedImage out;
    TImage& image = out.Image;
    PngProgress progress;
    progress.Width = png_uint_32(header.Width);
    progress.Height = png_uint_32(header.Height);
    progress.Against = against;
    if (!against) {
        image.Width = int(header.Width);
        image.Height = int(header.Height);
        image.Rgba.assign(size_t(header.Width) * size_t(header.Height) * 4, 0);
        progress.Image = &image;
    }
    out.Problem = DecodePngInto(png, info, data, progress, against != nullptr, work);
    png_destroy_read_struct(&png, &info, nullptr);
    if (progress.Stopped)
        throw WorkStopped();
    if (out.Problem != ImageProblem::None)
        out.Image = {};
    else if (against) {
        out.Compared = true;
        out.Same = !progress.Differs;
    }
    return out;
}

// --- JPEG --------------------------------------------------------------

struct JpegErrors {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    bool Stopped = false;  // a stop was asked for
};

struct JpegProgress {
    jpeg_progress_mgr Manager;
    const TWork* Work = nullptr;
};

void JpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->Jump, 1);
}

void JpegMessage(j_common_ptr, int) {}
void JpegOutput(j_common_ptr) {}

// Called between rows of the data as it is taken in, and of the picture
// as it is put out: a stop asked for ends the decode.
void JpegMonitor(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    const auto* progress = reinterpret_cast<JpegProgress*>(info->progress);
    if (progress->Work->Stopping()) {
        errors->Stopped = true;
        std::longjmp(errors->Jump, 1);
    }
}

ImageProblem DecodeJpegInto(jpeg_decompress_struct& info, JpegErrors& errors, std::string_view data,
                            const TImageHeader& header, const TImageLimits& limits, const TWork& work,
                            TDecodedImage& out)
{
    if (setjmp(errors.Jump))
        return ImageProblem::Damaged;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width != header.Width
        || info.image_height != header.Height)
        return ImageProblem::Damaged;
    // The library's own bound on its big buffers: what the limits leave
    // besides the pixels.
    info.mem->max_memory_to_use = long(std::min<int64_t>(limits.MaxBytes - int64_t(info.image_width) * info.image_height * 4,
                                                         int64_t(LONG_MAX)));
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    if (info.output_components != 4 || info.output_width != info.image_width || info.output_height != info.image_height)
        return ImageProblem::Unsupported;

    TImage& image = out.Image;
    const size_t stride = size_t(info.output_width) * 4;
    image.Rgba.assign(stride * info.output_height, 0);
    image.Width = int(info.output_width);
    image.Height = int(info.output_height);
    while (info.output_scanline < info.output_height) {
        if (work.Stopping()) {
            errors.Stopped = true;
            return ImageProblem::Damaged;
        }
        JSAMPROW row = &image.Rgba[stride * info.output_scanline];
        jpeg_read_scanlines(&info, &row, 1);
    }
    if (cmyk) {
        // Adobe's files store CMYK inverted, as most do.
        const bool inverted = info.saw_Adobe_marker;
        for (size_t i = 0; i < image.Rgba.size(); i += 4) {
            uint8_t* p = &image.Rgba[i];
            const int k = inverted ? p[3] : 255 - p[3];
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(((inverted ? p[c] : 255 - p[c]) * k + 127) / 255);
            p[3] = 255;
        }
    }
    // What follows the last row (more scans, other markers) is not read.
    return ImageProblem::None;
}

TDecodedImage DecodeJpeg(std::string_view data, const TImageHeader& header, const TImageLimits& limits,
                         const TWork& work)
{
    TDecodedImage out;
    if (data.size() > ULONG_MAX)
        return ImageFailure(ImageProblem::TooLarge);
    jpeg_decompress_struct info{};
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = JpegFail;
    errors.Manager.emit_message = JpegMessage;
    errors.Manager.output_message = JpegOutput;
    JpegProgress progress{};
    progress.Manager.progress_monitor = JpegMonitor;
    progress.Work = &work;
    info.progress = &progress.Manager;
    out.Problem = DecodeJpegInto(info, errors, data, header, limits, work, out);
    jpeg_destroy_decompress(&info);
    if (errors.Stopped)
        throw WorkStopped();
    if (out.Problem != ImageProblem::None)
        out.Image = {};
    return out;
}

// --- GIF: the first picture ----------------------------------------------

struct GifInput {
    std::string_view Data;
    size_t At = 0;
};

int GifRead(GifFileType* gif, GifByteType* out, int count)
{
    auto* input = static_cast<GifInput*>(gif->UserData);
    const size_t n = std::min(size_t(std::max(count, 0)), input->Data.size() - input->At);
    std::memcpy(out, input->Data.data() + input->At, n);
    input->At += n;
    return int(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

TDecodedImage DecodeGif(std::string_view data, const TImageHeader& header, const TWork& work)
{
    GifInput input{data};
    int error = 0;
    const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, GifRead, &error));
    if (!gif)
        return ImageFailure(ImageProblem::Damaged);
    int transparent = -1;
    for (;;) {
        work.CheckStop();
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            return ImageFailure(ImageProblem::Damaged);
        if (record == TERMINATE_RECORD_TYPE)
            return ImageFailure(ImageProblem::Damaged);  // no picture at all
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                return ImageFailure(ImageProblem::Damaged);
            // The picture's transparent colour, from the control block before it.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1))
                transparent = block[4];
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    return ImageFailure(ImageProblem::Damaged);
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            return ImageFailure(ImageProblem::Damaged);
        const GifImageDesc& desc = gif->Image;
        // Drawn on the canvas the header gave, which holds it.
        const int64_t width = header.Width;
        const int64_t height = header.Height;
        if (desc.Left != header.FrameLeft || desc.Top != header.FrameTop || desc.Width != header.FrameWidth
            || desc.Height != header.FrameHeight)
            return ImageFailure(ImageProblem::Damaged);
        const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!colours || desc.Width <= 0 || desc.Height <= 0)
            return ImageFailure(ImageProblem::Damaged);

        TDecodedImage out;
        TImage& image = out.Image;
        image.Width = int(width);
        image.Height = int(height);
        image.Rgba.assign(size_t(width) * size_t(height) * 4, 0);  // transparent where nothing is drawn
        std::vector<GifPixelType> line(size_t(desc.Width));
        // An interlaced picture's rows come in four passes.
        static const int kStart[] = {0, 4, 2, 1};
        static const int kStep[] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            for (int y = desc.Interlace ? kStart[pass] : 0; y < desc.Height; y += desc.Interlace ? kStep[pass] : 1) {
                work.CheckStop();
                if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR)
                    return ImageFailure(ImageProblem::Damaged);
                uint8_t* row = &image.Rgba[(size_t(desc.Top + y) * size_t(width) + size_t(desc.Left)) * 4];
                for (int x = 0; x < desc.Width; ++x) {
                    const int index = line[size_t(x)];
                    if (index == transparent || index >= colours->ColorCount)
                        continue;
                    const GifColorType& c = colours->Colors[index];
                    uint8_t* p = row + size_t(x) * 4;
                    p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
                }
            }
        }
        return out;
    }
}

// --- WebP --------------------------------------------------------------

struct WebPDecoderFree {
    void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

TDecodedImage DecodeWebP(std::string_view data, const TImageHeader& header, const TWork& work)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(bytes, data.size(), &features) != VP8_STATUS_OK)
        return ImageFailure(ImageProblem::Damaged);
    if (features.has_animation)
        return ImageFailure(ImageProblem::Unsupported);
    if (features.width != header.Width || features.height != header.Height)
        return ImageFailure(ImageProblem::Damaged);
    const int64_t pixels = int64_t(features.width) * features.height;
    TDecodedImage out;
    TImage& image = out.Image;
    image.Width = features.width;
    image.Height = features.height;
    image.Rgba.assign(size_t(pixels) * 4, 0);
    const std::unique_ptr<WebPIDecoder, WebPDecoderFree> decoder(
        WebPINewRGB(MODE_RGBA, image.Rgba.data(), image.Rgba.size(), features.width * 4));
    if (!decoder)
        throw std::bad_alloc();
    // Fed a piece at a time, so that a stop is heard between pieces.
    constexpr size_t kPiece = 64 << 10;
    for (size_t at = 0; at < data.size(); at += kPiece) {
        work.CheckStop();
        const VP8StatusCode status = WebPIAppend(decoder.get(), bytes + at, std::min(kPiece, data.size() - at));
        if (status == VP8_STATUS_OK)
            return out;
        if (status != VP8_STATUS_SUSPENDED)
            return ImageFailure(status == VP8_STATUS_UNSUPPORTED_FEATURE ? ImageProblem::Unsupported : ImageProblem::Damaged);
    }
    return ImageFailure(ImageProblem::Damaged);  // cut short
}

}  // namespace

bool SystemDecodesImage(std::string_view format)
{
    return format == "PNG" || format == "JPEG" || format == "GIF" || format == "BMP" || format == "WEBP";
}

TDecodedImage DecodeAdmittedImage(std::string_view data, std::string_view format, const TImageHeader& header,
                                  const TImageLimits& limits, const TWork& work)
{
    if (format == "PNG")
        return DecodePng(data, header, limits.Against, work);
    if (format == "JPEG")
        return DecodeJpeg(data, header, limits, work);
    if (format == "GIF")
        return DecodeGif(data, header, work);
    if (format == "BMP")
        return DecodeBmp(data, limits, work);
    if (format == "WEBP")
        return DecodeWebP(data, header, work);
    return ImageFailure(ImageProblem::Unsupported);
}

// --- PNG, written ------------------------------------------------------

namespace {

void PngAppend(png_structp png, png_bytep data, size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void PngFlush(png_structp) {}

// False when libpng failed, or `stopped` when the work asked to stop.
bool EncodePngInto(png_structp png, png_infop info, const TImage& image, const TWork& work, bool opaque,
                   bool& stopped)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, png_uint_32(image.Width), png_uint_32(image.Height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // One of zlib's fast levels: a converted texture is a step on the way
    // to an editor. The default level took half as long again on 4096 ×
    // 4096 textures (bench: qov extract --convert).
    png_set_compression_level(png, 2);
    png_write_info(png, info);
    if (opaque)
        png_set_filler(png, 0, PNG_FILLER_AFTER);  // the alpha bytes left out
    const size_t stride = size_t(image.Width) * 4;
    for (int y = 0; y < image.Height; ++y) {
        if (work.Stopping()) {
            stopped = true;
            return false;
        }
        png_write_row(png, const_cast<png_bytep>(image.Rgba.data() + size_t(y) * stride));
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::string EncodePng(const TImage& image, const TWork& work)
{
    if (image.Width <= 0 || image.Height <= 0 || image.Rgba.size() != size_t(image.Width) * size_t(image.Height) * 4)
        throw std::runtime_error("no picture to encode");
    bool opaque = true;
    for (size_t i = 3; i < image.Rgba.size() && opaque; i += 4)
        opaque = image.Rgba[i] == 255;
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool stopped = false;
    bool done = false;
    if (info) {
        png_set_write_fn(png, &out, PngAppend, PngFlush);
        done = EncodePngInto(png, info, image, work, opaque, stopped);
    }
    png_destroy_write_struct(&png, &info);
    if (stopped)
        throw WorkStopped();
    if (!done)
        throw std::runtime_error("the PNG encoder failed");
    return out;
}

}  // namespace qov
