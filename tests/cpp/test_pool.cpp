/*
 * Checks the two entry points of the thread pool: map_ordered returns results in index order and
 * reports the error of the lowest failing index, and for_each calls its function exactly once per
 * index, on at least one thread.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "core/pool.hpp"

using namespace tessivor_core;

TEST(Pool, MapOrderedKeepsOrderAndFirstErrorWins) {
    auto ok = pool::map_ordered<int>(1000, [](size_t i) -> Result<int> { return int(i * 2); });
    ASSERT_TRUE(ok.has_value());
    for (size_t i = 0; i < ok->size(); ++i) ASSERT_EQ((*ok)[i], int(i * 2));
    auto bad = pool::map_ordered<int>(1000, [](size_t i) -> Result<int> {
        if (i == 700 || i == 300) return fail("bad " + std::to_string(i));
        return 1;
    });
    ASSERT_FALSE(bad.has_value());
    // Indices 300 and 700 both fail; the expected message is that of 300, the lower index,
    // whichever task finished first.
    EXPECT_EQ(bad.error().message, "bad 300");
}

TEST(Pool, ForEachVisitsEveryIndexOnce) {
    std::vector<std::atomic<int>> seen(5000);
    pool::for_each(seen.size(), [&](size_t i) { seen[i]++; });
    for (auto& s : seen) ASSERT_EQ(s.load(), 1);
    EXPECT_GE(pool::thread_count(), 1u);
}
