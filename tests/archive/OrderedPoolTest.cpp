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

}  // namespace
}  // namespace qov
