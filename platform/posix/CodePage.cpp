#include "platform/CodePage.h"

#include <cerrno>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace qov {
namespace {

void AppendUtf32Le(std::string& out, std::u32string_view text)
{
    for (char32_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>((c >> 8) & 0xFF));
        out.push_back(static_cast<char>((c >> 16) & 0xFF));
        out.push_back(static_cast<char>((c >> 24) & 0xFF));
    }
}

char32_t LoadUtf32Le(const unsigned char* p)
{
    return char32_t(p[0]) | (char32_t(p[1]) << 8) | (char32_t(p[2]) << 16) | (char32_t(p[3]) << 24);
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// An iconv descriptor keeps the state of the conversion it is in the middle
// of, so no two calls may share one: each call takes a descriptor of its own
// from those made so far (or a new one) and gives it back when done: as
// many are made as calls run at once.
class Converters {
public:
    Converters(std::string to, std::string from) : to_(std::move(to)), from_(std::move(from)) {}
    ~Converters()
    {
        for (iconv_t cd : free_)
            iconv_close(cd);
    }
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;

    // Opens the first one: false when the system has no such conversion.
    bool Open()
    {
        const iconv_t cd = iconv_open(to_.c_str(), from_.c_str());
        if (cd == kNoConverter)
            return false;
        free_.push_back(cd);
        return true;
    }

    class Lease {
    public:
        explicit Lease(Converters& owner) : owner_(owner), cd_(owner.Take()) {}
        ~Lease() { owner_.Give(cd_); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        // Reset to the initial state; kNoConverter when none could be opened.
        iconv_t Get() const { return cd_; }

    private:
        Converters& owner_;
        iconv_t cd_;
    };

private:
    iconv_t Take()
    {
        {
            const std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                const iconv_t cd = free_.back();
                free_.pop_back();
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                return cd;
            }
        }
        return iconv_open(to_.c_str(), from_.c_str());
    }
    void Give(iconv_t cd)
    {
        if (cd == kNoConverter)
            return;
        const std::lock_guard lock(mutex_);
        free_.push_back(cd);
    }

    const std::string to_, from_;
    std::mutex mutex_;
    std::vector<iconv_t> free_;
};

class IconvCodePage final : public CodePage {
public:
    explicit IconvCodePage(const std::string& name)
        : decoders_(std::make_unique<Converters>("UTF-32LE", name)), encoders_(std::make_unique<Converters>(name, "UTF-32LE"))
    {
    }

    bool Open() { return decoders_->Open() && encoders_->Open(); }

    Decoded DecodeOne(std::string_view bytes) const override
    {
        const Converters::Lease decoder(*decoders_);
        if (decoder.Get() == kNoConverter)
            throw std::bad_alloc();
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        unsigned char one[4];
        char* out = reinterpret_cast<char*>(one);
        size_t outLeft = sizeof one;
        const size_t r = iconv(decoder.Get(), &in, &inLeft, &out, &outLeft);
        const int err = r == static_cast<size_t>(-1) ? errno : 0;
        const size_t consumed = bytes.size() - inLeft;
        if (outLeft == 0 && consumed > 0)
            return {Step::Char, LoadUtf32Le(one), consumed};
        if (err == EINVAL)
            return {Step::Incomplete, 0, 0};
        return {Step::Invalid, 0, 0};
    }

    bool Encode(std::u32string_view text, std::string& out) const override
    {
        if (text.empty())
            return true;
        std::string input;
        AppendUtf32Le(input, text);
        const Converters::Lease encoder(*encoders_);
        if (encoder.Get() == kNoConverter)
            throw std::bad_alloc();
        const size_t start = out.size();
        out.resize(start + text.size() * 8 + 16);
        char* in = input.data();
        size_t inLeft = input.size();
        char* outPtr = out.data() + start;
        size_t outLeft = out.size() - start;
        const bool ok = iconv(encoder.Get(), &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)
            && iconv(encoder.Get(), nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
        out.resize(ok ? out.size() - outLeft : start);
        return ok;
    }

private:
    // Shared by every call, and locked: what each call converts with is its own.
    const std::unique_ptr<Converters> decoders_;
    const std::unique_ptr<Converters> encoders_;
};

}  // namespace

std::unique_ptr<CodePage> OpenCodePage(const std::string& iconvName, unsigned)
{
    auto page = std::make_unique<IconvCodePage>(iconvName);
    if (!page->Open())
        return nullptr;
    return page;
}

}  // namespace qov
