#pragma once
// A small pool of threads that runs numbered items and hands their results
// back in the order the items were given, whatever order they finish in.
// Items are handed out in batches, in the order given, to whichever worker
// is free: a batch ends after kBatch items or once its items' cost (their
// bytes, say) reaches kBatchCost, so large items run side by side, each on
// a worker of its own. An item may be given to run only after an earlier
// one has finished (two that write one file, say). The caller and the
// workers wake each other once a batch, not once an item.
// An item that fails ends the run there: the items after it are dropped
// (their worker is told so between blocks), those before it still finish,
// and those after it that had finished already are handed back too.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace qov {

template <class Item, class Result>
class TOrderedPool {
public:
    // Runs one item on a worker; nothing when it was dropped part way, which
    // `dropped()` tells (asked between blocks of long work).
    using Run = std::function<std::optional<Result>(const Item& item, const std::function<bool()>& dropped)>;
    // Called every few milliseconds while the caller waits; false gives up
    // the wait (the caller is to stop).
    using Patience = std::function<bool()>;
    // Called on a worker with the items it is about to run, in order, before
    // it runs them (to read what they need at once, say).
    using Prepare = std::function<void(const std::vector<const Item*>& batch)>;

    static constexpr size_t kWindow = 4096;               // items between the first not taken back and the last given
    static constexpr size_t kBatch = 64;                  // items handed to a worker at once, at most
    static constexpr int64_t kBatchCost = 1024 * 1024;    // the cost at which a batch ends

    TOrderedPool(size_t workers, Run run, Prepare prepare = {}) : run_(std::move(run)), prepare_(std::move(prepare)), slots_(kWindow)
    {
        gathered_.reserve(kBatch);
        for (size_t w = 0; w < std::max<size_t>(workers, 1); ++w)
            threads_.emplace_back([this] { Work(); });
    }
    ~TOrderedPool() { Finish(); }
    TOrderedPool(const TOrderedPool&) = delete;
    TOrderedPool& operator=(const TOrderedPool&) = delete;

    int32_t Given() const { return given_; }
    int32_t Taken() const { return taken_; }
    // Results handed back: the items taken, and those after a failed item
    // that had finished.
    int32_t HandedBack() const { return handedBack_; }
    bool Full() const { return given_ - taken_ >= int32_t(kWindow); }
    // Whether item `n` (given, and not yet taken back) is yet to finish.
    bool Pending(int32_t n) const { return n >= taken_ && n < given_ && !Done(n); }

    // Gives the next item, of `cost`, to run once item `after` (an earlier
    // one, or -1 for none) has finished.
    void Give(Item item, int64_t cost = 0, int32_t after = -1)
    {
        Slot& slot = SlotOf(given_);
        slot.item = std::move(item);
        slot.pending = true;
        slot.after = after;
        gathered_.push_back(given_++);
        gatheredCost_ += std::max<int64_t>(cost, 0);
        if (gathered_.size() >= kBatch || gatheredCost_ >= kBatchCost)
            Flush();
    }
    // Gives the next item as finished already, with `result`.
    void GiveDone(Result result)
    {
        const int32_t n = given_++;
        Slot& slot = SlotOf(n);
        slot.result = std::move(result);
        slot.finished.store(n, std::memory_order_release);
    }
    // Gives the next item as failed: TakeBack raises `error` once the items
    // before it are taken; the items after it are dropped.
    void GiveFailed(std::exception_ptr error)
    {
        Fail(given_);
        const int32_t n = given_++;
        Slot& slot = SlotOf(n);
        slot.error = std::move(error);
        slot.finished.store(n, std::memory_order_release);
    }

