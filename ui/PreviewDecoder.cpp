#include "ui/PreviewDecoder.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace qov {

struct TPreviewDecoder::TShared {
    struct TJob {
        TPreview Preview;
        TDone Done;
        uint64_t Generation = 0;
    };
    std::mutex Mutex;
    std::condition_variable Wake;
    std::optional<TJob> Pending;
    bool Quit = false;
    // Raised by each Start and Drop: a decode of an older one is abandoned.
    std::atomic<uint64_t> Generation{0};
};

TPreviewDecoder::TPreviewDecoder(TPost post) : post_(std::move(post)), shared_(std::make_shared<TShared>())
{
    worker_ = std::thread([this] { Work(); });
}

TPreviewDecoder::~TPreviewDecoder()
{
    {
        const std::lock_guard lock(shared_->Mutex);
        shared_->Quit = true;
        shared_->Pending.reset();
        ++shared_->Generation;
    }
    shared_->Wake.notify_one();
    worker_.join();
}

void TPreviewDecoder::Start(TPreview preview, TDone done)
{
    {
        const std::lock_guard lock(shared_->Mutex);
        const uint64_t generation = ++shared_->Generation;
        shared_->Pending = TShared::TJob{std::move(preview), std::move(done), generation};
    }
    shared_->Wake.notify_one();
}

void TPreviewDecoder::Drop()
{
    const std::lock_guard lock(shared_->Mutex);
    shared_->Pending.reset();
    ++shared_->Generation;
}

void TPreviewDecoder::Work()
{
    TShared& shared = *shared_;
    for (;;) {
        std::optional<TShared::TJob> job;
        {
            std::unique_lock lock(shared.Mutex);
            shared.Wake.wait(lock, [&] { return shared.Quit || shared.Pending; });
            if (shared.Quit)
                return;
            job = std::move(shared.Pending);
            shared.Pending.reset();
        }
        const uint64_t generation = job->Generation;
        TWork work;
        work.StopRequested = [&shared, generation] { return shared.Generation.load() != generation; };
        try {
            DecodePreviewImage(job->Preview, work);
        } catch (const WorkStopped&) {
            continue;
        } catch (...) {
            // Memory short for this picture, say: it is shown as bytes, with
            // no code of the decoder's (it did not end), as a picture that
            // could not be read.
            job->Preview.Decoding = false;
            job->Preview.Image = {};
            job->Preview.PictureProblem.reset();
        }
        if (work.Stopping())
            continue;
        // Handed back on the window's thread, where it is dropped after all
        // when another decode began meanwhile, or the decoder is gone.
        const std::weak_ptr<TShared> weak = shared_;
        auto finished = std::make_shared<TShared::TJob>(std::move(*job));
        post_([weak, finished] {
            const std::shared_ptr<TShared> alive = weak.lock();
            if (alive && alive->Generation.load() == finished->Generation)
                finished->Done(std::move(finished->Preview));
        });
    }
}

}  // namespace qov
