// The kept export buffers: what is handed out again, and the bound on what
// is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "base/spare_bytes.hpp"

using namespace tessivor_core;

namespace {

constexpr size_t MiB = size_t(1) << 20;

// Replaces whatever earlier tests left by SPARE_COUNT buffers of 1 MiB, then
// takes them all back out.
void drain() {
    for (size_t i = 0; i < SPARE_COUNT; ++i) keep_spare_bytes(std::vector<uint8_t>(MiB));
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < SPARE_COUNT; ++i) out.push_back(spare_bytes(MiB));
    ASSERT_EQ(spare_bytes_kept().buffers, 0u);
}

}  // namespace

TEST(SpareBytes, TheSmallestKeptBufferThatHoldsTheSizeComesBack) {
    drain();
    std::vector<uint8_t> small(2 * MiB, 1), large(8 * MiB, 2);
    const uint8_t* small_at = small.data();
    const uint8_t* large_at = large.data();
    keep_spare_bytes(std::move(large));
    keep_spare_bytes(std::move(small));
    EXPECT_EQ(spare_bytes_kept().buffers, 2u);
    EXPECT_EQ(spare_bytes_kept().bytes, 10 * MiB);
    // 3 MiB does not fit the small one; the large one comes back, cut to size
    // and holding what it held.
    const auto a = spare_bytes(3 * MiB);
    EXPECT_EQ(a.data(), large_at);
    EXPECT_EQ(a.size(), 3 * MiB);
    EXPECT_EQ(a[0], 2);
    const auto b = spare_bytes(MiB + 5);
    EXPECT_EQ(b.data(), small_at);
    EXPECT_EQ(b.size(), MiB + 5);
    // Nothing kept: a new, zeroed buffer.
    EXPECT_EQ(spare_bytes_kept().buffers, 0u);
    const auto c = spare_bytes(2 * MiB);
    EXPECT_EQ(c.size(), 2 * MiB);
    EXPECT_EQ(std::count(c.begin(), c.end(), 0), ptrdiff_t(2 * MiB));
}

TEST(SpareBytes, GrowingAKeptBufferZeroesOnlyTheNewBytes) {
    drain();
    std::vector<uint8_t> v;
    v.reserve(4 * MiB);
    v.resize(2 * MiB, 7);
    keep_spare_bytes(std::move(v));
    const auto w = spare_bytes(3 * MiB);
    ASSERT_EQ(w.size(), 3 * MiB);
    EXPECT_EQ(w[2 * MiB - 1], 7);
    EXPECT_EQ(w[2 * MiB], 0);
}

TEST(SpareBytes, SmallAndHugeBuffersAreNotKept) {
    drain();
    keep_spare_bytes(std::vector<uint8_t>(MiB - 1));
    keep_spare_bytes(std::vector<uint8_t>(SPARE_BYTES + 1));
    keep_spare_bytes(std::vector<uint8_t>());
    EXPECT_EQ(spare_bytes_kept().buffers, 0u);
    const auto tiny = spare_bytes(100);  // never taken from the kept ones
    EXPECT_EQ(tiny.size(), 100u);
}

TEST(SpareBytes, TheBoundDropsTheBuffersKeptLongest) {
    drain();
    // More buffers than the count allows: the first ones go.
    std::vector<const uint8_t*> at;
    for (size_t i = 0; i < SPARE_COUNT + 3; ++i) {
        std::vector<uint8_t> v((i + 1) * MiB);
        at.push_back(v.data());
        keep_spare_bytes(std::move(v));
    }
    EXPECT_EQ(spare_bytes_kept().buffers, SPARE_COUNT);
    size_t expected = 0;
    for (size_t i = 3; i < SPARE_COUNT + 3; ++i) expected += (i + 1) * MiB;
    EXPECT_EQ(spare_bytes_kept().bytes, expected);
    // The smallest kept is the fourth: the first three were dropped.
    EXPECT_EQ(spare_bytes(MiB).data(), at[3]);
    // Bytes: two buffers of more than half the bound cannot both stay.
    drain();
    keep_spare_bytes(std::vector<uint8_t>(SPARE_BYTES / 2 + MiB));
    std::vector<uint8_t> second(SPARE_BYTES / 2 + MiB);
    const uint8_t* second_at = second.data();
    keep_spare_bytes(std::move(second));
    EXPECT_EQ(spare_bytes_kept().buffers, 1u);
    EXPECT_LE(spare_bytes_kept().bytes, SPARE_BYTES);
    EXPECT_EQ(spare_bytes(MiB).data(), second_at);
}

TEST(SpareBytes, ThreadsTakeAndKeepAtOnce) {
    drain();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                auto v = spare_bytes(size_t(1 + (t + i) % 5) * MiB);
                v[0] = uint8_t(t);
                v.back() = uint8_t(i);
                keep_spare_bytes(std::move(v));
            }
        });
    for (auto& t : threads) t.join();
    const SpareCount kept = spare_bytes_kept();
    EXPECT_LE(kept.buffers, SPARE_COUNT);
    EXPECT_LE(kept.bytes, SPARE_BYTES);
    EXPECT_GT(kept.buffers, 0u);
}
