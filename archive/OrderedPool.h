#pragma once
// A small pool of threads that runs numbered items and hands their results
// back in the order the items were given, whatever order they finish in.
// Items given to one lane run one after another, in order, on one thread.
// Work is handed out in batches, so a busy worker seldom waits on a lock.
// An item that fails ends the run there: the items after it are dropped
// (their worker is told so between blocks), those before it still finish,
// and those after it that had finished already are handed back too.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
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

    static constexpr size_t kWindow = 4096;  // items between the first not taken back and the last given
    static constexpr size_t kBatch = 64;     // items handed to a worker at once

    TOrderedPool(size_t lanes, Run run, Prepare prepare = {})
        : run_(std::move(run)), prepare_(std::move(prepare)), lanes_(lanes), slots_(kWindow)
    {
        for (size_t w = 0; w < lanes_.size(); ++w)
            threads_.emplace_back([this, w] { Work(lanes_[w]); });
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

    // Gives the next item, to run on lane `lane` (modulo the lanes).
    void Give(Item item, size_t lane)
    {
        Slot& slot = SlotOf(given_);
        slot.item = std::move(item);
        slot.pending = true;
        Lane& l = lanes_[lane % lanes_.size()];
        l.gathered.push_back(given_++);
        if (l.gathered.size() >= kBatch)
            HandOver(l);
    }
    // Gives the next item as finished already, with `result`.
    void GiveDone(Result result)
    {
        Slot& slot = SlotOf(given_++);
        slot.result = std::move(result);
        slot.done.store(true, std::memory_order_release);
    }
    // Gives the next item as failed: TakeBack raises `error` once the items
    // before it are taken; the items after it are dropped.
    void GiveFailed(std::exception_ptr error)
    {
        Fail(given_);
        Slot& slot = SlotOf(given_++);
        slot.error = std::move(error);
        slot.done.store(true, std::memory_order_release);
    }

    // Hands the finished results, in order, to `take(result)` until the
    // first unfinished item; with `wait`, waits for at least the next one.
    // False when `take` or the patience said to stop. A failed item's error
    // is raised once reached, the workers stopped first and the results
    // they finished after it handed to `take` in order (their work is done:
    // files written stay written, and are counted).
    template <class Take>
    bool TakeBack(bool wait, Take&& take, const Patience& patience)
    {
        if (wait)
            Flush();
        while (taken_ < given_) {
            Slot& slot = SlotOf(taken_);
            if (!slot.done.load(std::memory_order_acquire)) {
                if (!wait)
                    return true;
                if (!AwaitBriefly(taken_, patience))
                    return false;
                continue;
            }
            slot.done.store(false, std::memory_order_relaxed);
            slot.pending = false;
            if (slot.error) {
                std::exception_ptr error = std::exchange(slot.error, nullptr);
                Finish();
                for (int32_t n = taken_ + 1; n < given_; ++n) {
                    Slot& later = SlotOf(n);
                    if (later.done.load(std::memory_order_acquire) && !later.error && later.result) {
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
            wait = false;
        }
        return true;
    }

    // Waits for the newest given item not yet finished for which
    // `match(item)` holds, if there is one, until it is finished: once the
    // patience runs out, the workers drop what they run, and soon. False
    // when the patience ran out.
    template <class Match>
    bool WaitFor(Match&& match, const Patience& patience)
    {
        for (int32_t n = given_ - 1; n >= taken_; --n) {
            const Slot& slot = SlotOf(n);
            if (!slot.pending || !match(slot.item))
                continue;
            Flush();
            bool patient = true;
            while (!slot.done.load(std::memory_order_acquire)) {
                if (!AwaitBriefly(n, patient ? patience : Patience())) {
                    patient = false;
                    stop_.store(true);
                }
            }
            return patient;
        }
        return true;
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
            if (!slot.done.load(std::memory_order_acquire) || slot.error || !slot.result)
                break;
            ++taken_;
            ++handedBack_;
            take(std::move(*std::exchange(slot.result, std::nullopt)));
        }
    }

    // Hands every gathered item to its worker.
    void Flush()
    {
        for (Lane& lane : lanes_)
            HandOver(lane);
    }

    // Stops the workers once they finish or drop what they hold, and joins them.
    void Finish()
    {
        if (threads_.empty())
            return;
        stop_.store(true);
        for (Lane& lane : lanes_) {
            std::lock_guard lock(lane.mutex);
            lane.closing = true;
        }
        for (Lane& lane : lanes_)
            lane.ready.notify_all();
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
    }

private:
    struct Slot {
        std::atomic<bool> done{false};
        bool pending = false;  // given to a worker and not taken back
        Item item;
        std::optional<Result> result;
        std::exception_ptr error;
    };

    struct Lane {
        std::mutex mutex;
        std::condition_variable ready;
        std::vector<int32_t> items;     // handed over, to be run
        std::vector<int32_t> gathered;  // gathered here before handing over
        bool closing = false;           // the worker is to end once it has nothing left
    };

    Slot& SlotOf(int32_t n) { return slots_[size_t(n) % kWindow]; }
    const Slot& SlotOf(int32_t n) const { return slots_[size_t(n) % kWindow]; }

    void HandOver(Lane& lane)
    {
        if (lane.gathered.empty())
            return;
        {
            std::lock_guard lock(lane.mutex);
            if (lane.items.empty())
                lane.items.swap(lane.gathered);
            else
                std::move(lane.gathered.begin(), lane.gathered.end(), std::back_inserter(lane.items));
        }
        lane.gathered.clear();
        lane.ready.notify_one();
    }

    void Work(Lane& lane)
    {
        int32_t current = 0;
        const std::function<bool()> dropped = [this, &current] { return Dropped(current); };
        std::vector<int32_t> items;
        std::vector<const Item*> batch;
        for (;;) {
            {
                std::unique_lock lock(lane.mutex);
                lane.ready.wait(lock, [&] { return !lane.items.empty() || lane.closing; });
                if (lane.items.empty())
                    return;
                items.swap(lane.items);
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
                if (!Dropped(n)) {
                    try {
                        slot.result = run_(slot.item, dropped);
                    } catch (...) {
                        slot.error = std::current_exception();
                        Fail(n);
                    }
                }
                slot.done.store(true, std::memory_order_seq_cst);
                if (waitingFor_.load(std::memory_order_seq_cst) == n) {
                    std::lock_guard lock(doneMutex_);
                    doneReady_.notify_one();
                }
            }
            items.clear();
        }
    }

    // Waits a few milliseconds at most for item `n`, then asks the
    // patience. False when it ran out.
    bool AwaitBriefly(int32_t n, const Patience& patience)
    {
        const Slot& slot = SlotOf(n);
        waitingFor_.store(n, std::memory_order_seq_cst);
        {
            std::unique_lock lock(doneMutex_);
            if (!slot.done.load(std::memory_order_seq_cst))
                doneReady_.wait_for(lock, std::chrono::milliseconds(5));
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
    std::vector<Lane> lanes_;
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    int32_t given_ = 0;
    int32_t taken_ = 0;
    int32_t handedBack_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int32_t> failedAt_{INT32_MAX};
    std::atomic<int32_t> waitingFor_{-1};
    std::mutex doneMutex_;
    std::condition_variable doneReady_;
};

}  // namespace qov
