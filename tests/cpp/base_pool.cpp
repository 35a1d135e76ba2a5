/*
 * Tests the pool's ordered map, its per-index loop and how a thread-count setting is read against
 * the processor count.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "base/pool.hpp"

using namespace tessivor_core;

TEST(Pool, MapOrderedKeepsOrderAndFirstErrorWins) {
    auto ok = pool::map_ordered<int>(1000, [](size_t i) -> Result<int> { return int(i * 2); });
    ASSERT_TRUE(ok.has_value());
    for (size_t i = 0; i < ok->size(); ++i) ASSERT_EQ((*ok)[i], int(i * 2));
    auto bad = pool::map_ordered<int>(1000, [](size_t i) -> Result<int> {
        // The error of the lower index, 300, is the one reported, not that of 700.
        if (i == 700 || i == 300) return fail("bad " + std::to_string(i));
        return 1;
    });
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message, "bad 300");
}

TEST(Pool, ForEachVisitsEveryIndexOnce) {
    // Atomic counters, so that the counts hold if indices run on several threads at once.
    std::vector<std::atomic<int>> seen(5000);
    pool::for_each(seen.size(), [&](size_t i) { seen[i]++; });
    for (auto& s : seen) ASSERT_EQ(s.load(), 1);
    EXPECT_GE(pool::thread_count(), 1u);
}

TEST(Pool, ThreadSettingIsCappedAndOutOfRangeValuesMeanTheProcessors) {
    EXPECT_EQ(pool::requested_threads(nullptr, 8), 8u);
    EXPECT_EQ(pool::requested_threads("3", 8), 3u);
    EXPECT_EQ(pool::requested_threads("32", 8), 32u);
    EXPECT_EQ(pool::requested_threads("33", 8), 32u);
    // 2^32 + 1 is capped to 32, not wrapped round to 1; with 512 processors the cap is 1024.
    EXPECT_EQ(pool::requested_threads("4294967297", 8), 32u);
    EXPECT_EQ(pool::requested_threads("100000", 512), 1024u);
    // Zero, negative, out-of-range, empty and non-numeric settings, and any with spaces or
    // trailing text, fall back to the processor count.
    for (const char* other : {"0", "-3", "99999999999999999999", "-99999999999999999999", "junk", "", "8x", " 8"})
        EXPECT_EQ(pool::requested_threads(other, 8), 8u) << other;
}
