// The common picture formats through the Windows Imaging Component, the
// system's own codecs, updated with it. Each picture goes to the codec of
// the format its first bytes named, never to whichever codec claims it;
// its pixels are copied out a band of rows at a time, so that a stop is
// heard between bands.

#include "platform/ImageCodecSystem.h"

#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qov {
namespace {

// Rows copied out at a time.
constexpr UINT kBandRows = 64;

// An interface pointer, released when it goes.
template <class T>
class TCom {
public:
    TCom() = default;
    ~TCom()
    {
        if (p_)
            p_->Release();
    }
    TCom(const TCom&) = delete;
    TCom& operator=(const TCom&) = delete;
    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    T** Put() { return &p_; }

private:
    T* p_ = nullptr;
};

// COM on this thread while a decode runs (the decoding thread is ours; on
// a thread that has it already, as it is, in whichever apartment).
class TComScope {
public:
    TComScope() : result_(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~TComScope()
    {
        if (SUCCEEDED(result_))
            ::CoUninitialize();
    }
    TComScope(const TComScope&) = delete;
    TComScope& operator=(const TComScope&) = delete;

private:
    HRESULT result_;
};

const GUID* ContainerOf(std::string_view format)
{
    if (format == "PNG")
        return &GUID_ContainerFormatPng;
    if (format == "JPEG")
        return &GUID_ContainerFormatJpeg;
    if (format == "GIF")
        return &GUID_ContainerFormatGif;
    if (format == "BMP")
        return &GUID_ContainerFormatBmp;
    if (format == "WEBP")
        return &GUID_ContainerFormatWebp;
    return nullptr;
}

ImageProblem ProblemOf(HRESULT result)
{
    if (result == E_OUTOFMEMORY)
        throw std::bad_alloc();
    return result == WINCODEC_ERR_COMPONENTNOTFOUND || result == WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT
                   || result == WINCODEC_ERR_UNSUPPORTEDOPERATION
               ? ImageProblem::Unsupported
               : ImageProblem::Damaged;
}

bool HaveCodec(const GUID& container)
{
    TComScope com;
    TCom<IWICImagingFactory> factory;
    TCom<IWICBitmapDecoder> decoder;
    return SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IWICImagingFactory, reinterpret_cast<void**>(factory.Put())))
           && SUCCEEDED(factory->CreateDecoder(container, nullptr, decoder.Put()));
}

}  // namespace

bool SystemDecodesImage(std::string_view format)
{
    // WebP only where its codec is installed (Windows 10 1809 and later
    // with the extension, Windows 11).
    static const bool webp = HaveCodec(GUID_ContainerFormatWebp);
    const GUID* container = ContainerOf(format);
    return container && (container != &GUID_ContainerFormatWebp || webp);
}

TDecodedImage DecodeAdmittedImage(std::string_view data, std::string_view format, const TImageHeader& header,
                                  const TImageLimits&, const TWork& work)
{
    const GUID* container = ContainerOf(format);
    if (!container || data.size() > MAXDWORD)
        return ImageFailure(ImageProblem::Unsupported);
    TComScope com;
    TCom<IWICImagingFactory> factory;
    HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(factory.Put()));
    if (FAILED(hr))
        return ImageFailure(ImageProblem::Unsupported);
    // What the codec is given: all of it, or up to the end of what is
    // wanted, closed as a file of that kind is (a GIF by its trailer).
    std::string wanted;
    if (header.DataEnd > 0 && header.DataEnd < data.size()) {
        wanted.reserve(header.DataEnd + 1);
        wanted.assign(data.substr(0, header.DataEnd)).push_back(';');
        data = wanted;
    }
    TCom<IWICStream> stream;
    TCom<IWICBitmapDecoder> decoder;
    TCom<IWICBitmapFrameDecode> frame;
    TCom<IWICFormatConverter> converter;
    if (FAILED(hr = factory->CreateStream(stream.Put()))
        || FAILED(hr = stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(data.data())),
                                                    DWORD(data.size())))
        || FAILED(hr = factory->CreateDecoder(*container, nullptr, decoder.Put()))
        || FAILED(hr = decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand))
        || FAILED(hr = decoder->GetFrame(0, frame.Put())))
        return ImageFailure(ProblemOf(hr));
    UINT width = 0;
    UINT height = 0;
    if (FAILED(hr = frame->GetSize(&width, &height)))
        return ImageFailure(ProblemOf(hr));
    // The codec must see the picture its header declared, and which the
    // limits admitted. A GIF's first frame lies on its canvas.
    const bool whole = width == header.Width && height == header.Height;
    const bool framed = width == header.FrameWidth && height == header.FrameHeight;
    if (!whole && !framed)
        return ImageFailure(ImageProblem::Damaged);
    if (FAILED(hr = factory->CreateFormatConverter(converter.Put()))
        || FAILED(hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone,
                                             nullptr, 0.0, WICBitmapPaletteTypeCustom)))
        return ImageFailure(ProblemOf(hr));

    TDecodedImage out;
    TImage& image = out.Image;
    image.Width = int(header.Width);
    image.Height = int(header.Height);
    image.Rgba.assign(size_t(header.Width) * size_t(header.Height) * 4, 0);  // transparent where no frame lies
    const size_t left = whole ? 0 : size_t(header.FrameLeft);
    const size_t top = whole ? 0 : size_t(header.FrameTop);
    const UINT stride = UINT(header.Width) * 4;
    for (UINT y = 0; y < height; y += kBandRows) {
        work.CheckStop();
        const UINT rows = std::min(kBandRows, height - y);
        const WICRect band{0, INT(y), INT(width), INT(rows)};
        BYTE* first = &image.Rgba[((top + y) * size_t(header.Width) + left) * 4];
        const size_t room = image.Rgba.size() - size_t(first - image.Rgba.data());
        if (FAILED(hr = converter->CopyPixels(&band, stride, UINT(std::min<size_t>(room, MAXUINT)), first)))
            return ImageFailure(ProblemOf(hr));
    }
    return out;
}

