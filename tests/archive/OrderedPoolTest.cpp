// The ordered pool on its own: results come back in the order given,
// whatever order the workers finish in; a failure ends the run at its item.

#include "archive/OrderedPool.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace qov {
namespace {

using Pool = TOrderedPool<int, int>;

// Items that take longer the earlier they come, so they finish out of order.
std::optional<int> Slowly(int item, const std::function<bool()>&)
{
    std::this_thread::sleep_for(std::chrono::microseconds((7 - item % 8) * 50));
    return item * 10;
}

TEST(OrderedPool, ResultsComeBackInTheOrderGivenWhateverTheWorkers)
{
    for (size_t workers : {1u, 3u, 8u}) {
        SCOPED_TRACE(workers);
        Pool pool(workers, Slowly);
        std::vector<int> taken;
        const auto take = [&](int result) {
            taken.push_back(result);
            return true;
        };
        for (int i = 0; i < 500; ++i) {
            if (i % 7 == 0)
                pool.GiveDone(i * 10);  // settled without a worker
            else
                pool.Give(i, size_t(i));
            ASSERT_TRUE(pool.TakeBack(false, take, {}));
        }
        pool.Flush();
        while (pool.Taken() < pool.Given())
            ASSERT_TRUE(pool.TakeBack(true, take, {}));
        ASSERT_EQ(taken.size(), 500u);
        for (int i = 0; i < 500; ++i)
            EXPECT_EQ(taken[size_t(i)], i * 10);
    }
}

TEST(OrderedPool, AFailureEndsTheRunAtItsItemAndTheLaterOnesAreDroppedOrHandedBackDone)
{
    std::atomic<int> ranAfter{0};
    Pool pool(4, [&](int item, const std::function<bool()>& dropped) -> std::optional<int> {
        if (item == 40)
            throw std::runtime_error("item 40 failed");
        if (item > 40) {
            // Long work that looks at whether it is still wanted.
            for (int k = 0; k < 200 && !dropped(); ++k)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (dropped())
                return std::nullopt;
            ++ranAfter;
        }
        return item;
    });
    std::vector<int> taken;
    for (int i = 0; i < 100; ++i)
        pool.Give(i, size_t(i));
    pool.Flush();
    try {
        while (pool.Taken() < pool.Given())
            pool.TakeBack(true, [&](int r) { taken.push_back(r); return true; }, {});
        FAIL() << "the failure was not raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "item 40 failed");
    }
    // Every item before the failure, in order; after it, only those that
    // had finished (their work is done), in order too, and not all of them.
    ASSERT_GE(taken.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(taken[size_t(i)], i);
    EXPECT_EQ(taken.size() - 40, size_t(ranAfter.load()));
    for (size_t k = 40; k < taken.size(); ++k)
        EXPECT_GT(taken[k], k == 40 ? 40 : taken[k - 1]);
    EXPECT_LT(ranAfter.load(), 59);
}

TEST(OrderedPool, StopKeepsWhatFinishedInOrderAndWaitForWaitsForAMatchingItem)
{
    std::atomic<bool> release{false};
    Pool pool(2, [&](int item, const std::function<bool()>& dropped) -> std::optional<int> {
        while (item >= 5 && !release && !dropped())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        return dropped() && !release ? std::nullopt : std::optional(item);
    });
    for (int i = 0; i < 10; ++i)
        pool.Give(i);  // one batch: one after another, on one worker
    // Item 7 is released by the patience, and WaitFor sees it finish.
    int asked = 0;
    EXPECT_TRUE(pool.WaitFor(7, [&] {
        if (++asked == 3)
            release = true;
        return true;
    }));
    EXPECT_GE(asked, 3);
    std::vector<int> taken;
    pool.Stop([&](int r) { taken.push_back(r); });
    ASSERT_GE(taken.size(), 8u);
    for (size_t i = 0; i < taken.size(); ++i)
        EXPECT_EQ(taken[i], int(i));
}

// An item given to run after an earlier one starts only once that one is
// finished, whichever workers hold the two and however far apart they are
// (in one batch, in the next, batches apart); the earlier ones are slow, so
// that a later one left to itself would start first. The earlier one
// failing, or a stop, leaves no worker waiting.
TEST(OrderedPool, AnItemGivenAfterAnotherStartsOnceThatOneIsFinished)
{
    struct Case {
        int distance;
        int failing;  // an earlier item that fails, or -1
        bool stop;    // stopped part way instead of run to the end
    };
    const Case cases[] = {{1, -1, false}, {3, -1, false}, {64, -1, false}, {65, -1, false},
                          {200, -1, false}, {5, 100, false}, {70, 100, false}, {70, -1, true}};
    for (const Case& c : cases) {
        for (size_t workers : {2u, 8u}) {
            SCOPED_TRACE(testing::Message() << "distance " << c.distance << ", workers " << workers);
            constexpr int kItems = 400;
            std::vector<std::atomic<bool>> finished(kItems);
            std::vector<int> after(kItems, -1);
            for (int i = c.distance; i < kItems; i += 5)
                after[size_t(i)] = i - c.distance;
            std::atomic<int> early{0};
            std::atomic<bool> release{!c.stop};
            Pool pool(workers, [&](int item, const std::function<bool()>& dropped) -> std::optional<int> {
                if (item == c.failing)
                    throw std::runtime_error("failed");
                const int first = after[size_t(item)];
                if (first >= 0 && !finished[size_t(first)])
                    ++early;
                if (item + c.distance < kItems && after[size_t(item + c.distance)] == item)
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                while (!release && !dropped())
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                finished[size_t(item)] = true;
                return item;
            });
            for (int i = 0; i < kItems; ++i)
                pool.Give(i, 0, after[size_t(i)]);
            std::vector<int> taken;
            const auto take = [&](int r) {
                taken.push_back(r);
                return true;
            };
            if (c.stop) {
                pool.Flush();
                pool.Stop(take);
                EXPECT_LT(taken.size(), size_t(kItems));
            } else if (c.failing >= 0) {
                EXPECT_THROW(
                    while (pool.Taken() < pool.Given()) pool.TakeBack(true, take, {}), std::runtime_error);
                EXPECT_GE(taken.size(), size_t(c.failing));
            } else {
                while (pool.Taken() < pool.Given())
                    ASSERT_TRUE(pool.TakeBack(true, take, {}));
                EXPECT_EQ(taken.size(), size_t(kItems));
            }
            EXPECT_EQ(early.load(), 0);
        }
    }
}

// Items whose cost fills a batch each run side by side, one on each worker;
// cheap ones given together make one batch, run one after another.
TEST(OrderedPool, CostlyItemsRunSideBySide)
{
    for (const auto& [cost, together] : {std::pair{Pool::kBatchCost, 4}, std::pair{int64_t(1), 1}}) {
        SCOPED_TRACE(cost);
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        Pool pool(4, [&](int item, const std::function<bool()>&) -> std::optional<int> {
            const int now = ++running;
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            // Waits a while for the others to run beside it.
            for (int k = 0; k < 200 && running < 4; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --running;
            return item;
        });
        for (int i = 0; i < 4; ++i)
            pool.Give(i, cost);
        while (pool.Taken() < pool.Given())
            ASSERT_TRUE(pool.TakeBack(true, [](int) { return true; }, {}));
        EXPECT_EQ(most.load(), together);
    }
}

}  // namespace
}  // namespace qov