    // Hands the finished results, in order, to `take(result)` until the
    // first unfinished item; with `wait`, waits until a batch of them is
    // handed back (or every item given, when fewer are left). False when
    // `take` or the patience said to stop. A failed item's error is raised
    // once reached, the workers stopped first and the results they finished
    // after it handed to `take` in order (their work is done: files written
    // stay written, and are counted).
    template <class Take>
    bool TakeBack(bool wait, Take&& take, const Patience& patience)
    {
        if (wait)
            Flush();
        // The last item waited for: the end of a batch from here.
        const int32_t until = wait ? std::min<int32_t>(given_, taken_ + int32_t(kBatch)) : 0;
        while (taken_ < given_) {
            if (!Done(taken_)) {
                if (taken_ >= until)
                    return true;
                // The last of those waited for first: those before it are
                // mostly done by then, so one wake-up serves them all.
                int32_t awaited = until - 1;
                while (awaited > taken_ && Done(awaited))
                    --awaited;
                if (!AwaitBriefly(awaited, patience))
                    return false;
                continue;
            }
            Slot& slot = SlotOf(taken_);
            slot.pending = false;
            if (slot.error) {
                std::exception_ptr error = std::exchange(slot.error, nullptr);
                Finish();
                for (int32_t n = taken_ + 1; n < given_; ++n) {
                    Slot& later = SlotOf(n);
                    if (Done(n) && !later.error && later.result) {
                        ++handedBack_;
                        take(std::move(*std::exchange(later.result, std::nullopt)));
                    }
                }
                std::rethrow_exception(error);
            }
            ++taken_;
            std::optional<Result> result = std::exchange(slot.result, std::nullopt);
            slot.item = Item();
            if (!result)
                return false;
            ++handedBack_;
            if (!take(std::move(*result)))
                return false;
        }
        return true;
    }

    // Waits until item `n`, if it is given and not yet finished, is
    // finished: once the patience runs out, the workers drop what they run,
    // and soon. False when the patience ran out.
    bool WaitFor(int32_t n, const Patience& patience)
    {
        if (!Pending(n))
            return true;
        Flush();
        bool patient = true;
        while (!Done(n)) {
            if (!AwaitBriefly(n, patient ? patience : Patience())) {
                patient = false;
                stop_.store(true);
            }
        }
        return patient;
    }

    // Ends the run early: the workers drop what they have not finished and
    // are joined; the results finished before the first unfinished item are
    // handed to `take` in order.
    template <class Take>
    void Stop(Take&& take)
    {
        Finish();
        while (taken_ < given_) {
            Slot& slot = SlotOf(taken_);
            if (!Done(taken_) || slot.error || !slot.result)
                break;
            ++taken_;
            ++handedBack_;
            take(std::move(*std::exchange(slot.result, std::nullopt)));
        }
    }

    // Hands the items gathered so far to the workers, as one batch.
    void Flush()
    {
        gatheredCost_ = 0;
        if (gathered_.empty())
            return;
        bool wake = false;
        {
            std::lock_guard lock(queueMutex_);
            queue_.push_back(std::move(gathered_));
            wake = idle_ > 0;
        }
        gathered_ = {};
        gathered_.reserve(kBatch);
        if (wake)
            queueReady_.notify_one();
    }

    // Stops the workers once they finish or drop what they hold, and joins them.
    void Finish()
    {
        if (threads_.empty())
            return;
        stop_.store(true);
        {
            std::lock_guard lock(queueMutex_);
            closing_ = true;
        }
        queueReady_.notify_all();
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
    }

private:
    struct Slot {
        // The number of the last item finished in this slot: the slot of
        // item n holds n, n + kWindow, ... one after another, so a number
        // at least n says item n is finished.
        std::atomic<int32_t> finished{-1};
        bool pending = false;  // given to a worker and not taken back
        int32_t after = -1;    // the item to finish first
        Item item;
        std::optional<Result> result;
        std::exception_ptr error;
    };

    Slot& SlotOf(int32_t n) { return slots_[size_t(n) % kWindow]; }
    const Slot& SlotOf(int32_t n) const { return slots_[size_t(n) % kWindow]; }
    bool Done(int32_t n) const { return SlotOf(n).finished.load(std::memory_order_acquire) >= n; }