// --- PNG, written ------------------------------------------------------

std::string EncodePng(const TImage& image, const TWork& work)
{
    if (image.Width <= 0 || image.Height <= 0 || image.Rgba.size() != size_t(image.Width) * size_t(image.Height) * 4)
        throw std::runtime_error("no picture to encode");
    const auto failed = [](HRESULT hr) {
        throw std::runtime_error("the PNG encoder failed (HRESULT " + std::to_string(unsigned(hr)) + ")");
    };
    TComScope com;
    TCom<IWICImagingFactory> factory;
    TCom<IStream> stream;
    TCom<IWICBitmapEncoder> encoder;
    TCom<IWICBitmapFrameEncode> frame;
    HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(factory.Put()));
    if (FAILED(hr) || FAILED(hr = ::CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()))
        || FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Put()))
        || FAILED(hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache))
        || FAILED(hr = encoder->CreateNewFrame(frame.Put(), nullptr)) || FAILED(hr = frame->Initialize(nullptr))
        || FAILED(hr = frame->SetSize(UINT(image.Width), UINT(image.Height))))
        failed(hr);
    // The encoder is given BGRA, which every version of it takes; it may
    // answer with another format it would rather have, which we do not give.
    WICPixelFormatGUID pixelFormat = GUID_WICPixelFormat32bppBGRA;
    if (FAILED(hr = frame->SetPixelFormat(&pixelFormat)))
        failed(hr);
    if (!::IsEqualGUID(pixelFormat, GUID_WICPixelFormat32bppBGRA))
        failed(E_NOTIMPL);
    const UINT stride = UINT(image.Width) * 4;
    std::vector<BYTE> band;
    for (UINT y = 0; y < UINT(image.Height); y += kBandRows) {
        work.CheckStop();
        const UINT rows = std::min(kBandRows, UINT(image.Height) - y);
        const BYTE* from = image.Rgba.data() + size_t(y) * stride;
        band.assign(from, from + size_t(rows) * stride);
        for (size_t i = 0; i < band.size(); i += 4)
            std::swap(band[i], band[i + 2]);
        if (FAILED(hr = frame->WritePixels(rows, stride, UINT(band.size()), band.data())))
            failed(hr);
    }
    if (FAILED(hr = frame->Commit()) || FAILED(hr = encoder->Commit()))
        failed(hr);
    HGLOBAL memory = nullptr;
    STATSTG stat{};
    if (FAILED(hr = ::GetHGlobalFromStream(stream.Get(), &memory)) || FAILED(hr = stream->Stat(&stat, STATFLAG_NONAME)))
        failed(hr);
    const void* bytes = ::GlobalLock(memory);
    if (!bytes)
        failed(E_OUTOFMEMORY);
    std::string out(static_cast<const char*>(bytes), size_t(stat.cbSize.QuadPart));
    ::GlobalUnlock(memory);
    return out;
}

}  // namespace qov
