#pragma once
// A preview's picture decoded off the window's thread, so that the window
// answers at once while a picture decodes. One decode at a time: a new one,
// or a drop, abandons the one under way, which stops at its next row; its
// memory is given back before the next begins.

#include "ui/Preview.h"

#include <functional>
#include <memory>
#include <thread>

namespace qov {

class TPreviewDecoder {
public:
    // Runs a task on the window's thread; called from the decoding thread.
    using TPost = std::function<void(std::function<void()> task)>;
    // Gets the decoded preview back, on the window's thread.
    using TDone = std::function<void(TPreview preview)>;

    explicit TPreviewDecoder(TPost post);
    // Abandons the decode under way and waits for it to stop.
    ~TPreviewDecoder();
    TPreviewDecoder(const TPreviewDecoder&) = delete;
    TPreviewDecoder& operator=(const TPreviewDecoder&) = delete;

    // Decodes `preview`'s picture (DecodePreviewImage); `done` gets it,
    // unless another Start or a Drop comes first.
    void Start(TPreview preview, TDone done);
    // Abandons the decode under way, if any: its `done` is never called.
    void Drop();

private:
    struct TShared;
    void Work();

    TPost post_;
    std::shared_ptr<TShared> shared_;
    std::thread worker_;
};

}  // namespace qov