    void Work()
    {
        int32_t current = 0;
        const std::function<bool()> dropped = [this, &current] { return Dropped(current); };
        std::vector<int32_t> items;
        std::vector<const Item*> batch;
        for (;;) {
            {
                std::unique_lock lock(queueMutex_);
                ++idle_;
                queueReady_.wait(lock, [&] { return !queue_.empty() || closing_; });
                --idle_;
                if (queue_.empty())
                    return;
                items = std::move(queue_.front());
                queue_.pop_front();
            }
            if (prepare_) {
                batch.clear();
                for (int32_t n : items)
                    if (!Dropped(n))
                        batch.push_back(&SlotOf(n).item);
                prepare_(batch);
            }
            for (int32_t n : items) {
                Slot& slot = SlotOf(n);
                current = n;
                if (slot.after >= 0)
                    AwaitEarlier(slot.after, n);
                if (!Dropped(n)) {
                    try {
                        slot.result = run_(slot.item, dropped);
                    } catch (...) {
                        slot.error = std::current_exception();
                        Fail(n);
                    }
                }
                slot.finished.store(n, std::memory_order_seq_cst);
                if (waitingFor_.load(std::memory_order_seq_cst) == n || workersWaiting_.load(std::memory_order_seq_cst) > 0) {
                    std::lock_guard lock(doneMutex_);
                    doneReady_.notify_all();
                }
            }
        }
    }

    // On a worker, before item `n`: waits until the earlier item `first` is
    // finished, or `n` is dropped. Handed out in order, `first` is held by
    // a worker already (this one, or one running earlier items still).
    void AwaitEarlier(int32_t first, int32_t n)
    {
        while (!Done(first) && !Dropped(n)) {
            std::unique_lock lock(doneMutex_);
            workersWaiting_.fetch_add(1, std::memory_order_seq_cst);
            if (!Done(first))
                doneReady_.wait_for(lock, std::chrono::milliseconds(1));
            workersWaiting_.fetch_sub(1, std::memory_order_seq_cst);
        }
    }

    // Waits a few milliseconds at most for item `n`, then asks the
    // patience. False when it ran out.
    bool AwaitBriefly(int32_t n, const Patience& patience)
    {
        waitingFor_.store(n, std::memory_order_seq_cst);
        {
            std::unique_lock lock(doneMutex_);
            doneReady_.wait_for(lock, std::chrono::milliseconds(5), [&] { return Done(n); });
        }
        waitingFor_.store(-1);
        return !patience || patience();
    }

    // Whether the worker drops item `n` (or stops running it): the pool is
    // stopping, or an earlier item failed.
    bool Dropped(int32_t n) const
    {
        return stop_.load(std::memory_order_relaxed) || n > failedAt_.load(std::memory_order_relaxed);
    }

    void Fail(int32_t n)
    {
        int32_t seen = failedAt_.load();
        while (n < seen && !failedAt_.compare_exchange_weak(seen, n)) {
        }
    }

    Run run_;
    Prepare prepare_;
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    // The caller's: items given and not yet handed out, and their cost.
    std::vector<int32_t> gathered_;
    int64_t gatheredCost_ = 0;
    int32_t given_ = 0;
    int32_t taken_ = 0;
    int32_t handedBack_ = 0;
    // Batches handed out, the first to be taken first.
    std::mutex queueMutex_;
    std::condition_variable queueReady_;
    std::deque<std::vector<int32_t>> queue_;
    int idle_ = 0;  // workers waiting for a batch
    bool closing_ = false;  // the workers are to end once the batches are gone
    std::atomic<bool> stop_{false};
    std::atomic<int32_t> failedAt_{INT32_MAX};
    std::atomic<int32_t> waitingFor_{-1};
    std::atomic<int> workersWaiting_{0};
    std::mutex doneMutex_;
    std::condition_variable doneReady_;
};

}  // namespace qov
